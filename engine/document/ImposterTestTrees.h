#pragma once
// A small tree for the imposter tests and benchmark: a trunk (a closed box)
// under a crown of leaf triangles scattered in a ball, the same every run.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"

namespace imposter_test {

// A closed box of twelve triangles.
inline ref_pointer<SGGeometryTri> Box(VERTEX3D min, VERTEX3D max) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (int i = 0; i < 8; ++i)
    g->Vertices().push_back(VERTEX3D(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z));
  g->Indices() = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  g->Normals().assign(8, VERTEX3D(0, 0, 1));
  g->ReBuildBoundBox();
  return g;
}

// The tree "name" standing on (x, y, 0): a trunk 0.3 wide and 2 high, and
// leaves triangles of edge about 0.5 in a ball of radius 1.5 around
// (x, y, 3), in renderables of 40 leaves each.
inline ref_pointer<SGNode> Tree(const std::string& name, float x = 0.0f, float y = 0.0f, int leaves = 400) {
  ref_pointer<SGNode> tree = new SGNode();
  tree->m_Name = name;
  ref_pointer<SGAdvanceMaterial> bark = new SGAdvanceMaterial();
  bark->m_Color[0] = 0.5f, bark->m_Color[1] = 0.3f, bark->m_Color[2] = 0.1f;
  ref_pointer<SGAdvanceMaterial> green = new SGAdvanceMaterial();
  green->m_Color[0] = 0.2f, green->m_Color[1] = 0.7f, green->m_Color[2] = 0.2f;
  ref_pointer<SGNode> trunk = new SGRenderable(Box({x - 0.15f, y - 0.15f, 0}, {x + 0.15f, y + 0.15f, 2}).get(),
                                               bark.get());
  trunk->m_Name = name + ".trunk";
  tree->AddChild(trunk);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;  // [0, 1)
  };
  ref_pointer<SGGeometryTri> crown;
  for (int i = 0; i < leaves; ++i) {
    if (i % 40 == 0) {
      crown = new SGGeometryTri();
      ref_pointer<SGNode> part = new SGRenderable(crown.get(), green.get());
      part->m_Name = name + ".leaves" + std::to_string(i / 40);
      tree->AddChild(part);
    }
    VERTEX3D c;
    do {
      c = VERTEX3D(2 * next() - 1, 2 * next() - 1, 2 * next() - 1);
    } while (c.length() > 1.0f);
    c = c * 1.5f + VERTEX3D(x, y, 3);
    const float a = 6.2831853f * next();
    const VERTEX3D u(0.5f * std::cos(a), 0.5f * std::sin(a), 0.2f * (next() - 0.5f));
    const VERTEX3D w(0.1f * (next() - 0.5f), 0.1f * (next() - 0.5f), 0.5f);
    crown->Vertices().insert(crown->Vertices().end(), {c - u * 0.5f - w * 0.3f, c + u * 0.5f - w * 0.3f, c + w * 0.7f});
    const VERTEX3D n = u ^ w;
    crown->Normals().insert(crown->Normals().end(), 3, n);
  }
  for (const auto& child : tree->Children())
    if (auto* r = dynamic_cast<SGRenderable*>(child.get()))
      if (auto* g = AsGeometryTri(r->Geometry().get())) g->ReBuildBoundBox();
  return tree;
}

// A bush "name" around (x, y, 3) made of six flat sprays of leaves, one on
// each face of a cube of edge 2.4: every spray a renderable of 30 leaf
// triangles lying in its face, their normals the face's outward normal.
// Leaves that lie in planes are what cluster quads show exactly.
inline ref_pointer<SGNode> SprayBush(const std::string& name, float x = 0.0f, float y = 0.0f) {
  ref_pointer<SGNode> bush = new SGNode();
  bush->m_Name = name;
  ref_pointer<SGAdvanceMaterial> green = new SGAdvanceMaterial();
  green->m_Color[0] = 0.2f, green->m_Color[1] = 0.7f, green->m_Color[2] = 0.2f;
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;  // [0, 1)
  };
  const VERTEX3D centre(x, y, 3);
  for (int face = 0; face < 6; ++face) {
    const int axis = face / 2;
    const float sign = face % 2 == 0 ? 1.0f : -1.0f;
    VERTEX3D n, a, b;
    n[axis] = sign;
    a[(axis + 1) % 3] = 1.0f;
    b[(axis + 2) % 3] = 1.0f;
    if (sign < 0) std::swap(a, b);  // a ^ b along n
    ref_pointer<SGGeometryTri> g = new SGGeometryTri();
    for (int i = 0; i < 30; ++i) {
      const VERTEX3D c = centre + n * 1.2f + a * (1.6f * next() - 0.8f) + b * (1.6f * next() - 0.8f);
      const float t = 6.2831853f * next();
      const VERTEX3D u = a * (0.35f * std::cos(t)) + b * (0.35f * std::sin(t));
      const VERTEX3D w = a * (-0.35f * std::sin(t)) + b * (0.35f * std::cos(t));
      g->Vertices().insert(g->Vertices().end(), {c - u - w * 0.5f, c + u - w * 0.5f, c + w});
      g->Normals().insert(g->Normals().end(), 3, n);
    }
    g->ReBuildBoundBox();
    ref_pointer<SGNode> spray = new SGRenderable(g.get(), green.get());
    spray->m_Name = name + ".spray" + std::to_string(face);
    bush->AddChild(spray);
  }
  return bush;
}

}  // namespace imposter_test
