#include "scenegraph/geometry/SGGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "scenegraph/nodes/SGNode.h"

namespace {

using Tri = std::array<VERTEX3D, 3>;

// A unit quad in z = 0 as two triangles with shared corners repeated, with
// normals +z and UVs equal to x, y.
ref_pointer<SGGeometryTri> PlainQuad() {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->m_Name = "quad";
  const std::vector<VERTEX3D> p = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  g->SetBuffer3D(GeoAttr::kPosition, p);
  g->SetBuffer3D(GeoAttr::kNormal, std::vector<VERTEX3D>(6, VERTEX3D(0, 0, 1)));
  for (const auto& v : p) g->DiffuseCoords().push_back({v.x, v.y});
  return g;
}

// Every triangle as its three corner positions, rotated so the smallest
// corner comes first (winding kept), as a sorted list.
std::vector<Tri> Triangles(const SGGeometryTri& g) {
  std::vector<Tri> out;
  auto less = [](const VERTEX3D& a, const VERTEX3D& b) {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  };
  for (int t = 0; t < g.PrimitiveCount(); ++t) {
    Tri tri;
    g.Att3DByTri(t, GeoAttr::kPosition, tri[0], tri[1], tri[2]);
    std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end(), less), tri.end());
    out.push_back(tri);
  }
  std::sort(out.begin(), out.end(), [&](const Tri& a, const Tri& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less);
  });
  return out;
}

TEST(SGGeometryTri, ConvertToIndexedAndBackKeepsEveryTriangle) {
  ref_pointer<SGGeometryTri> g = PlainQuad();
  const auto before = Triangles(*g);
  g->ConvertToIndexed();
  EXPECT_TRUE(g->bIndexed());
  EXPECT_EQ(g->VertexCount(), 4);  // the two shared corners merged
  EXPECT_EQ(g->IndexCount(), 6);
  EXPECT_EQ(g->PrimitiveCount(), 2);
  EXPECT_EQ(g->NormalCount(), 4);
  EXPECT_EQ(g->DiffuseCoordCount(), 4);
  EXPECT_EQ(Triangles(*g), before);

  g->ConvertToArrays();
  EXPECT_FALSE(g->bIndexed());
  EXPECT_EQ(g->VertexCount(), 6);
  EXPECT_EQ(g->DiffuseCoordCount(), 6);
  EXPECT_EQ(Triangles(*g), before);
  g->ConvertToArrays();  // no effect on plain arrays
  EXPECT_EQ(g->VertexCount(), 6);
}

TEST(SGGeometryTri, VerticesDifferingInOneAttributeStaySeparate) {
  ref_pointer<SGGeometryTri> g = PlainQuad();
  g->DiffuseCoords()[3] = {0.5f, 0.5f};  // corner 3 repeats corner 0's position only
  g->ConvertToIndexed();
  EXPECT_EQ(g->VertexCount(), 5);
}

// Renumbering vertices carries the bake records' lightmap UVs and vertex
// colours along; corners that differ only in a record's value stay apart.
TEST(SGGeometryTri, BakeRecordsFollowTheVerticesWhenRenumbered) {
  ref_pointer<SGGeometryTri> g = PlainQuad();
  BakeInfo* lightmap = g->GetOrCreateBakInfo({}, BAKE_INFO_LIGHTMAP);
  ref_pointer<SGNode> other = new SGNode();
  BakeInfo* colours = g->GetOrCreateBakInfo({other.get()}, BAKE_INFO_VERTEX_COLOR);
  for (int c = 0; c < 6; ++c) {
    const VERTEX3D p = g->Vertices()[c];
    lightmap->m_LMUV[c] = VERTEX2D(p.x * 0.5f, p.y * 0.5f);  // the same wherever the position is
    colours->m_VertexColors[c] = PixelFloat(p.x, p.y, 0, 1);
  }
  colours->m_VertexColors[4] = PixelFloat(9, 9, 9, 1);  // corner 4 repeats corner 2's position
  auto expectFollows = [&] {
    for (int v = 0; v < g->VertexCount(); ++v) {
      const VERTEX3D p = g->Vertices()[v];
      EXPECT_EQ(lightmap->m_LMUV[v], VERTEX2D(p.x * 0.5f, p.y * 0.5f)) << v;
      if (!(colours->m_VertexColors[v] == PixelFloat(9, 9, 9, 1))) {
        EXPECT_EQ(colours->m_VertexColors[v], PixelFloat(p.x, p.y, 0, 1)) << v;
      }
    }
  };
  g->ConvertToIndexed();
  EXPECT_EQ(g->VertexCount(), 5) << "corner 4's colour keeps it apart";
  ASSERT_EQ(lightmap->m_LMUV.size(), 5u);
  ASSERT_EQ(colours->m_VertexColors.size(), 5u);
  expectFollows();
  g->ConvertToArrays();
  ASSERT_EQ(lightmap->m_LMUV.size(), 6u);
  expectFollows();
  EXPECT_EQ(colours->m_VertexColors[4], PixelFloat(9, 9, 9, 1));
}

