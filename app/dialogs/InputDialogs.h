#pragma once
// The small dialogs that ask for one value or show a short report:
// - CDlgInput: a number between a minimum and a maximum with a slider and an
//   edit box (value mode), or one line of text (text mode);
// - CInputName: a name that must not be empty;
// - CDlgModelInfo: the face, node, texture and render counts of the whole
//   scene or of the selection.
//
// Threads: the UI thread.

#include <wx/dialog.h>

#include <string>

#include "app/dialogs/StyledDialog.h"

namespace TirvaneEngineAPI {
class IScene;
class IOperaEngine;
}  // namespace TirvaneEngineAPI
class wxSlider;
class wxStaticText;
class wxTextCtrl;

class CDlgInput : public CStyledDialog {
 public:
  enum { kSlider = 1281, kEdit = 1291, kPrompt = 1292 };
  static constexpr int kSliderRange = 10000;

  // Value mode: the slider covers minimum..maximum in 10000 steps.
  CDlgInput(float minimum, float maximum, float value, const std::string& prompt, wxWindow* parent);
  // Text mode: one line of text, no slider.
  CDlgInput(const std::string& prompt, const std::string& text, wxWindow* parent);

  float Value() const { return m_fValue; }
  const std::string& Text() const { return m_strText; }
  float Step() const { return m_fStep; }

  // The edit box's number into the value (and the slider), as leaving the
  // box does; false, with a message, for a text that is no number or a number
  // outside minimum - 1 .. maximum + 1.
  bool TakeEdit();

 private:
  void Build(const std::string& prompt);
  int SliderPositionOf(float value) const;
  void ShowValue();
  void OnOk();

  float m_fValue = 0.0f;
  float m_fMinimum = 0.0f;
  float m_fMaximum = 0.0f;
  float m_fStep = 0.0f;
  std::string m_strText;
  bool m_bTextMode;
  wxSlider* m_pSlider = nullptr;
  wxTextCtrl* m_pEdit = nullptr;
};

class CInputName : public CStyledDialog {
 public:
  enum { kName = 1185 };
  explicit CInputName(wxWindow* parent);
  const std::string& Name() const { return m_strName; }

 private:
  std::string m_strName;
  wxTextCtrl* m_pEdit = nullptr;
};

class CDlgModelInfo : public wxDialog {
 public:
  enum { kReport = 1264 };
  // `selection`: the counts of the selected nodes, else of the whole scene.
  CDlgModelInfo(wxWindow* parent, TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IOperaEngine* opera,
                bool selection);

  // The report as the dialog shows it.
  static std::string Report(TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IOperaEngine* opera, bool selection);
};
