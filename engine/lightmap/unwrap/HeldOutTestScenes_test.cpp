#include "lightmap/unwrap/HeldOutTestScenes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

namespace {

using Point = std::tuple<float, float, float>;
Point At(SGGeometryTri& g, uint32_t v) {
  const VERTEX3D& p = g.Vertices()[v];
  return {p.x, p.y, p.z};
}

// Directed edges by position that two triangles both run the same way: the
// windings of neighbours disagree there.
size_t WindingClashes(SGGeometryTri& g) {
  std::set<std::pair<Point, Point>> directed;
  size_t clashes = 0;
  const auto& idx = g.Indices();
  for (size_t t = 0; t + 2 < idx.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const Point a = At(g, idx[t + k]), b = At(g, idx[t + (k + 1) % 3]);
      if (a == b) continue;
      if (!directed.emplace(a, b).second) ++clashes;
    }
  return clashes;
}

TEST(HeldOutTestScenes, MeshesAreOfTheirSizeWithOneWinding) {
  for (const mesh_test::NamedMesh& mesh : held_out::HeldOutSet()) {
    SCOPED_TRACE(mesh.name);
    SGGeometryTri& g = *mesh.geometry;
    EXPECT_GE(g.PrimitiveCount(), 20000);
    EXPECT_LE(g.PrimitiveCount(), 120000);
    EXPECT_EQ(WindingClashes(g), 0u);
    EXPECT_EQ(g.Vertices().size(), g.Normals().size());
  }
}

TEST(HeldOutTestScenes, TheSoupIsTheWeldedSofaWithVerticesOfItsOwn) {
  const ref_pointer<SGGeometryTri> welded = held_out::Sofa(), soup = held_out::SofaSoup();
  ASSERT_EQ(welded->Indices().size(), soup->Indices().size());
  EXPECT_EQ(soup->Vertices().size(), soup->Indices().size());
  EXPECT_LT(welded->Vertices().size(), welded->Indices().size() / 4);
  for (size_t i = 0; i < welded->Indices().size(); ++i)
    ASSERT_EQ(At(*welded, welded->Indices()[i]), At(*soup, soup->Indices()[i]));
}

TEST(HeldOutTestScenes, BuildsAreRepeatable) {
  const ref_pointer<SGGeometryTri> a = held_out::Statue(), b = held_out::Statue();
  ASSERT_EQ(a->Vertices().size(), b->Vertices().size());
  ASSERT_EQ(a->Indices(), b->Indices());
  EXPECT_EQ(std::memcmp(a->Vertices().data(), b->Vertices().data(), a->Vertices().size() * sizeof(VERTEX3D)), 0);
}

}  // namespace
