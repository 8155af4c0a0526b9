#include <gtest/gtest.h>
#include <omp.h>

#include "TestSupport.h"
#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/MemManager.h"
#include "foundation/system/Settings.h"
#include "lightmap/rays/SceneIntersectors.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/TextureMap.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

// A 4 x 4 square in the plane z = height, centred on (0, 0), facing up,
// with UVs over [0, 1].
ref_pointer<SGRenderable> Plane(float z, SGAdvanceMaterial* material = nullptr) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->Vertices() = {VERTEX3D(-2, -2, z), VERTEX3D(2, -2, z), VERTEX3D(2, 2, z), VERTEX3D(-2, 2, z)};
  g->DiffuseCoords() = {VERTEX2D(0, 0), VERTEX2D(1, 0), VERTEX2D(1, 1), VERTEX2D(0, 1)};
  g->Indices() = {0, 1, 2, 0, 2, 3};
  g->ReBuildBoundBox();
  return new SGRenderable(g.get(), material);
}

ref_pointer<SGAdvanceMaterial> Glass(float opacity, float r, float g, float b) {
  ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
  m->m_FeatureMask |= MaterialFeature::kTransparent;
  m->m_Color[0] = r;
  m->m_Color[1] = g;
  m->m_Color[2] = b;
  m->m_Color[3] = opacity;
  return m;
}

struct Layer {
  float z;
  ref_pointer<SGAdvanceMaterial> material;
};

// Shadow rays from (0.3, 0.2, 10) down to z = -10 through layers of planes.
TEST(SceneIntersecter, ShadowRaysPassWhatTransparentSurfacesLetThrough) {
  struct Case {
    const char* name;
    std::vector<Layer> layers;
    bool occluded;
    PixelFloat light;
  } cases[] = {
      {"nothing", {}, false, {1, 1, 1, 1}},
      {"opaque", {{0, nullptr}}, true, {0, 0, 0, 0}},
      {"untextured glass", {{0, Glass(0.5f, 1, 0.5f, 0.5f)}}, true, {0.5f, 0.375f, 0.375f, 0}},
      {"glass then opaque", {{2, Glass(0.5f, 1, 0.5f, 0.5f)}, {0, nullptr}}, true, {0, 0, 0, 0}},
      {"opaque under glass", {{0, Glass(0.5f, 1, 0.5f, 0.5f)}, {2, new SGAdvanceMaterial()}}, true, {0, 0, 0, 0}},
      {"transparent bit with opacity 1 first", {{0, Glass(1.0f, 1, 1, 1)}}, true, {0, 0, 0, 0}},
      {"two glass panes", {{0, Glass(0.5f, 1, 1, 1)}, {1, Glass(0.5f, 1, 1, 1)}}, true, {0.25f, 0.25f, 0.25f, 0}},
  };
  for (const Case& c : cases) {
    ref_pointer<SGNode> root = new SGNode();
    for (const Layer& l : c.layers) root->AddChild(Plane(l.z, l.material.get()).get());
    FakeScene scene;
    scene.root = root.get();
    SGIntersectorKDImp kd(root.get());
    CSceneIntersecter_RavelSG shadows(&scene, &kd);
    PixelFloat light(1, 1, 1, 1);
    EXPECT_EQ(shadows.IsOccluded(VERTEX3D(0.3f, 0.2f, 10), VERTEX3D(0.3f, 0.2f, -10), light), c.occluded) << c.name;
    EXPECT_NEAR(light.r, c.light.r, 1e-6f) << c.name;
    EXPECT_NEAR(light.g, c.light.g, 1e-6f) << c.name;
    EXPECT_NEAR(light.b, c.light.b, 1e-6f) << c.name;
    EXPECT_NEAR(light.a, c.light.a, 1e-6f) << c.name;
  }
}

