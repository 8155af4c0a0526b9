#include "lightmap/rays/KdTree.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/system/UICallBack.h"
#include "lightmap/rays/KdTreeWalk.h"
#include "lightmap/rays/RayTestScenes.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

using ray_scenes::TestRay;

struct Answer {
  bool any = false;
  uint32_t anyIndex = 0;
  bool nearest = false;
  CKdHitRecord near;
  std::vector<CKdHitRecord> collected;
  int stop = 0;
};

Answer Ask(const CKdTree& tree, const TestRay& r, bool twoSided) {
  Answer a;
  std::vector<CKdHitRecord> hits;
  int stop = 0;
  a.any = tree.Intersect(r.from, r.to, twoSided, false, false, hits, stop);
  if (a.any) a.anyIndex = hits[0].m_nIndex;
  a.nearest = tree.Nearest(r.from, r.to, twoSided, a.near);
  tree.Intersect(r.from, r.to, twoSided, false, true, a.collected, a.stop);
  return a;
}

std::vector<Answer> AskAll(const CKdTree& tree, const std::vector<TestRay>& rays, bool twoSided, int threads) {
  std::vector<Answer> out(rays.size());
  const long n = static_cast<long>(rays.size());
#pragma omp parallel for num_threads(threads) schedule(dynamic, 64)
  for (long i = 0; i < n; ++i) out[i] = Ask(tree, rays[i], twoSided);
  return out;
}

// The subdivided tree against a tree of one leaf (every triangle tested by
// the same packed test), on every ray, at one and at all threads.
void ExpectSameAsOneLeaf(const CKdTriangleSoup& soup, const std::vector<TestRay>& rays) {
  const ref_pointer<CKdTree> tree = new CKdTree(soup);
  CKdBuildParams flat;
  flat.m_nMaxLevel = 0;
  const ref_pointer<CKdTree> oracle = new CKdTree(soup, flat);
  ASSERT_GT(tree->Report().m_nLeaves, 100);
  ASSERT_EQ(oracle->Report().m_nLeaves, 1);
  for (bool twoSided : {true, false}) {
    const std::vector<Answer> expected = AskAll(*oracle, rays, twoSided, omp_get_max_threads());
    for (int threads : {1, omp_get_max_threads()}) {
      const std::vector<Answer> got = AskAll(*tree, rays, twoSided, threads);
      int anyHits = 0, nearHits = 0, collected = 0, mismatches = 0;
      for (size_t i = 0; i < rays.size() && mismatches < 5; ++i) {
        const Answer& e = expected[i];
        const Answer& g = got[i];
        bool same = e.any == g.any && e.nearest == g.nearest && e.stop == g.stop &&
                    e.collected.size() == g.collected.size();
        if (same && e.nearest) same = e.near.m_nIndex == g.near.m_nIndex && e.near.m_fT == g.near.m_fT;
        for (size_t j = 0; same && j < e.collected.size(); ++j)
          same = e.collected[j].m_nIndex == g.collected[j].m_nIndex && e.collected[j].m_fT == g.collected[j].m_fT;
        if (same && g.any) {
          // Any hit will do, as long as it is one.
          same = std::any_of(e.collected.begin(), e.collected.end(),
                             [&](const CKdHitRecord& h) { return h.m_nIndex == g.anyIndex; }) ||
                 e.stop;
        }
        if (!same) {
          ++mismatches;
          ADD_FAILURE() << "ray " << i << " twoSided " << twoSided << " threads " << threads;
        }
        anyHits += g.any;
        nearHits += g.nearest;
        collected += static_cast<int>(g.collected.size());
      }
      // The rays must exercise all outcomes.
      EXPECT_GT(anyHits, static_cast<int>(rays.size()) / 10);
      EXPECT_LT(anyHits, static_cast<int>(rays.size()));
      EXPECT_EQ(anyHits, nearHits);
      EXPECT_GT(collected, anyHits);
    }
  }
}

