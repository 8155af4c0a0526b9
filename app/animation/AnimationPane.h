#pragma once
// The dockable animation pane: the key-frame editor at its content size
// (600 x 120), scrolling sideways when the pane is narrower.
//
// Threads: the UI thread.

#include <wx/scrolwin.h>

#include "app/animation/AnimationEditor.h"

class CAnimationView : public wxScrolledWindow {
 public:
  explicit CAnimationView(wxWindow* parent, AnimationContextSource context = RunningEditTargets,
                          AnimationEditorDialogs dialogs = ProgramAnimationDialogs());

  CAnimationEditor& Editor() { return *m_pEditor; }
  // The scene's notices, handed on to the editor.
  void OnChange(unsigned long flags) { m_pEditor->OnChange(flags); }
  // The editor gets the pane's client size, never below its content size.
  void AdjustLayout();

  static constexpr int kContentWidth = 600, kContentHeight = 120;

 private:
  CAnimationEditor* m_pEditor = nullptr;  // owned by wx (child)
};
