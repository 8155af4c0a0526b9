#pragma once
// The pieces of the program's loop that do not need windows: the adaptive
// render step of the "Fast Respons" mode and the routing of the 3D view's
// messages to the plug-ins, the editing state and the active camera.
//
// Threads: the UI thread.

#include <functional>

#include "foundation/math/MathLib.h"
#include "foundation/params/RenderingParam.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"

namespace TirvaneEngineAPI {
class IBakeEngine;
class ISceneViewer;
class IScene;
class iTirvaneEngine;
}  // namespace TirvaneEngineAPI

// Fast frames while the view moves when the last full frame took longer than
// 0.1 s, and a full frame 0.4 s after the motion stopped; while full frames
// stay at or below 0.1 s every step renders a full frame.
//
// A full frame's cost is the time until the driver has finished it, not
// until its commands are given: a software driver draws after the calls
// return, so a still frame that takes 0.3 s to appear returns in a few
// milliseconds. After a full frame the step waits for the driver (the swap
// that follows would wait as long); fast frames are not waited for.
class CAdaptiveRenderer {
 public:
  // Seconds of a monotonic clock (default: timeGetTime() x 0.001).
  using Clock = std::function<double()>;
  // Waits until the driver has finished the commands given (default:
  // glFinish on the current GL context).
  using Finish = std::function<void()>;
  explicit CAdaptiveRenderer(Clock clock = {}, Finish finish = {});

  // What a step drew.
  enum class Drawn { kNothing, kFast, kFull };
  // One render step: advances the active camera by the time since the last
  // step and renders a fast frame, a full frame or nothing. The view moves
  // when its matrix changed or the camera is moving (a key just pressed
  // may not have moved it yet). editing: an editing operation runs (an
  // object moves with the pointer), or what the view shows changes as in a
  // motion (a computing bake's lightmaps).
  Drawn Step(TirvaneEngineAPI::ISceneViewer& viewer, bool editing);
  // The same, with editing read from the viewer's operation engine.
  Drawn Step(TirvaneEngineAPI::ISceneViewer& viewer);

  // The loop waited for input: the next step advances the camera from now,
  // not by the time spent waiting.
  void Resume() { m_fPrevious = m_Clock(); }
  // A new scene's view has been set (and its first frame shown): the next
  // step takes the view as it is then for the view at rest, so that the
  // change from the scene before is no motion, and no full frame is due.
  void Rebase() {
    m_bStarted = false;
    m_fLastFast = -1.0;
  }

  double LastFullFrameSeconds() const { return m_fFullFrame; }
  bool FastFramePending() const { return m_fLastFast >= 0.0; }

  static constexpr double kSlowFullFrame = 0.1;
  static constexpr double kFullFrameDelay = 0.4;

 private:
  Clock m_Clock;
  Finish m_Finish;
  bool m_bStarted = false;
  double m_fPrevious = 0.0;
  double m_fFullFrame = 0.0;
  double m_fLastFast = -1.0;
  MATH_LIB::Matrixd m_PrevView;
  // The active camera's eye, target and up at the last step.
  VERTEX3D m_PrevCamera[3];
};

// Whether the loop takes adaptive frames: with the "Fast Respons" switch on,
// or always where the GL driver is a software rasteriser (the switch itself
// is left as it is). engine may be null.
bool UsesAdaptiveFrames(const RenderingParam& param, TirvaneEngineAPI::iTirvaneEngine* engine);

// The first input after the loop waited for it: brings the viewer's frame
// clock (a time step without input moves no camera) and the adaptive step up
// to now, so that the key or button that wakes the loop does not move the
// camera by all the time the loop waited (a jump of up to 2 s of walking).
void CatchUpAfterWait(TirvaneEngineAPI::ISceneViewer& viewer, CAdaptiveRenderer& adaptive);

// The key that switches the frame-time display of the 3D view on and off.
constexpr UINT kFrameTimeKey = VK_F3;
// A press of that key (a message to the view) toggles the viewer's display;
// true when the message was that press.
bool HandleFrameTimeKey(TirvaneEngineAPI::ISceneViewer& viewer, const MSG& msg);

