#pragma once
// Generated architectural scenes for the unwrapping, packing and bake-input
// tests and benchmarks, and the checks run on their lightmaps.
//
//   MeshBuilder    indexed triangle meshes of quads, boxes, walls with
//                  window holes, stepped stair sides, helical ramps and
//                  columns (shared corners are bit-identical)
//   BuildBuilding  rooms with windowed walls, floors and ceilings, stairs,
//                  a spiral ramp and furniture, placed by turned and mirrored
//                  transforms, until a triangle count is reached
//   BuildHall      a few large walls and many small turned furniture pieces
//   BuildTown      houses with windows and pitched roofs, each turned
//   BuildMouldedRoom  a room with skirtings, cornices, frames and panel
//                  mouldings (thin charts)
//   AtlasCheck     every covered texel of a lightmap group rasterised
//                  exactly: UVs outside [0, 1], texels claimed twice, charts
//                  closer than the padding, texel positions and normals off
//                  their triangles

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/math/MathLib.h"
#include "lightmap/LightMapInfo.h"
#include "lightmap/data/LMDataSet.h"
#include "lightmap/data/LightMapedModel.h"
#include "lightmap/unwrap/UnwrapCharts.h"
#include "foundation/params/BakingParam.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace arch_test {

using MATH_LIB::Matrixd;

// ---- meshes ------------------------------------------------------------------------

