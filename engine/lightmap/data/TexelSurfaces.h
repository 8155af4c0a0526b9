#pragma once
// Which texels of a lightmap lie on one surface: the test that keeps the
// neighbourhood filters (3×3 filter, blur, listed-texel filter, dilation)
// from mixing texels of different charts that the packer put side by side.
//
// Two texels count as one surface when their normals agree and the second
// lies on the first one's plane, no farther away than the lightmap step
// between them allows. Charts that touch in the lightmap but not in the
// scene (the two faces of a wall, a floor beside a ceiling) fail the test;
// neighbours on one chart pass it.
//
// Threads: the views are pinned for the object's life; Same only reads and
// runs on any thread.

#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "foundation/math/VertexTypes.h"
#include "lightmap/data/LMDataSet.h"

namespace LightMapData {

class CTexelSurfaces {
 public:
  // Without positions and normals every pair is one surface.
  CTexelSurfaces() = default;
  // spacing: the world size of one texel; 0 or less when unknown (the
  // distance is then not checked, the normal and plane tests still are).
  CTexelSurfaces(CLMDataSetPosition* positions, CLMDataSetNormal* normals, float spacing)
      : m_fSpacing(spacing) {
    if (!positions || !normals || positions->Width() != normals->Width() ||
        positions->Height() != normals->Height())
      return;
    m_Positions = positions->Lock();
    m_Normals = normals->Lock();
    if (!m_Positions || !m_Normals) m_Positions = {}, m_Normals = {};
  }

  bool Active() const { return static_cast<bool>(m_Positions); }

  // True when texel (row2, col2) may stand in for texel (row, col) in a
  // filter. Outside the map: false.
  bool Same(int row, int col, int row2, int col2) const {
    if (!Active()) return true;
    if (!m_Positions.Inside(row, col) || !m_Positions.Inside(row2, col2)) return false;
    if (row == row2 && col == col2) return true;
    const VERTEX3D n = Unit(m_Normals.At(row, col));
    const VERTEX3D n2 = Unit(m_Normals.At(row2, col2));
    if (n * n2 < kMinCosine) return false;
    const VERTEX3D d = m_Positions.At(row2, col2) - m_Positions.At(row, col);
    if (m_fSpacing <= 0.0f) return std::fabs(d * n) <= 1e-3f * (1.0f + d.length());
    const float steps = static_cast<float>(std::max(std::abs(row2 - row), std::abs(col2 - col)));
    const float reach = (steps * 1.5f + 0.5f) * m_fSpacing;
    return std::fabs(d * n) <= 0.5f * m_fSpacing && d.length2() <= reach * reach;
  }

  // About 25 degrees: a curved chart's neighbours stay well inside it.
  static constexpr float kMinCosine = 0.9f;

 private:
  // VERTEX3D_SignedChar::ToUnit, the same operations in line: the filters
  // ask for two normals at every neighbour of every texel they filter.
  static VERTEX3D Unit(const VERTEX3D_SignedChar& c) {
    VERTEX3D v(c.x / 127.0f, c.y / 127.0f, c.z / 127.0f);
    const float len = v.length();
    if (len > 0.0f) {
      v.x /= len;
      v.y /= len;
      v.z /= len;
    }
    return v;
  }

  CTexelView<VERTEX3D> m_Positions;
  CTexelView<VERTEX3D_SignedChar> m_Normals;
  float m_fSpacing = 0.0f;
};

}  // namespace LightMapData
