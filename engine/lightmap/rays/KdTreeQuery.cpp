// The kd tree's segment queries.
//
//   block test    one ray against four triangles (SSE2, or lane by lane)
//   walk          front-to-back traversal with a fixed stack; a visitor
//                 tests the leaves and says how far the walk must still go
//   modes         any hit, nearest, collect up to the nearest opaque hit
//
// Nothing here writes outside the caller's stack and result vector.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "lightmap/rays/KdTree.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Node = CKdTree::Node;

struct Ray {
  float o[3];
  float d[3];
  float inv[3];
  float len;
};

// Lane results of one block test.
struct Lanes {
  alignas(16) float t[4];
  alignas(16) float beta[4];
  alignas(16) float gamma[4];
  alignas(16) float den[4];
};

// ---- block test -----------------------------------------------------------------------
// t = n . (A - O) / (n . D); P = O + t D; beta = (P - A) . bary and
// gamma = (P - A) . gam (the dominant-axis terms are zero). A lane hits when
// kKdMinDistance < t < tMax, beta >= 0, gamma >= 0 and beta + gamma <= 1;
// with twoSided false, a lane with n . D > 0 (met from behind) never does.

#if defined(__SSE2__)

struct RayVec {
  __m128 ox, oy, oz, dx, dy, dz;
  explicit RayVec(const Ray& r)
      : ox(_mm_set1_ps(r.o[0])), oy(_mm_set1_ps(r.o[1])), oz(_mm_set1_ps(r.o[2])),
        dx(_mm_set1_ps(r.d[0])), dy(_mm_set1_ps(r.d[1])), dz(_mm_set1_ps(r.d[2])) {}
};

inline __m128 Dot(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

template <bool kWantLanes>
inline unsigned TestBlock(const CKdTriBlock& b, const RayVec& r, float tMax, bool twoSided, Lanes* out) {
  const __m128 nx = _mm_load_ps(b.nx), ny = _mm_load_ps(b.ny), nz = _mm_load_ps(b.nz);
  const __m128 ax = _mm_load_ps(b.ax), ay = _mm_load_ps(b.ay), az = _mm_load_ps(b.az);
  const __m128 den = Dot(nx, ny, nz, r.dx, r.dy, r.dz);
  const __m128 num = Dot(nx, ny, nz, _mm_sub_ps(ax, r.ox), _mm_sub_ps(ay, r.oy), _mm_sub_ps(az, r.oz));
  const __m128 t = _mm_div_ps(num, den);
  __m128 m = _mm_and_ps(_mm_cmplt_ps(t, _mm_set1_ps(tMax)), _mm_cmpge_ps(t, _mm_set1_ps(kKdMinDistanceF)));
  if (!twoSided) m = _mm_and_ps(m, _mm_cmple_ps(den, _mm_setzero_ps()));
  if (_mm_movemask_ps(m) == 0) return 0;
  const __m128 hx = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(t, r.dx), r.ox), ax);
  const __m128 hy = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(t, r.dy), r.oy), ay);
  const __m128 hz = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(t, r.dz), r.oz), az);
  const __m128 beta = Dot(hx, hy, hz, _mm_load_ps(b.bx), _mm_load_ps(b.by), _mm_load_ps(b.bz));
  const __m128 gamma = Dot(hx, hy, hz, _mm_load_ps(b.gx), _mm_load_ps(b.gy), _mm_load_ps(b.gz));
  const __m128 zero = _mm_setzero_ps();
  m = _mm_and_ps(m, _mm_and_ps(_mm_cmpge_ps(beta, zero), _mm_cmpge_ps(gamma, zero)));
  m = _mm_and_ps(m, _mm_cmple_ps(_mm_add_ps(beta, gamma), _mm_set1_ps(1.0f)));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_ps(m));
  if (kWantLanes && mask) {
    _mm_store_ps(out->t, t);
    _mm_store_ps(out->beta, beta);
    _mm_store_ps(out->gamma, gamma);
    _mm_store_ps(out->den, den);
  }
  return mask;
}

#else

struct RayVec {
  const Ray& r;
  explicit RayVec(const Ray& ray) : r(ray) {}
};

