#pragma once
// Generated meshes for the atlas tests and benchmarks: curved, finely
// tessellated objects of the kind that come from modelling programs rather
// than from architecture, each one geometry placed once.
//
//   Figure   a standing figure of ellipsoids (head, trunk, arms, legs): smooth
//            closed surfaces of about 29,000 triangles
//   Engine   a finned cylinder block with pipes, a flywheel and rows of
//            bolts: about 120,000 triangles in many small sharp-edged charts
//   Knot     a tube wound three times about a torus (a knot): one long
//            surface that folds over itself in every projection
//   Terrain  a rolling height field of one sheet
//   Rock     a sphere with bumps in all directions
//
// Every surface is an indexed grid, so neighbouring triangles share their
// corners exactly and keep one winding.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "lightmap/unwrap/ArchTestScenes.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace mesh_test {

// An indexed mesh built from parametric grids (the quads and the stored
// buffers are the architectural builder's).
class GridMesh : public arch_test::MeshBuilder {
 public:
  // The surface f(u, v), u and v in [0, 1], sampled on nu × nv cells; a
  // closed direction shares its first and last row of corners. Outward is
  // df/du × df/dv.
  void Grid(const std::function<VERTEX3D(float, float)>& f, int nu, int nv, bool closedU, bool closedV) {
    const uint32_t base = static_cast<uint32_t>(m_Positions.size());
    const int cu = closedU ? nu : nu + 1, cv = closedV ? nv : nv + 1;
    for (int j = 0; j < cv; ++j)
      for (int i = 0; i < cu; ++i) {
        const float u = static_cast<float>(i) / nu, v = static_cast<float>(j) / nv;
        const float h = 1e-3f;
        VERTEX3D n = (f(u + h, v) - f(u - h, v)) ^ (f(u, v + h) - f(u, v - h));
        if (n.length() > 0.0f) n.normalize();
        m_Positions.push_back(f(u, v));
        m_Normals.push_back(n);
      }
    auto at = [&](int i, int j) {
      return base + static_cast<uint32_t>((j % cv) * cu + (i % cu));
    };
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        const uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
        m_Indices.insert(m_Indices.end(), {a, b, c, a, c, d});
      }
  }
  // An ellipsoid of radii r about c, nu around and nv from pole to pole; the
  // poles are small caps (v from 0.02 to 0.98) closed by fans.
  void Ellipsoid(const VERTEX3D& c, const VERTEX3D& r, int nu, int nv) {
    constexpr float kPi = 3.14159265f;
    auto f = [=](float u, float v) {
      const float a = 2 * kPi * u, b = kPi * (0.02f + 0.96f * v);
      return c + VERTEX3D(r.x * std::sin(b) * std::cos(a), r.y * std::sin(b) * std::sin(a), -r.z * std::cos(b));
    };
    const uint32_t first = static_cast<uint32_t>(m_Positions.size());
    Grid(f, nu, nv, true, false);
    const uint32_t last = static_cast<uint32_t>(m_Positions.size()) - nu;
    const uint32_t south = Vertex(c - VERTEX3D(0, 0, r.z), VERTEX3D(0, 0, -1));
    const uint32_t north = Vertex(c + VERTEX3D(0, 0, r.z), VERTEX3D(0, 0, 1));
    for (int i = 0; i < nu; ++i) {
      const uint32_t i1 = static_cast<uint32_t>((i + 1) % nu);
      m_Indices.insert(m_Indices.end(), {south, first + i1, first + static_cast<uint32_t>(i)});
      m_Indices.insert(m_Indices.end(), {north, last + static_cast<uint32_t>(i), last + i1});
    }
  }
  // A cylinder about the z axis through c, radius by height fraction, open
  // ends.
  void Revolution(const VERTEX3D& c, const std::function<float(float)>& radius, float height, int nu, int nv) {
    constexpr float kPi = 3.14159265f;
    Grid([=](float u, float v) {
      const float a = 2 * kPi * u, r = radius(v);
      return c + VERTEX3D(r * std::cos(a), r * std::sin(a), height * v);
    }, nu, nv, true, false);
  }
  // A tube of radius r along the closed curve p(t).
  void Tube(const std::function<VERTEX3D(float)>& p, float r, int nu, int nv) {
    Grid([=](float u, float v) { return TubePoint(p, r, u, v); }, nu, nv, true, true);
  }
  // The point at turn u (0..1) about the curve p at v, at distance r.
  static VERTEX3D TubePoint(const std::function<VERTEX3D(float)>& p, float r, float u, float v) {
    constexpr float kPi = 3.14159265f;
    const float h = 1e-3f;
    VERTEX3D t = p(v + h) - p(v - h);
    t.normalize();
    VERTEX3D side = t ^ VERTEX3D(0, 0, 1);
    if (side.length() < 1e-3f) side = t ^ VERTEX3D(1, 0, 0);
    side.normalize();
    const VERTEX3D up = side ^ t;
    const float a = 2 * kPi * u;
    return p(v) + side * (r * std::cos(a)) + up * (r * std::sin(a));
  }
};

