#pragma once
// What the main frame's command routing speaks: the codes of a command pass,
// the state record of an update pass, and the base of the ribbon category
// controllers (the status bar manager is the first of them).
//
// Threads: the UI thread.

#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

class wxRibbonPage;

// The code of an OnCmdMsg pass: run the command, or ask for its state.
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// The state an update pass gives a command's elements (the "extra" of an
// update pass). Untouched fields leave the element as it is.
struct CCmdUI {
  explicit CCmdUI(UINT id) : m_nID(id) {}
  void Enable(bool on = true) { enabled = on ? 1 : 0; }
  // 0 off, 1 on.
  void SetCheck(int check = 1) { checked = check; }
  void SetRadio(bool on = true) { SetCheck(on ? 1 : 0); }

  UINT m_nID;
  int enabled = -1;  // -1 untouched
  int checked = -1;
};

class CCategoryCtrl : public Refobj {
 public:
  ~CCategoryCtrl() override = default;
  // Adds the controller's panels and elements to its category.
  virtual void CreateCategory(wxRibbonPage* category) = 0;
  // True when the command is one of its elements (the value is applied).
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam) = 0;
  // True when handled (command or update pass of one of its elements).
  virtual bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) = 0;
  // Reloads its elements from the scene's rendering parameters.
  virtual void Refresh() = 0;
};