class MeshBuilder {
 public:
  // Corners counter-clockwise seen from the side the quad faces.
  void Quad(const VERTEX3D& p0, const VERTEX3D& p1, const VERTEX3D& p2, const VERTEX3D& p3) {
    VERTEX3D n = (p1 - p0) ^ (p3 - p0);
    n.normalize();
    const uint32_t a = Vertex(p0, n), b = Vertex(p1, n), c = Vertex(p2, n), d = Vertex(p3, n);
    m_Indices.insert(m_Indices.end(), {a, b, c, a, c, d});
  }
  void Triangle(const VERTEX3D& p0, const VERTEX3D& p1, const VERTEX3D& p2) {
    VERTEX3D n = (p1 - p0) ^ (p2 - p0);
    n.normalize();
    m_Indices.insert(m_Indices.end(), {Vertex(p0, n), Vertex(p1, n), Vertex(p2, n)});
  }
  // An axis-aligned box facing outward.
  void Box(const VERTEX3D& lo, const VERTEX3D& hi) {
    const VERTEX3D c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                           {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    Quad(c[0], c[3], c[2], c[1]);  // bottom
    Quad(c[4], c[5], c[6], c[7]);  // top
    Quad(c[0], c[1], c[5], c[4]);  // -y
    Quad(c[2], c[3], c[7], c[6]);  // +y
    Quad(c[1], c[2], c[6], c[5]);  // +x
    Quad(c[3], c[0], c[4], c[7]);  // -x
  }
  // A flat wall from origin along `along` (unit) for length, up to height,
  // facing along × up, with rectangular holes [s0, s1] × [t0, t1] (wall
  // coordinates) and reveals of the given depth around each hole. The wall
  // is cut into the cells of the holes' edges, so it stays one connected
  // surface around its windows.
  struct Hole {
    float s0, t0, s1, t1;
  };
  void Wall(const VERTEX3D& origin, const VERTEX3D& along, float length, float height, const std::vector<Hole>& holes,
            float depth) {
    const VERTEX3D up(0, 0, 1);
    std::vector<float> s{0.0f, length}, t{0.0f, height};
    for (const Hole& h : holes) s.insert(s.end(), {h.s0, h.s1}), t.insert(t.end(), {h.t0, h.t1});
    std::sort(s.begin(), s.end());
    std::sort(t.begin(), t.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    auto at = [&](float a, float b) { return origin + along * a + up * b; };
    for (size_t i = 0; i + 1 < s.size(); ++i)
      for (size_t j = 0; j + 1 < t.size(); ++j) {
        const float cs = 0.5f * (s[i] + s[i + 1]), ct = 0.5f * (t[j] + t[j + 1]);
        bool inHole = false;
        for (const Hole& h : holes) inHole |= cs > h.s0 && cs < h.s1 && ct > h.t0 && ct < h.t1;
        if (!inHole) Quad(at(s[i], t[j]), at(s[i + 1], t[j]), at(s[i + 1], t[j + 1]), at(s[i], t[j + 1]));
      }
    const VERTEX3D in = (along ^ up) * depth;
    for (const Hole& h : holes) {
      const VERTEX3D a = at(h.s0, h.t0), b = at(h.s1, h.t0), c = at(h.s1, h.t1), d = at(h.s0, h.t1);
      Quad(a, a - in, b - in, b);  // sill, facing up
      Quad(c, c - in, d - in, d);  // lintel, facing down
      Quad(b, b - in, c - in, c);  // sides
      Quad(d, d - in, a - in, a);
    }
  }
  // The inside of a room of w × d × h from the origin: floor and ceiling,
  // and walls facing in with holes (wall coordinates) and reveals of the
  // given depth: y = 0, y = d, x = 0 and x = w.
  void Room(float w, float d, float h, const std::vector<Hole>& front, const std::vector<Hole>& back,
            const std::vector<Hole>& left, const std::vector<Hole>& right, float depth) {
    Quad(VERTEX3D(0, 0, 0), VERTEX3D(w, 0, 0), VERTEX3D(w, d, 0), VERTEX3D(0, d, 0));  // floor, up
    Quad(VERTEX3D(0, 0, h), VERTEX3D(0, d, h), VERTEX3D(w, d, h), VERTEX3D(w, 0, h));  // ceiling, down
    Wall(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), w, h, front, depth);   // y = 0, faces +y
    Wall(VERTEX3D(w, d, 0), VERTEX3D(-1, 0, 0), w, h, back, depth);   // y = d, faces -y
    Wall(VERTEX3D(0, d, 0), VERTEX3D(0, -1, 0), d, h, left, depth);   // x = 0, faces +x
    Wall(VERTEX3D(w, 0, 0), VERTEX3D(0, 1, 0), d, h, right, depth);   // x = w, faces -x
  }
  // The side of a flight of steps (run × rise each) in the plane y = y0,
  // facing -y (or +y), cut into cells that share their corners.
  void StairSide(float x0, float y0, float z0, int steps, float run, float rise, bool facePlusY) {
    for (int c = 0; c < steps; ++c)
      for (int r = 0; r <= c; ++r) {
        const VERTEX3D a(x0 + c * run, y0, z0 + r * rise), b(x0 + (c + 1) * run, y0, z0 + r * rise);
        const VERTEX3D cc(x0 + (c + 1) * run, y0, z0 + (r + 1) * rise), d(x0 + c * run, y0, z0 + (r + 1) * rise);
        if (facePlusY) Quad(a, d, cc, b);
        else Quad(a, b, cc, d);
      }
  }
  // Treads and risers of the same flight, between y0 and y1.
  void StairSteps(float x0, float y0, float y1, float z0, int steps, float run, float rise) {
    for (int c = 0; c < steps; ++c) {
      const float x = x0 + c * run, z = z0 + (c + 1) * rise;
      Quad(VERTEX3D(x, y0, z - rise), VERTEX3D(x, y1, z - rise), VERTEX3D(x, y1, z), VERTEX3D(x, y0, z));  // riser, -x
      Quad(VERTEX3D(x, y0, z), VERTEX3D(x, y1, z), VERTEX3D(x + run, y1, z), VERTEX3D(x + run, y0, z));  // tread, up
    }
  }
  // A ramp winding `turns` times about the z axis between radii r0 and r1,
  // rising `pitch` per turn, facing up: its flat projection overlaps itself.
  void HelicalRamp(float r0, float r1, float turns, float pitch, int segmentsPerTurn) {
    const int n = static_cast<int>(turns * segmentsPerTurn);
    for (int i = 0; i < n; ++i) {
      const float a0 = 6.2831853f * i / segmentsPerTurn, a1 = 6.2831853f * (i + 1) / segmentsPerTurn;
      const float z0 = pitch * i / segmentsPerTurn, z1 = pitch * (i + 1) / segmentsPerTurn;
      const VERTEX3D p0(r0 * std::cos(a0), r0 * std::sin(a0), z0), p1(r1 * std::cos(a0), r1 * std::sin(a0), z0);
      const VERTEX3D p2(r1 * std::cos(a1), r1 * std::sin(a1), z1), p3(r0 * std::cos(a1), r0 * std::sin(a1), z1);
      Quad(p0, p1, p2, p3);
    }
  }
  // An upright column of `sides` facets.
  void Column(const VERTEX3D& base, float radius, float height, int sides) {
    for (int i = 0; i < sides; ++i) {
      const float a0 = 6.2831853f * i / sides, a1 = 6.2831853f * (i + 1) / sides;
      const VERTEX3D p0 = base + VERTEX3D(radius * std::cos(a0), radius * std::sin(a0), 0);
      const VERTEX3D p1 = base + VERTEX3D(radius * std::cos(a1), radius * std::sin(a1), 0);
      Quad(p0, p1, p1 + VERTEX3D(0, 0, height), p0 + VERTEX3D(0, 0, height));
    }
  }

  int TriangleCount() const { return static_cast<int>(m_Indices.size() / 3); }
  ref_pointer<SGGeometryTri> Build() const {
    ref_pointer<SGGeometryTri> g = new SGGeometryTri();
    g->Vertices() = m_Positions;
    g->Normals() = m_Normals;
    g->Indices() = m_Indices;
    g->ReBuildBoundBox();
    return g;
  }

 protected:
  uint32_t Vertex(const VERTEX3D& p, const VERTEX3D& n) {
    m_Positions.push_back(p);
    m_Normals.push_back(n);
    return static_cast<uint32_t>(m_Positions.size() - 1);
  }
  std::vector<VERTEX3D> m_Positions, m_Normals;
  std::vector<uint32_t> m_Indices;
};

// ---- scenes ---------------------------------------------------------------------------

struct Building {
  ref_pointer<SGNode> root;
  int triangles = 0;
  int renderables = 0;
};

inline SGRenderable* AddPiece(SGNode& parent, const ref_pointer<SGGeometryTri>& geometry, const Matrixd& place) {
  ref_pointer<SGRenderable> r = new SGRenderable(geometry.get(), nullptr);
  r->GetOrCreateTransform() = place;
  parent.AddChild(r);
  return r.get();
}

// AddPiece, counted in the building's triangles and renderables.
inline void AddCounted(Building& building, SGNode& parent, const ref_pointer<SGGeometryTri>& geometry,
                       const Matrixd& place) {
  AddPiece(parent, geometry, place);
  building.triangles += geometry->PrimitiveCount();
  ++building.renderables;
}

// One room of w × d × h at the origin of its node: floor, ceiling, four
// walls with windows and a door, a flight of stairs, and furniture pieces
// (shared geometries, several instances each, one of them mirrored).
struct RoomKit {
  ref_pointer<SGGeometryTri> shell, stairs, table, chair, shelf, bed, column, ramp;
  int shellTris = 0, stairTris = 0, furnitureTris = 0;

