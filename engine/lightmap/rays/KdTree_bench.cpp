// Ray-query benchmark: builds the kd tree over a generated building of about
// a million triangles and casts closest-hit and occlusion rays on 1 and on
// all threads, beside the reference ray tracer on the same triangles and
// the same rays in the same run. Prints the figures and our/reference ratios
// (on one thread by thread CPU time, on all threads by wall time; builds by
// wall time, ours and the reference in turn). The speed ratios are against
// the reference's plain queries; the closest-hit agreement against the
// reference asked our nearest hit's question (the front-face rule), with
// the plain figure beside it. The scene's intersector is measured beside its
// bare tree in blocks of rays in turn.
//
//   KdTree_bench [storeys rooms cell [max-level [leaf-size]]]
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

  // With frontOnly, hits on faces met from behind are turned down by an
  // intersection filter (for the same question as our nearest hit asks;
  // never for the timed casts, which run on a scene without a filter).
  Reference(const CKdTriangleSoup& soup, int threads, bool frontOnly = false) {
    device = rtcNewDevice(threads == 1 ? "threads=1" : nullptr);
    scene = rtcNewScene(device);
    RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    if (frontOnly) {
      if (!rtcGetDeviceProperty(device, RTC_DEVICE_PROPERTY_FILTER_FUNCTION_SUPPORTED))
        std::printf("warning: the reference was built without intersection filters\n");
      rtcSetGeometryUserData(geom, const_cast<CKdTriangleSoup*>(&soup));
      rtcSetGeometryIntersectFilterFunction(geom, FrontFacesOnly);
    }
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

  // Whether the ray meets triangle `prim` of the soup from behind: along
  // its face normal (B - A) x (C - B), the side our tree calls back.
  static bool BackFacing(const CKdTriangleSoup& soup, unsigned prim, const VERTEX3D& dir) {
    const VERTEX3D* c = &soup.m_Corners[3 * static_cast<size_t>(prim)];
    return ((c[1] - c[0]) ^ (c[2] - c[1])) * dir > 0.0f;
  }
  static void FrontFacesOnly(const RTCFilterFunctionNArguments* args) {
    const auto& soup = *static_cast<const CKdTriangleSoup*>(args->geometryUserPtr);
    for (unsigned i = 0; i < args->N; ++i) {
      if (args->valid[i] != -1) continue;
      const VERTEX3D dir(RTCRayN_dir_x(args->ray, args->N, i), RTCRayN_dir_y(args->ray, args->N, i),
                         RTCRayN_dir_z(args->ray, args->N, i));
      if (BackFacing(soup, RTCHitN_primID(args->hit, args->N, i), dir)) args->valid[i] = 0;
    }
  }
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
  // With tnear above 0, only hits from tnear on (and up to tfar when it is
  // below the segment's length).
  bool Closest(const TestRay& r, float& t, unsigned& prim, float tnear = 0.0f, float tfar = -1.0f) const {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRayHit rh;
    SetRay(rh.ray, r);
    if (tnear > 0.0f) rh.ray.tnear = tnear;
    if (tfar >= 0.0f && tfar < rh.ray.tfar) rh.ray.tfar = tfar;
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

// The reference's nearest hit under our tree's rule: its plain nearest hit
// and, when that face is met from behind at t, the nearest front face in
// [t, t + 0.1] instead where there is one (`front` turns back faces down).
// The second query starts a little before t: a front face in the same
// plane as the back face (a box standing on a floor) lies at t give or
// take rounding, and the plain query may have taken either of the two.
bool ClosestSameRule(const Reference& plain, const Reference& front, const CKdTriangleSoup& soup, const TestRay& r,
                     float& t, unsigned& prim) {
  if (!plain.Closest(r, t, prim)) return false;
  if (!Reference::BackFacing(soup, prim, r.to - r.from)) return true;
  float tf = 0;
  unsigned pf = 0;
  const float from = std::max(static_cast<float>(kKdMinDistance), t - 1e-4f * std::max(1.0f, t));
  if (front.Closest(r, tf, pf, from, t + 0.1f)) {
    t = tf;
    prim = pf;
  }
  return true;
}

// Where a ray crosses the plane of a triangle, in double precision: the
// distance and the weights of the three corners (all >= 0 inside).
struct Crossing {
  double t = 0;
  double w[3] = {0, 0, 0};
  double MinWeight() const { return std::min(w[0], std::min(w[1], w[2])); }
};
Crossing CrossingOf(const CKdTriangleSoup& soup, unsigned tri, const TestRay& r) {
  auto sub = [](const VERTEX3D& a, const VERTEX3D& b, double* out) {
    for (int k = 0; k < 3; ++k) out[k] = static_cast<double>(a[k]) - static_cast<double>(b[k]);
  };
  auto cross = [](const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const VERTEX3D* c = &soup.m_Corners[3 * static_cast<size_t>(tri)];
  double d[3], e[3], f[3], tt[3], p[3], q[3];
  sub(r.to, r.from, d);
  const double len = std::sqrt(dot(d, d));
  for (double& x : d) x /= len;
  sub(c[1], c[0], e);
  sub(c[2], c[0], f);
  sub(r.from, c[0], tt);
  cross(d, f, p);
  cross(tt, e, q);
  const double det = dot(e, p);
  Crossing out;
  out.w[1] = dot(tt, p) / det;
  out.w[2] = dot(d, q) / det;
  out.w[0] = 1.0 - out.w[1] - out.w[2];
  out.t = dot(f, q) / det;
  return out;
}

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
  if (argc > 5) params.m_nMinSplitCount = std::atoi(argv[5]);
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
    std::printf("closest hit: ours %.2f Mrays/s, reference %.2f Mrays/s, ratio %.2f (goal >= 0.5; against the "
                "reference's plain nearest hit, without the second query of the rule); hits %ld / %ld\n",
                c.ours * 1e-6, c.reference * 1e-6, c.ratio, c.ourHits, c.referenceHits);
    std::printf("occlusion:   ours %.2f Mrays/s, reference %.2f Mrays/s, ratio %.2f (goal >= 0.5); hits %ld / %ld\n",
                o.ours * 1e-6, o.reference * 1e-6, o.ratio, o.ourHits, o.referenceHits);
    // Agreement. Our nearest hit keeps the bake's rule: a face met from
    // behind is the answer only when it lies more than 0.1 nearer than the
    // nearest face met from the front (a ray that starts just inside a
    // surface still finds the room's wall beyond it). The reference is
    // asked the same question through a second scene that turns back
    // faces down; its plain nearest hit, the one timed above, is shown
    // beside it.
    Reference front(soup, threads, true);
    front.Build();
    auto ours = [&](const TestRay& r, float& d) {
      CKdHitRecord h;
      const bool hit = t.Nearest(r.from, r.to, true, h);
      d = h.m_fT;
      return hit;
    };
    auto sameRule = [&](const TestRay& r, float& d) {
      unsigned prim = 0;
      return ClosestSameRule(*ref, front, soup, r, d, prim);
    };
    const double agreeSame = Agreement(closestRays, ours, sameRule);
    const double agreePlain = Agreement(closestRays, ours, [&](const TestRay& r, float& d) { return ref->Closest(r, d); });
    const double agreeOcclusion = Agreement(
        shadowRays, [&](const TestRay& r, float&) { return t.Occluded(r.from, r.to); },
        [&](const TestRay& r, float&) { return ref->Occluded(r); });
    std::printf("agreement: closest hit (same front-face rule on both) %.3f %% of rays, occlusion %.3f %% (goal >= "
                "99.9)\n",
                agreeSame, agreeOcclusion);
    std::printf("           closest hit against the reference's plain nearest hit %.3f %% (it takes a face met from "
                "behind even where a front face lies less than 0.1 beyond it)\n",
                agreePlain);
    // The rays on which the two still differ, with where each ray crosses
    // the two answers' triangles: a crossing on an edge or a corner (a
    // corner weight within 1e-5 of 0) is met by one test and missed by the
    // other's rounding.
    const long n = static_cast<long>(closestRays.size());
    std::vector<long> differing;
#pragma omp parallel for schedule(dynamic, 256)
    for (long i = 0; i < n; ++i) {
      float a = 0, b = 0;
      const bool hitA = ours(closestRays[i], a), hitB = sameRule(closestRays[i], b);
      if (hitA == hitB && (!hitA || std::fabs(a - b) <= 0.001f * std::max(1.0f, b))) continue;
#pragma omp critical
      differing.push_back(i);
    }
    std::sort(differing.begin(), differing.end());
    int atEdge = 0;
    for (size_t k = 0; k < differing.size(); ++k) {
      const TestRay& r = closestRays[differing[k]];
      CKdHitRecord h;
      float b = 0;
      unsigned prim = 0;
      const bool hitA = t.Nearest(r.from, r.to, true, h), hitB = ClosestSameRule(*ref, front, soup, r, b, prim);
      // The nearer of the two answers is the triangle the other test missed.
      const bool oursNearer = hitA && (!hitB || h.m_fT < b);
      const unsigned missed = oursNearer ? h.m_nIndex : prim;
      const Crossing x = CrossingOf(soup, missed, r);
      const bool edge = std::fabs(x.MinWeight()) < 1e-5;
      atEdge += edge ? 1 : 0;
      if (threads != 1 || k >= 10) continue;
      const VERTEX3D dir = r.to - r.from;
      auto answer = [&](bool hit, float d, unsigned tri) {
        char text[96];
        if (!hit) return std::string("miss");
        std::snprintf(text, sizeof(text), "t %.5f on triangle %u (%s)", d, tri,
                      Reference::BackFacing(soup, tri, dir) ? "back" : "front");
        return std::string(text);
      };
      std::printf("  ray %ld: ours %s, reference %s; %s triangle is crossed at t %.5f with corner weights %.2g %.2g "
                  "%.2g\n",
                  differing[k], answer(hitA, h.m_fT, h.m_nIndex).c_str(), answer(hitB, b, prim).c_str(),
                  oursNearer ? "our" : "the reference's", x.t, x.w[0], x.w[1], x.w[2]);
    }
    std::printf("closest hit: %zu rays differ under the same rule, %d of them where the nearer answer's triangle is "
                "crossed on an edge or a corner (one test meets it, the other's rounding misses it)\n",
                differing.size(), atEdge);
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
