// Ray-query benchmark: builds the kd tree over a generated building of about
// a million triangles and casts closest-hit and occlusion rays on 1 and on
// all threads, beside the reference ray tracer on the same triangles and
// the same rays in the same run. Prints the figures and our/reference ratios.
//
//   KdTree_bench [storeys rooms cell [max-level]]

#include <embree3/rtcore.h>
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "lightmap/rays/KdTree.h"
#include "lightmap/rays/RayTestScenes.h"

namespace {

using ray_scenes::TestRay;

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of three runs.
double Best(const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) best = std::min(best, Seconds(f));
  return best;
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
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRayHit rh;
    SetRay(rh.ray, r);
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &ctx, &rh);
    t = rh.ray.tfar;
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
  double closest = 0, occluded = 0;  // rays per second
  long closestHits = 0, occludedHits = 0;
};

template <class ClosestFn, class OccludedFn>
Figures Cast(const std::vector<TestRay>& closestRays, const std::vector<TestRay>& shadowRays, int threads,
             ClosestFn closest, OccludedFn occluded) {
  Figures f;
  const long nc = static_cast<long>(closestRays.size()), ns = static_cast<long>(shadowRays.size());
  long hits = 0;
  const double tc = Best([&] {
    hits = 0;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 256) reduction(+ : hits)
    for (long i = 0; i < nc; ++i) hits += closest(closestRays[i]) ? 1 : 0;
  });
  f.closestHits = hits;
  const double ts = Best([&] {
    hits = 0;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 256) reduction(+ : hits)
    for (long i = 0; i < ns; ++i) hits += occluded(shadowRays[i]) ? 1 : 0;
  });
  f.occludedHits = hits;
  f.closest = nc / tc;
  f.occluded = ns / ts;
  return f;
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

}  // namespace

int main(int argc, char** argv) {
  const int storeys = argc > 3 ? std::atoi(argv[1]) : 7;
  const int rooms = argc > 3 ? std::atoi(argv[2]) : 12;
  CKdBuildParams params;
  if (argc > 4) params.m_nMaxLevel = std::atoi(argv[4]);
  const float cell = argc > 3 ? static_cast<float>(std::atof(argv[3])) : 0.5f;
  const CKdTriangleSoup soup = ray_scenes::Architecture(storeys, rooms, cell, 7);
  VERTEX3D lo, hi;
  ray_scenes::SoupBounds(soup, lo, hi);
  const int all = omp_get_max_threads();
  std::printf("scene: %d triangles, %d storeys of %d x %d rooms, box diagonal %.1f\n", soup.TriangleCount(),
              storeys, rooms, rooms, (hi - lo).length());

  const std::vector<TestRay> closestRays = ray_scenes::SurfaceRays(soup, 1000000, (hi - lo).length(), 11);
  const std::vector<TestRay> shadowRays = ShadowRays(soup, 1000000, 13);

  for (int threads : {1, all}) {
    omp_set_num_threads(threads);
    ref_pointer<CKdTree> tree;
    const double ours = Best([&] { tree = new CKdTree(soup, params); });
    Reference* ref = nullptr;
    const double theirs = Best([&] {
      delete ref;
      ref = new Reference(soup, threads);
      ref->Build();
    });
    const CKdBuildReport& rep = tree->Report();
    std::printf("\n== %d thread%s ==\n", threads, threads == 1 ? "" : "s");
    std::printf("build: ours %.3f s, reference %.3f s, ratio ours/reference %.2f (goal <= 5)\n", ours, theirs,
                ours / theirs);
    std::printf("tree: %d nodes, %d leaves, %d references (%.2f per triangle), depth %d\n", rep.m_nNodes,
                rep.m_nLeaves, rep.m_nLeafReferences, double(rep.m_nLeafReferences) / soup.TriangleCount(),
                rep.m_nMaxDepth);

    const CKdTree& t = *tree;
    const Figures a = Cast(closestRays, shadowRays, threads,
                           [&](const TestRay& r) {
                             CKdHitRecord h;
                             return t.Nearest(r.from, r.to, true, h);
                           },
                           [&](const TestRay& r) { return t.Occluded(r.from, r.to); });
    const Figures b = Cast(closestRays, shadowRays, threads,
                           [&](const TestRay& r) {
                             float d;
                             return ref->Closest(r, d);
                           },
                           [&](const TestRay& r) { return ref->Occluded(r); });
    std::printf("closest hit: ours %.2f Mrays/s, reference %.2f Mrays/s, ratio %.2f (goal >= 0.5); hits %ld / %ld\n",
                a.closest * 1e-6, b.closest * 1e-6, a.closest / b.closest, a.closestHits, b.closestHits);
    std::printf("occlusion:   ours %.2f Mrays/s, reference %.2f Mrays/s, ratio %.2f (goal >= 0.5); hits %ld / %ld\n",
                a.occluded * 1e-6, b.occluded * 1e-6, a.occluded / b.occluded, a.occludedHits, b.occludedHits);
    delete ref;
  }
  return 0;
}