  RoomKit(float w, float d, float h) {
    MeshBuilder s;
    std::vector<MeshBuilder::Hole> windows;
    for (float x = 0.8f; x + 1.2f < w - 0.4f; x += 2.0f) windows.push_back({x, 0.9f, x + 1.2f, 2.1f});
    std::vector<MeshBuilder::Hole> side;
    for (float y = 1.0f; y + 1.0f < d - 0.5f; y += 2.5f) side.push_back({y, 1.0f, y + 1.0f, 2.0f});
    s.Room(w, d, h, windows, {{1.0f, 0.0f, 2.0f, 2.2f}}, side, side, 0.25f);  // a door at the back
    shell = s.Build();
    shellTris = s.TriangleCount();

    MeshBuilder st;
    st.StairSide(0, 0, 0, 8, 0.28f, 0.18f, false);
    st.StairSide(0, 1.0f, 0, 8, 0.28f, 0.18f, true);
    st.StairSteps(0, 0, 1.0f, 0, 8, 0.28f, 0.18f);
    stairs = st.Build();
    stairTris = st.TriangleCount();

    MeshBuilder t;
    t.Box(VERTEX3D(0, 0, 0.72f), VERTEX3D(1.6f, 0.9f, 0.76f));
    for (float x : {0.05f, 1.5f})
      for (float y : {0.05f, 0.8f}) t.Box(VERTEX3D(x, y, 0), VERTEX3D(x + 0.05f, y + 0.05f, 0.72f));
    table = t.Build();
    MeshBuilder c;
    c.Box(VERTEX3D(0, 0, 0.42f), VERTEX3D(0.45f, 0.45f, 0.46f));
    c.Box(VERTEX3D(0, 0.41f, 0.46f), VERTEX3D(0.45f, 0.45f, 0.95f));
    for (float x : {0.0f, 0.41f})
      for (float y : {0.0f, 0.41f}) c.Box(VERTEX3D(x, y, 0), VERTEX3D(x + 0.04f, y + 0.04f, 0.42f));
    chair = c.Build();
    MeshBuilder sh;
    sh.Box(VERTEX3D(0, 0, 0), VERTEX3D(0.02f, 0.35f, 2.0f));
    sh.Box(VERTEX3D(0.98f, 0, 0), VERTEX3D(1.0f, 0.35f, 2.0f));
    for (int k = 0; k < 6; ++k) sh.Box(VERTEX3D(0.02f, 0, 0.38f * k), VERTEX3D(0.98f, 0.35f, 0.38f * k + 0.02f));
    shelf = sh.Build();
    MeshBuilder b;
    b.Box(VERTEX3D(0, 0, 0.2f), VERTEX3D(1.6f, 2.0f, 0.5f));
    b.Box(VERTEX3D(0, 1.95f, 0.5f), VERTEX3D(1.6f, 2.0f, 1.1f));
    b.Box(VERTEX3D(0.3f, 1.5f, 0.5f), VERTEX3D(1.3f, 1.9f, 0.62f));
    bed = b.Build();
    MeshBuilder co;
    co.Column(VERTEX3D(0, 0, 0), 0.15f, h, 24);
    column = co.Build();
    MeshBuilder r;
    r.HelicalRamp(0.2f, 0.9f, 1.5f, 2.0f, 32);
    ramp = r.Build();
    furnitureTris = 4 * table->PrimitiveCount() / 1 + 8 * chair->PrimitiveCount() + shelf->PrimitiveCount() +
                    bed->PrimitiveCount() + column->PrimitiveCount() + ramp->PrimitiveCount();
  }
};

// Rooms of 8 × 6 × 3 in rows, each turned by a multiple of 90° plus a few
// degrees, until the scene holds at least `triangles` triangles.
inline Building BuildBuilding(int triangles) {
  Building out;
  out.root = new SGNode();
  const RoomKit kit(8.0f, 6.0f, 3.0f);
  for (int room = 0; out.triangles < triangles; ++room) {
    ref_pointer<SGNode> node = new SGNode();
    const float angle = 1.5707963f * (room % 4) + 0.05f * (room % 3);
    node->GetOrCreateTransform() =
        Matrixd::rotate(angle, 0, 0, 1) * Matrixd::translate(12.0f * (room % 20), 10.0f * (room / 20), 0);
    out.root->AddChild(node);
    auto add = [&](const ref_pointer<SGGeometryTri>& g, const Matrixd& m) { AddCounted(out, *node, g, m); };
    add(kit.shell, Matrixd());
    add(kit.stairs, Matrixd::translate(5.5f, 4.0f, 0));
    add(kit.table, Matrixd::translate(2.0f, 2.0f, 0));
    for (int k = 0; k < 4; ++k)
      add(kit.chair, Matrixd::rotate(1.5707963f * k, 0, 0, 1) * Matrixd::translate(2.5f + (k % 2) * 1.2f, 1.4f + (k / 2) * 1.6f, 0));
    add(kit.chair, Matrixd::scale(-1, 1, 1) * Matrixd::translate(4.0f, 4.5f, 0));  // mirrored
    add(kit.shelf, Matrixd::translate(0.3f, 4.5f, 0));
    add(kit.bed, Matrixd::translate(6.0f, 0.5f, 0));
    add(kit.column, Matrixd::translate(4.0f, 3.0f, 0));
    if (room % 2 == 0) add(kit.ramp, Matrixd::translate(1.5f, 1.5f, 0.05f));
  }
  return out;
}

// A hall of 30 × 20 × 6 (a few large walls with tall windows, floor and
// ceiling) holding many small pieces: rows of chairs and tables turned by
// angles that are no multiple of 90°, books on shelves and boxes stacked on
// the floor.
inline Building BuildHall() {
  Building out;
  out.root = new SGNode();
  auto add = [&](const ref_pointer<SGGeometryTri>& g, const Matrixd& m) { AddCounted(out, *out.root, g, m); };
  const float w = 30.0f, d = 20.0f, h = 6.0f;
  MeshBuilder shell;
  std::vector<MeshBuilder::Hole> tall;
  for (float x = 2.0f; x + 2.0f < w - 1.0f; x += 4.0f) tall.push_back({x, 1.0f, x + 2.0f, 5.0f});
  shell.Room(w, d, h, tall, {{13.0f, 0.0f, 17.0f, 4.0f}}, {}, {}, 0.4f);
  add(shell.Build(), Matrixd());
  const RoomKit kit(8.0f, 6.0f, 3.0f);
  for (int i = 0; i < 60; ++i) {
    const float angle = 0.37f * i;
    add(kit.chair, Matrixd::rotate(angle, 0, 0, 1) * Matrixd::translate(2.0f + 2.2f * (i % 12), 3.0f + 2.5f * (i / 12), 0));
  }
  for (int i = 0; i < 12; ++i)
    add(kit.table, Matrixd::rotate(0.2f * i, 0, 0, 1) * Matrixd::translate(3.0f + 4.5f * (i % 6), 15.0f + 2.5f * (i / 6), 0));
  MeshBuilder books;
  for (int k = 0; k < 24; ++k) {
    const float x = 0.04f * k, t = 0.02f + 0.01f * (k % 3), hb = 0.18f + 0.03f * (k % 4);
    books.Box(VERTEX3D(x, 0, 0), VERTEX3D(x + t, 0.2f, hb));
  }
  const ref_pointer<SGGeometryTri> row = books.Build();
  for (int i = 0; i < 8; ++i) {
    add(kit.shelf, Matrixd::translate(1.0f + 1.2f * i, d - 0.5f, 0));
    for (int k = 0; k < 4; ++k) add(row, Matrixd::translate(1.02f + 1.2f * i, d - 0.48f, 0.02f + 0.38f * k));
  }
  MeshBuilder box;
  box.Box(VERTEX3D(0, 0, 0), VERTEX3D(0.4f, 0.3f, 0.25f));
  const ref_pointer<SGGeometryTri> crate = box.Build();
  for (int i = 0; i < 40; ++i)
    add(crate, Matrixd::rotate(0.61f * i, 0, 0, 1) * Matrixd::translate(26.0f + 0.6f * (i % 5), 2.0f + 0.5f * (i / 5), 0.25f * (i % 3)));
  return out;
}

// A town of houses (windowed walls, a pitched roof with gables, a chimney)
// on a ground plate with streets, each house turned by its own angle.
inline Building BuildTown(int rows = 6, int columns = 6) {
  Building out;
  out.root = new SGNode();
  auto add = [&](const ref_pointer<SGGeometryTri>& g, const Matrixd& m) { AddCounted(out, *out.root, g, m); };
  MeshBuilder ground;
  const float block = 16.0f;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const float x = block * c, y = block * r;
      ground.Quad(VERTEX3D(x, y, 0), VERTEX3D(x + block - 4, y, 0), VERTEX3D(x + block - 4, y + block - 4, 0),
                  VERTEX3D(x, y + block - 4, 0));
    }
  for (int r = 0; r < rows; ++r)  // streets between the blocks
    ground.Quad(VERTEX3D(0, block * r + block - 4, -0.1f), VERTEX3D(block * columns, block * r + block - 4, -0.1f),
                VERTEX3D(block * columns, block * r + block, -0.1f), VERTEX3D(0, block * r + block, -0.1f));
  add(ground.Build(), Matrixd());
  for (int kind = 0; kind < 3; ++kind) {
    const float w = 7.0f + 2.0f * kind, d = 6.0f + kind, h = 3.0f * (1 + kind % 2), ridge = 2.5f;
    MeshBuilder house;
    std::vector<MeshBuilder::Hole> front, side;
    for (float x = 1.0f; x + 1.2f < w - 0.8f; x += 2.2f) front.push_back({x, 0.9f, x + 1.2f, 2.1f});
    if (h > 4.0f)
      for (float x = 1.0f; x + 1.2f < w - 0.8f; x += 2.2f) front.push_back({x, 3.9f, x + 1.2f, 5.1f});
    for (float y = 1.5f; y + 1.0f < d - 1.0f; y += 2.5f) side.push_back({y, 1.0f, y + 1.0f, 2.0f});
    house.Wall(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), w, h, front, 0.2f);
    house.Wall(VERTEX3D(w, d, 0), VERTEX3D(-1, 0, 0), w, h, {{w * 0.5f - 0.5f, 0.0f, w * 0.5f + 0.5f, 2.1f}}, 0.2f);
    house.Wall(VERTEX3D(0, d, 0), VERTEX3D(0, -1, 0), d, h, side, 0.2f);
    house.Wall(VERTEX3D(w, 0, 0), VERTEX3D(0, 1, 0), d, h, side, 0.2f);
    // Pitched roof along x with overhangs, and the gables.
    const float o = 0.4f;
    house.Quad(VERTEX3D(-o, -o, h), VERTEX3D(w + o, -o, h), VERTEX3D(w + o, d * 0.5f, h + ridge), VERTEX3D(-o, d * 0.5f, h + ridge));
    house.Quad(VERTEX3D(w + o, d + o, h), VERTEX3D(-o, d + o, h), VERTEX3D(-o, d * 0.5f, h + ridge), VERTEX3D(w + o, d * 0.5f, h + ridge));
    house.Triangle(VERTEX3D(0, d, h), VERTEX3D(0, 0, h), VERTEX3D(0, d * 0.5f, h + ridge));
    house.Triangle(VERTEX3D(w, 0, h), VERTEX3D(w, d, h), VERTEX3D(w, d * 0.5f, h + ridge));
    house.Box(VERTEX3D(w * 0.7f, d * 0.3f, h), VERTEX3D(w * 0.7f + 0.6f, d * 0.3f + 0.6f, h + ridge + 0.8f));
    const ref_pointer<SGGeometryTri> g = house.Build();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        if ((r + 2 * c) % 3 != kind) continue;
        const float angle = 0.13f * ((r * columns + c) % 7) + 1.5707963f * ((r + c) % 4);
        add(g, Matrixd::translate(-w * 0.5f, -d * 0.5f, 0) * Matrixd::rotate(angle, 0, 0, 1) *
                   Matrixd::translate(block * c + 6.0f, block * r + 6.0f, 0));
      }
  }
  return out;
}