TEST(KdTreeOracle, RandomSoupAgreesWithOneLeafOn100000Rays) {
  const CKdTriangleSoup soup = ray_scenes::RandomSoup(3000, 10.0f, 0.8f, 5);
  ExpectSameAsOneLeaf(soup, ray_scenes::RandomRays(100000, VERTEX3D(-1, -1, -1), VERTEX3D(11, 11, 11), 6));
}

TEST(KdTreeOracle, RoomsAgreeWithOneLeafOn100000Rays) {
  const CKdTriangleSoup soup = ray_scenes::Architecture(1, 2, 1.0f, 3);
  VERTEX3D lo, hi;
  ray_scenes::SoupBounds(soup, lo, hi);
  std::vector<TestRay> rays = ray_scenes::RandomRays(50000, lo, hi, 8);
  const std::vector<TestRay> surface = ray_scenes::SurfaceRays(soup, 50000, 8.0f, 9);
  rays.insert(rays.end(), surface.begin(), surface.end());
  ExpectSameAsOneLeaf(soup, rays);
}

// The AVX2 build of the walk answers exactly as the SSE2 build: the same
// records bit for bit, on trees with leaves of every width.
TEST(KdTreeOracle, WalkBuildsAgreeBitForBit) {
  const CKdWalk* wide = KdWalkAvx2();
  if (!wide) GTEST_SKIP() << "no AVX2 on this processor";
  const CKdWalk& narrow = KdWalkSse2();
  const CKdTriangleSoup soup = ray_scenes::Architecture(1, 2, 0.5f, 21);
  VERTEX3D lo, hi;
  ray_scenes::SoupBounds(soup, lo, hi);
  const std::vector<TestRay> rays = ray_scenes::RandomRays(20000, lo, hi, 22);
  auto same = [](const CKdHitRecord& a, const CKdHitRecord& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
  };
  for (int level : {20, 3}) {
    CKdBuildParams params;
    params.m_nMaxLevel = level;  // 3: large leaves of several groups
    const ref_pointer<CKdTree> tree = new CKdTree(soup, params);
    const CKdTree::WalkData& data = tree->GetWalkData();
    int hits = 0;
    for (const TestRay& r : rays) {
      for (bool twoSided : {true, false}) {
        CKdHitRecord a, b;
        const bool anyA = narrow.any(data, r.from, r.to, twoSided, &a), anyB = wide->any(data, r.from, r.to, twoSided, &b);
        ASSERT_EQ(anyA, anyB);
        if (anyA) {
          ASSERT_TRUE(same(a, b));
        }
        const bool nearA = narrow.nearest(data, r.from, r.to, twoSided, a);
        ASSERT_EQ(nearA, wide->nearest(data, r.from, r.to, twoSided, b));
        if (nearA) {
          ASSERT_TRUE(same(a, b));
        }
        hits += nearA;
        std::vector<CKdHitRecord> ca, cb;
        const CKdCollected sa = narrow.collect(data, r.from, r.to, twoSided, false, ca);
        const CKdCollected sb = wide->collect(data, r.from, r.to, twoSided, false, cb);
        ASSERT_EQ(sa.opaqueT, sb.opaqueT);
        ASSERT_EQ(ca.size(), cb.size());
        for (size_t i = 0; i < ca.size(); ++i) ASSERT_TRUE(same(ca[i], cb[i]));
      }
    }
    EXPECT_GT(hits, 2000) << level;
  }
}