inline ref_pointer<SGGeometryTri> Figure() {
  GridMesh m;
  m.Ellipsoid(VERTEX3D(0, 0, 1.62f), VERTEX3D(0.1f, 0.12f, 0.13f), 64, 32);    // head
  m.Ellipsoid(VERTEX3D(0, 0, 1.15f), VERTEX3D(0.18f, 0.12f, 0.33f), 96, 48);   // trunk
  for (float s : {-1.0f, 1.0f}) {
    m.Ellipsoid(VERTEX3D(0.27f * s, 0, 1.12f), VERTEX3D(0.05f, 0.05f, 0.33f), 48, 48);  // arms
    m.Ellipsoid(VERTEX3D(0.1f * s, 0, 0.43f), VERTEX3D(0.07f, 0.08f, 0.44f), 64, 48);   // legs
  }
  return m.Build();
}

inline ref_pointer<SGGeometryTri> Engine() {
  constexpr float kPi = 3.14159265f;
  GridMesh m;
  // Four finned cylinders in a row.
  for (int k = 0; k < 4; ++k)
    m.Revolution(VERTEX3D(0.3f * k, 0, 0), [](float v) {
      const float fin = std::fmod(v * 24.0f, 1.0f);
      return fin < 0.5f ? 0.1f : 0.14f;
    }, 0.5f, 96, 96);
  // Flywheel: a wide short drum with a rim.
  m.Revolution(VERTEX3D(-0.35f, 0, 0.1f), [](float v) { return v < 0.2f || v > 0.8f ? 0.26f : 0.22f; }, 0.12f,
               128, 20);
  // Exhaust pipes: tubes on arcs.
  for (int k = 0; k < 4; ++k)
    m.Tube([=](float t) {
      const float a = kPi * t;
      return VERTEX3D(0.3f * k + 0.05f * std::sin(2 * kPi * t), 0.2f + 0.25f * std::sin(a), 0.35f + 0.25f * std::cos(a));
    }, 0.025f, 24, 160);
  // Rows of hexagonal bolts (small sharp-edged pieces: many tiny charts).
  for (int i = 0; i < 160; ++i) {
    const float x = -0.1f + 0.0065f * i, y = (i % 2) ? -0.16f : 0.16f;
    m.Revolution(VERTEX3D(x, y, 0.55f), [](float v) { return v < 0.5f ? 0.006f : 0.004f; }, 0.015f, 6, 4);
  }
  return m.Build();
}

inline ref_pointer<SGGeometryTri> Knot() {
  constexpr float kPi = 3.14159265f;
  GridMesh m;
  m.Tube([=](float t) {
    const float a = 2 * kPi * t;
    const float r = 1.0f + 0.4f * std::cos(3 * a);
    return VERTEX3D(r * std::cos(2 * a), r * std::sin(2 * a), 0.4f * std::sin(3 * a));
  }, 0.15f, 32, 320);
  return m.Build();
}

inline ref_pointer<SGGeometryTri> Terrain() {
  GridMesh m;
  m.Grid([](float u, float v) {
    const float x = 40.0f * u, y = 40.0f * v;
    return VERTEX3D(x, y, 2.0f * std::sin(0.3f * x) * std::cos(0.25f * y) + 0.5f * std::sin(1.1f * x + 0.7f * y));
  }, 100, 100, false, false);
  return m.Build();
}

inline ref_pointer<SGGeometryTri> Rock() {
  GridMesh m;
  constexpr float kPi = 3.14159265f;
  m.Grid([=](float u, float v) {
    const float a = 2 * kPi * u, b = kPi * (0.02f + 0.96f * v);
    const float r = 1.0f + 0.08f * std::sin(5 * a) * std::sin(4 * b) + 0.05f * std::cos(9 * a + 3 * b);
    return VERTEX3D(r * std::sin(b) * std::cos(a), r * std::sin(b) * std::sin(a), -r * std::cos(b));
  }, 128, 80, true, false);
  return m.Build();
}

struct NamedMesh {
  std::string name;
  ref_pointer<SGGeometryTri> geometry;
};

inline std::vector<NamedMesh> MeshSet() {
  return {{"figure", Figure()}, {"engine", Engine()}, {"knot", Knot()}, {"terrain", Terrain()}, {"rock", Rock()}};
}

}  // namespace mesh_test