// What the routing needs of the program; every member may be null.
struct ViewRouting {
  TirvaneEngineAPI::iTirvaneEngine* engine = nullptr;
  TirvaneEngineAPI::ISceneViewer* viewer = nullptr;
  TirvaneEngineAPI::IScene* scene = nullptr;
  HWND view = nullptr;   // the view's window (messages addressed to it carry it)
  RECT viewScreenRect;   // the view on the screen
  // The edit-mode hint of a left press while editing is off (tip 125).
  std::function<void()> showEditModeHint;
  // Full screen on and off (default: the viewer's own toggle).
  std::function<void()> toggleFullScreen;
  // The right-button menu for a release over the view (the message given);
  // true when it was shown (or will be, once the input is handled).
  std::function<bool(const MSG&)> showContextMenu;
};

// True when the message is addressed to the view, or is a wheel message
// whose screen point lies over the view.
bool IsViewMessage(const ViewRouting& routing, const MSG& msg);

// Offers a message to the engine side in the view's order (plug-ins, the
// context menu, the current editing operation, the active camera); true
// when one consumed it. A right-button release on the view opens the menu
// unless an editing operation runs (it takes the release then).
// Only messages with the pointer over the view, and button and key releases
// anywhere (so that a drag ending outside the view finishes and no key stays
// down), are offered.
bool RouteViewMessage(const ViewRouting& routing, const MSG& msg);

// Ctrl+Z and Ctrl+Y on the view undo and redo (consumed); Ctrl+Enter
// toggles full screen, Esc leaves it (consumed); in full screen the
// digits 1..9 pick a page tab (reported through selectPage, not consumed).
// controlHeld: the Ctrl key is down with the key message.
bool HandleKeys(const ViewRouting& routing, const MSG& msg, bool controlHeld,
                const std::function<void(int)>& selectPage);

// The loop's hold on the bake progress window: while its job is active the
// loop gives the bake one slice per pass before the frame and lets the
// window draw the stage overlay after it.
class IBakeLoopStep {
 public:
  virtual ~IBakeLoopStep() = default;
  virtual bool JobActive() const = 0;
  // The window's "Update" box: partial results and the overlay are shown.
  virtual bool PreviewEnabled() const = 0;
  virtual void PollJob() = 0;
  virtual void RefreshPreview() = 0;
  // How many partial results the job has put into the scene so far (each
  // changes the lightmaps the view shows).
  virtual unsigned ResultsShown() const = 0;
};

// While a bake runs, the loop turns without pause, and a frame of a still
// view in every turn would take its time from the bake's slices (on a
// software driver a frame of a large model takes longer than a slice). A
// still view is drawn again only when it may look different: a partial
// result came in, or a second passed (the sky and the water follow the
// clock). A moving camera or a running tool draws in every turn. A paused
// bake changes nothing: its still view is drawn when a result came in or
// the window asked to be painted again, not by the clock.
class CBakePreviewPace {
 public:
  using Clock = std::function<double()>;
  static constexpr double kStillPeriod = 1.0;  // seconds between frames of a running bake's still view
  explicit CBakePreviewPace(Clock clock = {});
  // Whether this turn draws; it counts as drawn when so. computing: the
  // bake runs (not paused).
  bool Due(bool moving, unsigned resultsShown, bool computing = true);
  // The view's window was exposed or resized: the next turn draws.
  void Invalidate() { m_bInvalid = true; }

 private:
  Clock m_Clock;
  double m_fLast = -1.0;  // the last frame's time (none yet)
  unsigned m_nResults = 0;
  bool m_bInvalid = false;
};

// The progress window registers itself (null: none).
void SetBakeLoopStep(IBakeLoopStep* step);
IBakeLoopStep* GetBakeLoopStep();

// The view is drawn unless the bake engine has started: then only while the
// progress window's job is active with its preview on.
bool IsRenderAllowed(TirvaneEngineAPI::IBakeEngine* bake, const IBakeLoopStep* step);
