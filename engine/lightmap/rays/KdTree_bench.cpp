// Ray-query benchmark: builds the kd tree over a generated building of about
// a million triangles and casts closest-hit and occlusion rays on 1 and on
// all threads, beside the reference ray tracer on the same triangles and
// the same rays in the same run. Prints the figures and our/reference ratios
// (on one thread by thread CPU time, on all threads by wall time; builds by
// wall time, ours and the reference in turn). The scene's intersector is
// measured beside its bare tree in blocks of rays in turn.
//
//   KdTree_bench [storeys rooms cell [max-level]]
//   KdTree_bench --intersector   only the scene's intersector beside its bare tree

#include <embree3/rtcore.h>
#include <omp.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lightmap/rays/KdTree.h"
#include "lightmap/rays/RayTestScenes.h"
#include "lightmap/rays/SGIntersectorKD.h"
#include "platform/OmpWaitPolicy.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

using ray_scenes::TestRay;

// Seconds of f: CPU time of the calling thread when one thread casts (what
// other loads on a shared machine take away does not count), else wall time.
double Seconds(const std::function<void()>& f, bool threadTime) {
  auto now = [threadTime] {
    if (threadTime) {
      timespec ts;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
      return ts.tv_sec + 1e-9 * ts.tv_nsec;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  const double t0 = now();
  f();
  return now() - t0;
}

// Ours and the reference in turn, `runs` times (an odd number), so that
// both see the same load: each call of `turn` runs both once and returns
// their seconds {ours, reference}. The best time of each and the median of
// the runs' ratios ours / reference.
struct InTurn {
  double ours = 1e30, reference = 1e30, ratio = 0;
};
template <class Turn>
InTurn RunInTurn(int runs, Turn turn) {
  InTurn f;
  std::vector<double> ratios;
  for (int run = 0; run < runs; ++run) {
    const auto [to, tr] = turn();
    ratios.push_back(to / tr);
    f.ours = std::min(f.ours, to);
    f.reference = std::min(f.reference, tr);
  }
  std::sort(ratios.begin(), ratios.end());
  f.ratio = ratios[runs / 2];
  return f;
}

// Builds in turn, five times (wall time).
InTurn BuildInTurn(const std::function<void()>& ours, const std::function<void()>& reference) {
  return RunInTurn(5, [&] { return std::pair{Seconds(ours, false), Seconds(reference, false)}; });
}

struct Reference {
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;

  Reference(const CKdTriangleSoup& soup, int threads) {
    device = rtcNewDevice(threads == 1 ? "threads=1" : nullptr);
    scene = rtcNewScene(device);
    RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    const size_t verts = soup.m_Corners.size();
    auto* v = static_cast<float*>(
        rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), verts));
    auto* idx = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), verts / 3));
    for (size_t i = 0; i < verts; ++i) {
      v[3 * i] = soup.m_Corners[i].x;
      v[3 * i + 1] = soup.m_Corners[i].y;
      v[3 * i + 2] = soup.m_Corners[i].z;
      idx[i] = static_cast<unsigned>(i);
    }
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
  }
  void Build() { rtcCommitScene(scene); }
  ~Reference() {
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }

  static void SetRay(RTCRay& ray, const TestRay& r) {
    VERTEX3D d = r.to - r.from;
    const float len = d.length();
    d.normalize();
    ray.org_x = r.from.x;
    ray.org_y = r.from.y;
    ray.org_z = r.from.z;
    ray.dir_x = d.x;
    ray.dir_y = d.y;
    ray.dir_z = d.z;
    ray.tnear = static_cast<float>(kKdMinDistance);
    ray.tfar = len;
    ray.time = 0;
    ray.mask = ~0u;
    ray.id = 0;
    ray.flags = 0;
  }
  bool Closest(const TestRay& r, float& t) const {
    unsigned prim;
    return Closest(r, t, prim);
  }
  bool Closest(const TestRay& r, float& t, unsigned& prim) const {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRayHit rh;
    SetRay(rh.ray, r);
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &ctx, &rh);
    t = rh.ray.tfar;
    prim = rh.hit.primID;
    return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
  }
  bool Occluded(const TestRay& r) const {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay ray;
    SetRay(ray, r);
    rtcOccluded1(scene, &ctx, &ray);
    return ray.tfar < 0.0f;
  }
};