// Bundles of segments from one point answer as each segment alone, in both
// builds of the walk, and as a tree of one leaf (brute force): from random
// points, from triangle corners and from points on axis-aligned faces
// (starts on split planes), with segments along the axes, of zero length
// and grazing the faces.
TEST(KdTreeOracle, BundlesFromOnePointAnswerAsSingleSegments) {
  struct Scene {
    const char* name;
    CKdTriangleSoup soup;
  } scenes[] = {{"random", ray_scenes::RandomSoup(3000, 10.0f, 0.8f, 31)},
                {"rooms", ray_scenes::Architecture(1, 2, 0.5f, 32)}};
  std::vector<const CKdWalk*> walks = {&KdWalkSse2()};
  if (KdWalkAvx2()) walks.push_back(KdWalkAvx2());
  for (const Scene& scene : scenes) {
    const ref_pointer<CKdTree> tree = new CKdTree(scene.soup);
    CKdBuildParams flat;
    flat.m_nMaxLevel = 0;
    const ref_pointer<CKdTree> oracle = new CKdTree(scene.soup, flat);
    VERTEX3D lo, hi;
    ray_scenes::SoupBounds(scene.soup, lo, hi);
    const float reach = (hi - lo).length() * 0.5f;
    SeedRand(33);
    int blockedTotal = 0, total = 0;
    for (int k = 0; k < 600; ++k) {
      VERTEX3D from;
      const int t = static_cast<int>(NextRand() % scene.soup.TriangleCount());
      switch (k % 3) {
        case 0: {
          // Inside the tree's box and, now and then, outside it.
          const VERTEX3D margin = (hi - lo) * 0.2f;
          from = VERTEX3D(ray_scenes::Uniform(lo.x - margin.x, hi.x + margin.x),
                          ray_scenes::Uniform(lo.y - margin.y, hi.y + margin.y),
                          ray_scenes::Uniform(lo.z - margin.z, hi.z + margin.z));
          break;
        }
        case 1:
          from = scene.soup.m_Corners[3 * t + k % 2];  // a corner: on the planes of its box
          break;
        default: {
          const VERTEX3D* c = &scene.soup.m_Corners[3 * t];
          from = c[0] + (c[1] - c[0]) * 0.3f + (c[2] - c[0]) * 0.3f;  // on the face
        }
      }
      // Bundles of several packets and a part one, and now and then one
      // packet's worth or less.
      std::vector<VERTEX3D> to(k % 5 == 4 ? 1 + k % 9 : 77);
      for (size_t i = 0; i < to.size(); ++i) {
        VERTEX3D d(ray_scenes::Uniform(-1, 1), ray_scenes::Uniform(-1, 1), ray_scenes::Uniform(-1, 1));
        if (i % 11 == 1) d = VERTEX3D(0, 0, 0);
        if (i % 11 == 2) d[i % 3] = 0.0f;                               // in an axis plane
        if (i % 11 == 3) d = VERTEX3D(i % 2 ? 1.0f : -1.0f, 0, 0);      // along an axis
        if (i % 11 == 4 && k % 3 == 2) {                                 // along the face
          const VERTEX3D* c = &scene.soup.m_Corners[3 * t];
          d = c[1] - c[0];
        }
        if (d.length() > 0) d.normalize();
        to[i] = from + d * (reach * ray_scenes::Uniform(0.05f, 1.0f));
      }
      for (const CKdWalk* walk : walks) {
        std::vector<uint8_t> blocked(to.size(), 7);
        const int count = walk->occludedFrom(tree->GetWalkData(), from, to.data(), static_cast<int>(to.size()),
                                             blocked.data());
        int sum = 0;
        for (size_t i = 0; i < to.size(); ++i) {
          const bool single = walk->any(tree->GetWalkData(), from, to[i], true, nullptr);
          const bool brute = oracle->Occluded(from, to[i]);
          ASSERT_LE(blocked[i], 1) << scene.name;
          ASSERT_EQ(blocked[i] != 0, single) << scene.name << " point " << k << " segment " << i;
          ASSERT_EQ(single, brute) << scene.name << " point " << k << " segment " << i;
          sum += blocked[i];
        }
        ASSERT_EQ(count, sum);
        blockedTotal += sum;
        total += static_cast<int>(to.size());
      }
    }
    // The bundles must see both outcomes often.
    EXPECT_GT(blockedTotal, total / 10) << scene.name;
    EXPECT_LT(blockedTotal, total * 9 / 10) << scene.name;
    uint8_t none = 5;
    EXPECT_EQ(tree->OccludedFrom(lo, nullptr, 0, &none), 0);
    EXPECT_EQ(none, 5);
  }
}