// The triangles of each vertex come from one flat table.
TEST(SGGeometryTri, VertexTrianglesAndSamplesAreFlatTables) {
  ref_pointer<SGGeometryTri> g = PlainQuad();
  g->ConvertToIndexed();
  const auto& table = g->GetOrCreateVTMap();
  ASSERT_EQ(table.offsets.size(), 5u);
  size_t shared = 0;
  for (uint32_t v = 0; v < 4; ++v) {
    ASSERT_GE(table.Count(v), 1u);
    for (size_t k = 0; k < table.Count(v); ++k) EXPECT_LT(table.Of(v)[k], 2u);
    if (table.Count(v) == 2) ++shared;
  }
  EXPECT_EQ(shared, 2u);
  EXPECT_EQ(table.Count(7), 0u);
  EXPECT_EQ(g->GetOrCreateSampleMap().size(), 4u);
  EXPECT_EQ(g->GetOrCreateSampleMap()[2], g->Vertices()[2]);
}

TEST(SGGeometryTri, FlippedCloneReversesWindingAndNormals) {
  for (bool indexed : {false, true}) {
    ref_pointer<SGGeometryTri> g = PlainQuad();
    if (indexed) g->ConvertToIndexed();
    ref_pointer<SGGeometry> flipped = BuildFlipTriRenderable(g.get());
    auto* f = AsGeometryTri(flipped.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_Name, "quad_bk");
    ASSERT_EQ(f->PrimitiveCount(), g->PrimitiveCount());
    for (int t = 0; t < g->PrimitiveCount(); ++t) {
      VERTEX3D a, b, c, fa, fb, fc, n0, n1, n2;
      g->Att3DByTri(t, GeoAttr::kPosition, a, b, c);
      f->Att3DByTri(t, GeoAttr::kPosition, fa, fb, fc);
      EXPECT_EQ(fa, a);
      EXPECT_EQ(fb, c);
      EXPECT_EQ(fc, b);
      const VERTEX3D faceNormal = (fb - fa) ^ (fc - fa);
      f->Att3DByTri(t, GeoAttr::kNormal, n0, n1, n2);
      EXPECT_LT(faceNormal.z, 0.0f);
      EXPECT_EQ(n0, VERTEX3D(0, 0, -1));
      // Each corner keeps its own texture coordinate.
      for (int k = 0; k < 3; ++k) {
        const uint32_t i = f->Index(3 * t + k);
        EXPECT_EQ(f->DiffuseCoords()[i].x, f->Vertices()[i].x);
        EXPECT_EQ(f->DiffuseCoords()[i].y, f->Vertices()[i].y);
      }
    }
    EXPECT_EQ(g->Normals()[0], VERTEX3D(0, 0, 1)) << "the original is untouched";
  }
  EXPECT_EQ(BuildFlipTriRenderable(nullptr), nullptr);
}

TEST(SGGeometryTri, InitBufferAllocatesTheSelectedArrays) {
  struct Case {
    unsigned long mask;
    int vertices, normals, tangents, coords, indices;
  };
  const Case cases[] = {
      {GeoAttr::kPosition, 4, 0, 0, 0, 0},
      {GeoAttr::kPosition | GeoAttr::kNormal | GeoAttr::kDiffuseCoord, 4, 4, 0, 4, 0},
      {GeoAttr::kTangent | GeoAttr::kIndex, 0, 0, 4, 0, 4},
  };
  for (const auto& c : cases) {
    SGGeometryTri g;
    g.InitBuffer(c.mask, 4);
    EXPECT_EQ(g.VertexCount(), c.vertices);
    EXPECT_EQ(g.NormalCount(), c.normals);
    EXPECT_EQ(g.TangentCount(), c.tangents);
    EXPECT_EQ(g.DiffuseCoordCount(), c.coords);
    EXPECT_EQ(g.IndexCount(), c.indices);
    EXPECT_EQ(g.NormalBuffer() != nullptr, c.normals > 0);
  }
}

