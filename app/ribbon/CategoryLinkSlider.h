#pragma once
// A slider and its label joined to one float or int field: the slider's
// position maps linearly onto the field's range, and the label shows the
// setting's name and current value through a printf format that takes the
// name and then the value.
//
// The field is never owned: the category binds each link again whenever the
// rendering parameters change (a new scene included), so no link points
// into a scene that is gone.
//
// Threads: the UI thread.

#include <string>

#include "app/ribbon/RibbonElements.h"
#include "foundation/core/Refobj.h"

// The label formats of the categories (the colon is the full-width one).
inline constexpr const char* kLinkFormat = "%s\xEF\xBC\x9A%1.2f";
inline constexpr const char* kLinkFormatFine = "%s\xEF\xBC\x9A%0.6f";
inline constexpr const char* kLinkFormatSigned = "%s\xEF\xBC\x9A%2.2f";
inline constexpr const char* kLinkFormatInt = "%s\xEF\xBC\x9A%d";

class CCategoryLinkSlider : public Refobj {
 public:
  // The name is the label's text now.
  CCategoryLinkSlider(CRibbonSlider* slider, CRibbonLabel* label);

  // Bind and show (SyncSlider); binding one kind clears the other.
  void BindFloat(float* value, float minimum, float maximum, std::string format);
  void BindInt(int* value, int minimum, int maximum, std::string format);
  // Slider position to value, then the label.
  void ApplySliderPos();
  // Value to slider position, then the label.
  void SyncSlider();
  void UpdateLabel();
  float GetStep() const;
  int PosFromValue() const;

  CRibbonSlider* GetSlider() const { return m_pSlider; }
  CRibbonLabel* GetLabel() const { return m_pLabel; }
  const std::string& GetName() const { return m_strName; }
  const std::string& GetFormat() const { return m_strFormat; }
  float* GetFloatTarget() const { return m_pFloat; }
  int* GetIntTarget() const { return m_pInt; }
  float GetFloatMin() const { return m_fMin; }
  float GetFloatMax() const { return m_fMax; }
  int GetIntMin() const { return m_nMin; }
  int GetIntMax() const { return m_nMax; }

 private:
  std::string m_strName;
  std::string m_strFormat;
  CRibbonSlider* m_pSlider;
  CRibbonLabel* m_pLabel;
  float* m_pFloat = nullptr;
  float m_fMin = 0.0f;
  float m_fMax = 0.0f;
  int* m_pInt = nullptr;
  int m_nMin = 0;
  int m_nMax = 0;
};
