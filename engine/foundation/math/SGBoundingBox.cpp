#include "foundation/math/SGBoundingBox.h"

#include <algorithm>
#include <cmath>

void SGBoundingBox::MakeEmpty() {
  m_min = VERTEX3D(FLT_MAX, FLT_MAX, FLT_MAX);
  m_max = VERTEX3D(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

bool SGBoundingBox::IsEmpty() const { return m_min.x > m_max.x || m_min.y > m_max.y || m_min.z > m_max.z; }

bool SGBoundingBox::IsValidate() const {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(m_min[i]) || !std::isfinite(m_max[i]) || !(m_min[i] <= m_max[i])) return false;
  }
  return true;
}

void SGBoundingBox::ExpandBy(const SGBoundingBox& other) {
  for (int i = 0; i < 3; ++i) {
    m_min[i] = std::min(m_min[i], other.m_min[i]);
    m_max[i] = std::max(m_max[i], other.m_max[i]);
  }
}

void SGBoundingBox::AddPoint(const VERTEX3D& p) {
  for (int i = 0; i < 3; ++i) {
    m_min[i] = std::min(m_min[i], p[i]);
    m_max[i] = std::max(m_max[i], p[i]);
  }
}

VERTEX3D SGBoundingBox::Corner(int i) const {
  return {(i & 1) ? m_max.x : m_min.x, (i & 2) ? m_max.y : m_min.y, (i & 4) ? m_max.z : m_min.z};
}

void SGBoundingBox::Transform(const MATH_LIB::Matrixd& m) {
  if (IsEmpty()) return;
  SGBoundingBox out;
  for (int i = 0; i < 8; ++i) out.AddPoint(Corner(i) * m);
  *this = out;
}

float SGBoundingBox::GetDiagonalLength() const { return IsValidate() ? (m_max - m_min).length() : 0.0f; }

bool SGBoundingBox::Contains(const VERTEX3D& p) const {
  for (int i = 0; i < 3; ++i) {
    if (p[i] < m_min[i] || p[i] > m_max[i]) return false;
  }
  return true;
}
