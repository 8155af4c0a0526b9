#include "scenegraph/geometry/LineSegment.h"

#include <algorithm>
#include <cmath>

bool LineSegment::ClipToBox(VERTEX3D& start, VERTEX3D& end, const SGBoundingBox& box) {
  if (!box.IsValidate()) return false;
  // Slabs: the parameter range [t0, t1] of start + t (end - start) inside
  // every axis range.
  const VERTEX3D d = end - start;
  float t0 = 0.0f, t1 = 1.0f;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) {
      if (start[i] < box.Min()[i] || start[i] > box.Max()[i]) return false;
      continue;
    }
    float a = (box.Min()[i] - start[i]) / d[i];
    float b = (box.Max()[i] - start[i]) / d[i];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  const VERTEX3D s = start;
  start = s + d * t0;
  end = s + d * t1;
  return true;
}

bool LineSegment::ClipToBox(const SGBoundingBox& box, VERTEX3D& entry, VERTEX3D& exit) const {
  VERTEX3D s = m_Start, e = m_End;
  if (!ClipToBox(s, e, box)) return false;
  entry = s;
  exit = e;
  return true;
}

bool LineSegment::IntersectBox(const SGBoundingBox& box) const {
  VERTEX3D s = m_Start, e = m_End;
  return ClipToBox(s, e, box);
}
