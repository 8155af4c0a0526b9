#pragma once
// "Please choose resolution" for still images or for videos: a preset size
// or "Custom" with two number boxes, the anti-alias level, when offered the
// "Material Channel" box and, for videos when asked, the frame rate. The
// confirmed size is remembered ("ExportResW" and "ExportResH" for images,
// "VideoResW" and "VideoResH" for videos) and preselected next time.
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

  // A still image's dialog.
  CDlgResSel(wxWindow* parent, bool showMaterialChannel, ReadSetting read, WriteSetting write);
  // image: still images (else videos); showFrameRate: offer the frame rate.
  CDlgResSel(wxWindow* parent, bool image, int showFrameRate, bool showMaterialChannel, ReadSetting read,
             WriteSetting write);

  // The choice after OK.
  ImageExportChoice GetChoice() const { return m_Choice; }
  // The frames per second after OK (24 unless changed, also when the list
  // is hidden).
  int GetFramesPerSecond() const { return m_nFramesPerSecond; }
  bool IsImage() const { return m_bImage; }

  wxChoice* SizeList() const { return m_pSizes; }
  wxChoice* FrameRateList() const { return m_pFrameRate; }
  wxChoice* AntiAliasList() const { return m_pAntiAlias; }
  wxSpinCtrl* WidthBox() const { return m_pWidth; }
  wxSpinCtrl* HeightBox() const { return m_pHeight; }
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
  wxChoice* m_pFrameRate = nullptr;
  bool m_bImage = true;
  WriteSetting m_Write;
  ImageExportChoice m_Choice;
  int m_nFramesPerSecond = 24;
};
