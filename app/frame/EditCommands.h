#pragma once
// The rows of the command road that edit the selection and the scene's
// objects: the context menu's own commands (hide, lock, groups, selecting
// the same shape or material, probes, tracks, optimising, the direction of
// an object), the editing rows of the ribbon and the menu (undo, redo,
// move and select modes, copy, cut, paste, delete, clearing the selection,
// showing and unlocking, leaving groups), the edit-mode, direct-select and
// grey-out switches, and the scene-object and model rows (face camera,
// re-centring, mirroring and sway, the sun-leak line points, the model
// statistics, the box probes' update).
//
// Each handler reads the selection when it runs, never a selection kept
// from earlier, so a command never reaches an object that is gone. The
// operation engine records every step it takes in its undo history.
// Commands whose work is not built yet keep an update pass that disables
// their items.
//
// Threads: the UI thread.

#include <functional>
#include <string>
#include <vector>

#include "app/core/AppAccess.h"
#include "app/frame/CommandRouter.h"
#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"

namespace TirvaneEngineAPI {
class IOperaEngine;
class IScene;
class ISceneViewer;
}  // namespace TirvaneEngineAPI

// What the rows need of the program.
struct EditCommandHost {
  // The objects the rows act on, read at each command.
  std::function<EditTargets()> targets;
  // A key pressed in the view (VK_DELETE for the menu's "Delete").
  std::function<void(UINT key)> pressViewKey;
  // A message box over the main window: text, caption, MB_ flags; the
  // button pressed.
  std::function<int(const std::string& text, const std::string& caption, UINT flags)> messageBox;
  // The status bar's tips replaced by these tips of the tips library.
  std::function<void(const std::vector<unsigned>& tips)> replaceTips;
  // The model statistics dialog (of the selection or of the whole scene).
  std::function<void(bool selection)> showModelInfo;
  // Saves the selection as a component or a COLLADA document (the file
  // is asked for); without it "Export Selection" is disabled.
  std::function<void()> exportSelection;
  // The id of the last edit command of the ribbon (50204..50209).
  UINT* lastEditCommand = nullptr;
};

// The standard view of a command of 32860..32872 (Top, Bottom, Front,
// Back, Left, Right, Standard): the eye moved to centre + direction x the
// eye's distance, with the view's up; false (the view as it is) for the
// odd ids of the range and ids outside it.
bool StandardView(UINT command, const VERTEX3D& eye, const VERTEX3D& centre, VERTEX3D* newEye, VERTEX3D* newUp);

// Adds the rows to the router.
void AddEditCommands(CCommandRouter& router, EditCommandHost host);

// The commands whose rows AddEditCommands adds as disabled: their work is
// not built yet.
const std::vector<UINT>& PendingEditCommands();
