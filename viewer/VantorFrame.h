#pragma once
// The viewer's main window: the menu bar, the 3D view filling the client
// area, the page popup, the page timer, and the window side of the commands.
//
// Threads: the UI thread.

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

#include "viewer/VantorProgram.h"

class wxMenu;
class CTirSoftView;

namespace vantor {

class CViewerFrame : public wxFrame, public IViewerShell {
 public:
  static constexpr const char* kTitle = "Vantor";

  CViewerFrame();
  ~CViewerFrame() override;

  // Commands go to the program once it exists.
  void SetProgram(CViewerProgram* program) { m_pProgram = program; }
  CTirSoftView* GetView() { return m_pView; }
  wxMenu* PagePopup() { return m_pPagePopup; }
  wxMenu* AnimationMenu() { return m_pAnimationMenu; }
  // Replaces the page popup's showing (tests record it instead of a modal
  // popup).
  void SetPopupHandler(std::function<void()> handler) { m_PopupHandler = std::move(handler); }
  bool IsChecked(int command) const;
  bool PageTimerRunning() const { return m_PageTimer.IsRunning(); }

  // IViewerShell.
  void CheckItem(int command, bool checked) override;
  void SetPageItems(const std::vector<MenuItem>& items) override;
  void SetAnimationItems(const std::vector<MenuItem>& items) override;
  void StartPageTimer(unsigned milliseconds) override;
  void StopPageTimer() override;
  void ShowPagePopup() override;
  void FullScreenChanged(bool fullScreen) override;
  bool ChooseSceneFile(std::string* path) override;
  void CloseWindow() override;
  void ShowAbout() override;

 private:
  void BuildMenus();
  void OnMenu(wxCommandEvent& event);

  CViewerProgram* m_pProgram = nullptr;
  CTirSoftView* m_pView = nullptr;         // owned by wx
  wxMenu* m_pPagePopup = nullptr;          // owned here
  wxMenu* m_pAnimationMenu = nullptr;      // owned by the menu bar
  size_t m_nAnimationItems = 0;            // the scene's items at the menu's top
  wxTimer m_PageTimer;
  std::function<void()> m_PopupHandler;
};

}  // namespace vantor