struct Figures {
  double ours = 0, reference = 0;  // rays per second, best run
  double ratio = 0;                // median over the runs of ours / reference
  long ourHits = 0, referenceHits = 0;
};

// Casts of n rays in turn, seven times: rays per second from the best
// times, the speed ratio from the median of the time ratios.
constexpr int kCastRuns = 7;
Figures RayFigures(long n, const InTurn& t, long ourHits, long referenceHits) {
  return {n / t.ours, n / t.reference, 1.0 / t.ratio, ourHits, referenceHits};
}

// Ours and the reference cast the same rays in turn, kRuns times, so that
// both see the same load; the ratio is the median of the runs' ratios.
template <class OursFn, class ReferenceFn>
Figures Cast(const std::vector<TestRay>& rays, int threads, OursFn ours, ReferenceFn reference) {
  const long n = static_cast<long>(rays.size());
  long ourHits = 0, referenceHits = 0;
  auto pass = [&](auto& cast, long& hits) {
    hits = 0;
    return Seconds(
        [&] {
          long h = 0;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 256) reduction(+ : h)
          for (long i = 0; i < n; ++i) h += cast(rays[i]) ? 1 : 0;
          hits = h;
        },
        threads == 1);
  };
  const InTurn t = RunInTurn(kCastRuns, [&] {
    const double to = pass(ours, ourHits);
    return std::pair{to, pass(reference, referenceHits)};
  });
  return RayFigures(n, t, ourHits, referenceHits);
}

// One thread, ours and the reference in small blocks of rays taken in turn,
// kRuns times: on a machine shared with other loads both see the same load
// at a fine grain (whole passes in turn can land on different loads). The
// reference casts the block half the list away from ours, so that neither
// casts rays whose leaves the other has just fetched. CPU time of the
// thread; the ratio is the median of the runs' ratios. For two casts over
// the same tree: each takes cache from the other, which evens out only when
// both read the same data (against the reference ray tracer, whose smaller
// structure keeps more in cache over a whole pass, it would favour ours).
template <class OursFn, class ReferenceFn>
Figures CastInterleaved(const std::vector<TestRay>& rays, OursFn ours, ReferenceFn reference) {
  constexpr long kBlock = 2048;
  const long n = static_cast<long>(rays.size());
  const long blocks = (n + kBlock - 1) / kBlock;  // the last one may be short
  if (blocks < 2) return Cast(rays, 1, ours, reference);
  long ourHits = 0, referenceHits = 0;
  // The thread's CPU time of one block of `cast` from ray `first`.
  auto block = [&](auto& cast, long first, long& hits) {
    return Seconds(
        [&] {
          for (long i = first; i < std::min(n, first + kBlock); ++i) hits += cast(rays[i]) ? 1 : 0;
        },
        true);
  };
  const InTurn t = RunInTurn(kCastRuns, [&] {
    double to = 0, tr = 0;
    ourHits = referenceHits = 0;
    for (long b = 0; b < blocks; ++b) {
      to += block(ours, b * kBlock, ourHits);
      tr += block(reference, (b + blocks / 2) % blocks * kBlock, referenceHits);
    }
    return std::pair{to, tr};
  });
  return RayFigures(n, t, ourHits, referenceHits);
}


// Shadow rays from surface points to a light under the ceiling of a room
// near the point (the same storey, up to one room away).
std::vector<TestRay> ShadowRays(const CKdTriangleSoup& soup, int n, unsigned seed) {
  std::vector<TestRay> rays = ray_scenes::SurfaceRays(soup, n, 1.0f, seed);
  for (TestRay& r : rays) {
    const float room = 5.2f, storey = 3.3f;
    const float cx = (std::floor(r.from.x / room) + (NextRand() % 3) - 1 + 0.5f) * room;
    const float cy = (std::floor(r.from.y / room) + (NextRand() % 3) - 1 + 0.5f) * room;
    const float cz = std::floor(r.from.z / storey) * storey + 2.8f;
    r.to = VERTEX3D(cx, cy, cz);
  }
  return rays;
}

