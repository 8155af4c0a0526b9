#pragma once
// The rows of the command road that switch what the 3D view shows and how:
// "Render With Bake", the clip-plane lock, the cameras (first person, reset, walk speed), resetting the rendering
// parameters and the panes, the compatibility mode, the web page, and the
// model smoothing and optimisation that the view's context menu offers.
// (The items of the environment, shadow-resolution and shadow-level menus
// are the environment category's rows.)
//
// Each handler reads the scene, the viewer and its operation engine when it
// runs. Handlers that need a scene do nothing without one; their update
// passes then leave the element as it is (no check mark, no radio mark).
// The switches are fields of the scene's RenderingParam and are saved with
// it; none of these rows goes on the undo list.
//
// Threads: the UI thread.

#include <functional>
#include <string>
#include <vector>

#include "app/frame/CommandRouter.h"
#include "app/frame/EditCommands.h"
#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"

class RenderingParam;

// What a value dialog (CDlgInput) gave back: the value it showed when it
// closed, and whether it closed with OK.
struct InputResult {
  bool ok = false;
  float value = 0.0f;
};

// What the rows need of the program.
struct ViewCommandHost {
  // The objects the rows act on, read at each command.
  std::function<EditTargets()> targets;
  // The scene's rendering parameters, or a record kept for the process when
  // there is no scene ("Lock All Clip Plane" works on either).
  std::function<RenderingParam&()> renderingParam;
  // The value dialog: minimum, maximum, start value, prompt; withParent:
  // owned by the main window (else by none).
  std::function<InputResult(float minimum, float maximum, float value, const std::string& prompt, bool withParent)>
      inputValue;
  // A message box over the main window: text, caption, MB_ flags; the
  // button pressed.
  std::function<int(const std::string& text, const std::string& caption, UINT flags)> messageBox;
  // The status bar's tips replaced by these tips of the tips library.
  std::function<void(const std::vector<unsigned>& tips)> replaceTips;
  // "Panel States": the panes back in their default places.
  std::function<void()> resetPaneLayout;
  // Opens a web page in the desktop's browser.
  std::function<void(const std::string& url)> openPage;
  // The engine's "Language" reads "English".
  std::function<bool()> english;
  // The engine's compatibility mode (the simple renderer of the viewer);
  // unset while there is no engine.
  std::function<int()> compatibilityMode;
  std::function<void(bool on)> setCompatibilityMode;
  // "Reset Camera" gave the scene the default field of view without a
  // change notice: the controls that show it read it again.
  std::function<void()> fieldOfViewChanged;
};

// The eye of "Reset Camera": the scene's centre + (1, 1, 1) x radius x 1.1.
VERTEX3D ResetCameraEye(const VERTEX3D& centre, float radius);

// The smoothness the smoothing dialog offers next (0.9 at program start):
// the value its dialog last closed with, OK or Cancel.
float& LastSmoothness();

// Adds the rows to the router.
void AddViewCommands(CCommandRouter& router, ViewCommandHost host);

// The commands of these rows whose menu items carry a check or radio mark.
const std::vector<UINT>& CheckedViewCommands();