// The plane distance in double precision.
double ExactDistance(const VERTEX3D* c, const VERTEX3D& o, const VERTEX3D& d) {
  double e[3], f[3], n[3], num = 0, den = 0;
  for (int a = 0; a < 3; ++a) {
    e[a] = double(c[1][a]) - c[0][a];
    f[a] = double(c[2][a]) - c[0][a];
  }
  n[0] = e[1] * f[2] - e[2] * f[1];
  n[1] = e[2] * f[0] - e[0] * f[2];
  n[2] = e[0] * f[1] - e[1] * f[0];
  for (int a = 0; a < 3; ++a) {
    num += n[a] * (double(c[0][a]) - o[a]);
    den += n[a] * d[a];
  }
  return num / den;
}

// The packed test against the scalar projected test on the same triangles:
// the same hit decisions, and distances within 1e-5 relative of the exact
// plane distance.
TEST(KdTreeOracle, PackedTestAgreesWithScalarProjectedTest) {
  const CKdTriangleSoup soup = ray_scenes::RandomSoup(400, 10.0f, 2.0f, 15);
  const ref_pointer<CKdTree> tree = new CKdTree(soup);
  const std::vector<TestRay> rays = ray_scenes::RandomRays(20000, VERTEX3D(0, 0, 0), VERTEX3D(10, 10, 10), 16);
  int checked = 0, disagreements = 0;
  for (const TestRay& r : rays) {
    VERTEX3D d = r.to - r.from;
    const float len = d.length();
    d.normalize();
    // Brute force with the scalar test: the nearest front-facing hit.
    float best = std::numeric_limits<float>::max();
    int bestTri = -1;
    for (int t = 0; t < soup.TriangleCount(); ++t) {
      const VERTEX3D* c = &soup.m_Corners[3 * t];
      float tt, b, g;
      if (!CKdTriAccel::FromCorners(c[0], c[1], c[2]).Intersect(r.from, d, tt, b, g, len)) continue;
      if (tree->FaceNormal(t) * d > 0.0f) continue;
      if (tt < best) {
        best = tt;
        bestTri = t;
      }
    }
    CKdHitRecord hit;
    const bool found = tree->Nearest(r.from, r.to, false, hit);
    if (found != (bestTri >= 0) || (found && hit.m_nIndex != static_cast<uint32_t>(bestTri))) {
      // Only a near-tie (a shared edge, a grazing hit) may differ.
      ++disagreements;
      continue;
    }
    if (found) {
      const double exact = ExactDistance(&soup.m_Corners[3 * bestTri], r.from, d);
      EXPECT_NEAR(hit.m_fT, exact, 1e-5 * exact + 1e-6);
      ++checked;
    }
  }
  EXPECT_GT(checked, 2000);
  EXPECT_LE(disagreements, 2);
}

// ---- small fixtures ----------------------------------------------------------------------

// A square in the plane z = height, facing up (or down), 2 x 2 around (0, 0).
void Square(ray_scenes::SoupBuilder& b, float z, bool up, uint8_t surface = kKdSurfaceDefault) {
  if (up) {
    b.Quad(VERTEX3D(-1, -1, z), VERTEX3D(2, 0, 0), VERTEX3D(0, 2, 0), 1, 1, surface);
  } else {
    b.Quad(VERTEX3D(-1, -1, z), VERTEX3D(0, 2, 0), VERTEX3D(2, 0, 0), 1, 1, surface);
  }
}

ref_pointer<CKdTree> Tree(const CKdTriangleSoup& soup) { return new CKdTree(soup); }

