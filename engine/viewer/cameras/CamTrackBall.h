#pragma once
// CCamTrackBall (type 2, the viewer's default camera) orbits a centre with
// the middle button like a turntable (azimuth about the world's vertical,
// elevation about the camera's horizontal axis), moves the orbit centre to
// the point under the cursor when a drag begins, pans with Shift and the
// middle button, zooms toward the point under the cursor with the wheel and
// keeps the eye above the ground. So that a user without a middle button can
// move it, a left drag orbits as the middle one does, a right drag pans, and
// the navigation keys carry eye and centre level forward, back and sideways
// (up and down with E and Q) at the walk camera's pace (10 units a second
// times the move speed). Its view is recomputed only in steps that follow
// input.
//
// CCamOrtho (type 3) is a top view: the eye straight above the centre, the
// right button pans, the wheel changes the height.

#include "foundation/math/MathLib.h"
#include "viewer/cameras/CameraControler.h"
#include "viewer/cameras/PickedPos.h"

// The turntable: the orbit rotation Q (row vectors; the view looks along
// (0, 1, 0)·Q⁻¹ with up (0, 0, 1)·Q⁻¹) and its drag state.
struct CTurnTable {
  MATH_LIB::Matrixd m_SavedRotation;
  MATH_LIB::Matrixd m_Rotation;
  int m_nLeft = 0, m_nTop = 0, m_nWidth = 0, m_nHeight = 0;
  bool m_bDragging = false;
  VERTEX3D m_vPress;

  // The unit vector of a client point on the turntable's sphere.
  VERTEX3D MapToSphere(int x, int y) const;
  // Starts a drag when the point lies in the viewport.
  void Press(int x, int y);
  void Drag(int x, int y);
  void Reset();
  VERTEX3D Forward() const;
  VERTEX3D Up() const;
};

class CCamTrackBall : public CCameraControler {
 public:
  explicit CCamTrackBall(TirvaneEngineAPI::ISceneViewer* viewer);

  void ResetView() override;
  void SetView(VERTEX3D* eye, VERTEX3D* centre, VERTEX3D* up) override;
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void Update(float seconds) override;
  bool IsMoving() override { return m_bNeedsUpdate || m_bPanDrag || MovingKeyDown(); }
  bool IsWalkMode() override { return false; }
  bool DrawInfo() override { return true; }
  void SetViewport(RECT rect) override;

  const CTurnTable& GetTurnTable() const { return m_TurnTable; }
  float GetOrbitRadius() const { return m_fOrbitRadius; }
  float GetMaxRadius() const { return m_fMaxRadius; }
  void SetMaxRadius(float radius) { m_fMaxRadius = radius; }
  const PickedPos& GetPicked() const { return m_Picked; }
  bool NeedsUpdate() const { return m_bNeedsUpdate; }

 private:
  void Pan(const VERTEX3D& up);
  void Zoom(const VERTEX3D& forward, float sceneRadius);
  // Moves the centre by the held navigation keys.
  void MoveByKeys(const VERTEX3D& forward, const VERTEX3D& up, float step);

  PickedPos m_Picked;
  CTurnTable m_TurnTable;
  VERTEX3D m_vPanOffset;
  int m_nWheelMode = 8;
  float m_fOrbitRadius = 5.0f;
  float m_fMaxRadius = 3.4e37f;
  bool m_bNeedsUpdate = true;
  bool m_bPanDrag = false;
};

class CCamOrtho : public CCameraControler {
 public:
  explicit CCamOrtho(TirvaneEngineAPI::ISceneViewer* viewer);

  void SetView(VERTEX3D* eye, VERTEX3D* centre, VERTEX3D* up) override;
  void Update(float seconds) override;
  bool IsMoving() override { return false; }
  bool IsWalkMode() override { return false; }
  bool DrawInfo() override { return true; }
  // Reads the window's client rectangle and passes the message to the base;
  // false.
  virtual bool OnSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  float GetHeight() const { return m_fHeight; }
  void SetHeightRange(float minimum, float maximum);

 private:
  float m_fHeight = 400.0f;
  VERTEX3D m_vPanStep;
  float m_fMinHeight = 1.0f;
  float m_fMaxHeight;
};
