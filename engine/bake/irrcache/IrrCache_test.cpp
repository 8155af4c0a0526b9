// The irradiance cache: its records' tests against hand-computed values,
// the trees against a brute-force search, and the cached occlusion of a
// corner scene against the occlusion computed at every texel.

#include "bake/irrcache/IrrCache.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>

#include "bake/stages/AmbientOcclusionCacheStage.h"
#include "bake/stages/StageTestScenes.h"
#include "platform/Random.h"

namespace {

using RavelPipeline::CGenerateStageLMAO;
using RavelPipeline::CGenerateStageLMAOIrrCache;
using stage_test::Sheet;

ref_pointer<CIrrSample> Sample(VERTEX3D at, VERTEX3D n, float mean, int occlusion) {
  ref_pointer<CIrrSample> s = new CIrrSample(at, n);
  s->meanDistance = mean;
  s->maxRadius = mean / 0.6f;
  s->occlusion.b = static_cast<uint8_t>(occlusion);
  return s;
}

TEST(IrrRecords, WeightsRadiiAndDistancesFollowTheirFormulas) {
  const VERTEX3D up(0, 0, 1);
  // Equal normals: the weight is mean / distance.
  EXPECT_NEAR(SampleWeight(*Sample({0, 0, 0}, up, 2, 0), {1, 0, 0}, up), 2.0f, 1e-5f);
  EXPECT_EQ(SampleWeight(*Sample({0, 0, 0}, up, 0, 0), {1, 0, 0}, up), 0.0f) << "never computed";
  const struct {
    std::vector<float> distances;
    float mean, radius;
  } radii[] = {{{1, 3}, 1.5f, 2.5f}, {{0, 0}, 1.0f, FLT_MAX}, {{2, 0, 2}, 2.0f, 2.0f / 0.6f}};
  for (const auto& c : radii) {
    CIrrSample s;
    SetRadiusFromDistances(s, c.distances);
    EXPECT_FLOAT_EQ(s.meanDistance, c.mean);
    EXPECT_FLOAT_EQ(s.maxRadius, c.radius);
  }
  ShaderPos a{{0, 0, 0}, PackNormal(up)};
  EXPECT_FLOAT_EQ(PositionDistance(a, {0, 0, 0}, up, 1.0f), 0.0f);
  EXPECT_NEAR(PositionDistance(a, {0, 0, 0}, {0, 0, -1}, 1.0f), 2.0f, 1e-3f);
  EXPECT_NEAR(PositionDistance(a, {5, 0, 0}, up, 2.0f), 0.25f, 1e-5f);
  EXPECT_FALSE(IsSampleUsable(*Sample({0, 0, 0}, {0, 0, -1}, 1, 0), {0.1f, 0, 0}, up)) << "facing away";
  EXPECT_TRUE(IsSampleUsable(*Sample({0, 0, 0}, up, 1, 0), {0.1f, 0, 0}, up));
}

TEST(IrrRecords, TreesSplitAtTheMedianAndFindWhatABruteForceSearchFinds) {
  // Three distinct x: k = 1 picks the smallest, two go in front.
  CIrrSample a({0, 0, 0}, {0, 0, 1}), b({1, 0, 0}, {0, 0, 1}), c({2, 0, 0}, {0, 0, 1});
  CTreeNodeIrrSample three;
  three.m_Items = {&a, &b, &c};
  three.Split(2, 40, 0);
  ASSERT_TRUE(three.IsInner());
  EXPECT_EQ(three.m_pLeft->m_Items.size(), 2u);
  EXPECT_EQ(three.m_pRight->m_Items.size(), 1u);
  CTreeNodeIrrSample same;
  CIrrSample d({0, 0, 0}, {0, 0, 1}), e({0, 0, 0}, {0, 0, 1});
  same.m_Items = {&a, &d, &e};
  same.Split(2, 40, 0);
  EXPECT_FALSE(same.IsInner()) << "records at one position stay together";

  SeedRand(7);
  std::vector<ref_pointer<CIrrSample>> owned;
  CTreeNodeIrrSample tree;
  for (int i = 0; i < 2000; ++i) {
    owned.push_back(Sample({NextRand() % 1000 * 0.01f, NextRand() % 1000 * 0.01f, NextRand() % 100 * 0.01f},
                           {0, 0, 1}, 1, 0));
    tree.m_Items.push_back(owned.back().get());
  }
  tree.Split(2, 40, 0);
  for (const VERTEX3D p : {VERTEX3D(5, 5, 0.5f), VERTEX3D(0, 0, 0), VERTEX3D(9.9f, 2, 1)}) {
    std::vector<CIrrSample*> found;
    tree.CollectInRange(p, 1.0f, found);
    size_t brute = 0;
    for (const auto& s : owned) brute += (s->position - p).length() <= 1.0f;
    EXPECT_EQ(found.size(), brute);
  }
}

TEST(IrrCache, AQueryWeighsTheSamplesThatServeThePoint) {
  ref_pointer<SceneData> scene = bake_test::SceneWith(nullptr);
  CIrrCache cache(32, *scene, 0, 0);
  float value = -1.0f;
  const VERTEX3D_SignedChar up = PackNormal({0, 0, 1});
  EXPECT_EQ(cache.ShaderIrradiance({0, 0, 0}, up, value), E_FAIL) << "no samples";
  EXPECT_EQ(value, -1.0f);
  cache.Init();
  // Weights mean / distance: 1 and 3, occlusion 0 and 1.
  cache.InsertNewIrrSample(Sample({0.1f, 0, 0}, {0, 0, 1}, 0.1f, 0).get());
  cache.InsertNewIrrSample(Sample({-0.1f, 0, 0}, {0, 0, 1}, 0.3f, 255).get());
  cache.InsertNewIrrSample(Sample({0, 0.05f, 0}, {0, 0, -1}, 1.0f, 0).get());  // faces away
  ASSERT_EQ(cache.ShaderIrradiance({0, 0, 0}, up, value), 0);
  EXPECT_NEAR(value, 0.75f, 1e-5f);
}

// The occlusion of a floor, a wall and a box baked through the cache
// against the plain stage's at every texel, at a fraction of its rays. Both
// are estimates from 256 rays (a standard deviation of up to 0.03 each),
// so the mean difference stays within 0.05; it is about 0.034 at a
// twentieth of the rays.
TEST(IrrCache, TheCachedOcclusionFollowsTheBruteForceOneAtAFractionOfItsRays) {
  stage_test::BakeRig rig;
  rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(10, 0, 0), VERTEX3D(0, 10, 0), 10, 10));
  rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(0, 10, 0), VERTEX3D(0, 0, 4), 10, 4));
  rig.Add(stage_test::Box(VERTEX3D(4, 4, 0), VERTEX3D(6, 6, 1), false));
  rig.Prepare();
  BakingParam& s = rig.Settings();
  s.OcclusionRays = 256;
  s.AORange = 3.0f;
  s.OcclusionFill = 0;
  s.EarlyOutOn = 0;
  rig.Bake({new CGenerateStageLMAO(&s, rig.pipeline.get())});
  std::map<std::pair<const CLightMapInfo*, int>, float> brute;
  rig.ForEachTexel([&](const DataRef& t, CLightMapInfo& r) {
    brute[{&r, t.m_nRow * r.m_nWidth + t.m_nCol}] = t.m_pAO->tofloat();
  });
  ref_pointer<CGenerateStageLMAOIrrCache> cached = new CGenerateStageLMAOIrrCache(&s, rig.pipeline.get());
  rig.Bake({cached.get()});
  double error = 0.0;
  int count = 0;
  rig.ForEachTexel([&](const DataRef& t, CLightMapInfo& r) {
    error += std::fabs(t.m_pAO->tofloat() - brute.at({&r, t.m_nRow * r.m_nWidth + t.m_nCol}));
    ++count;
  });
  ASSERT_GT(count, 1000);
  const double bruteRays = static_cast<double>(count) * s.OcclusionRays;
  std::printf("irradiance cache: mean error %.4f, %ld samples, %ld of %d texels computed directly, rays %.3f of brute force\n",
              error / count, static_cast<long>(cached->Cache()->Samples().size()), cached->Missed(), count,
              cached->RaysCast() / bruteRays);
  EXPECT_LT(error / count, 0.05);
  EXPECT_LT(cached->RaysCast(), 0.2 * bruteRays);
  EXPECT_GT(cached->Interpolated(), count / 2);
}

}  // namespace
