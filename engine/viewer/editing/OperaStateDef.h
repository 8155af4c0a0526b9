#pragma once
// OperaStateDef: the default editing state, current whenever no other
// operation runs. It picks and selects objects, draws the selection and
// (while the engine's edit flag is set) the transform gizmo, tests the
// gizmo's handles under the mouse, and turns keys into delete, copy, cut,
// paste and select-all.
//
// Geometry is in world space (Z up); the edited objects live in the local
// space of the current editing group, whose world matrix is the editing
// matrix. The viewer is not counted. Threads: UI thread.

#include "api/OperaState.h"
#include "api/OperateableObject.h"
#include "foundation/math/MathLib.h"

class CSceneViewer;

namespace OperaStateMachine {

class COperationEngine;

// The handles of the transform gizmo.
enum GizmoHandle : int {
  AxisX = 0,
  AxisY = 1,
  AxisZ = 2,
  PlaneXY = 3,
  PlaneXZ = 4,
  PlaneYZ = 5,
  Rotate = 6,
  Scale = 7,
  RotatePoint = 8,
  RotateBack = 9,
  FreeMove = 10,
  ScaleInput = 11,
};

class OperaStateDef : public TirvaneEngineAPI::OperaState {
 public:
  // selectionChanged: the engine's ResetState passes true, every other
  // maker false.
  OperaStateDef(TirvaneEngineAPI::ISceneViewer& viewer, bool selectionChanged);

  int HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  long DrawInfo() override;

  // ---- the gizmo's geometry (shared with the other states) ------------------------------
  // The world matrix of the editing path.
  MATH_LIB::Matrixd EditingMatrix();
  // min(0.2 d, max(0.1 d, 1.5 r)) for the eye distance d and radius r.
  static float GetGizmoSize(const VERTEX3D& eye, const VERTEX3D& position, float radius);
  // True when the unit vector from the eye to the object points along +axis.
  static bool IsAxisFlipped(const VERTEX3D& eye, const VERTEX3D& position, int axis);
  // The render state's projection of a world point into the unit square
  // (v grows upward).
  VERTEX2D ProjectToScreen(const VERTEX3D& point);
  // The handle under the window point (-1 for none) and its grab point.
  int HitTestHandles(int x, int y, VERTEX3D* grab);
  bool IntersectScalePlane(int x, int y, const VERTEX3D& position, const VERTEX3D& eye, VERTEX3D* out);

  int GetHoveredHandle() const { return m_nHovered; }
  bool IsSelectionChanged() const { return m_bSelectionChanged; }

  // ---- drawing (shared with the other states) -------------------------------------------
  // The object's points in the colour, under the matrix.
  void DrawSelectionHighlight(TirvaneEngineAPI::OperateableObject& object, const MATH_LIB::Matrixd& m, float r,
                              float g, float b);
  // Arrows and square outlines, the image handles when asked, and the lit
  // handle in full colour (on top of everything when litOnTop).
  void DrawGizmo(TirvaneEngineAPI::OperateableObject& selection, int lit, bool images, bool litOnTop);

 protected:
  COperationEngine* Engine();
  CSceneViewer* SceneViewer() const { return m_pSceneViewer; }

 private:
  // The selection's world position and the gizmo size of it; false without
  // a selection.
  bool GizmoFrame(TirvaneEngineAPI::OperateableObject& selection, VERTEX3D* position, float* size);
  VERTEX3D Eye();
  int OnButtonDown(HWND window, WPARAM wParam, int x, int y);
  int OnKeyDown(HWND window, WPARAM key);
  void DrawAxisArrow(int axis, const VERTEX3D& position, float size, const VERTEX3D& eye);
  void DrawPlaneSquare(int handle, const VERTEX3D& position, float size, const VERTEX3D& eye, bool filled);
  void DrawHandleImage(int handle, const VERTEX2D& centre);
  // The screen anchor of an image handle.
  VERTEX2D HandleAnchor(int handle, const VERTEX3D& position, float size);
  bool StartHandleDrag(int handle, const VERTEX3D& grab);
  // This state's left press lies more than 10 pixels away.
  bool DraggedAway(int x, int y) const;
  // The rectangle selection from the press point, made current.
  ref_pointer<TirvaneEngineAPI::OperaState> StartRectangle(WPARAM wParam);
  bool StartCopyDrag(int handle, const VERTEX3D& grab);

  bool m_bSelectionChanged;
  // A left press of this state's has not been released yet (a drag from
  // it over empty space becomes a rectangle selection).
  bool m_bPressed = false;
  int m_nHovered = -1;
  CSceneViewer* m_pSceneViewer;
  float m_fDownX = 0.0f, m_fDownY = 0.0f;
};

}  // namespace OperaStateMachine