// A room of 6 × 5 × 3 with thin mouldings: skirting boards and a cornice
// round the walls, frames round a door and two windows, a picture rail and
// panel mouldings on one wall, and a ceiling rose of thin rings.
inline Building BuildMouldedRoom() {
  Building out;
  out.root = new SGNode();
  auto add = [&](const ref_pointer<SGGeometryTri>& g, const Matrixd& m) { AddCounted(out, *out.root, g, m); };
  const float w = 6.0f, d = 5.0f, h = 3.0f;
  MeshBuilder shell;
  const std::vector<MeshBuilder::Hole> windows{{1.0f, 0.9f, 2.2f, 2.3f}, {3.8f, 0.9f, 5.0f, 2.3f}};
  shell.Room(w, d, h, windows, {{2.5f, 0.0f, 3.4f, 2.1f}}, {}, {}, 0.3f);
  add(shell.Build(), Matrixd());
  MeshBuilder m;
  // Skirting (0.02 deep, 0.12 high) and cornice (0.08 × 0.08) round the room.
  const float t = 0.02f;
  m.Box(VERTEX3D(0, 0, 0), VERTEX3D(w, t, 0.12f));
  m.Box(VERTEX3D(0, d - t, 0), VERTEX3D(w, d, 0.12f));
  m.Box(VERTEX3D(0, t, 0), VERTEX3D(t, d - t, 0.12f));
  m.Box(VERTEX3D(w - t, t, 0), VERTEX3D(w, d - t, 0.12f));
  m.Box(VERTEX3D(0, 0, h - 0.08f), VERTEX3D(w, 0.08f, h));
  m.Box(VERTEX3D(0, d - 0.08f, h - 0.08f), VERTEX3D(w, d, h));
  m.Box(VERTEX3D(0, 0.08f, h - 0.08f), VERTEX3D(0.08f, d - 0.08f, h));
  m.Box(VERTEX3D(w - 0.08f, 0.08f, h - 0.08f), VERTEX3D(w, d - 0.08f, h));
  // Frames (0.06 wide, 0.03 proud) round the windows and the door.
  auto frame = [&](float s0, float t0, float s1, float t1, float y, float sign) {
    const float f = 0.06f, y0 = sign > 0 ? y : y - 0.03f, y1 = sign > 0 ? y + 0.03f : y;
    m.Box(VERTEX3D(s0 - f, y0, t0 - f), VERTEX3D(s0, y1, t1 + f));
    m.Box(VERTEX3D(s1, y0, t0 - f), VERTEX3D(s1 + f, y1, t1 + f));
    m.Box(VERTEX3D(s0, y0, t1), VERTEX3D(s1, y1, t1 + f));
    if (t0 > 0.0f) m.Box(VERTEX3D(s0, y0, t0 - f), VERTEX3D(s1, y1, t0));
  };
  for (const MeshBuilder::Hole& k : windows) frame(k.s0, k.t0, k.s1, k.t1, 0.0f, 1.0f);
  frame(w - 3.4f, 0.0f, w - 2.5f, 2.1f, d, -1.0f);
  // Picture rail and four panels of thin mouldings on the wall x = 0.
  m.Box(VERTEX3D(0, 0.08f, 2.2f), VERTEX3D(0.025f, d - 0.08f, 2.24f));
  for (int p = 0; p < 4; ++p) {
    const float y0 = 0.4f + 1.1f * p, y1 = y0 + 0.9f, z0 = 0.3f, z1 = 1.0f, f = 0.025f;
    m.Box(VERTEX3D(0, y0, z0), VERTEX3D(f, y1, z0 + f));
    m.Box(VERTEX3D(0, y0, z1 - f), VERTEX3D(f, y1, z1));
    m.Box(VERTEX3D(0, y0, z0 + f), VERTEX3D(f, y0 + f, z1 - f));
    m.Box(VERTEX3D(0, y1 - f, z0 + f), VERTEX3D(f, y1, z1 - f));
  }
  // A ceiling rose: concentric thin rings of 24 facets.
  for (int ring = 0; ring < 3; ++ring) {
    const float r = 0.2f + 0.12f * ring;
    for (int i = 0; i < 24; ++i) {
      const float a0 = 6.2831853f * i / 24, a1 = 6.2831853f * (i + 1) / 24;
      const VERTEX3D c(w * 0.5f, d * 0.5f, h);
      const VERTEX3D p0 = c + VERTEX3D(r * std::cos(a0), r * std::sin(a0), 0), p1 = c + VERTEX3D(r * std::cos(a1), r * std::sin(a1), 0);
      const VERTEX3D q0 = c + VERTEX3D((r + 0.03f) * std::cos(a0), (r + 0.03f) * std::sin(a0), 0);
      const VERTEX3D q1 = c + VERTEX3D((r + 0.03f) * std::cos(a1), (r + 0.03f) * std::sin(a1), 0);
      const VERTEX3D down(0, 0, -0.02f);
      m.Quad(p0 + down, q0 + down, q1 + down, p1 + down);  // facing down
      m.Quad(q0, q0 + down, q1 + down, q1);                // outer rim
    }
  }
  add(m.Build(), Matrixd());
  return out;
}

