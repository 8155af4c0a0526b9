#pragma once
// The states that run while the user drags one handle of the transform
// gizmo (see OperaStateDef):
//
//   OperaStateMove       an arrow (along one axis), a square (in one plane)
//                        or the free-move image (over the scene surface)
//   OperaStateRotate     aims the object at the mouse or away from it
//   OperaStateRotateXOY  turns the object about the vertical axis
//   OperaStateScale      scales uniformly by the distance from the centre
//
// Each records one transform command for the selection when it is made, so
// one drag is one undo step; changes the selection at every mouse move; and
// on the button release commits the change and makes a new default state
// current. The selection is fetched anew for every message.
//
// Degenerate input moves nothing: a pick ray that runs (almost) within the
// plane it should cross, a heading or scale drag on the object's centre, a
// scale factor near zero. The command recorded at the start still restores
// the matrices exactly.
//
// Geometry is in world space; "to local space" carries a point into the
// current editing group by the inverse of the editing matrix. The viewer is
// not counted. Threads: UI thread.

#include "api/OperaState.h"
#include "api/OperateableObject.h"
#include "foundation/math/MathLib.h"

namespace TirvaneEngineAPI {
class ISceneViewer;
}

namespace OperaStateMachine {

class COperationEngine;

// What the four share: the engine, the editing matrix and the commit.
class OperaStateTransform : public TirvaneEngineAPI::OperaState {
 public:
  // A plane crossed by the pick ray at less than this sine of the angle
  // between them counts as missed: the crossing would fly off.
  static constexpr float kMinCrossingSine = 0.01f;

  // Where the pick ray of the window point crosses the plane, unless it
  // runs (almost) within it.
  static bool CrossPlane(TirvaneEngineAPI::ISceneViewer& viewer, int x, int y, const MATH_LIB::Plane& plane,
                         VERTEX3D* out);

 protected:
  explicit OperaStateTransform(TirvaneEngineAPI::ISceneViewer& viewer) : OperaState(viewer) {}
  COperationEngine* Engine();
  // The current selection, held for the message (a multi-object is new).
  ref_pointer<TirvaneEngineAPI::OperateableObject> Selection();
  MATH_LIB::Matrixd EditingMatrix();
  VERTEX3D ToLocalPoint(const VERTEX3D& world);
  VERTEX3D ToLocalDirection(const VERTEX3D& world);
  // The selection's world position P.
  VERTEX3D WorldPosition(TirvaneEngineAPI::OperateableObject& selection);
  // Records the selection's transform (one undo step for the drag).
  void RecordCommand();
  // OnCommitChange (when a selection is left), the default state, the
  // capture released.
  void Commit();
  // True while the scene's edit mode is on; draws the cyan highlight.
  bool DrawHighlight(ref_pointer<TirvaneEngineAPI::OperateableObject>* selection);
};

class OperaStateMove : public OperaStateTransform {
 public:
  // handle: GizmoHandle 0-5 or 10; offset: from the object's world
  // position to the grab point ((0, 0, z-delta) for the free move).
  OperaStateMove(TirvaneEngineAPI::ISceneViewer& viewer, int handle, const VERTEX3D& offset);
  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  long DrawInfo() override;

 private:
  // The selection moved for the window point.
  void MoveTo(int x, int y);
  void MoveOnPlanes(TirvaneEngineAPI::OperateableObject& selection, int x, int y);
  void MoveOverScene(TirvaneEngineAPI::OperateableObject& selection, int x, int y);

  VERTEX3D m_Offset;
  int m_nHandle;
};

class OperaStateRotate : public OperaStateTransform {
 public:
  // aimMode: 1 toward the mouse, 0 away from it.
  OperaStateRotate(TirvaneEngineAPI::ISceneViewer& viewer, int aimMode);
  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  long DrawInfo() override;

 private:
  int m_nAimMode;
};

class OperaStateRotateXOY : public OperaStateTransform {
 public:
  OperaStateRotateXOY(const VERTEX3D& start, TirvaneEngineAPI::ISceneViewer& viewer);
  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  long DrawInfo() override;
  const VERTEX3D& GetDirection() const { return m_Direction; }

 private:
  VERTEX3D m_Start;
  VERTEX3D m_Direction;
};

class OperaStateScale : public OperaStateTransform {
 public:
  // grab: the point on the scale plane where the handle was grabbed.
  OperaStateScale(TirvaneEngineAPI::ISceneViewer& viewer, const VERTEX3D& grab);
  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  long DrawInfo() override;

  // A factor below this leaves the scale as it is (a zero scale would make
  // the matrix singular).
  static constexpr float kMinFactor = 1e-4f;

 private:
  VERTEX3D m_StartScale;
  VERTEX3D m_Grab;
  VERTEX3D m_StartPosition;
  int m_nHighlightedCorner = -1;
};

}  // namespace OperaStateMachine