TEST(KdTreeQuery, EmptyAndUnhittableInputsAnswerNoHit) {
  CKdTriangleSoup empty;
  EXPECT_FALSE(Tree(empty)->HasRoot());
  CKdTriangleSoup bad;
  ray_scenes::SoupBuilder b(bad);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  b.Tri(VERTEX3D(0, 0, 1), VERTEX3D(1, 0, 1), VERTEX3D(2, 0, 1));      // collinear
  b.Tri(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 1));      // a point
  b.Tri(VERTEX3D(nan, 0, 1), VERTEX3D(1, 0, 1), VERTEX3D(0, 1, 1));    // NaN corner
  b.Tri(VERTEX3D(0, 0, 1), VERTEX3D(INFINITY, 0, 1), VERTEX3D(0, 1, 1));
  for (const CKdTriangleSoup* soup : {&empty, &bad}) {
    const ref_pointer<CKdTree> tree = Tree(*soup);
    std::vector<CKdHitRecord> hits;
    int stop = 0;
    for (bool nearest : {false, true}) {
      for (bool collect : {false, true}) {
        EXPECT_FALSE(tree->Intersect(VERTEX3D(0.2f, 0.1f, 5), VERTEX3D(0.2f, 0.1f, -5), true, nearest, collect,
                                     hits, stop));
      }
    }
    EXPECT_FALSE(tree->Occluded(VERTEX3D(0.2f, 0.1f, 5), VERTEX3D(0.2f, 0.1f, -5)));
  }
  EXPECT_EQ(Tree(bad)->Report().m_nUnhittable, 4);
  EXPECT_EQ(Tree(bad)->FaceNormal(0), VERTEX3D());
  // NaN and degenerate triangles beside a good one leave the good one hittable.
  ray_scenes::SoupBuilder(bad).Quad(VERTEX3D(-1, -1, 0), VERTEX3D(2, 0, 0), VERTEX3D(0, 2, 0), 1, 1);
  CKdHitRecord hit;
  ASSERT_TRUE(Tree(bad)->Nearest(VERTEX3D(0.2f, 0.1f, 5), VERTEX3D(0.2f, 0.1f, -5), true, hit));
  EXPECT_GE(hit.m_nIndex, 4u);
  EXPECT_FLOAT_EQ(hit.m_fT, 5.0f);
}

TEST(KdTreeQuery, SegmentEndsAndFacing) {
  CKdTriangleSoup soup;
  ray_scenes::SoupBuilder b(soup);
  Square(b, 0.0f, true);
  const ref_pointer<CKdTree> tree = Tree(soup);
  struct Case {
    VERTEX3D from, to;
    bool twoSided, hit;
  } cases[] = {
      {{0.3f, 0.2f, 2}, {0.3f, 0.2f, 0}, true, false},          // ends exactly on the surface
      {{0.3f, 0.2f, 2}, {0.3f, 0.2f, -0.001f}, true, true},     // just past it
      {{0.3f, 0.2f, 0.000005f}, {0.3f, 0.2f, -1}, true, false},  // starts closer than 1e-5
      {{0.3f, 0.2f, 0.0001f}, {0.3f, 0.2f, -1}, true, true},
      {{0.3f, 0.2f, -1}, {0.3f, 0.2f, 1}, true, true},          // from behind, two-sided
      {{0.3f, 0.2f, -1}, {0.3f, 0.2f, 1}, false, false},        // from behind, one-sided
      {{0.3f, 0.2f, 1}, {0.3f, 0.2f, -1}, false, true},
      {{0.3f, 0.2f, 1}, {0.3f, 0.2f, 1}, true, false},          // zero length
      {{1.0f, 1.0f, 1}, {1.0f, 1.0f, -1}, true, true},          // a corner counts as inside
  };
  for (const Case& c : cases) {
    CKdHitRecord hit;
    EXPECT_EQ(tree->Nearest(c.from, c.to, c.twoSided, hit), c.hit) << c.from.z << " -> " << c.to.z;
    std::vector<CKdHitRecord> hits;
    int stop = 0;
    EXPECT_EQ(tree->Intersect(c.from, c.to, c.twoSided, false, false, hits, stop), c.hit);
  }
}

TEST(KdTreeQuery, NearestPrefersFrontFacesOverNearbyBackFaces) {
  struct Case {
    float backZ;       // a back-facing square at this height, the front one at 0
    bool expectBack;
  } cases[] = {{0.0f, false}, {0.05f, false}, {0.2f, true}};
  for (const Case& c : cases) {
    CKdTriangleSoup soup;
    ray_scenes::SoupBuilder b(soup);
    Square(b, 0.0f, true);     // triangles 0, 1: front faces for a downward ray
    Square(b, c.backZ, false); // triangles 2, 3: met from behind
    CKdHitRecord hit;
    ASSERT_TRUE(Tree(soup)->Nearest(VERTEX3D(0.3f, 0.2f, 5), VERTEX3D(0.3f, 0.2f, -5), true, hit));
    EXPECT_EQ(hit.m_nIndex >= 2, c.expectBack) << c.backZ;
  }
}

