#include "lightmap/unwrap/ConeCharts.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "lightmap/unwrap/ModelUnwraper.h"

namespace {

bool Usable(const TRIANGLE_INDEX& t) {
  if (!t.m_bValid) return false;
  for (const VERTEX3D& p : t.m_corners)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  return std::isfinite(t.m_normal.x) && std::isfinite(t.m_normal.y) && std::isfinite(t.m_normal.z) &&
         t.m_normal.length() > 0.5f;
}

}  // namespace

void AverageNormals(std::vector<VERTEX3D>& normals, const std::vector<uint32_t>& start,
                    const std::vector<uint32_t>& next, int rounds) {
  const size_t n = normals.size();
  if (start.size() != n + 1) return;
  std::vector<VERTEX3D> grown(n);
  for (int round = 0; round < rounds; ++round) {
    for (size_t t = 0; t < n; ++t) {
      VERTEX3D sum = normals[t];
      for (uint32_t k = start[t]; k < start[t + 1]; ++k) sum = sum + normals[next[k]];
      const float len = sum.length();
      grown[t] = len > 0.0f && std::isfinite(len) ? sum * (1.0f / len) : normals[t];
    }
    normals.swap(grown);
  }
}

std::vector<ConeChart> GrowConeCharts(const TriangleList& triangles, const std::vector<uint32_t>& start,
                                      const std::vector<uint32_t>& next, const std::vector<uint32_t>& touchStart,
                                      const std::vector<uint32_t>& touchNext, float maxSide, bool alongAxes) {
  const size_t n = triangles.size();
  std::vector<ConeChart> charts;
  if (n == 0 || start.size() != n + 1 || touchStart.size() != n + 1 || !(maxSide > 0.0f)) return charts;
  const float minDot = std::cos(kConeChartAngle);
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> chartOf(n, kNone);
  std::vector<char> usable(n, 0);
  for (size_t t = 0; t < n; ++t) usable[t] = Usable(*triangles[t]);
  struct Frame {
    VERTEX3D normal, e1, e2;
  };
  std::vector<Frame> frames;
  // The growth goes by normals averaged over a few rings of smooth
  // neighbours, so that a chart's border follows the surface's bend rather
  // than the noise of single triangles; each triangle's own normal must
  // still lie within kConeChartHardAngle of the reference.
  std::vector<VERTEX3D> mean(n);
  for (size_t t = 0; t < n; ++t) mean[t] = usable[t] ? triangles[t]->m_normal : VERTEX3D();
  AverageNormals(mean, start, next, kConeSmoothRounds);
  const float hardDot = std::cos(kConeChartHardAngle);
  auto within = [&](uint32_t t, const VERTEX3D& ref) {
    return mean[t] * ref >= minDot && triangles[t]->m_normal * ref >= hardDot;
  };
  // Seeds: triangles next to grown charts first, then the rest in model
  // order.
  std::deque<uint32_t> frontier;
  size_t nextFree = 0;
  std::deque<uint32_t> queue;
  std::vector<uint32_t> seen;  // triangles queued for the chart under growth
  std::vector<char> queued(n, 0);
  auto free = [&](uint32_t t) { return usable[t] && chartOf[t] == kNone; };
  for (;;) {
    uint32_t seed = kNone;
    while (!frontier.empty() && seed == kNone) {
      if (free(frontier.front())) seed = frontier.front();
      frontier.pop_front();
    }
    while (seed == kNone && nextFree < n) {
      if (free(static_cast<uint32_t>(nextFree))) seed = static_cast<uint32_t>(nextFree);
      ++nextFree;
    }
    if (seed == kNone) break;
    // The reference normal: the seed's averaged with its free neighbours'.
    VERTEX3D ref = mean[seed];
    if (!(triangles[seed]->m_normal * ref >= hardDot)) ref = triangles[seed]->m_normal;
    if (alongAxes) {
      const int a = BoxFaceOfNormal(ref) / 2;
      const float sign = ref[a] < 0.0f ? -1.0f : 1.0f;
      VERTEX3D axis;
      axis[a] = sign;
      if (triangles[seed]->m_normal * axis >= hardDot) ref = axis;
    }
    // The plane's axes: the world's up (or x where the plane faces up)
    // laid into the plane, so that neighbouring squares share their sides.
    const VERTEX3D axis = std::fabs(ref.z) > 0.9f ? VERTEX3D(1, 0, 0) : VERTEX3D(0, 0, 1);
    VERTEX3D e1 = axis - ref * (axis * ref);
    e1.normalize();
    const Frame frame{ref, e1, ref ^ e1};
    const uint32_t id = static_cast<uint32_t>(frames.size());
    frames.push_back(frame);
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    bool empty = true;
    queue.clear();
    seen.clear();
    queue.push_back(seed);
    queued[seed] = 1;
    seen.push_back(seed);
    while (!queue.empty()) {
      const uint32_t t = queue.front();
      queue.pop_front();
      const TRIANGLE_INDEX& tri = *triangles[t];
      // The seed always joins (its chart may be itself alone).
      if (!free(t) || (t != seed && !within(t, ref))) continue;
      float nlo[2] = {lo[0], lo[1]}, nhi[2] = {hi[0], hi[1]};
      for (int k = 0; k < 3; ++k) {
        const float v[2] = {tri.m_corners[k] * frame.e1, tri.m_corners[k] * frame.e2};
        for (int a = 0; a < 2; ++a) {
          if (empty && k == 0) nlo[a] = nhi[a] = v[a];
          nlo[a] = std::min(nlo[a], v[a]);
          nhi[a] = std::max(nhi[a], v[a]);
        }
      }
      if (!empty && (nhi[0] - nlo[0] > maxSide || nhi[1] - nlo[1] > maxSide)) continue;
      empty = false;
      lo[0] = nlo[0], lo[1] = nlo[1], hi[0] = nhi[0], hi[1] = nhi[1];
      chartOf[t] = id;
      for (uint32_t k = start[t]; k < start[t + 1]; ++k) {
        const uint32_t u = next[k];
        if (!free(u) || queued[u]) continue;
        queued[u] = 1;
        seen.push_back(u);
        queue.push_back(u);
      }
    }
    // Triangles looked at but left out border the chart: the next seeds.
    for (uint32_t u : seen) {
      queued[u] = 0;
      if (free(u)) frontier.push_back(u);
    }
  }
  // Pieces of a few triangles left between charts (notches of a border that
  // met the square's side, islands of noise) go over to a chart of more
  // across any edge whose plane their normals lie within
  // kConeChartHardAngle of, a few passes over.
  std::vector<uint32_t> size(frames.size(), 0);
  for (size_t t = 0; t < n; ++t)
    if (chartOf[t] != kNone) ++size[chartOf[t]];
  for (int pass = 0; pass < 3; ++pass) {
    bool moved = false;
    for (size_t t = 0; t < n; ++t) {
      const uint32_t own = chartOf[t];
      if (own == kNone || size[own] >= kConeChartMinTriangles) continue;
      uint32_t best = kNone;
      float bestDot = hardDot;
      for (uint32_t k = touchStart[t]; k < touchStart[t + 1]; ++k) {
        const uint32_t other = chartOf[touchNext[k]];
        if (other == kNone || other == own || size[other] <= size[own]) continue;
        const float dot = triangles[t]->m_normal * frames[other].normal;
        if (dot >= bestDot) best = other, bestDot = dot;
      }
      if (best == kNone) continue;
      --size[own], ++size[best];
      chartOf[t] = best;
      moved = true;
    }
    if (!moved) break;
  }
  // On charts of the box directions, teeth of a border (a triangle with two
  // or three of its edge neighbours in one other chart) go over to that
  // chart where its plane holds them within kConeChartHardAngle: borders
  // run straighter and the charts interlock in the map with narrower gaps.
  // Each move takes at least one edge off the borders, so the passes end.
  for (bool moved = alongAxes; moved;) {
    moved = false;
    for (size_t t = 0; t < n; ++t) {
      const uint32_t own = chartOf[t];
      // (Triangles of more than three neighbours, on edges of more than two
      // triangles, stay where they are.)
      if (own == kNone || touchStart[t + 1] - touchStart[t] > 3) continue;
      uint32_t other[3];
      int count = 0;
      for (uint32_t k = touchStart[t]; k < touchStart[t + 1]; ++k) other[count++] = chartOf[touchNext[k]];
      uint32_t to = kNone;
      for (int i = 0; i < count && to == kNone; ++i) {
        if (other[i] == kNone || other[i] == own) continue;
        int same = 0;
        for (int j = 0; j < count; ++j) same += other[j] == other[i];
        if (same >= 2) to = other[i];
      }
      if (to == kNone || !(triangles[t]->m_normal * frames[to].normal >= hardDot)) continue;
      --size[own], ++size[to];
      chartOf[t] = to;
      moved = true;
    }
  }
  // The charts, in the order they were grown, members in model order.
  std::vector<uint32_t> index(frames.size(), kNone);
  std::vector<uint32_t> order;
  for (uint32_t c = 0; c < frames.size(); ++c)
    if (size[c] > 0) index[c] = static_cast<uint32_t>(order.size()), order.push_back(c);
  charts.resize(order.size());
  for (size_t i = 0; i < order.size(); ++i) charts[i].normal = frames[order[i]].normal;
  for (size_t t = 0; t < n; ++t) {
    if (chartOf[t] == kNone) continue;
    const Frame& f = frames[chartOf[t]];
    ConeChart& chart = charts[index[chartOf[t]]];
    chart.triangles.push_back(static_cast<uint32_t>(t));
    for (const VERTEX3D& p : triangles[t]->m_corners) chart.coords.emplace_back(p * f.e1, p * f.e2);
  }
  // Coordinates about the chart's corner, to keep them small.
  for (ConeChart& chart : charts) {
    VERTEX2D lo, hi;
    CoordBounds(chart.coords, lo, hi);
    for (VERTEX2D& p : chart.coords) p = VERTEX2D(p.x - lo.x, p.y - lo.y);
  }
  return charts;
}