template <bool kWantLanes>
inline unsigned TestBlock(const CKdTriBlock& b, const RayVec& rv, float tMax, bool twoSided, Lanes* out) {
  const Ray& r = rv.r;
  unsigned mask = 0;
  for (int l = 0; l < 4; ++l) {
    const float den = (b.nx[l] * r.d[0] + b.ny[l] * r.d[1]) + b.nz[l] * r.d[2];
    const float num = (b.nx[l] * (b.ax[l] - r.o[0]) + b.ny[l] * (b.ay[l] - r.o[1])) + b.nz[l] * (b.az[l] - r.o[2]);
    const float t = num / den;
    if (!(t < tMax && t >= kKdMinDistanceF)) continue;
    if (!twoSided && !(den <= 0.0f)) continue;
    const float hx = (t * r.d[0] + r.o[0]) - b.ax[l];
    const float hy = (t * r.d[1] + r.o[1]) - b.ay[l];
    const float hz = (t * r.d[2] + r.o[2]) - b.az[l];
    const float beta = (hx * b.bx[l] + hy * b.by[l]) + hz * b.bz[l];
    const float gamma = (hx * b.gx[l] + hy * b.gy[l]) + hz * b.gz[l];
    if (!(beta >= 0.0f && gamma >= 0.0f && beta + gamma <= 1.0f)) continue;
    mask |= 1u << l;
    if (kWantLanes) {
      out->t[l] = t;
      out->beta[l] = beta;
      out->gamma[l] = gamma;
      out->den[l] = den;
    }
  }
  return mask;
}

#endif

// ---- walk ---------------------------------------------------------------------------

bool SetupRay(const VERTEX3D& from, const VERTEX3D& to, Ray& r) {
  const VERTEX3D d = to - from;
  r.len = d.length();
  if (!(r.len > 0.0f) || !std::isfinite(r.len)) return false;
  for (int a = 0; a < 3; ++a) {
    r.o[a] = from[a];
    r.d[a] = d[a] / r.len;
    r.inv[a] = 1.0f / r.d[a];
  }
  return std::isfinite(r.o[0]) && std::isfinite(r.o[1]) && std::isfinite(r.o[2]);
}

