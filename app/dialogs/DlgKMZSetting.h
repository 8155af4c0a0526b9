#pragma once
// "kmz Import Setting", shown before a model archive is imported unless the
// user cleared its "Always show this" box: single-sided faces (front faces
// only) or double-sided ones, kept in the settings "ImportDouble" and
// "SkipKMZSetting". Cancel writes nothing.
//
// Threads: the UI thread.

#include <wx/dialog.h>

namespace TirvaneEngineAPI {
class iTirvaneEngine;
}  // namespace TirvaneEngineAPI
class wxCheckBox;
class wxRadioButton;

class CDlgKMZSetting : public wxDialog {
 public:
  enum { kSingleFace = 1265, kDoubleFace = 1266, kAlwaysShow = 1238 };

  CDlgKMZSetting(wxWindow* parent, TirvaneEngineAPI::iTirvaneEngine& engine);

  // Writes the choices as OK does.
  void Confirm();

 private:
  TirvaneEngineAPI::iTirvaneEngine& m_Engine;
  wxRadioButton* m_pSingle = nullptr;
  wxRadioButton* m_pDouble = nullptr;
  wxCheckBox* m_pAlwaysShow = nullptr;
};