// The lightmap input parameters the bake profile derives from a scene:
// maps of mapSize² holding trianglesPerMap triangles' worth of area each,
// and the chart settings it always writes.
inline InputStageParam ProfileLikeParams(SGNode& root, int mapSize, int padding, int trianglesPerMap) {
  SGRenIncCollector collector(2);
  root.accept(collector);
  const float maps = std::max(1.0f, static_cast<float>(collector.m_iTotalTriangles) / trianglesPerMap);
  const double diagonal = root.GetBoundingBox().GetDiagonalLength();
  InputStageParam p;
  p.LightmapSize = mapSize;
  p.Padding = padding;
  p.SmallestChartArea = 0.0f;
  p.AreaPerLightmap = static_cast<float>(collector.m_fTotalArea / static_cast<int>(maps));
  p.ThinChartOn = 1;
  p.ThinChartRatio = 6.0f;
  p.ThinChartMaxStretch = 15.0f;
  p.JoinRatio = 0.1f;
  p.SmallChartArea = static_cast<float>(diagonal * diagonal / 5000.0);
  p.SmallChartScale = 2.0f;
  p.TexelArea = p.AreaPerLightmap / (static_cast<float>(mapSize) * mapSize);
  return p;
}

// ---- the atlas check -------------------------------------------------------------------------

