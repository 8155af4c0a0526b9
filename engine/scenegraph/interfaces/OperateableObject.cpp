#include "api/OperateableObject.h"

#include <GL/gl.h>

#include <cmath>

#include "scenegraph/geometry/SGDebugDraw.h"
#include "scenegraph/nodes/Attatchment.h"

// The default bodies of the operable-object interface draw with the scene
// graph's helpers, so they live here, above engine/api.

namespace TirvaneEngineAPI {

float OperateableObject::GetZDeltaWhenPutToScene() {
  const SGBoundingBox box = GetBoundBox();
  return (box.Max().z - box.Min().z) * 0.5f;
}

VERTEX3D OperateableObject::GetScale() { return VERTEX3D(1.0f, 1.0f, 1.0f); }

bool OperateableObject::operator==(OperateableObject& other) {
  void* mine = GetOriObject();
  return mine != nullptr && mine == other.GetOriObject();
}

void OperateableObject::DrawOnSel(VERTEX3D eye) {
  const SGBoundingBox box = GetBoundBox();
  const SGBoundingBox handle = GetObjBoxHelper(box.Center(), box.GetDiagonalLength(), eye);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  drawBox(handle.Min(), handle.Max(), false);
}

void OperateableObject::SetRoll(float angle) {
  SetDirection(VERTEX3D(std::cos(angle), std::sin(angle), 0.0f));
}

float OperateableObject::GetRoll() {
  const VERTEX3D d = GetDirection();
  return std::atan2(d.y, d.x);
}

void OperateableObject::SetPitch(float) {}
float OperateableObject::GetPitch() { return 0.0f; }
void OperateableObject::SetYaw(float) {}
float OperateableObject::GetYaw() { return 0.0f; }
bool OperateableObject::bFreeRot() { return false; }
void OperateableObject::OnKeyDown(unsigned long long) {}

}  // namespace TirvaneEngineAPI