// Clips [0, len] to the box; false when the segment misses it.
bool ClipToBox(const Ray& r, const float mn[3], const float mx[3], float& t0, float& t1) {
  t0 = 0.0f;
  t1 = r.len;
  for (int a = 0; a < 3; ++a) {
    if (r.d[a] == 0.0f) {
      if (r.o[a] < mn[a] || r.o[a] > mx[a]) return false;
      continue;
    }
    float ta = (mn[a] - r.o[a]) * r.inv[a];
    float tb = (mx[a] - r.o[a]) * r.inv[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

struct StackEntry {
  uint32_t node;
  float tmin;
  float tmax;
};

// The visitor: bool Leaf(const CKdTriBlock*, uint32_t count) tests a leaf
// and answers true to end the walk; float Cut() is the distance beyond which
// no node can change the answer.
template <class Visitor>
void Walk(const Node* nodes, const CKdTriBlock* blocks, const Ray& r, float tmin, float tmax, Visitor& v) {
  StackEntry stack[64];
  int sp = 0;
  uint32_t idx = 0;
  for (;;) {
    const Node node = nodes[idx];
    bool pop = tmin > v.Cut();
    if (!pop && node.IsLeaf()) {
      if (node.Count() && v.Leaf(blocks + node.m_nFirst, node.Count())) return;
      pop = true;
    }
    if (!pop) {
      const int a = node.Axis();
      const float p = node.m_fSplit;
      const uint32_t lower = idx + 1, upper = idx + node.UpperOffset();
      if (r.d[a] == 0.0f) {
        if (r.o[a] == p) stack[sp++] = {upper, tmin, tmax};
        idx = r.o[a] <= p ? lower : upper;
        continue;
      }
      const float tSplit = (p - r.o[a]) * r.inv[a];
      const bool lowerFirst = r.o[a] < p || (r.o[a] == p && r.d[a] < 0.0f);
      const uint32_t nearChild = lowerFirst ? lower : upper, farChild = lowerFirst ? upper : lower;
      if (tSplit > tmax || tSplit <= 0.0f) {
        idx = nearChild;
      } else if (tSplit < tmin) {
        idx = farChild;
      } else {
        __builtin_prefetch(nodes + farChild);
        stack[sp++] = {farChild, tSplit, tmax};
        idx = nearChild;
        tmax = tSplit;
      }
      continue;
    }
    if (sp == 0) return;
    --sp;
    idx = stack[sp].node;
    tmin = stack[sp].tmin;
    tmax = stack[sp].tmax;
  }
}

// Nodes are pruned a little beyond the cut, so that rounding in the node
// ranges never hides a hit that lies on a boundary.
inline float Slack(float t) { return t + std::fabs(t) * 1e-6f + 1e-6f; }

// ---- modes ---------------------------------------------------------------------------

struct AnyHit {
  const RayVec& rv;
  float tMax;
  bool twoSided;
  bool hit = false;
  CKdHitRecord* record = nullptr;

  float Cut() const { return FLT_MAX; }
  bool Leaf(const CKdTriBlock* b, uint32_t count) {
    for (uint32_t j = 0; j < count; j += 4, ++b) {
      if (!record) {
        if (TestBlock<false>(*b, rv, tMax, twoSided, nullptr)) return hit = true;
        continue;
      }
      Lanes lanes;
      const unsigned mask = TestBlock<true>(*b, rv, tMax, twoSided, &lanes);
      if (!mask) continue;
      const int l = __builtin_ctz(mask);
      *record = {lanes.t[l], lanes.beta[l], lanes.gamma[l], b->index[l] & kKdIndexMask};
      return hit = true;
    }
    return false;
  }
};

// The nearest front-facing and the nearest back-facing hit; the back face
// is the answer only when it is more than 0.1 nearer than the front face.
struct NearestHit {
  const RayVec& rv;
  float tMax;
  bool twoSided;
  CKdHitRecord front, back;
  bool hasFront = false, hasBack = false;
  float cut = FLT_MAX;

  float Cut() const { return cut; }
  static void Keep(CKdHitRecord& best, bool& has, float t, float beta, float gamma, uint32_t index) {
    if (has && !(t < best.m_fT || (t == best.m_fT && index < best.m_nIndex))) return;
    best = {t, beta, gamma, index};
    has = true;
  }
  bool Leaf(const CKdTriBlock* b, uint32_t count) {
    for (uint32_t j = 0; j < count; j += 4, ++b) {
      Lanes lanes;
      unsigned mask = TestBlock<true>(*b, rv, tMax, twoSided, &lanes);
      while (mask) {
        const int l = __builtin_ctz(mask);
        mask &= mask - 1;
        const uint32_t index = b->index[l] & kKdIndexMask;
        if (lanes.den[l] < 0.0f) {
          Keep(front, hasFront, lanes.t[l], lanes.beta[l], lanes.gamma[l], index);
        } else {
          Keep(back, hasBack, lanes.t[l], lanes.beta[l], lanes.gamma[l], index);
        }
      }
    }
    float c = FLT_MAX;
    if (hasFront) c = front.m_fT;
    if (hasBack) c = std::min(c, back.m_fT + 0.1f);
    cut = c == FLT_MAX ? c : Slack(c);
    return false;
  }
  bool Result(CKdHitRecord& out) const {
    if (hasBack && (!hasFront || static_cast<double>(front.m_fT) > static_cast<double>(back.m_fT) + 0.1)) {
      out = back;
      return true;
    }
    if (hasFront) out = front;
    return hasFront;
  }
};

// Every hit up to the nearest opaque one.
struct CollectHits {
  const RayVec& rv;
  float tMax;
  bool twoSided;
  std::vector<CKdHitRecord>& hits;
  bool solidEnds = false;  // shadow rays: a solid triangle ends the walk
  bool blocked = false;
  float opaqueT = FLT_MAX;
  float cut = FLT_MAX;

  float Cut() const { return cut; }
  bool Leaf(const CKdTriBlock* b, uint32_t count) {
    for (uint32_t j = 0; j < count; j += 4, ++b) {
      Lanes lanes;
      unsigned mask = TestBlock<true>(*b, rv, tMax, twoSided, &lanes);
      while (mask) {
        const int l = __builtin_ctz(mask);
        mask &= mask - 1;
        const float t = lanes.t[l];
        if (solidEnds && (b->index[l] & kKdSolidBit)) return blocked = true;
        if (t > opaqueT) continue;
        hits.push_back({t, lanes.beta[l], lanes.gamma[l], b->index[l] & kKdIndexMask});
        if (b->index[l] & kKdOpaqueBit) {
          opaqueT = t;
          cut = Slack(t);
        }
      }
    }
    return false;
  }
  void Finish() {
    const float limit = opaqueT;
    hits.erase(std::remove_if(hits.begin(), hits.end(), [limit](const CKdHitRecord& h) { return h.m_fT > limit; }),
               hits.end());
    std::sort(hits.begin(), hits.end(),
              [](const CKdHitRecord& a, const CKdHitRecord& b) { return a.m_nIndex < b.m_nIndex; });
    hits.erase(std::unique(hits.begin(), hits.end(),
                           [](const CKdHitRecord& a, const CKdHitRecord& b) { return a.m_nIndex == b.m_nIndex; }),
               hits.end());
  }
};

}  // namespace

bool CKdTree::Intersect(const VERTEX3D& from, const VERTEX3D& to, bool twoSided, bool nearestOnly, bool collectAll,
                        std::vector<CKdHitRecord>& results, int& stopFlag) const {
  results.clear();
  stopFlag = 0;
  Ray r;
  float t0, t1;
  if (m_Nodes.empty() || !SetupRay(from, to, r) || !ClipToBox(r, m_BoxMin, m_BoxMax, t0, t1)) return false;
  const RayVec rv(r);
  if (nearestOnly) {
    NearestHit v{rv, r.len, twoSided, {}, {}};
    Walk(m_Nodes.data(), m_Blocks.data(), r, t0, t1, v);
    CKdHitRecord hit;
    if (v.Result(hit)) results.push_back(hit);
  } else if (collectAll) {
    CollectHits v{rv, r.len, twoSided, results};
    Walk(m_Nodes.data(), m_Blocks.data(), r, t0, t1, v);
    v.Finish();
    stopFlag = v.opaqueT < FLT_MAX ? 1 : 0;
  } else {
    CKdHitRecord hit;
    AnyHit v{rv, r.len, twoSided};
    v.record = &hit;
    Walk(m_Nodes.data(), m_Blocks.data(), r, t0, t1, v);
    if (v.hit) results.push_back(hit);
  }
  return !results.empty();
}

bool CKdTree::Occluded(const VERTEX3D& from, const VERTEX3D& to) const {
  Ray r;
  float t0, t1;
  if (m_Nodes.empty() || !SetupRay(from, to, r) || !ClipToBox(r, m_BoxMin, m_BoxMax, t0, t1)) return false;
  const RayVec rv(r);
  AnyHit v{rv, r.len, true};
  Walk(m_Nodes.data(), m_Blocks.data(), r, t0, t1, v);
  return v.hit;
}

bool CKdTree::Nearest(const VERTEX3D& from, const VERTEX3D& to, bool twoSided, CKdHitRecord& hit) const {
  Ray r;
  float t0, t1;
  if (m_Nodes.empty() || !SetupRay(from, to, r) || !ClipToBox(r, m_BoxMin, m_BoxMax, t0, t1)) return false;
  const RayVec rv(r);
  NearestHit v{rv, r.len, twoSided, {}, {}};
  Walk(m_Nodes.data(), m_Blocks.data(), r, t0, t1, v);
  return v.Result(hit);
}

CKdTree::ShadowResult CKdTree::Shadow(const VERTEX3D& from, const VERTEX3D& to,
                                      std::vector<CKdHitRecord>& results) const {
  results.clear();
  Ray r;
  float t0, t1;
  if (m_Nodes.empty() || !SetupRay(from, to, r) || !ClipToBox(r, m_BoxMin, m_BoxMax, t0, t1)) return kShadowClear;
  const RayVec rv(r);
  CollectHits v{rv, r.len, true, results};
  v.solidEnds = true;
  Walk(m_Nodes.data(), m_Blocks.data(), r, t0, t1, v);
  if (v.blocked) {
    results.clear();
    return kShadowBlocked;
  }
  v.Finish();
  return results.empty() ? kShadowClear : kShadowPartial;
}
