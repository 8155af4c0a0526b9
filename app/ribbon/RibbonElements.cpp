#include "app/ribbon/RibbonElements.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/button.h>

#include <algorithm>

namespace {
wxString Utf8(const std::string& text) { return wxString::FromUTF8(text); }
unsigned ByteOf(float channel) {
  if (!(channel > 0.0f)) return 0;
  return channel >= 1.0f ? 255u : static_cast<unsigned>(channel * 255.0f + 0.5f);
}
}  // namespace

COLORREF ColorRefOf(float r, float g, float b) { return MakeColorRef(ByteOf(r), ByteOf(g), ByteOf(b)); }

void CRibbonElement::SetText(const std::string& text) {
  m_strText = text;
  if (auto* label = dynamic_cast<wxStaticText*>(m_pWindow)) {
    label->SetLabel(Utf8(text));
  } else if (auto* check = dynamic_cast<wxCheckBox*>(m_pWindow)) {
    check->SetLabel(Utf8(text));
  } else if (auto* button = dynamic_cast<wxButton*>(m_pWindow)) {
    button->SetLabel(Utf8(text));
  }
}

void CRibbonElement::Redraw() {
  if (m_pWindow) m_pWindow->Refresh();
}

void CRibbonSlider::SetRange(int minimum, int maximum) {
  m_nMin = minimum;
  m_nMax = std::max(minimum, maximum);
  m_nPos = std::clamp(m_nPos, m_nMin, m_nMax);
  if (auto* slider = dynamic_cast<wxSlider*>(m_pWindow)) slider->SetRange(m_nMin, m_nMax);
}

void CRibbonSlider::SetPos(int pos, bool redraw) {
  m_nPos = std::clamp(pos, m_nMin, m_nMax);
  if (auto* slider = dynamic_cast<wxSlider*>(m_pWindow)) {
    slider->SetValue(m_nPos);
    if (redraw) slider->Refresh();
  }
}

void CRibbonSlider::TakeWidgetPos(int pos) { m_nPos = std::clamp(pos, m_nMin, m_nMax); }

void CRibbonCheckBox::SetCheck(bool on) {
  m_bChecked = on;
  if (auto* check = dynamic_cast<wxCheckBox*>(m_pWindow)) check->SetValue(on);
}

void CRibbonColorButton::SetColor(COLORREF color) {
  m_Color = color;
  if (auto* picker = dynamic_cast<wxColourPickerCtrl*>(m_pWindow)) {
    picker->SetColour(wxColour(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  }
}

void CRibbonComboBox::AddItem(const std::string& text, long data) {
  m_Items.emplace_back(text, data);
  if (auto* choice = dynamic_cast<wxChoice*>(m_pWindow)) choice->Append(Utf8(text));
}

std::string CRibbonComboBox::GetItem(int index) const {
  return index >= 0 && index < GetCount() ? m_Items[static_cast<size_t>(index)].first : std::string();
}

bool CRibbonComboBox::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  m_nCurSel = index;
  if (auto* choice = dynamic_cast<wxChoice*>(m_pWindow)) choice->SetSelection(index);
  return true;
}

bool CRibbonComboBox::SelectItem(const std::string& text) {
  const auto found = std::find_if(m_Items.begin(), m_Items.end(), [&](const auto& item) { return item.first == text; });
  return found != m_Items.end() && SelectItem(static_cast<int>(found - m_Items.begin()));
}

void CRibbonPanel::AddSeparator() {
  m_Separators.push_back(std::make_unique<CRibbonElement>(RibbonElementKind::kSeparator, 0, ""));
  m_Elements.push_back(m_Separators.back().get());
}

CRibbonElement* CRibbonPanel::FindByID(UINT id) const {
  for (CRibbonElement* element : m_Elements) {
    if (element->Kind() != RibbonElementKind::kSeparator && element->GetID() == id) return element;
  }
  return nullptr;
}