TEST(SceneIntersecter, OccluderDistanceReachAndMissingScene) {
  ref_pointer<SGNode> root = new SGNode();
  root->AddChild(Plane(-3, Glass(0.5f, 1, 1, 1).get()).get());
  root->AddChild(Plane(-6).get());
  FakeScene scene;
  scene.root = root.get();
  scene.radius = 50.0f;  // a box diagonal of 100
  SGIntersectorKDImp kd(root.get());
  CSceneIntersecter_RavelSG shadows(&scene, &kd);
  EXPECT_GE(shadows.CopyCount(), omp_get_max_threads());
  float distance = -1;
  ASSERT_TRUE(shadows.GetOccluderDistance(VERTEX3D(0, 0.5f, 0), VERTEX3D(0, 0.5f, -20), distance));
  EXPECT_NEAR(distance, 3.0f, 1e-5f);  // the nearest hit, transparent or not

  // Toward: up to 100 along a unit direction.
  ref_pointer<SGNode> far = new SGNode();
  far->AddChild(Plane(-99).get());
  SGIntersectorKDImp kdFar(far.get());
  scene.root = far.get();
  CSceneIntersecter_RavelSG toward(&scene, &kdFar);
  PixelFloat light(1, 1, 1, 1);
  EXPECT_TRUE(toward.IsOccludedToward(VERTEX3D(0, 0.5f, 0), VERTEX3D(0, 0, -1), light));
  scene.radius = 49.0f;
  light = PixelFloat(1, 1, 1, 1);
  EXPECT_FALSE(toward.IsOccludedToward(VERTEX3D(0, 0.5f, 0), VERTEX3D(0, 0, -1), light));
  EXPECT_EQ(light, PixelFloat(1, 1, 1, 1));

  // Without a root nothing is occluded and nothing changes.
  scene.root = nullptr;
  light = PixelFloat(1, 1, 1, 1);
  EXPECT_FALSE(toward.IsOccluded(VERTEX3D(0, 0.5f, 0), VERTEX3D(0, 0.5f, -200), light));
  EXPECT_FALSE(toward.GetOccluderDistance(VERTEX3D(0, 0.5f, 0), VERTEX3D(0, 0.5f, -200), distance));
  EXPECT_EQ(light, PixelFloat(1, 1, 1, 1));
  CSceneIntersecter_RavelSG none(&scene, nullptr);
  EXPECT_EQ(none.CopyCount(), 0);
}

TEST(SceneIntersecter, EveryThreadCastsThroughItsOwnCopy) {
  ref_pointer<SGNode> root = new SGNode();
  root->AddChild(Plane(0).get());
  root->AddChild(Plane(3, Glass(0.5f, 1, 1, 1).get()).get());
  FakeScene scene;
  scene.root = root.get();
  SGIntersectorKDImp kd(root.get());
  CSceneIntersecter_RavelSG shadows(&scene, &kd);
  const int n = 20000;
  std::vector<float> passed(n);
#pragma omp parallel for schedule(dynamic, 16)
  for (int i = 0; i < n; ++i) {
    const float x = -1.9f + 3.8f * (i % 100) / 100.0f;
    // Even rays end between the panes (glass only), odd ones below the floor.
    PixelFloat light(1, 1, 1, 1);
    shadows.IsOccluded(VERTEX3D(x, 0.1f, 5), VERTEX3D(x, 0.1f, (i & 1) ? -1.0f : 1.0f), light);
    passed[i] = light.r;
  }
  for (int i = 0; i < n; ++i) ASSERT_EQ(passed[i], (i & 1) ? 0.0f : 0.5f) << i;
}