TEST(SGGeometryTri, AreaBoxTangentsAndScaledUVs) {
  ref_pointer<SGGeometryTri> g = PlainQuad();
  EXPECT_FLOAT_EQ(g->Area(), 1.0f);
  g->ReBuildBoundBox();
  EXPECT_EQ(g->BoundBox().Max(), VERTEX3D(1, 1, 0));
  ASSERT_TRUE(g->UpdateTangent());
  for (const auto& t : g->Tangents()) EXPECT_EQ(t, VERTEX3D(1, 0, 0));
  g->ScaleUV(2.0f);
  EXPECT_EQ(g->DiffuseCoords()[2], VERTEX2D(2, 2));
  SGGeometryTri empty;
  EXPECT_FALSE(empty.UpdateTangent());
  VERTEX3D a, b, c;
  EXPECT_FALSE(g->Att3DByTri(2, GeoAttr::kPosition, a, b, c));
}

TEST(SGGeometryTri, FacesOnSamePlaneOfACube) {
  // Two faces of a unit cube: z = 0 (two triangles) and x = 1 (one), plus a
  // separate triangle in z = 0 away from the first face.
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->SetBuffer3D(GeoAttr::kPosition, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {5, 5, 0}, {6, 5, 0}, {6, 6, 0}});
  EXPECT_EQ(g->GetFacesOnSamePlane(0).size(), 9u);
  EXPECT_EQ(g->GetFacesOnSamePlane(2).size(), 3u);
}

TEST(BakeInfo, RegistryIsKeyedByTheNodePath) {
  ref_pointer<SGNode> a = new SGNode(), b = new SGNode();
  ref_pointer<SGGeometryTri> g = PlainQuad();
  const std::vector<SGNode*> pathA{a.get()}, pathAB{a.get(), b.get()};
  BakeInfo* info = g->GetOrCreateBakInfo(pathA, BAKE_INFO_LIGHTMAP);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->LightMapUVSize(), 6);
  EXPECT_EQ(g->GetOrCreateBakInfo(pathA, BAKE_INFO_LIGHTMAP), info);
  EXPECT_EQ(g->GetBakInfo(pathAB), nullptr);
  BakeInfo* colours = g->GetOrCreateBakInfo(pathAB, BAKE_INFO_VERTEX_COLOR);
  EXPECT_EQ(colours->VertexColorCount(), 6);
  EXPECT_EQ(colours->LMUVPointer(), nullptr);

  // Records read from a file have no path; they are kept side by side until
  // a visitor gives them one.
  ref_pointer<BakeInfo> loaded1 = new BakeInfo({}, 0, BAKE_INFO_LIGHTMAP);
  ref_pointer<BakeInfo> loaded2 = new BakeInfo({}, 0, BAKE_INFO_LIGHTMAP);
  g->AddBakeInfo(loaded1);
  g->AddBakeInfo(loaded2);
  EXPECT_EQ(g->BakeInfos().size(), 4u);
  loaded1->BuildPath(pathA);
  g->AddBakeInfo(loaded1);  // moves to its key, replacing the old record of pathA
  EXPECT_EQ(g->BakeInfos().size(), 3u);
  EXPECT_EQ(g->GetBakInfo(pathA), loaded1.get());

  g->RemoveBakInfo(pathA);
  EXPECT_EQ(g->GetBakInfo(pathA), nullptr);
  EXPECT_EQ(g->BakeInfos().size(), 2u);
}

TEST(BakeInfo, LightmapCoordinateFromBarycentricWeights) {
  ref_pointer<SGGeometryTri> g = PlainQuad();
  BakeInfo info({}, 6, BAKE_INFO_LIGHTMAP);
  for (int i = 0; i < 6; ++i) info.LMUV()[i] = {static_cast<float>(i), 0};
  const VERTEX2D uv = ComputeBkUVByBaryCoord({0.5f, 0.25f, 0.25f}, &info, g.get(), 1);
  EXPECT_FLOAT_EQ(uv.x, 0.5f * 3 + 0.25f * 4 + 0.25f * 5);
  EXPECT_EQ(ComputeBkUVByBaryCoord({1, 0, 0}, &info, g.get(), 7), VERTEX2D());
}

TEST(SGGeometryTri, AlignNormalsToFacesTurnsBackwardNormals) {
  ref_pointer<SGGeometryTri> g = PlainQuad();
  g->Normals()[1] = {0, 0, -1};
  AlignNormalsToFaces(g.get(), MATH_LIB::Matrixd::scale(2, 2, 2));
  for (const auto& n : g->Normals()) EXPECT_EQ(n, VERTEX3D(0, 0, 1));
  // A mirroring matrix turns the faces, so every normal follows.
  AlignNormalsToFaces(g.get(), MATH_LIB::Matrixd::scale(1, 1, -1));
  for (const auto& n : g->Normals()) EXPECT_EQ(n, VERTEX3D(0, 0, -1));
}

}  // namespace
