#pragma once
// The states that place something where the user points in the 3D view:
//
//   OperaStateAdd           the selected operable (a new object or a pasted
//                           copy) follows the scene surface under the mouse;
//                           a left press adds it (one undo step), a right
//                           click takes it out again
//   OperaStateAddAreaLight  a new area light: the first press fixes one
//                           corner on the surface, the drag spans the
//                           rectangle on the surface's plane, the release
//                           adds the light
//   COperaStatePutView      a click on the scene switches to the walking
//                           camera and flies it to eye height above the
//                           clicked point; messages are swallowed during
//                           the flight, the default state returns after it
//
// The viewer is not counted. Threads: UI thread.

#include "api/OperaState.h"
#include "api/OperateableObject.h"
#include "document/pages/SceneTabs.h"
#include "foundation/math/MathLib.h"

namespace OperaStateMachine {

class COperationEngine;

class OperaStateAdd : public TirvaneEngineAPI::OperaState {
 public:
  // The object being placed is the engine's selection at this moment.
  explicit OperaStateAdd(TirvaneEngineAPI::ISceneViewer& viewer);
  OperaStateAdd(const OperaStateAdd&) = default;
  ~OperaStateAdd() override = default;

  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  long DrawInfo() override;
  // The engine replaces the state before a press or a right click ended
  // it: an object that already stands in the scene (a pasted copy) is
  // recorded as added, so that undo can take it out.
  void Abandon();
  // Ends the placing without recording (the history is being emptied).
  void Forget() { m_bEnded = true; }

 protected:
  COperationEngine* Engine();
  // The scene has a root and the engine a selection (else the state is
  // reset and false returned).
  bool Ready(ref_pointer<TirvaneEngineAPI::OperateableObject>* selection);
  MATH_LIB::Matrixd EditingMatrix();
  VERTEX3D ToLocalPoint(const VERTEX3D& world);
  // The object taken out again, no selection.
  void Cancel(TirvaneEngineAPI::OperateableObject& selection);
  // The object added to the editing group and recorded; the default state.
  void Commit(TirvaneEngineAPI::OperateableObject& selection);

  ref_pointer<TirvaneEngineAPI::OperateableObject> m_Object;
  bool m_bEnded = false;
};

class OperaStateAddAreaLight : public OperaStateAdd {
 public:
  explicit OperaStateAddAreaLight(TirvaneEngineAPI::ISceneViewer& viewer) : OperaStateAdd(viewer) {}
  OperaStateAddAreaLight(const OperaStateAddAreaLight&) = default;
  ~OperaStateAddAreaLight() override = default;

  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  long DrawInfo() override;

  bool IsCornerPlaced() const { return m_nCornerPlaced != 0; }

 private:
  int m_nCornerPlaced = 0;
  VERTEX3D m_First;
  VERTEX3D m_Second;
};

class COperaStatePutView : public TirvaneEngineAPI::OperaState {
 public:
  static constexpr const char* kFlying = "Started";

  explicit COperaStatePutView(TirvaneEngineAPI::ISceneViewer& viewer);
  COperaStatePutView(const COperaStatePutView& other) = default;
  ~COperaStatePutView() override = default;

  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  long DrawInfo() override;

  bool IsFlying() const { return m_Target.m_Name == kFlying; }
  const CSceneParam& GetTarget() const { return m_Target; }
  // Ends a flight that another tool or a reset cut short: the scene's
  // "Always Update" switch gets its old value back.
  void Abandon();

 private:
  int StartFlight(int x, int y);

  VERTEX3D m_Pointed;
  CSceneParam m_Target;
  bool m_bAlwaysUpdate = false;
};

}  // namespace OperaStateMachine
