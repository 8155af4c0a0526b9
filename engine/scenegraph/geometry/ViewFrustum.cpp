#include "scenegraph/geometry/ViewFrustum.h"

CViewFrustum::CViewFrustum(float margin) : m_fMargin(margin) {
  for (auto& p : m_Planes) p.set(0, 0, 0, 0);
}

void CViewFrustum::Update(const MATH_LIB::Matrixd& projection, const MATH_LIB::Matrixd& view) {
  m_InvView = MATH_LIB::Matrixd::inverse(view);
  ExtractPlanes(view * projection);
}

void CViewFrustum::ExtractPlanes(const MATH_LIB::Matrixd& m) {
  // Row vectors: clip = p * m, so clip component j is p . column j.
  // Each plane is column 3 plus or minus column k.
  auto plane = [&](float s, int k) {
    return MATH_LIB::Plane(m(0, 3) + s * m(0, k), m(1, 3) + s * m(1, k), m(2, 3) + s * m(2, k),
                           m(3, 3) + s * m(3, k));
  };
  m_Planes[0] = plane(1.0f, 0);   // left
  m_Planes[1] = plane(-1.0f, 0);  // right
  m_Planes[2] = plane(1.0f, 1);   // bottom
  m_Planes[3] = plane(-1.0f, 1);  // top
  m_Planes[4] = plane(1.0f, 2);   // near
  m_Planes[5] = plane(-1.0f, 2);  // far
  for (auto& p : m_Planes) p.makeUnitLength();
}

bool CViewFrustum::IsBoxCulled(const SGBoundingBox& box) {
  if (!box.IsValidate()) return false;
  const VERTEX3D centre = box.Center();
  const float radius = 0.5f * box.GetDiagonalLength() + m_fMargin;
  for (const auto& p : m_Planes) {
    if (p.distance(centre) < -radius) {
      ++m_iCulled;
      return true;
    }
  }
  return false;
}