TEST(KdIntersector, HitsCarryInstanceTriangleWeightsAndWorldPoints) {
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGNode> group = new SGNode();
  group->GetOrCreateTransform().makeTranslate(10, 0, 0);
  ref_pointer<SGRenderable> plane = Plane(1);
  group->AddChild(plane.get());
  root->AddChild(group.get());
  SGIntersectorKDImp kd(root.get());
  SGIntersectorKDImp copy(kd);
  EXPECT_EQ(copy.GetTree(), kd.GetTree());
  for (bool exact : {false, true}) {
    // A caller direction that is not the segment's must not move the hit.
    copy.Intersect(VERTEX3D(11, 1, 5), VERTEX3D(11, 1, -5), VERTEX3D(0, 1, 0), true, true, true);
    copy.Query(exact);
    ASSERT_TRUE(copy.m_bHit);
    ASSERT_EQ(copy.m_Hits.size(), 1u);
    const SGHit& hit = *copy.GetFirstHit();
    auto* instance = static_cast<SGRenderableInstance*>(hit.m_pInstance);
    EXPECT_EQ(instance->GetRenderable(), plane.get());
    EXPECT_EQ(instance->GetNodePath().size(), 3u);
    EXPECT_EQ(hit.m_nTriangle, 0);
    EXPECT_NEAR(hit.m_vPos.x, 11, 1e-5f);
    EXPECT_NEAR(hit.m_vPos.y, 1, 1e-5f);
    EXPECT_NEAR(hit.m_vPos.z, 1, 1e-5f);
    EXPECT_NEAR(hit.m_fDistance, 4, 1e-5f);
    EXPECT_NEAR(hit.m_vNormal.z, 1, 1e-6f);
    // (1, 1) in the corners (-2,-2), (2,-2), (2,2): weights 0.25, 0, 0.75.
    EXPECT_NEAR(hit.m_vBary.x, 0.25f, 1e-5f);
    EXPECT_NEAR(hit.m_vBary.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.m_vBary.z, 0.75f, 1e-5f);
  }
  // The first-hit mode reports one hit; a miss reports none.
  kd.Intersect(VERTEX3D(11, 1, 5), VERTEX3D(11, 1, -5), VERTEX3D(0, 0, -1), true, false, false);
  kd.Query(false);
  EXPECT_TRUE(kd.m_bHit);
  kd.Intersect(VERTEX3D(1, 1, 5), VERTEX3D(1, 1, -5), VERTEX3D(0, 0, -1), true, false, false);
  kd.Query(false);
  EXPECT_FALSE(kd.m_bHit);
  EXPECT_EQ(kd.GetFirstHit(), nullptr);
}

// The instance, triangle and normal of a hit come from the tree's instance
// table and the leaf: they must be those of the triangle's record, also
// beside objects without triangles (first, between and last in the table).
TEST(KdIntersector, HitsNameTheTrianglesRecordBesideEmptyObjects) {
  ref_pointer<SGNode> root = new SGNode();
  auto empty = [] {
    ref_pointer<SGGeometryTri> g = new SGGeometryTri();
    g->ReBuildBoundBox();
    return ref_pointer<SGRenderable>(new SGRenderable(g.get(), nullptr));
  };
  root->AddChild(empty().get());
  for (int i = 0; i < 6; ++i) {
    ref_pointer<SGNode> group = new SGNode();
    group->GetOrCreateTransform().makeTranslate(0, 0, static_cast<float>(i));
    group->AddChild(Plane(0.5f, Glass(0.5f, 1, 1, 1).get()).get());  // see-through: every sheet is listed
    if (i % 2) group->AddChild(empty().get());
    root->AddChild(group.get());
  }
  root->AddChild(empty().get());
  SGIntersectorKDImp kd(root.get());
  const CKdTree& tree = *kd.GetTree();
  ASSERT_EQ(tree.TriangleCount(), 12);
  int hits = 0;
  for (int k = 0; k < 200; ++k) {
    const float x = -1.9f + 0.019f * k, y = 1.7f - 0.017f * k;
    kd.Intersect(VERTEX3D(x, y, 8), VERTEX3D(x, y, -8), VERTEX3D(0, 0, -1), true, true, false);
    kd.Query(k % 2 == 0);
    for (const CKdHitRecord& record : kd.Records()) {
      const CPerTriData& data = tree.TriData(record.m_nIndex);
      const SGHit hit = kd.MakeHit(record, VERTEX3D(0, 0, -1), false);
      ASSERT_EQ(hit.m_pInstance, data.m_pInstance) << record.m_nIndex;
      ASSERT_EQ(hit.m_nTriangle, static_cast<int>(data.m_nTriangle)) << record.m_nIndex;
      ASSERT_EQ(hit.m_vNormal, tree.FaceNormal(record.m_nIndex)) << record.m_nIndex;
      ++hits;
    }
  }
  EXPECT_GE(hits, 200 * 6);  // a ray on a sheet's diagonal meets both its triangles
}