TEST(KdTreeQuery, CollectingStopsAtTheNearestOpaqueHitAndKeepsEveryHitBeforeIt) {
  // Thirty transparent sheets above an opaque floor and one more sheet below.
  CKdTriangleSoup soup;
  ray_scenes::SoupBuilder b(soup);
  for (int i = 0; i < 30; ++i) Square(b, 1.0f + i * 0.1f, true, 0);
  Square(b, 0.0f, true, kKdSurfaceOpaque);
  Square(b, -1.0f, true, 0);
  const ref_pointer<CKdTree> tree = Tree(soup);
  std::vector<CKdHitRecord> hits;
  int stop = 0;
  ASSERT_TRUE(tree->Intersect(VERTEX3D(0.3f, 0.2f, 10), VERTEX3D(0.3f, 0.2f, -10), true, false, true, hits, stop));
  EXPECT_EQ(stop, 1);
  ASSERT_EQ(hits.size(), 31u);  // one triangle of each sheet and the floor, none below
  for (size_t i = 0; i + 1 < hits.size(); ++i) {
    EXPECT_LT(hits[i].m_nIndex, hits[i + 1].m_nIndex);
    EXPECT_NEAR(hits[i].m_fT, 10.0f - (1.0f + (hits[i].m_nIndex / 2) * 0.1f), 1e-4f) << i;
  }
  EXPECT_NEAR(hits.back().m_fT, 10.0f, 1e-5f);
  // Without the floor's opaque bit the walk goes on to the lowest sheet.
  soup.m_Opaque[60] = soup.m_Opaque[61] = 0;
  ASSERT_TRUE(Tree(soup)->Intersect(VERTEX3D(0.3f, 0.2f, 10), VERTEX3D(0.3f, 0.2f, -10), true, false, true, hits,
                                    stop));
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(hits.size(), 32u);
  // A shadow ray ends at the first solid surface.
  soup.m_Opaque[60] = soup.m_Opaque[61] = kKdSurfaceDefault;
  EXPECT_EQ(Tree(soup)->Shadow(VERTEX3D(0.3f, 0.2f, 10), VERTEX3D(0.3f, 0.2f, -10), hits), CKdTree::kShadowBlocked);
  EXPECT_EQ(Tree(soup)->Shadow(VERTEX3D(0.3f, 0.2f, 10), VERTEX3D(0.3f, 0.2f, 0.5f), hits), CKdTree::kShadowPartial);
  EXPECT_EQ(hits.size(), 30u);
}

TEST(KdTreeQuery, RaysOnSplitPlanesFindTheirTriangles) {
  // A grid of unit squares on the floor: the splits run along their edges.
  CKdTriangleSoup soup;
  ray_scenes::SoupBuilder b(soup);
  b.Quad(VERTEX3D(0, 0, 0), VERTEX3D(16, 0, 0), VERTEX3D(0, 16, 0), 16, 16);
  for (int i = 0; i < 16; ++i) b.Box(VERTEX3D(i + 0.25f, 3.25f, 0), VERTEX3D(i + 0.75f, 3.75f, 1));
  const ref_pointer<CKdTree> tree = Tree(soup);
  for (float x : {4.0f, 8.0f, 12.0f}) {
    CKdHitRecord hit;
    // Straight down on a grid line, and along the floor plane's edge lines.
    ASSERT_TRUE(tree->Nearest(VERTEX3D(x, 8, 2), VERTEX3D(x, 8, -2), true, hit)) << x;
    EXPECT_FLOAT_EQ(hit.m_fT, 2.0f);
    ASSERT_TRUE(tree->Nearest(VERTEX3D(x + 0.5f, 0, 0.5f), VERTEX3D(x + 0.5f, 16, 0.5f), true, hit)) << x;
    EXPECT_NEAR(hit.m_fT, 3.25f, 1e-5f);
  }
}

// ---- the build from a scene graph ------------------------------------------------------------

