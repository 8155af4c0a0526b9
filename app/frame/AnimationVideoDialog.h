#pragma once
// The "Animation video" window of the ribbon's "Video" row: the scene's
// animations in a list (the chosen one is the current animation), "Export
// Avi" for the current one, "Bulk Avi" for all of them, and "Show view
// port": the output frame guide over the view, drawn while the window is
// shown (DrawViewPortGuide).
//
// Threads: the UI thread.

#include <wx/dialog.h>

#include "app/frame/VideoExport.h"

class wxButton;
class wxCheckBox;
class wxChoice;

class CDlgAnimationVideo : public wxDialog {
 public:
  // Control ids.
  static constexpr int kNameList = 1167;
  static constexpr int kShowViewPort = 1170;
  static constexpr int kExportAvi = 1180;
  static constexpr int kBulkAvi = 1182;

  explicit CDlgAnimationVideo(wxWindow* parent, VideoExportHost host = ProgramVideoExportHost());

  // Refills the list from the scene's animations, keeping the chosen name
  // when it is still there, and enables the buttons.
  void RefreshAnimationList();
  // The animation of the list's chosen name, or null.
  TirvaneEngineAPI::IAnimation* GetCurrentAnimation() const;

  wxChoice* NameList() const { return m_pNames; }
  wxButton* ExportButton() const { return m_pExport; }
  wxButton* BulkButton() const { return m_pBulk; }
  wxCheckBox* ViewPortBox() const { return m_pViewPort; }
  CAnimationVideoExport& Export() { return m_Export; }

 private:
  void UpdateControls();

  CAnimationVideoExport m_Export;
  wxChoice* m_pNames = nullptr;
  wxButton* m_pExport = nullptr;
  wxButton* m_pBulk = nullptr;
  wxCheckBox* m_pViewPort = nullptr;
};

// Shows the program's one window (made on first use, a child of parent),
// its list refreshed, and brings it to the front.
CDlgAnimationVideo* ShowAnimationVideoWindow(wxWindow* parent);
// The program's window, null before the first ShowAnimationVideoWindow.
CDlgAnimationVideo* FindAnimationVideoWindow();
// The main loop's per-frame call: the guide of the program's window while
// that window is shown.
void DrawAnimationVideoGuide();