// Nearest and any-hit queries list the one record the tree's own query
// reports, as the SGHit of its instance, whatever the other flags.
TEST(KdIntersector, OneHitQueriesListTheTreesRecord) {
  ref_pointer<SGNode> root = new SGNode();
  for (int i = 0; i < 6; ++i) {
    ref_pointer<SGNode> group = new SGNode();
    group->GetOrCreateTransform().makeTranslate(0.3f * i, 0, static_cast<float>(i));
    group->AddChild(Plane(0.5f).get());
    root->AddChild(group.get());
  }
  SGIntersectorKDImp kd(root.get());
  const CKdTree& tree = *kd.GetTree();
  std::vector<CKdHitRecord> expected;
  int hits = 0, misses = 0;
  for (int k = 0; k < 400; ++k) {
    // Every third ray goes up, meeting the planes from behind.
    const bool up = k % 3 == 0;
    const VERTEX3D from(-2.5f + 0.013f * k, 1.9f - 0.009f * k, up ? -3.0f : 8.0f);
    const VERTEX3D to(from.x + 0.5f, from.y - 0.3f, up ? 8.0f : -3.0f);
    for (bool nearest : {false, true}) {
      for (bool twoSided : {false, true}) {
        int stop = 1;
        tree.Intersect(from, to, twoSided, nearest, false, expected, stop);
        kd.Intersect(from, to, VERTEX3D(0, 0, 1), twoSided, nearest && k % 2 == 1, nearest);
        kd.Query(k % 4 == 1);
        ASSERT_EQ(kd.m_bHit, !expected.empty()) << k;
        EXPECT_FALSE(kd.m_bBlocked);
        ASSERT_EQ(kd.Records().size(), expected.size()) << k;
        if (expected.empty()) {
          EXPECT_TRUE(kd.m_Hits.empty());
          ++misses;
          continue;
        }
        ++hits;
        const CKdHitRecord& r = kd.Records().front();
        EXPECT_EQ(r.m_nIndex, expected[0].m_nIndex);
        EXPECT_EQ(r.m_fT, expected[0].m_fT);
        EXPECT_EQ(r.m_fBeta, expected[0].m_fBeta);
        EXPECT_EQ(r.m_fGamma, expected[0].m_fGamma);
        EXPECT_EQ(r.m_vNormal, expected[0].m_vNormal);
        ASSERT_EQ(kd.m_Hits.size(), 1u);
        const SGHit& hit = *kd.GetFirstHit();
        EXPECT_EQ(hit.m_pInstance, tree.TriData(r.m_nIndex).m_pInstance);
        EXPECT_EQ(hit.m_nTriangle, static_cast<int>(tree.TriData(r.m_nIndex).m_nTriangle));
        EXPECT_EQ(hit.m_fDistance, r.m_fT);
        // The listed hit is the record's MakeHit; a second query of the same
        // segment lists it once more.
        VERTEX3D dir = to - from;
        dir.normalize();
        const SGHit made = kd.MakeHit(r, dir, k % 4 == 1);
        EXPECT_EQ(hit.m_vPos, made.m_vPos) << k;
        EXPECT_EQ(hit.m_vBary, made.m_vBary) << k;
        EXPECT_EQ(hit.m_vNormal, made.m_vNormal) << k;
        if (k % 5 == 0) {
          const SGHit first = hit;
          kd.Query(k % 4 == 1);
          ASSERT_EQ(kd.m_Hits.size(), 2u) << k;
          for (const auto& entry : kd.m_Hits) {
            EXPECT_EQ(entry.second.m_vPos, first.m_vPos) << k;
            EXPECT_EQ(entry.second.m_pInstance, first.m_pInstance) << k;
          }
        }
      }
    }
  }
  EXPECT_GT(hits, 400);
  EXPECT_GT(misses, 100);
}

TEST(KdIntersector, HitListsSortByDistanceAndKeepTheOrderOfEqualOnes) {
  for (int n : {5, 40}) {  // sorted in place, and with a buffer
    SGHitMap hits;
    hits.insert({0.0f, SGHit()});  // already there: ahead of the equal distances inserted later
    std::vector<SGHitMap::value_type> entries;
    for (int i = 0; i < n; ++i) {
      SGHit hit;
      hit.m_nTriangle = i;
      entries.push_back({static_cast<float>((i * 7) % 4), hit});
    }
    hits.insert(entries);
    ASSERT_EQ(hits.size(), static_cast<size_t>(n + 1));
    EXPECT_EQ(hits.begin()->second.m_nTriangle, 0);
    EXPECT_EQ(hits.begin()->first, 0.0f);
    for (auto it = hits.begin(), next = std::next(it); next != hits.end(); ++it, ++next) {
      ASSERT_LE(it->first, next->first) << n;
      if (it->first == next->first && it != hits.begin()) {
        ASSERT_LT(it->second.m_nTriangle, next->second.m_nTriangle);
      }
    }
  }
}

