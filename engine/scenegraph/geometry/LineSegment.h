#pragma once
// A segment between two points, clipped against boxes.

#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "foundation/math/SGBoundingBox.h"

class LineSegment : public Refobj {
 public:
  LineSegment() = default;
  LineSegment(const VERTEX3D& start, const VERTEX3D& end) : m_Start(start), m_End(end) {}

  void SetEnds(const VERTEX3D& start, const VERTEX3D& end) {
    m_Start = start;
    m_End = end;
  }
  const VERTEX3D& Start() const { return m_Start; }
  const VERTEX3D& End() const { return m_End; }

  // False when the segment start-end misses the box; otherwise true with
  // start and end moved to the entry and exit points within the box.
  static bool ClipToBox(VERTEX3D& start, VERTEX3D& end, const SGBoundingBox& box);
  // The same on this segment's ends, written to entry and exit.
  bool ClipToBox(const SGBoundingBox& box, VERTEX3D& entry, VERTEX3D& exit) const;
  bool IntersectBox(const SGBoundingBox& box) const;

 private:
  VERTEX3D m_Start;
  VERTEX3D m_End;
};
