#pragma once
// The function pane: the tab pages of the main program (the bake tab and the
// other task pages) in one docked pane.
//
// Threads: the UI thread.

#include <wx/panel.h>

#include "platform/WinTypes.h"

class CFunctionView : public wxPanel {
 public:
  explicit CFunctionView(wxWindow* parent);
  ~CFunctionView() override;

  // Hands a scene change (its flag word) to the bake tab's pages.
  void NotifyBakeTab(DWORD flags);
  // Switches the bake-rate colouring off on the bake initialisation page.
  void TurnOffBakeRate();
};
