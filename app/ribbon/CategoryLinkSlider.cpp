#include "app/ribbon/CategoryLinkSlider.h"

#include <cmath>
#include <cstdio>
#include <limits>

CCategoryLinkSlider::CCategoryLinkSlider(CRibbonSlider* slider, CRibbonLabel* label)
    : m_strName(label ? label->GetText() : std::string()), m_pSlider(slider), m_pLabel(label) {}

void CCategoryLinkSlider::BindFloat(float* value, float minimum, float maximum, std::string format) {
  m_strFormat = std::move(format);
  m_pFloat = value;
  m_fMin = minimum;
  m_fMax = maximum;
  m_pInt = nullptr;
  m_nMin = m_nMax = 0;
  SyncSlider();
}

void CCategoryLinkSlider::BindInt(int* value, int minimum, int maximum, std::string format) {
  m_strFormat = std::move(format);
  m_pInt = value;
  m_nMin = minimum;
  m_nMax = maximum;
  m_pFloat = nullptr;
  m_fMin = m_fMax = 0.0f;
  SyncSlider();
}

float CCategoryLinkSlider::GetStep() const {
  const float positions = static_cast<float>(m_pSlider->GetRangeMax() - m_pSlider->GetRangeMin());
  if (m_pFloat) return (m_fMax - m_fMin) / positions;
  if (m_pInt) return static_cast<float>(m_nMax - m_nMin) / positions;
  return 0.0f;
}

void CCategoryLinkSlider::ApplySliderPos() {
  const int pos = m_pSlider->GetPos();
  const float offset = static_cast<float>(pos - m_pSlider->GetRangeMin());
  if (m_pFloat) {
    *m_pFloat = m_fMin + offset * GetStep();
  } else if (m_pInt) {
    *m_pInt = static_cast<int>(static_cast<float>(m_nMin) + offset * GetStep());
  }
  UpdateLabel();
}

int CCategoryLinkSlider::PosFromValue() const {
  const float step = GetStep();
  if (!(m_pFloat || m_pInt)) return 0;
  // A binding whose minimum equals its maximum shows the slider at its
  // minimum.
  if (step == 0.0f) return m_pSlider->GetRangeMin();
  float pos = 0.0f;
  if (m_pFloat) {
    pos = (*m_pFloat - m_fMin) / step + static_cast<float>(m_pSlider->GetRangeMin());
  } else if (m_pInt) {
    pos = static_cast<float>(*m_pInt - m_nMin) / step + static_cast<float>(m_pSlider->GetRangeMin());
  } else {
    return 0;
  }
  // A value that is no number or lies beyond what an int holds (from a
  // damaged file) shows the slider at an end, as the slider's clamp would,
  // without an undefined conversion.
  if (std::isnan(pos)) return m_pSlider->GetRangeMin();
  if (pos >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (pos <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(pos);
}

void CCategoryLinkSlider::SyncSlider() {
  m_pSlider->SetPos(PosFromValue(), true);
  UpdateLabel();
}

void CCategoryLinkSlider::UpdateLabel() {
  if (!m_pLabel) return;
  if (m_pFloat || m_pInt) {
    char text[256];
    // The formats are the categories' own constants.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (m_pFloat) {
      std::snprintf(text, sizeof text, m_strFormat.c_str(), m_strName.c_str(), static_cast<double>(*m_pFloat));
    } else {
      std::snprintf(text, sizeof text, m_strFormat.c_str(), m_strName.c_str(), *m_pInt);
    }
#pragma GCC diagnostic pop
    m_pLabel->SetText(text);
  }
  m_pLabel->Redraw();
}