ref_pointer<SGRenderable> Sheet(int triangles, float z, SGAdvanceMaterial* material = nullptr) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  CKdTriangleSoup soup;
  ray_scenes::SoupBuilder b(soup);
  b.Quad(VERTEX3D(0, 0, z), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), triangles / 2, 1);
  g->SetBuffer3D(GeoAttr::kPosition, soup.m_Corners);
  g->ReBuildBoundBox();
  return new SGRenderable(g.get(), material);
}

TEST(KdTreeScene, TheBudgetKeepsTheLargestObjectsAndNamesTheOnesLeftOut) {
  // Three objects of 400, 200 and 10 triangles, largest first, with a budget
  // of 500: the second crosses the budget, the third is left out.
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGRenderable> small = Sheet(10, 0), mid = Sheet(200, 1), big = Sheet(400, 2);
  small->m_Name = "small";
  big->GetOrCreateTransform().makeScale(3, 3, 1);
  mid->GetOrCreateTransform().makeScale(2, 2, 1);
  for (SGNode* n : {small.get(), mid.get(), big.get()}) root->AddChild(n);

  struct Caption : UICallBack {
    std::string text;
    int open = 0;
    void BeginProgress(const char* caption) override {
      text = caption;
      ++open;
    }
    void EndProgress() override { --open; }
  } callback;
  CKdBuildParams params;
  params.m_nBudget = 500;
  const ref_pointer<CKdTree> tree = new CKdTree(root.get(), &callback, params);
  EXPECT_EQ(tree->TriangleCount(), 600);
  EXPECT_EQ(tree->Report().m_nLeftOutInstances, 1);
  EXPECT_EQ(tree->Report().m_nLeftOutTriangles, 10u);
  EXPECT_EQ(tree->Report().m_LeftOutNames, std::vector<std::string>{"small"});
  EXPECT_NE(callback.text.find("10 triangles"), std::string::npos) << callback.text;
  EXPECT_NE(callback.text.find("small"), std::string::npos) << callback.text;
  EXPECT_EQ(callback.open, 0);

  // The instances map hits back to their objects, in world space.
  CKdHitRecord hit;
  ASSERT_TRUE(tree->Nearest(VERTEX3D(2.5f, 2.5f, 5), VERTEX3D(2.5f, 2.5f, -5), true, hit));
  EXPECT_EQ(tree->TriData(hit.m_nIndex).m_pInstance->GetRenderable(), big.get());
  EXPECT_FLOAT_EQ(hit.m_fT, 3.0f);
  EXPECT_FALSE(tree->Nearest(VERTEX3D(0.5f, 0.5f, 0.5f), VERTEX3D(0.5f, 0.5f, -5), true, hit));  // left out
}

TEST(KdTreeScene, MaterialsSetTheSurfaceKind) {
  struct Case {
    bool material;
    uint32_t features;
    float opacity;
    uint8_t surface;
  } cases[] = {
      {false, 0, 1.0f, kKdSurfaceDefault},
      {true, MaterialFeature::kDefault, 0.5f, kKdSurfaceDefault},
      {true, MaterialFeature::kTransparent, 1.0f, kKdSurfaceOpaque},
      {true, MaterialFeature::kTransparent, 0.5f, 0},
  };
  for (const Case& c : cases) {
    ref_pointer<SGAdvanceMaterial> m = c.material ? new SGAdvanceMaterial() : nullptr;
    if (m) {
      m->m_FeatureMask = c.features;
      m->m_Color[3] = c.opacity;
    }
    ref_pointer<SGNode> root = new SGNode();
    root->AddChild(Sheet(2, 0, m.get()).get());
    const ref_pointer<CKdTree> tree = new CKdTree(root.get());
    ASSERT_EQ(tree->TriangleCount(), 2);
    EXPECT_EQ(tree->TriData(0).m_nSurface, c.surface);
  }
  EXPECT_FALSE(ref_pointer<CKdTree>(new CKdTree(static_cast<SGNode*>(nullptr)))->HasRoot());
  ref_pointer<SGNode> empty = new SGNode();
  EXPECT_FALSE(ref_pointer<CKdTree>(new CKdTree(empty.get()))->HasRoot());
}