struct AtlasReport {
  long covered = 0;          // texels covered by some triangle (exact test)
  long doubleCovered = 0;    // texels covered by two triangles
  long tooClose = 0;         // covered texels nearer than the padding to another chart's
  long uvOutside = 0;        // UVs outside [0, 1]
  long offTriangle = 0;      // record texels whose position or normal is off its triangle
  long stateMismatch = 0;    // record coverage that differs from the exact test
  long recordCovered = 0;    // texels of state 1 in the record
  // The empty texels by where they lie: within the padding (rows and
  // columns) of a covered texel; else inside a chart's UV box (its notches
  // and cracks); else above the highest covered row (the map's unused top);
  // else elsewhere between the charts' cells.
  long emptyPadding = 0, emptyInBox = 0, emptyTop = 0, emptyBetween = 0;
};

// Twice the signed area of (a, b, p), as (a - p) × (b - p) in double
// precision: swapping a and b negates it exactly, so a centre on a shared
// edge is inside at most one of the two triangles.
inline double Orient(double ax, double ay, double bx, double by, double px, double py) {
  return (ax - px) * (by - py) - (ay - py) * (bx - px);
}

// Rasterises every chart's triangles (through their models' UVs) into a
// coverage image of the record's size and checks the record against it.
// positionTolerance: allowed distance of a texel position from the
// interpolated world position, in world units.
inline AtlasReport CheckAtlas(const ChartList& charts, CLightMapInfo& record, int padding, float positionTolerance) {
  AtlasReport rep;
  const int size = record.m_nWidth;
  std::vector<int> owner(static_cast<size_t>(size) * size, -1);
  struct Hit {
    LightMapedModel* model;
    int tri;
    VERTEX3D w;
  };
  std::vector<Hit> hit(owner.size(), Hit{nullptr, -1, VERTEX3D()});
  for (size_t ci = 0; ci < charts.size(); ++ci) {
    for (const auto& t : charts[ci]->m_triangles) {
      VERTEX2D uv[3];
      if (!t->m_pmodel || t->m_pmodel->getTriangleUV(t->m_nIndex, &uv[0], &uv[1], &uv[2]) != 0) continue;
      double x[3], y[3];
      for (int k = 0; k < 3; ++k) {
        if (!(uv[k].x >= 0.0f && uv[k].x <= 1.0f && uv[k].y >= 0.0f && uv[k].y <= 1.0f)) ++rep.uvOutside;
        x[k] = static_cast<double>(uv[k].x) * size;
        y[k] = static_cast<double>(uv[k].y) * size;
      }
      const double det = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
      if (det == 0.0) continue;
      const int c0 = std::max(0, static_cast<int>(std::floor(std::min({x[0], x[1], x[2]}))));
      const int c1 = std::min(size - 1, static_cast<int>(std::floor(std::max({x[0], x[1], x[2]}))));
      const int r0 = std::max(0, static_cast<int>(std::floor(std::min({y[0], y[1], y[2]}))));
      const int r1 = std::min(size - 1, static_cast<int>(std::floor(std::max({y[0], y[1], y[2]}))));
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
          const double px = c + 0.5, py = r + 0.5;
          const double e0 = Orient(x[1], y[1], x[2], y[2], px, py) / det;
          const double e1 = Orient(x[2], y[2], x[0], y[0], px, py) / det;
          const double e2 = Orient(x[0], y[0], x[1], y[1], px, py) / det;
          if (!(e0 > 0 && e1 > 0 && e2 > 0)) continue;
          const size_t i = static_cast<size_t>(r) * size + c;
          if (owner[i] >= 0) ++rep.doubleCovered;
          else ++rep.covered;
          owner[i] = static_cast<int>(ci);
          hit[i] = {t->m_pmodel, t->m_nIndex, VERTEX3D(static_cast<float>(e0), static_cast<float>(e1), static_cast<float>(e2))};
        }
    }
  }
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) {
      const int a = owner[static_cast<size_t>(r) * size + c];
      if (a < 0) continue;
      bool close = false;
      for (int dr = -padding; dr <= padding && !close; ++dr)
        for (int dc = -padding; dc <= padding && !close; ++dc) {
          const int rr = r + dr, cc = c + dc;
          if (rr < 0 || cc < 0 || rr >= size || cc >= size) continue;
          const int b = owner[static_cast<size_t>(rr) * size + cc];
          close = b >= 0 && b != a;
        }
      if (close) ++rep.tooClose;
    }
  {
    // Chebyshev distance to the nearest covered texel, up to the padding:
    // rows first, then columns.
    const int far = padding + 1;
    std::vector<int> rowDist(owner.size(), far), dist(owner.size(), far);
    int top = -1;
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) {
        const size_t i = static_cast<size_t>(r) * size + c;
        if (owner[i] < 0) continue;
        top = r;
        for (int d = -padding; d <= padding; ++d)
          if (c + d >= 0 && c + d < size) rowDist[i + d] = std::min(rowDist[i + d], std::abs(d));
      }
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) {
        const size_t i = static_cast<size_t>(r) * size + c;
        if (rowDist[i] > padding) continue;
        for (int d = -padding; d <= padding; ++d)
          if (r + d >= 0 && r + d < size) {
            const size_t j = i + static_cast<ptrdiff_t>(d) * size;
            dist[j] = std::min(dist[j], std::max(rowDist[i], std::abs(d)));
          }
      }
    std::vector<uint8_t> inBox(owner.size(), 0);
    for (const auto& chart : charts) {
      if (chart->m_bInCorner || chart->m_lightmapUVs.empty()) continue;
      VERTEX2D lo, hi;
      CoordBounds(chart->m_lightmapUVs, lo, hi);
      const int c0 = std::max(0, static_cast<int>(std::floor(lo.x * size))),
                c1 = std::min(size - 1, static_cast<int>(std::ceil(hi.x * size)) - 1);
      const int r0 = std::max(0, static_cast<int>(std::floor(lo.y * size))),
                r1 = std::min(size - 1, static_cast<int>(std::ceil(hi.y * size)) - 1);
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) inBox[static_cast<size_t>(r) * size + c] = 1;
    }
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) {
        const size_t i = static_cast<size_t>(r) * size + c;
        if (owner[i] >= 0) continue;
        if (dist[i] <= padding) ++rep.emptyPadding;
        else if (inBox[i]) ++rep.emptyInBox;
        else if (r > top) ++rep.emptyTop;
        else ++rep.emptyBetween;
      }
  }
  if (!record.m_bInited) return rep;
  auto* positions = dynamic_cast<LightMapData::CLMDataSetPosition*>(record.GetBand(4));
  auto* normals = dynamic_cast<LightMapData::CLMDataSetNormal*>(record.GetBand(8));
  const auto pos = positions->Lock();
  const auto nrm = normals->Lock();
  const auto states = record.m_pPixelState->Lock();
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) {
      const size_t i = static_cast<size_t>(r) * size + c;
      const bool recorded = states.At(r, c) != 0;
      rep.recordCovered += recorded;
      if (recorded != (owner[i] >= 0)) ++rep.stateMismatch;
      if (!recorded || owner[i] < 0) continue;
      const Hit& h = hit[i];
      VERTEX3D p[3], n[3];
      h.model->getTriangleVertex(h.tri, &p[0], &p[1], &p[2]);
      VERTEX3D expected = p[0] * h.w.x + p[1] * h.w.y + p[2] * h.w.z, world;
      h.model->localToWorld(&expected, &world);
      VERTEX3D normal;
      bool complete = true;
      for (int k = 0; k < 3; ++k) {
        n[k] = VERTEX3D();
        VERTEX3D local;
        complete = complete && h.model->getVertexNormal(3 * h.tri + k, &local) == S_OK;
        if (complete) h.model->localToWorldDir(&local, &n[k]);
      }
      normal = n[0] * h.w.x + n[1] * h.w.y + n[2] * h.w.z;
      if (!complete) {
        // A geometry without normals gives its texels the face normal.
        VERTEX3D w[3];
        for (int k = 0; k < 3; ++k) h.model->localToWorld(&p[k], &w[k]);
        normal = (w[1] - w[0]) ^ (w[2] - w[0]);
      }
      normal.normalize();
      const VERTEX3D stored = nrm.At(r, c).ToUnit();
      // Zero normals stay zero.
      const bool normalOk = normal.isZero() ? nrm.At(r, c) == VERTEX3D_SignedChar() : stored * normal >= 0.98f;
      if ((pos.At(r, c) - world).length() > positionTolerance || !normalOk) ++rep.offTriangle;
    }
  return rep;
}

// The texel checks of CheckAtlas on the charts' UVs alone (no record), in
// a map of mapSize².
inline AtlasReport CheckAtlasUVs(const ChartList& charts, int mapSize, int padding) {
  CLightMapInfo record;
  record.m_nWidth = mapSize;
  return CheckAtlas(charts, record, padding, 1e30f);
}

}  // namespace arch_test
