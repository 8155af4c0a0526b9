#pragma once
// A camera controller: turns window messages and elapsed time into a view
// (eye, centre looked at, up). The viewer owns three of them and hands out
// the active one; the programs pass it the messages of the 3D view and call
// ResetInput when a mouse button is released.
//
// Slot order is part of the interface (callers reach the operations by
// position); the destructor is slot 0. Threads: the UI thread.

#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"

namespace TirvaneEngineAPI {

class ICameraControl : public Refobj {
 public:
  ~ICameraControl() override = default;
  // Back to the home view, up (0, 1, 0).
  virtual void ResetView() = 0;
  // Nothing when eye or centre is null; otherwise eye and centre become the
  // current and the home view; up is stored unless it is null.
  virtual void SetView(VERTEX3D* eye, VERTEX3D* centre, VERTEX3D* up) = 0;
  // Four projection values, stored and handed back as they are.
  virtual void SetProjection(float fov, float aspect, float nearPlane, float farPlane) = 0;
  // Fills each non-null output: the eye, a target 0.1 % of the scene radius
  // in front of the eye, and up.
  virtual void GetView(VERTEX3D* eye, VERTEX3D* target, VERTEX3D* up) = 0;
  virtual void GetProjection(float* fov, float* aspect, float* nearPlane, float* farPlane) = 0;
  // True when the message was used up.
  virtual bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // One time step of the given seconds.
  virtual void Update(float seconds) = 0;
  // Forgets every key and button held; returns 0.
  virtual int ResetInput() = 0;
  // Whether the navigation key of the index (0..8) is held.
  virtual bool IsKeyDown(int index) = 0;
  // True while the camera needs continuous frames.
  virtual bool IsMoving() = 0;
  // True only for the walk camera, whose messages the editor leaves alone.
  virtual bool IsWalkMode() = 0;
  // Draws the camera's overlay after the frame; true.
  virtual bool DrawInfo() = 0;
  // The walking eye height in scene units; 0 for cameras that do not walk.
  virtual float HumanHeightDefault() = 0;
};

}  // namespace TirvaneEngineAPI
