#pragma once
// The six planes of a view volume for culling boxes.

#include "foundation/math/MathLib.h"
#include "foundation/math/SGBoundingBox.h"

class CViewFrustum {
 public:
  // margin widens every plane test by that distance (a box is culled only
  // when its bounding sphere lies farther than margin outside a plane).
  explicit CViewFrustum(float margin = 0.0f);

  // Planes of view x projection (row vectors: a point goes through the
  // view matrix first); keeps the inverse view matrix.
  void Update(const MATH_LIB::Matrixd& projection, const MATH_LIB::Matrixd& view);
  // Planes of a combined world-to-clip matrix, normals pointing inward.
  void ExtractPlanes(const MATH_LIB::Matrixd& m);
  // True, and the culled count raised, when the box's bounding sphere lies
  // outside one of the planes. Boxes that are not valid are never culled.
  bool IsBoxCulled(const SGBoundingBox& box);

  const MATH_LIB::Plane& GetPlane(int i) const { return m_Planes[i]; }
  const MATH_LIB::Matrixd& GetInverseView() const { return m_InvView; }
  int GetCulledCount() const { return m_iCulled; }
  void ResetCulledCount() { m_iCulled = 0; }

 private:
  MATH_LIB::Plane m_Planes[6];
  MATH_LIB::Matrixd m_InvView;
  float m_fMargin;
  int m_iCulled = 0;
};