TEST(KdTreeScene, FilterKeepsInstancesWhileTheCountIsBelowTheLimit) {
  RenIncVector instances;
  std::vector<ref_pointer<SGRenderable>> keep;
  for (int tris : {10, 400, 200, 6}) {
    keep.push_back(Sheet(tris, 0));
    keep.back()->GetOrCreateTransform().makeScale(tris / 10.0f, 1, 1);
    instances.push_back(MakeRenderableInstance(keep.back().get()));
  }
  // A damaged object whose area is not a number sorts as area 0, last.
  keep.back()->GetOrCreateTransform().makeScale(std::numeric_limits<float>::quiet_NaN(), 1, 1);
  instances.back() = MakeRenderableInstance(keep.back().get());
  unsigned count = 0;
  const RenIncVector kept = FilterRenIncs(instances, count, 500);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(count, 600u);
  EXPECT_EQ(kept[0]->GetRenderable(), keep[1].get());
  EXPECT_EQ(kept[1]->GetRenderable(), keep[2].get());
  EXPECT_EQ(instances[2]->GetRenderable(), keep[0].get());  // sorted in place, largest first
  EXPECT_EQ(instances[3]->GetRenderable(), keep[3].get());
}

TEST(KdTreeBuild, SubdivisionLimitsHold) {
  const CKdTriangleSoup soup = ray_scenes::Architecture(1, 2, 0.5f, 4);
  for (int level : {0, 1, 8, 20}) {
    CKdBuildParams params;
    params.m_nMaxLevel = level;
    const ref_pointer<CKdTree> tree = new CKdTree(soup, params);
    EXPECT_LE(tree->Report().m_nMaxDepth, level);
    EXPECT_GE(tree->Report().m_nLeafReferences, soup.TriangleCount());
  }
  // Identical triangles stacked in one place are never split apart.
  CKdTriangleSoup stack;
  for (int i = 0; i < 50; ++i) ray_scenes::SoupBuilder(stack).Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(Tree(stack)->Report().m_nLeaves, 1);
}
// A build on a whole team (its large nodes split into parts built as
// tasks, then put together) makes the tree of a build on one thread.
TEST(KdTreeBuild, ATeamBuildsTheTreeOfOneThread) {
  const CKdTriangleSoup soup = ray_scenes::Architecture(2, 6, 0.5f, 9);
  ASSERT_GT(soup.TriangleCount(), 4 * kKdParallelTriangles);
  const int team = omp_get_max_threads();
  omp_set_num_threads(1);
  const ref_pointer<CKdTree> alone = new CKdTree(soup);
  omp_set_num_threads(std::max(team, 4));
  const ref_pointer<CKdTree> together = new CKdTree(soup);
  omp_set_num_threads(team);
  const CKdBuildReport& a = alone->Report();
  const CKdBuildReport& b = together->Report();
  EXPECT_EQ(a.m_nNodes, b.m_nNodes);
  EXPECT_EQ(a.m_nLeaves, b.m_nLeaves);
  EXPECT_EQ(a.m_nLeafReferences, b.m_nLeafReferences);
  EXPECT_EQ(a.m_nMaxDepth, b.m_nMaxDepth);
  VERTEX3D lo, hi;
  ray_scenes::SoupBounds(soup, lo, hi);
  int hits = 0, differ = 0;
  for (const TestRay& r : ray_scenes::SurfaceRays(soup, 20000, (hi - lo).length(), 21)) {
    CKdHitRecord x, y;
    const bool hx = alone->Nearest(r.from, r.to, true, x), hy = together->Nearest(r.from, r.to, true, y);
    hits += hx;
    if (hx != hy || (hx && (x.m_nIndex != y.m_nIndex || x.m_fT != y.m_fT || x.m_fBeta != y.m_fBeta ||
                            x.m_fGamma != y.m_fGamma || !(x.m_vNormal == y.m_vNormal))))
      ++differ;
  }
  EXPECT_GT(hits, 10000);
  EXPECT_EQ(differ, 0);
}


}  // namespace
