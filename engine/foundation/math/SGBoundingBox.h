#pragma once
// Axis-aligned box of two float corners.
//
// The empty box has its minimum at +FLT_MAX and its maximum at -FLT_MAX, so
// that growing it by any point or box gives that point or box. A box is valid
// when every coordinate is finite and min <= max on every axis, so the empty
// box is not valid.

#include <cfloat>

#include "foundation/math/MathLib.h"
#include "foundation/math/VertexTypes.h"

class SGBoundingBox {
 public:
  SGBoundingBox() = default;
  SGBoundingBox(const VERTEX3D& minimum, const VERTEX3D& maximum) : m_min(minimum), m_max(maximum) {}
  virtual ~SGBoundingBox() = default;
  SGBoundingBox(const SGBoundingBox&) = default;
  SGBoundingBox& operator=(const SGBoundingBox&) = default;

  VERTEX3D& Min() { return m_min; }
  VERTEX3D& Max() { return m_max; }
  const VERTEX3D& Min() const { return m_min; }
  const VERTEX3D& Max() const { return m_max; }

  void MakeEmpty();
  bool IsEmpty() const;
  bool IsValidate() const;

  void ExpandBy(const SGBoundingBox& other);
  void AddPoint(const VERTEX3D& p);
  // Replaces the box by the axis-aligned box of its eight transformed
  // corners; an empty box stays empty.
  void Transform(const MATH_LIB::Matrixd& m);
  // |max - min|; 0 for a box that is not valid.
  float GetDiagonalLength() const;
  VERTEX3D Center() const { return (m_min + m_max) * 0.5f; }
  // Corner i: bit 0 selects max x, bit 1 max y, bit 2 max z.
  VERTEX3D Corner(int i) const;
  bool Contains(const VERTEX3D& p) const;

  bool operator==(const SGBoundingBox& o) const { return m_min == o.m_min && m_max == o.m_max; }
  bool operator!=(const SGBoundingBox& o) const { return !(*this == o); }

 private:
  VERTEX3D m_min{FLT_MAX, FLT_MAX, FLT_MAX};
  VERTEX3D m_max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

// The block stream stores a box as 32 bytes, the first 8 carrying no data.
static_assert(sizeof(SGBoundingBox) == 32, "SGBoundingBox is stored as 32 bytes");
