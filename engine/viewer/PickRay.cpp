#include "viewer/PickRay.h"

#include "render/IShaderState.h"

namespace {

VERTEX3D Unproject(float nx, float ny, float depth, const MATH_LIB::Matrixd& inverse) {
  const VERTEX4D p = VERTEX4D(nx, ny, depth, 1.0f) * inverse;
  return p.w != 0.0f ? VERTEX3D(p.x / p.w, p.y / p.w, p.z / p.w) : p.xyz();
}

}  // namespace

bool ComputePickRay(int x, int y, const RECT& viewport, const TirvaneEngineAPI::IShaderState& state,
                    const MATH_LIB::Matrixd& view, const MATH_LIB::Matrixd& projection, VERTEX3D* nearPoint,
                    VERTEX3D* farPoint) {
  const float w = static_cast<float>(viewport.right), h = static_cast<float>(viewport.bottom);
  if (!(w > 0.0f) || !(h > 0.0f) || !nearPoint || !farPoint) return false;
  const float nx = static_cast<float>(x) / w * 2.0f - 1.0f;
  const float ny = (h - static_cast<float>(y)) / h * 2.0f - 1.0f;
  if (!state.m_bOrtho) {
    const MATH_LIB::Matrixd inverse = MATH_LIB::Matrixd::inverse(view * projection);
    *nearPoint = Unproject(nx, ny, 0.0f, inverse);
    *farPoint = Unproject(nx, ny, 1.0f, inverse);
    return true;
  }
  const VERTEX3D d = state.GetViewDir();
  const VERTEX3D eye = state.m_bStereo ? state.GetStereoEye() : state.m_Eye;
  const VERTEX3D up = state.m_bStereo ? state.GetStereoUp() : state.m_Up;
  VERTEX3D r = d ^ up;
  r.normalize();
  const float dn = state.m_bFixedClipRange ? 0.1f : state.GetFarPlane() * state.m_NearRatio;
  float left = 0, right = 0, top = 0, bottom = 0;
  state.GetFrustumExtents(left, right, top, bottom);
  *nearPoint = eye + d * dn + r * (nx * (right - left) * 0.5f) + up * (ny * (top - bottom) * 0.5f);
  const float df = state.m_bFixedClipRange ? state.m_FixedFar : state.GetFarPlane();
  *farPoint = *nearPoint + d * (df - dn);
  return true;
}
