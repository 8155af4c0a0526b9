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

  // A texel's unit normal and position, read once for the tests of its
  // neighbours against it.
  struct Texel {
    int row = 0, col = 0;
    bool inside = false;  // in the map (and the surfaces active)
    VERTEX3D normal, position;
  };
  Texel At(int row, int col) const {
    Texel t;
    t.row = row;
    t.col = col;
    t.inside = Active() && m_Positions.Inside(row, col);
    if (t.inside) {
      t.normal = Unit(m_Normals.At(row, col));
      t.position = m_Positions.At(row, col);
    }
    return t;
  }

  // True when texel (row2, col2) may stand in for texel (row, col) in a
  // filter. Outside the map: false.
  bool Same(int row, int col, int row2, int col2) const { return Same(At(row, col), row2, col2); }
  bool Same(const Texel& t, int row2, int col2) const {
    if (!Active()) return true;
    if (!t.inside || !m_Positions.Inside(row2, col2)) return false;
    if (t.row == row2 && t.col == col2) return true;
    const VERTEX3D n2 = Unit(m_Normals.At(row2, col2));
    if (t.normal * n2 < kMinCosine) return false;
    const VERTEX3D d = m_Positions.At(row2, col2) - t.position;
    if (m_fSpacing <= 0.0f) return std::fabs(d * t.normal) <= 1e-3f * (1.0f + d.length());
    const float steps = static_cast<float>(std::max(std::abs(row2 - t.row), std::abs(col2 - t.col)));
    const float reach = (steps * 1.5f + 0.5f) * m_fSpacing;
    return std::fabs(d * t.normal) <= 0.5f * m_fSpacing && d.length2() <= reach * reach;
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
