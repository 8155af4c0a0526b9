#pragma once
// "Please choose resolution" for still images: a preset size or "Custom"
// with two number boxes, the anti-alias level and, when offered, the
// "Material Channel" box. The confirmed size is remembered in "ExportResW"
// and "ExportResH" and preselected next time.
//
// Threads: the UI thread.

#include <wx/dialog.h>

#include <functional>

#include "app/frame/ImageExport.h"
#include "platform/WinTypes.h"

class wxChoice;
class wxSpinCtrl;
class wxCheckBox;

class CDlgResSel : public wxDialog {
 public:
  // Reads and writes a remembered value (a missing value reads 0).
  using ReadSetting = std::function<DWORD(const char* name)>;
  using WriteSetting = std::function<void(const char* name, DWORD value)>;

  CDlgResSel(wxWindow* parent, bool showMaterialChannel, ReadSetting read, WriteSetting write);

  // The choice after OK.
  ImageExportChoice GetChoice() const { return m_Choice; }

  wxChoice* SizeList() const { return m_pSizes; }
  // Selects an entry of the size list as the user would.
  void SelectSize(int index);
  // Reads the controls as OK does; false (the dialog stays open) for a size
  // outside 240..20000.
  bool Confirm();

 private:
  void OnSelectResolution();
  void OnOK(wxCommandEvent& event);

  wxChoice* m_pSizes = nullptr;
  wxSpinCtrl* m_pWidth = nullptr;
  wxSpinCtrl* m_pHeight = nullptr;
  wxChoice* m_pAntiAlias = nullptr;
  wxCheckBox* m_pChannel = nullptr;
  WriteSetting m_Write;
  ImageExportChoice m_Choice;
};
