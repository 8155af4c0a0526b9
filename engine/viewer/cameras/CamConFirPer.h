#pragma once
// CCamConFirPer: the walk-through camera (type 1). The navigation keys and a
// left-button drag walk, a drag with the look buttons turns the view, Shift
// with the middle button pans, the wheel moves toward the point under the
// cursor. While it moves, the eye keeps its walking height above the ground
// found under it and slides along walls instead of passing through them (ray
// queries through the scene's picking intersector).

#include "viewer/cameras/CameraControler.h"
#include "viewer/cameras/PickedPos.h"

class CCamConFirPer : public CCameraControler {
 public:
  explicit CCamConFirPer(TirvaneEngineAPI::ISceneViewer* viewer);

  void SetView(VERTEX3D* eye, VERTEX3D* centre, VERTEX3D* up) override;
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void Update(float seconds) override;
  bool IsMoving() override;
  bool IsWalkMode() override { return true; }
  bool DrawInfo() override;
  // 1.6 m in scene units (1.6 / the unit size); 0 without a scene.
  float HumanHeightDefault() override;

  void SetLookButtonMask(int mask) { m_nLookButtons = mask; }
  int GetLookButtonMask() const { return m_nLookButtons; }
  void SetFreeLook(bool on) { m_bFreeLook = on; }
  float GetYaw() const { return m_fYaw; }
  float GetPitch() const { return m_fPitch; }
  float GetEyeHeight() const { return m_fEyeHeight; }
  const PickedPos& GetPicked() const { return m_Picked; }
  bool IsPanDragging() const { return m_bPanDrag; }

 private:
  // The step's movement from the keys and the left-button walk.
  void ComputeVelocity(float seconds, float speed);
  // Wall slide and ground follow of a movement m.
  void Collide(VERTEX3D& m);
  void ApplyPan(const VERTEX3D& up);
  void ApplyWheel();

  PickedPos m_Picked;
  int m_nLookButtons = kButtonRight;
  bool m_bFreeLook = false;
  float m_fYaw = 0.0f;
  float m_fPitch = 0.0f;
  POINT m_WalkStart;
  bool m_bWalkDragging = false;
  float m_fEyeHeight = 20.0f;
  VERTEX3D m_vPanOffset;
  bool m_bPanDrag = false;
};