TEST(KdIntersector, TheScenesTreeFollowsItsGeometry) {
  CMemManager memory(testing_support::MakeTempSubdir("pages"));
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  scene->GetRoot()->AddChild(Plane(0).get());
  {
    CSceneIntersecter_RavelSG shadows(scene.get());
    PixelFloat light(1, 1, 1, 1);
    EXPECT_TRUE(shadows.IsOccluded(VERTEX3D(0.5f, 0.5f, 1), VERTEX3D(0.5f, 0.5f, -1), light));
    EXPECT_FALSE(shadows.IsOccluded(VERTEX3D(0.5f, 0.5f, 3), VERTEX3D(0.5f, 0.5f, 1), light));
  }
  scene->GetRoot()->AddChild(Plane(2).get());
  scene->Notify(SceneChange::kGeometry);
  CSceneIntersecter_RavelSG shadows(scene.get());
  PixelFloat light(1, 1, 1, 1);
  EXPECT_TRUE(shadows.IsOccluded(VERTEX3D(0.5f, 0.5f, 3), VERTEX3D(0.5f, 0.5f, 1), light));
}

// A square of side `size` at height z, centred on (cx, cy), in n x n
// cells of two triangles, facing up.
ref_pointer<SGRenderable> Grid(int n, float size, float cx, float cy, float z) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  auto& v = g->Vertices();
  v.reserve(static_cast<size_t>(n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) v.emplace_back(cx + size * (i / float(n) - 0.5f), cy + size * (j / float(n) - 0.5f), z);
  auto& idx = g->Indices();
  idx.reserve(static_cast<size_t>(n) * n * 6);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const uint32_t a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      idx.insert(idx.end(), {a, b, d, a, d, c});
    }
  }
  g->ReBuildBoundBox();
  return new SGRenderable(g.get(), nullptr);
}

// A floor of a million triangles under a table top of two: the smallest
// object in the scene still casts its shadow. A budget lowered by the
// setting leaves the small object out and names it.
TEST(KdIntersector, SmallObjectsOfAMillionTriangleSceneCastShadows) {
  CMemManager memory(testing_support::MakeTempSubdir("pages"));
  const VERTEX3D under(0.1f, 0.1f, 0.01f), lamp(0.1f, 0.1f, 10.0f), beside(5.0f, 5.0f, 0.01f);
  {
    ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->AddChild(Grid(708, 100.0f, 0, 0, 0).get());  // 1,002,528 triangles
    scene->GetRoot()->AddChild(Grid(1, 1.0f, 0, 0, 0.8f).get());
    CSceneIntersecter_RavelSG shadows(scene.get());
    ASSERT_EQ(scene->GetSceneIntersecter()->GetTree()->TriangleCount(), 2 * 708 * 708 + 2);
    EXPECT_EQ(scene->GetSceneIntersecter()->GetTree()->Report().m_nLeftOutInstances, 0);
    PixelFloat light(1, 1, 1, 1);
    EXPECT_TRUE(shadows.IsOccluded(under, lamp, light));
    EXPECT_FALSE(shadows.IsOccluded(beside, beside + VERTEX3D(0, 0, 10), light));
  }
  struct Budget {
    Budget() { EXPECT_EQ(CSettingsStore::Instance().SetRegDword(SettingNames::kRayTreeTriangles, 2), 0); }
    ~Budget() { CSettingsStore::Instance().SetRegDword(SettingNames::kRayTreeTriangles, 0); }
  } budget;
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  scene->GetRoot()->AddChild(Grid(1, 100.0f, 0, 0, 0).get());
  ref_pointer<SGRenderable> top = Grid(1, 1.0f, 0, 0, 0.8f);
  top->m_Name = "table top";
  scene->GetRoot()->AddChild(top.get());
  CSceneIntersecter_RavelSG shadows(scene.get());
  const CKdBuildReport& report = scene->GetSceneIntersecter()->GetTree()->Report();
  EXPECT_EQ(report.m_LeftOutNames.front(), "table top");  // the largest object left out
  PixelFloat light(1, 1, 1, 1);
  EXPECT_FALSE(shadows.IsOccluded(under, lamp, light));
}

}  // namespace