// The share of rays on which ours and the reference agree: both miss, or
// both hit at distances within 0.1 % (at least 0.001) of each other.
template <class OursFn, class ReferenceFn>
double Agreement(const std::vector<TestRay>& rays, OursFn ours, ReferenceFn reference) {
  const long n = static_cast<long>(rays.size());
  long agree = 0;
#pragma omp parallel for schedule(dynamic, 256) reduction(+ : agree)
  for (long i = 0; i < n; ++i) {
    float a = 0, b = 0;
    const bool hitA = ours(rays[i], a), hitB = reference(rays[i], b);
    agree += hitA == hitB && (!hitA || std::fabs(a - b) <= 0.001f * std::max(1.0f, b)) ? 1 : 0;
  }
  return n ? 100.0 * agree / n : 100.0;
}

// The soup as one renderable of a scene graph, for the scene's intersector.
ref_pointer<SGNode> SceneOf(const CKdTriangleSoup& soup) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->Vertices() = soup.m_Corners;
  g->ReBuildBoundBox();
  ref_pointer<SGNode> root = new SGNode();
  root->AddChild(new SGRenderable(g.get(), nullptr));
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  // The threads wait passively, as in the programs (the build's and the
  // casts' teams then measure what a bake gets).
  RestartWithPassiveOpenMPWait(argv);
  const bool intersectorOnly = argc == 2 && std::string(argv[1]) == "--intersector";
  const int storeys = argc > 3 ? std::atoi(argv[1]) : 7;
  const int rooms = argc > 3 ? std::atoi(argv[2]) : 12;
  CKdBuildParams params;
  if (argc > 4) params.m_nMaxLevel = std::atoi(argv[4]);
  const float cell = argc > 3 ? static_cast<float>(std::atof(argv[3])) : 0.5f;
  const CKdTriangleSoup soup = ray_scenes::Architecture(storeys, rooms, cell, 7);
  VERTEX3D lo, hi;
  ray_scenes::SoupBounds(soup, lo, hi);
  const int all = omp_get_max_threads();
  std::printf("scene: %d triangles, %d storeys of %d x %d rooms, box diagonal %.1f; OMP_WAIT_POLICY %s\n",
              soup.TriangleCount(), storeys, rooms, rooms, (hi - lo).length(),
              std::getenv("OMP_WAIT_POLICY") ? std::getenv("OMP_WAIT_POLICY") : "the run-time's default");

  const std::vector<TestRay> closestRays = ray_scenes::SurfaceRays(soup, 1000000, (hi - lo).length(), 11);
  const std::vector<TestRay> shadowRays = ShadowRays(soup, 1000000, 13);

  for (int threads : {1, all}) {
    if (intersectorOnly) break;
    omp_set_num_threads(threads);
    ref_pointer<CKdTree> tree;
    Reference* ref = nullptr;
    const InTurn b = BuildInTurn([&] { tree = new CKdTree(soup, params); },
                                       [&] {
                                         delete ref;
                                         ref = new Reference(soup, threads);
                                         ref->Build();
                                       });
    const CKdBuildReport& rep = tree->Report();
    std::printf("\n== %d thread%s ==\n", threads, threads == 1 ? "" : "s");
    std::printf("build: ours %.3f s, reference %.3f s (best runs), ratio ours/reference %.2f (median of runs in "
                "turn; goal <= 3)\n",
                b.ours, b.reference, b.ratio);
    std::printf("tree: %d nodes, %d leaves, %d references (%.2f per triangle), depth %d\n", rep.m_nNodes,
                rep.m_nLeaves, rep.m_nLeafReferences, double(rep.m_nLeafReferences) / soup.TriangleCount(),
                rep.m_nMaxDepth);

    const CKdTree& t = *tree;
    const Figures c = Cast(
        closestRays, threads,
        [&](const TestRay& r) {
          CKdHitRecord h;
          return t.Nearest(r.from, r.to, true, h);
        },
        [&](const TestRay& r) {
          float d;
          return ref->Closest(r, d);
        });
    const Figures o = Cast(
        shadowRays, threads, [&](const TestRay& r) { return t.Occluded(r.from, r.to); },
        [&](const TestRay& r) { return ref->Occluded(r); });
    std::printf("closest hit: ours %.2f Mrays/s, reference %.2f Mrays/s, ratio %.2f (goal >= 0.5); hits %ld / %ld\n",
                c.ours * 1e-6, c.reference * 1e-6, c.ratio, c.ourHits, c.referenceHits);
    std::printf("occlusion:   ours %.2f Mrays/s, reference %.2f Mrays/s, ratio %.2f (goal >= 0.5); hits %ld / %ld\n",
                o.ours * 1e-6, o.reference * 1e-6, o.ratio, o.ourHits, o.referenceHits);
    const double agreeClosest = Agreement(
        closestRays,
        [&](const TestRay& r, float& d) {
          CKdHitRecord h;
          const bool hit = t.Nearest(r.from, r.to, true, h);
          d = h.m_fT;
          return hit;
        },
        [&](const TestRay& r, float& d) { return ref->Closest(r, d); });
    // Our nearest hit prefers a front face to a back face less than 0.1
    // nearer (the bake's rule for rays that start just inside a surface);
    // the reference takes the nearest. Rays where only that rule differs:
    long byRule = 0, differ = 0;
    const long n = static_cast<long>(closestRays.size());
#pragma omp parallel for schedule(dynamic, 256) reduction(+ : byRule, differ)
    for (long i = 0; i < n; ++i) {
      const TestRay& r = closestRays[i];
      CKdHitRecord h;
      float b = 0;
      unsigned prim = 0;
      const bool hitA = t.Nearest(r.from, r.to, true, h), hitB = ref->Closest(r, b, prim);
      if (hitA == hitB && (!hitA || std::fabs(h.m_fT - b) <= 0.001f * std::max(1.0f, b))) continue;
      ++differ;
      if (!hitA || !hitB || h.m_fT < b) continue;
      const VERTEX3D* c = &soup.m_Corners[3 * prim];
      const VERTEX3D face = (c[1] - c[0]) ^ (c[2] - c[1]);
      if (face * (r.to - r.from) > 0.0f && h.m_fT - b <= 0.1f + 0.001f * std::max(1.0f, b)) ++byRule;
    }
    std::printf("closest hit: %ld rays differ, %ld of them by the front-face rule alone: agreement %.3f %% "
                "with the rule (goal >= 99.9)\n",
                differ, byRule, n ? 100.0 * (n - differ + byRule) / n : 100.0);
    const double agreeOcclusion = Agreement(
        shadowRays, [&](const TestRay& r, float&) { return t.Occluded(r.from, r.to); },
        [&](const TestRay& r, float&) { return ref->Occluded(r); });
    std::printf("agreement: closest hit %.3f %% of rays, occlusion %.3f %% (goal >= 99.9)\n", agreeClosest,
                agreeOcclusion);
    delete ref;
  }

  // The scene's intersector (what the bake stages and the light sources
  // call) over the same triangles, beside its bare tree, on one thread.
  omp_set_num_threads(1);
  const ref_pointer<SGNode> root = SceneOf(soup);
  SGIntersectorKDImp kd(root.get());
  const CKdTree& bare = *kd.GetTree();
  const Figures wc = CastInterleaved(
      closestRays,
      [&](const TestRay& r) {
        CKdHitRecord h;
        return bare.Nearest(r.from, r.to, true, h);
      },
      [&](const TestRay& r) {
        kd.Intersect(r.from, r.to, r.to - r.from, true, false, true);
        kd.Query(false);
        return kd.m_bHit;
      });
  const Figures wo = CastInterleaved(
      shadowRays, [&](const TestRay& r) { return bare.Occluded(r.from, r.to); },
      [&](const TestRay& r) {
        kd.Intersect(r.from, r.to, r.to - r.from, true, false, false);
        kd.Query(false);
        return kd.m_bHit;
      });
  std::printf("\n== the scene's intersector, 1 thread (blocks of rays in turn with the bare tree) ==\n");
  std::printf("closest hit: bare tree %.2f Mrays/s, intersector %.2f Mrays/s, cost %.2f x (goal <= 1.1)\n",
              wc.ours * 1e-6, wc.reference * 1e-6, wc.ratio);
  std::printf("any hit:     bare tree %.2f Mrays/s, intersector %.2f Mrays/s, cost %.2f x (goal <= 1.1)\n",
              wo.ours * 1e-6, wo.reference * 1e-6, wo.ratio);
  return 0;
}
