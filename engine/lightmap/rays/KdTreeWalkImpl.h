// The kd tree's walk, included once by each of its builds (no include
// guard). The including file has included everything this needs and
// defines KD_WALK_AVX2 as 1 for the AVX2 build, inside a target region.
//
//   group test    one ray against a group of up to kKdGroup packed triangles
//   walk          front-to-back traversal with a fixed stack; a visitor
//                 tests the leaves and says how far the walk must still go
//   modes         any hit, nearest, collect up to the nearest opaque hit
//
// Everything here has internal linkage and calls no library code, so that
// nothing of one build can stand in for the other's at link time.

namespace {

using Node = CKdTree::Node;

// The hot parts of the walk are inlined into each query whatever the
// optimisation level, so that the ray's vectors stay in registers.
#define KD_HOT inline __attribute__((always_inline))

struct Ray {
  float o[3];
  float d[3];
  float inv[3];          // infinite along an axis the ray does not move on
  size_t upperFirst[3];  // all ones where the ray runs down the axis: the upper child is met first
  float len;
};

// Lane results of one group test.
struct Lanes {
  alignas(32) float t[kKdGroup];
  alignas(32) float beta[kKdGroup];
  alignas(32) float gamma[kKdGroup];
  alignas(32) float den[kKdGroup];
};

inline uint32_t LaneWord(const float* group, int width, int lane) {
  uint32_t word;
  __builtin_memcpy(&word, group + kKdWordRow * width + lane, sizeof(word));
  return word;
}

inline VERTEX3D LaneNormal(const float* group, int width, int lane) {
  const float* q = group + kKdNormalRow * width + lane;
  return VERTEX3D(q[0], q[width], q[2 * width]);
}

// ---- group test -------------------------------------------------------------------------
// t = n . (A - O) / (n . D); P = O + t D; beta = (P - A) . bary and
// gamma = (P - A) . gam (the dominant-axis terms are zero). A lane hits when
// kKdMinDistance < t < tMax, beta >= 0, gamma >= 0 and beta + gamma <= 1;
// with twoSided false, a lane with n . D > 0 (met from behind) never does.
// Row r of the group's `width` lanes starts at g + r * width; lanes at and
// beyond the width read the following rows and are masked off.

#if KD_WALK_AVX2

struct RayVec {
  __m256 ox, oy, oz, dx, dy, dz;
  explicit RayVec(const Ray& r)
      : ox(_mm256_set1_ps(r.o[0])), oy(_mm256_set1_ps(r.o[1])), oz(_mm256_set1_ps(r.o[2])),
        dx(_mm256_set1_ps(r.d[0])), dy(_mm256_set1_ps(r.d[1])), dz(_mm256_set1_ps(r.d[2])) {}
};

inline __m256 Dot(__m256 ax, __m256 ay, __m256 az, __m256 bx, __m256 by, __m256 bz) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ax, bx), _mm256_mul_ps(ay, by)), _mm256_mul_ps(az, bz));
}

template <bool kWantLanes>
KD_HOT unsigned TestGroup(const float* g, int width, const RayVec& r, float tMax, bool twoSided, Lanes* out) {
  const unsigned lanes = (1u << width) - 1u;
  const __m256 nx = _mm256_loadu_ps(g), ny = _mm256_loadu_ps(g + width), nz = _mm256_loadu_ps(g + 2 * width);
  const __m256 ax = _mm256_loadu_ps(g + 3 * width), ay = _mm256_loadu_ps(g + 4 * width),
               az = _mm256_loadu_ps(g + 5 * width);
  const __m256 den = Dot(nx, ny, nz, r.dx, r.dy, r.dz);
  const __m256 num = Dot(nx, ny, nz, _mm256_sub_ps(ax, r.ox), _mm256_sub_ps(ay, r.oy), _mm256_sub_ps(az, r.oz));
  const __m256 t = _mm256_div_ps(num, den);
  __m256 m = _mm256_and_ps(_mm256_cmp_ps(t, _mm256_set1_ps(tMax), _CMP_LT_OQ),
                           _mm256_cmp_ps(t, _mm256_set1_ps(kKdMinDistanceF), _CMP_GE_OQ));
  if (!twoSided) m = _mm256_and_ps(m, _mm256_cmp_ps(den, _mm256_setzero_ps(), _CMP_LE_OQ));
  if ((static_cast<unsigned>(_mm256_movemask_ps(m)) & lanes) == 0) return 0;
  const __m256 hx = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(t, r.dx), r.ox), ax);
  const __m256 hy = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(t, r.dy), r.oy), ay);
  const __m256 hz = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(t, r.dz), r.oz), az);
  const __m256 beta = Dot(hx, hy, hz, _mm256_loadu_ps(g + 6 * width), _mm256_loadu_ps(g + 7 * width),
                          _mm256_loadu_ps(g + 8 * width));
  const __m256 gamma = Dot(hx, hy, hz, _mm256_loadu_ps(g + 9 * width), _mm256_loadu_ps(g + 10 * width),
                           _mm256_loadu_ps(g + 11 * width));
  const __m256 zero = _mm256_setzero_ps();
  m = _mm256_and_ps(m, _mm256_and_ps(_mm256_cmp_ps(beta, zero, _CMP_GE_OQ), _mm256_cmp_ps(gamma, zero, _CMP_GE_OQ)));
  m = _mm256_and_ps(m, _mm256_cmp_ps(_mm256_add_ps(beta, gamma), _mm256_set1_ps(1.0f), _CMP_LE_OQ));
  const unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(m)) & lanes;
  if (kWantLanes && mask) {
    _mm256_store_ps(out->t, t);
    _mm256_store_ps(out->beta, beta);
    _mm256_store_ps(out->gamma, gamma);
    _mm256_store_ps(out->den, den);
  }
  return mask;
}

#elif defined(__SSE2__)

struct RayVec {
  __m128 ox, oy, oz, dx, dy, dz;
  explicit RayVec(const Ray& r)
      : ox(_mm_set1_ps(r.o[0])), oy(_mm_set1_ps(r.o[1])), oz(_mm_set1_ps(r.o[2])),
        dx(_mm_set1_ps(r.d[0])), dy(_mm_set1_ps(r.d[1])), dz(_mm_set1_ps(r.d[2])) {}
};

inline __m128 Dot(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

// Four lanes starting at lane `first` of the group.
template <bool kWantLanes>
KD_HOT unsigned TestQuad(const float* g, int width, int first, const RayVec& r, float tMax, bool twoSided,
                         Lanes* out) {
  const unsigned lanes = width - first >= 4 ? 15u : (1u << (width - first)) - 1u;
  const float* q = g + first;
  const __m128 nx = _mm_loadu_ps(q), ny = _mm_loadu_ps(q + width), nz = _mm_loadu_ps(q + 2 * width);
  const __m128 ax = _mm_loadu_ps(q + 3 * width), ay = _mm_loadu_ps(q + 4 * width), az = _mm_loadu_ps(q + 5 * width);
  const __m128 den = Dot(nx, ny, nz, r.dx, r.dy, r.dz);
  const __m128 num = Dot(nx, ny, nz, _mm_sub_ps(ax, r.ox), _mm_sub_ps(ay, r.oy), _mm_sub_ps(az, r.oz));
  const __m128 t = _mm_div_ps(num, den);
  __m128 m = _mm_and_ps(_mm_cmplt_ps(t, _mm_set1_ps(tMax)), _mm_cmpge_ps(t, _mm_set1_ps(kKdMinDistanceF)));
  if (!twoSided) m = _mm_and_ps(m, _mm_cmple_ps(den, _mm_setzero_ps()));
  if ((static_cast<unsigned>(_mm_movemask_ps(m)) & lanes) == 0) return 0;
  const __m128 hx = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(t, r.dx), r.ox), ax);
  const __m128 hy = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(t, r.dy), r.oy), ay);
  const __m128 hz = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(t, r.dz), r.oz), az);
  const __m128 beta =
      Dot(hx, hy, hz, _mm_loadu_ps(q + 6 * width), _mm_loadu_ps(q + 7 * width), _mm_loadu_ps(q + 8 * width));
  const __m128 gamma =
      Dot(hx, hy, hz, _mm_loadu_ps(q + 9 * width), _mm_loadu_ps(q + 10 * width), _mm_loadu_ps(q + 11 * width));
  const __m128 zero = _mm_setzero_ps();
  m = _mm_and_ps(m, _mm_and_ps(_mm_cmpge_ps(beta, zero), _mm_cmpge_ps(gamma, zero)));
  m = _mm_and_ps(m, _mm_cmple_ps(_mm_add_ps(beta, gamma), _mm_set1_ps(1.0f)));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_ps(m)) & lanes;
  if (kWantLanes && mask) {
    _mm_store_ps(out->t + first, t);
    _mm_store_ps(out->beta + first, beta);
    _mm_store_ps(out->gamma + first, gamma);
    _mm_store_ps(out->den + first, den);
  }
  return mask;
}

template <bool kWantLanes>
KD_HOT unsigned TestGroup(const float* g, int width, const RayVec& r, float tMax, bool twoSided, Lanes* out) {
  unsigned mask = TestQuad<kWantLanes>(g, width, 0, r, tMax, twoSided, out);
  if (width > 4) mask |= TestQuad<kWantLanes>(g, width, 4, r, tMax, twoSided, out) << 4;
  return mask;
}

#else

struct RayVec {
  const Ray& r;
  explicit RayVec(const Ray& ray) : r(ray) {}
};

template <bool kWantLanes>
KD_HOT unsigned TestGroup(const float* g, int width, const RayVec& rv, float tMax, bool twoSided, Lanes* out) {
  const Ray& r = rv.r;
  unsigned mask = 0;
  for (int l = 0; l < width; ++l) {
    const float* q = g + l;
    const float nx = q[0], ny = q[width], nz = q[2 * width];
    const float ax = q[3 * width], ay = q[4 * width], az = q[5 * width];
    const float den = (nx * r.d[0] + ny * r.d[1]) + nz * r.d[2];
    const float num = (nx * (ax - r.o[0]) + ny * (ay - r.o[1])) + nz * (az - r.o[2]);
    const float t = num / den;
    if (!(t < tMax && t >= kKdMinDistanceF)) continue;
    if (!twoSided && !(den <= 0.0f)) continue;
    const float hx = (t * r.d[0] + r.o[0]) - ax;
    const float hy = (t * r.d[1] + r.o[1]) - ay;
    const float hz = (t * r.d[2] + r.o[2]) - az;
    const float beta = (hx * q[6 * width] + hy * q[7 * width]) + hz * q[8 * width];
    const float gamma = (hx * q[9 * width] + hy * q[10 * width]) + hz * q[11 * width];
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

inline float Abs(float x) { return __builtin_fabsf(x); }
inline bool Finite(float x) { return __builtin_isfinite(x); }

bool SetupRay(const VERTEX3D& from, const VERTEX3D& to, Ray& r) {
  const float d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
  r.len = __builtin_sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(r.len > 0.0f) || !Finite(r.len)) return false;
  for (int a = 0; a < 3; ++a) {
    r.o[a] = from[a];
    r.d[a] = d[a] / r.len;
    r.inv[a] = 1.0f / r.d[a];
    r.upperFirst[a] = __builtin_signbit(r.d[a]) ? ~size_t(0) : 0;
  }
  return Finite(r.o[0]) && Finite(r.o[1]) && Finite(r.o[2]);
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
    if (ta > tb) {
      const float s = ta;
      ta = tb;
      tb = s;
    }
    t0 = t0 > ta ? t0 : ta;
    t1 = t1 < tb ? t1 : tb;
    if (t0 > t1) return false;
  }
  return true;
}

// The lines of a leaf's first group beyond the one its test reads first,
// up to its word row: without them the test would wait for memory a second
// time when a lane passes the distance test (the barycentric rows) and a
// third time when it hits (the word). The later groups' distance rows are
// fetched too, so that their tests do not wait for memory one by one.
KD_HOT void PrefetchLeafRest(const float* group, uint32_t count) {
  const uint32_t width = count < static_cast<uint32_t>(kKdGroup) ? count : kKdGroup;
  const char* p = reinterpret_cast<const char*>(group);
  const uint32_t bytes = width * (kKdWordRow + 1) * 4;
  for (uint32_t b = 64; b < bytes; b += 64) __builtin_prefetch(p + b);
  for (uint32_t j = kKdGroup; j < count; j += kKdGroup) {
    const uint32_t w = count - j < static_cast<uint32_t>(kKdGroup) ? count - j : kKdGroup;
    const char* q = p + static_cast<size_t>(j) * kKdRows * 4;
    for (uint32_t b = 0; b < w * 6 * 4; b += 64) __builtin_prefetch(q + b);
  }
}

// c ? a : b by masks, so that the compiler makes no branch of it.
KD_HOT const Node* Select(bool c, const Node* a, const Node* b) {
  const uintptr_t m = -static_cast<uintptr_t>(c);
  return reinterpret_cast<const Node*>((reinterpret_cast<uintptr_t>(a) & m) | (reinterpret_cast<uintptr_t>(b) & ~m));
}
KD_HOT float Select(bool c, float a, float b) {
  uint32_t ua, ub;
  __builtin_memcpy(&ua, &a, 4);
  __builtin_memcpy(&ub, &b, 4);
  const uint32_t m = -static_cast<uint32_t>(c);
  const uint32_t u = (ua & m) | (ub & ~m);
  float out;
  __builtin_memcpy(&out, &u, 4);
  return out;
}

struct StackEntry {
  const Node* node;
  float tmin;
  float tmax;
};

// Front-to-back walk over the nodes the segment [tmin, tmax] crosses. The
// visitor: bool Leaf(const float* packed, uint32_t count) tests a leaf and
// answers true to end the walk; float Cut() is the distance beyond which no
// node can change the answer. Far children are stacked nearest on top, so
// the first one beyond the cut ends the walk. Near and far follow the ray's
// direction along the split axis; a segment lying in a split plane visits
// both sides over its whole range. The stack holds one entry per level.
template <class Visitor>
KD_HOT void Walk(const CKdTree::WalkData& tree, const Ray& r, float tmin, float tmax, Visitor& v) {
  StackEntry stack[64];
  int sp = 0;
  const Node* const nodes = tree.nodes;
  const Node* node = nodes;
  for (;;) {
    uint32_t word = node->m_nWord;
    while ((word & 3u) != 3u) {
      const uint32_t a = word & 3u;
      const float tSplit = (node->m_fSplit - r.o[a]) * r.inv[a];
      const Node* lower = nodes + (word >> 3);
      const size_t step = (word & 4u) ? 8 : 1;
      const size_t nearStep = step & r.upperFirst[a];
      const Node* nearChild = lower + nearStep;
      const Node* farChild = lower + (step - nearStep);
      // Without branches on the ray (they go either way at random): the far
      // child is written to the stack every time and kept only when both
      // sides are walked; a NaN split distance walks both over the whole
      // range.
      const bool onlyNear = tSplit > tmax, onlyFar = tSplit < tmin;
      const bool both = !onlyNear & !onlyFar;
      stack[sp] = {farChild, tSplit > tmin ? tSplit : tmin, tmax};
      sp += both;
      node = Select(onlyFar, farChild, nearChild);
      tmax = Select(both & (tSplit == tSplit), tSplit, tmax);
      __builtin_prefetch(farChild);
      word = node->m_nWord;
    }
    const uint32_t count = word >> 2;
    if (count) {
      const float* leaf = tree.packed + static_cast<size_t>(node->m_nFirst) * kKdRows;
      PrefetchLeafRest(leaf, count);
      if (v.Leaf(leaf, count)) return;
    }
    if (sp == 0) return;
    --sp;
    node = stack[sp].node;
    tmin = stack[sp].tmin;
    tmax = stack[sp].tmax;
    if (tmin > v.Cut()) return;
  }
}

// Nodes are pruned a little beyond the cut, so that rounding in the node
// ranges never hides a hit that lies on a boundary.
inline float Slack(float t) { return t + Abs(t) * 1e-6f + 1e-6f; }

inline int GroupWidth(uint32_t count, uint32_t first) {
  return static_cast<int>(count - first < static_cast<uint32_t>(kKdGroup) ? count - first : kKdGroup);
}

// ---- modes ---------------------------------------------------------------------------

// With kRecord, the first hit's record (read from the group it was found
// in); without, only whether there is one.
template <bool kRecord>
struct AnyHit {
  const RayVec& rv;
  float tMax;
  bool twoSided;
  CKdHitRecord* record;
  bool hit = false;

  float Cut() const { return 3.402823466e+38f; }
  KD_HOT bool Leaf(const float* g, uint32_t count) {
    for (uint32_t j = 0; j < count; j += kKdGroup, g += kKdGroup * kKdRows) {
      const int width = GroupWidth(count, j);
      if constexpr (!kRecord) {
        if (TestGroup<false>(g, width, rv, tMax, twoSided, nullptr)) return hit = true;
        continue;
      }
      Lanes lanes;
      const unsigned mask = TestGroup<true>(g, width, rv, tMax, twoSided, &lanes);
      if (!mask) continue;
      const int l = __builtin_ctz(mask);
      *record = {lanes.t[l], lanes.beta[l], lanes.gamma[l], LaneWord(g, width, l) & kKdIndexMask,
                 LaneNormal(g, width, l)};
      return hit = true;
    }
    return false;
  }
};

// The nearest front-facing and the nearest back-facing hit (equal distances:
// the lower index); the back face is the answer only when it is more than
// 0.1 nearer than the front face.
struct NearestHit {
  const RayVec& rv;
  float tMax;
  bool twoSided;
  CKdHitRecord front{}, back{};
  bool hasFront = false, hasBack = false;
  float cut = 3.402823466e+38f;
  // Where the normals of the two are packed, read once at the end.
  const float* frontGroup = nullptr;
  const float* backGroup = nullptr;
  int frontWidth = 0, frontLane = 0, backWidth = 0, backLane = 0;

  float Cut() const { return cut; }
  static void Keep(CKdHitRecord& best, bool& has, float t, float beta, float gamma, uint32_t index,
                   const float* g, int width, int lane, const float*& group, int& groupWidth, int& groupLane) {
    if (has && !(t < best.m_fT || (t == best.m_fT && index < best.m_nIndex))) return;
    best = {t, beta, gamma, index, VERTEX3D()};
    has = true;
    group = g;
    groupWidth = width;
    groupLane = lane;
  }
  // A hit at or beyond the cut cannot change the answer (see Cut), so the
  // tests take the cut as their limit once something was found.
  KD_HOT bool Leaf(const float* g, uint32_t count) {
    for (uint32_t j = 0; j < count; j += kKdGroup, g += kKdGroup * kKdRows) {
      const int width = GroupWidth(count, j);
      Lanes lanes;
      unsigned mask = TestGroup<true>(g, width, rv, cut < tMax ? cut : tMax, twoSided, &lanes);
      if (!mask) continue;
      while (mask) {
        const int l = __builtin_ctz(mask);
        mask &= mask - 1;
        const uint32_t index = LaneWord(g, width, l) & kKdIndexMask;
        if (lanes.den[l] < 0.0f) {
          Keep(front, hasFront, lanes.t[l], lanes.beta[l], lanes.gamma[l], index, g, width, l, frontGroup,
               frontWidth, frontLane);
        } else {
          Keep(back, hasBack, lanes.t[l], lanes.beta[l], lanes.gamma[l], index, g, width, l, backGroup, backWidth,
               backLane);
        }
      }
      float c = hasFront ? front.m_fT : 3.402823466e+38f;
      if (hasBack && back.m_fT + 0.1f < c) c = back.m_fT + 0.1f;
      cut = Slack(c);
    }
    return false;
  }
  bool Result(CKdHitRecord& out) const {
    if (hasBack && (!hasFront || static_cast<double>(front.m_fT) > static_cast<double>(back.m_fT) + 0.1)) {
      out = back;
      out.m_vNormal = LaneNormal(backGroup, backWidth, backLane);
      return true;
    }
    if (hasFront) {
      out = front;
      out.m_vNormal = LaneNormal(frontGroup, frontWidth, frontLane);
    }
    return hasFront;
  }
};

// Every hit up to the nearest opaque one.
struct CollectHits {
  const RayVec& rv;
  float tMax;
  bool twoSided;
  bool solidEnds;  // shadow rays: a solid triangle ends the walk
  std::vector<CKdHitRecord>& hits;
  bool blocked = false;
  float opaqueT = 3.402823466e+38f;
  float cut = 3.402823466e+38f;

  float Cut() const { return cut; }
  KD_HOT bool Leaf(const float* g, uint32_t count) {
    for (uint32_t j = 0; j < count; j += kKdGroup, g += kKdGroup * kKdRows) {
      const int width = GroupWidth(count, j);
      Lanes lanes;
      unsigned mask = TestGroup<true>(g, width, rv, tMax, twoSided, &lanes);
      while (mask) {
        const int l = __builtin_ctz(mask);
        mask &= mask - 1;
        const float t = lanes.t[l];
        const uint32_t word = LaneWord(g, width, l);
        if (solidEnds && (word & kKdSolidBit)) return blocked = true;
        if (t > opaqueT) continue;
        KdAppendHit(hits, {t, lanes.beta[l], lanes.gamma[l], word & kKdIndexMask, LaneNormal(g, width, l)});
        if (word & kKdOpaqueBit) {
          opaqueT = t;
          cut = Slack(t);
        }
      }
    }
    return false;
  }
};

// ---- queries ------------------------------------------------------------------------

bool Start(const CKdTree::WalkData& tree, const VERTEX3D& from, const VERTEX3D& to, Ray& r, float& t0, float& t1) {
  return tree.nodes && SetupRay(from, to, r) && ClipToBox(r, tree.boxMin, tree.boxMax, t0, t1);
}

bool QueryAny(const CKdTree::WalkData& tree, const VERTEX3D& from, const VERTEX3D& to, bool twoSided,
              CKdHitRecord* hit) {
  Ray r;
  float t0, t1;
  if (!Start(tree, from, to, r, t0, t1)) return false;
  const RayVec rv(r);
  if (!hit) {
    AnyHit<false> v{rv, r.len, twoSided, nullptr};
    Walk(tree, r, t0, t1, v);
    return v.hit;
  }
  AnyHit<true> v{rv, r.len, twoSided, hit};
  Walk(tree, r, t0, t1, v);
  return v.hit;
}

bool QueryNearest(const CKdTree::WalkData& tree, const VERTEX3D& from, const VERTEX3D& to, bool twoSided,
                  CKdHitRecord& hit) {
  Ray r;
  float t0, t1;
  if (!Start(tree, from, to, r, t0, t1)) return false;
  const RayVec rv(r);
  NearestHit v{rv, r.len, twoSided};
  Walk(tree, r, t0, t1, v);
  return v.Result(hit);
}

CKdCollected QueryCollect(const CKdTree::WalkData& tree, const VERTEX3D& from, const VERTEX3D& to, bool twoSided,
                          bool solidEnds, std::vector<CKdHitRecord>& hits) {
  CKdCollected out;
  Ray r;
  float t0, t1;
  if (!Start(tree, from, to, r, t0, t1)) return out;
  const RayVec rv(r);
  CollectHits v{rv, r.len, twoSided, solidEnds, hits};
  Walk(tree, r, t0, t1, v);
  out.blocked = v.blocked;
  out.opaqueT = v.opaqueT < 3.402823466e+38f ? v.opaqueT : -1.0f;
  return out;
}

// ---- segments from one point ------------------------------------------------------------
// Occlusion rays of one texel share their start. Whichever way a ray
// points, the child on the start's side of a split plane is the one it
// meets first, so up to thirty-two rays walk the tree together: one node
// visit and one stack entry serve all of them, each lane keeping its own
// range [tmin, tmax], and a leaf tests each triangle against eight rays at
// once per half of the packet that is still in range.
// Each lane's ranges and triangle tests are the single ray's operations in
// the same order, so the answers are those of QueryAny on each segment.

// The segments of a bundle in walk order: by the signs of their directions,
// so that the rays of one packet point the same way.
inline int Octant(const VERTEX3D& from, const VERTEX3D& to) {
  return (to.x < from.x ? 1 : 0) | (to.y < from.y ? 2 : 0) | (to.z < from.z ? 4 : 0);
}

#if KD_WALK_AVX2

// Segments walked together at most.
constexpr int kKdPacket = 32;

// A packet is H halves of eight lanes: the node visits and the triangles'
// scalar set-up serve all 8H rays; each half keeps its own vectors.
template <int H>
struct PacketEntry {
  __m256 tmin[H], tmax[H];
  const Node* node;
  unsigned mask;
};

template <int H>
struct Packet {
  float o[3];
  __m256 ox, oy, oz;
  __m256 dx[H], dy[H], dz[H], len[H];
  __m256 inv[3][H];
  alignas(32) float d[3][kKdGroup * H];
  alignas(32) float lens[kKdGroup * H];
  // Lane `lane` as a single ray, for the leaf test of few rays.
  Ray Lane(int lane) const {
    Ray r;
    for (int a = 0; a < 3; ++a) {
      r.o[a] = o[a];
      r.d[a] = d[a][lane];
    }
    r.len = lens[lane];
    return r;
  }
};

// The lanes of `active` that hit a triangle of the leaf.
template <int H>
KD_HOT unsigned PacketLeaf(const Packet<H>& p, const float* g, uint32_t count, unsigned active) {
  unsigned blocked = 0;
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), minT = _mm256_set1_ps(kKdMinDistanceF);
  for (uint32_t j = 0; j < count; j += kKdGroup, g += kKdGroup * kKdRows) {
    const int width = GroupWidth(count, j);
    if (__builtin_popcount(active) < width) {
      // Fewer rays than triangles: the group's triangles to a ray instead
      // (one vector test per ray rather than one per triangle).
      for (unsigned m = active; m; m &= m - 1) {
        const int lane = __builtin_ctz(m);
        const Ray r = p.Lane(lane);
        const RayVec rv(r);
        if (TestGroup<false>(g, width, rv, r.len, true, nullptr)) blocked |= 1u << lane;
      }
      active &= ~blocked;
      if (!active) return blocked;
      continue;
    }
    for (int l = 0; l < width; ++l) {
      const float* q = g + l;
      const float nx = q[0], ny = q[width], nz = q[2 * width];
      const float ax = q[3 * width], ay = q[4 * width], az = q[5 * width];
      const float num = (nx * (ax - p.o[0]) + ny * (ay - p.o[1])) + nz * (az - p.o[2]);
      const __m256 nxv = _mm256_set1_ps(nx), nyv = _mm256_set1_ps(ny), nzv = _mm256_set1_ps(nz);
      const __m256 numv = _mm256_set1_ps(num);
      // The distance test of every half first, without a branch per half;
      // the barycentric test only for the halves with a lane in range.
      __m256 t[H];
      unsigned inRange = 0;
      for (int h = 0; h < H; ++h) {
        const __m256 den = Dot(nxv, nyv, nzv, p.dx[h], p.dy[h], p.dz[h]);
        t[h] = _mm256_div_ps(numv, den);
        const __m256 m = _mm256_and_ps(_mm256_cmp_ps(t[h], p.len[h], _CMP_LT_OQ), _mm256_cmp_ps(t[h], minT, _CMP_GE_OQ));
        inRange |= static_cast<unsigned>(_mm256_movemask_ps(m)) << (kKdGroup * h);
      }
      inRange &= active;
      if (!inRange) continue;
      const __m256 axv = _mm256_set1_ps(ax), ayv = _mm256_set1_ps(ay), azv = _mm256_set1_ps(az);
      const __m256 bx = _mm256_set1_ps(q[6 * width]), by = _mm256_set1_ps(q[7 * width]),
                   bz = _mm256_set1_ps(q[8 * width]);
      const __m256 cx = _mm256_set1_ps(q[9 * width]), cy = _mm256_set1_ps(q[10 * width]),
                   cz = _mm256_set1_ps(q[11 * width]);
      for (int h = 0; h < H; ++h) {
        const unsigned half = (inRange >> (kKdGroup * h)) & 0xffu;
        if (!half) continue;
        const __m256 hx = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(t[h], p.dx[h]), p.ox), axv);
        const __m256 hy = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(t[h], p.dy[h]), p.oy), ayv);
        const __m256 hz = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(t[h], p.dz[h]), p.oz), azv);
        const __m256 beta = Dot(hx, hy, hz, bx, by, bz);
        const __m256 gamma = Dot(hx, hy, hz, cx, cy, cz);
        __m256 m = _mm256_and_ps(_mm256_cmp_ps(beta, zero, _CMP_GE_OQ), _mm256_cmp_ps(gamma, zero, _CMP_GE_OQ));
        m = _mm256_and_ps(m, _mm256_cmp_ps(_mm256_add_ps(beta, gamma), one, _CMP_LE_OQ));
        const unsigned hit = (static_cast<unsigned>(_mm256_movemask_ps(m)) & half) << (kKdGroup * h);
        blocked |= hit;
        active &= ~hit;
      }
      if (!active) return blocked;
    }
  }
  return blocked;
}

// Up to 8H segments from one point; the blocked lanes. The set-up and the
// clip to the tree's box are SetupRay and ClipToBox lane by lane.
template <int H>
unsigned OccludedPacket(const CKdTree::WalkData& tree, const Node* entry, const VERTEX3D& from, const VERTEX3D* to,
                        const int* order, int n) {
  if (!Finite(from.x) || !Finite(from.y) || !Finite(from.z)) return 0;
  constexpr int kLanes = kKdGroup * H;
  Packet<H> p;
  for (int a = 0; a < 3; ++a) p.o[a] = from[a];
  p.ox = _mm256_set1_ps(p.o[0]);
  p.oy = _mm256_set1_ps(p.o[1]);
  p.oz = _mm256_set1_ps(p.o[2]);
  const __m256 inf = _mm256_set1_ps(__builtin_inff()), zero = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.0f), minusInf = _mm256_set1_ps(-__builtin_inff());
  const __m256 starts[3] = {p.ox, p.oy, p.oz};
  __m256 lo[H], hi[H];
  unsigned active = 0;
  for (int h = 0; h < H; ++h) {
    alignas(32) float ex[kKdGroup], ey[kKdGroup], ez[kKdGroup];
    for (int i = 0; i < kKdGroup; ++i) {
      const int k = kKdGroup * h + i;
      const VERTEX3D& t = to[order[k < n ? k : 0]];
      ex[i] = t.x - from.x;
      ey[i] = t.y - from.y;
      ez[i] = t.z - from.z;
    }
    const __m256 vx = _mm256_load_ps(ex), vy = _mm256_load_ps(ey), vz = _mm256_load_ps(ez);
    const __m256 len = _mm256_sqrt_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vx, vx), _mm256_mul_ps(vy, vy)), _mm256_mul_ps(vz, vz)));
    // Lanes of a real segment: a length above 0 and finite.
    unsigned half = static_cast<unsigned>(_mm256_movemask_ps(
        _mm256_and_ps(_mm256_cmp_ps(len, zero, _CMP_GT_OQ), _mm256_cmp_ps(len, inf, _CMP_LT_OQ))));
    p.len[h] = len;
    p.dx[h] = _mm256_div_ps(vx, len);
    p.dy[h] = _mm256_div_ps(vy, len);
    p.dz[h] = _mm256_div_ps(vz, len);
    const __m256 dirs[3] = {p.dx[h], p.dy[h], p.dz[h]};
    lo[h] = zero;
    hi[h] = len;
    for (int a = 0; a < 3; ++a) {
      p.inv[a][h] = _mm256_div_ps(one, dirs[a]);
      // A lane that does not move along the axis keeps its range, or misses
      // when it starts outside the box on that axis.
      const __m256 flat = _mm256_cmp_ps(dirs[a], zero, _CMP_EQ_OQ);
      if (p.o[a] < tree.boxMin[a] || p.o[a] > tree.boxMax[a]) half &= ~static_cast<unsigned>(_mm256_movemask_ps(flat));
      const __m256 ta = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(tree.boxMin[a]), starts[a]), p.inv[a][h]);
      const __m256 tb = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(tree.boxMax[a]), starts[a]), p.inv[a][h]);
      lo[h] = _mm256_max_ps(lo[h], _mm256_blendv_ps(_mm256_min_ps(ta, tb), minusInf, flat));
      hi[h] = _mm256_min_ps(hi[h], _mm256_blendv_ps(_mm256_max_ps(ta, tb), inf, flat));
    }
    half &= static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(lo[h], hi[h], _CMP_LE_OQ)));
    active |= half << (kKdGroup * h);
    _mm256_store_ps(p.d[0] + kKdGroup * h, p.dx[h]);
    _mm256_store_ps(p.d[1] + kKdGroup * h, p.dy[h]);
    _mm256_store_ps(p.d[2] + kKdGroup * h, p.dz[h]);
    _mm256_store_ps(p.lens + kKdGroup * h, len);
  }
  active &= n >= kLanes ? ~0u : (1u << n) - 1u;
  if (!active) return 0;

  PacketEntry<H> stack[64];
  int sp = 0;
  unsigned blocked = 0;
  const Node* const nodes = tree.nodes;
  const Node* node = entry;
  for (;;) {
    uint32_t word = node->m_nWord;
    while ((word & 3u) != 3u) {
      const uint32_t a = word & 3u;
      const float dist = node->m_fSplit - p.o[a];
      const Node* lower = nodes + (word >> 3);
      const Node* upper = lower + ((word & 4u) ? 8 : 1);
      if (!(dist != 0.0f)) {
        // The start lies in the plane: each ray sees one side, over its
        // whole range.
        PacketEntry<H>& e = stack[sp++];
        for (int h = 0; h < H; ++h) {
          e.tmin[h] = lo[h];
          e.tmax[h] = hi[h];
        }
        e.node = upper;
        e.mask = active;
        node = lower;
      } else {
        const Node* nearChild = dist > 0.0f ? lower : upper;
        const Node* farChild = dist > 0.0f ? upper : lower;
        // Where each ray crosses the plane; never for rays turned away.
        const __m256 distv = _mm256_set1_ps(dist);
        __m256 nearHi[H], farLo[H];
        unsigned nearMask = 0, farMask = 0;
        for (int h = 0; h < H; ++h) {
          const __m256 tSplit = _mm256_mul_ps(distv, p.inv[a][h]);
          const __m256 s = _mm256_blendv_ps(inf, tSplit, _mm256_cmp_ps(tSplit, _mm256_setzero_ps(), _CMP_GT_OQ));
          nearHi[h] = _mm256_min_ps(hi[h], s);
          farLo[h] = _mm256_max_ps(lo[h], s);
          nearMask |= static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(lo[h], nearHi[h], _CMP_LE_OQ)))
                      << (kKdGroup * h);
          farMask |= static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(farLo[h], hi[h], _CMP_LE_OQ)))
                     << (kKdGroup * h);
        }
        nearMask &= active;
        farMask &= active;
        if (!farMask) {
          node = nearChild;
          for (int h = 0; h < H; ++h) hi[h] = nearHi[h];
          active = nearMask;
        } else if (!nearMask) {
          node = farChild;
          for (int h = 0; h < H; ++h) lo[h] = farLo[h];
          active = farMask;
        } else {
          __builtin_prefetch(farChild);
          PacketEntry<H>& e = stack[sp++];
          for (int h = 0; h < H; ++h) {
            e.tmin[h] = farLo[h];
            e.tmax[h] = hi[h];
            hi[h] = nearHi[h];
          }
          e.node = farChild;
          e.mask = farMask;
          node = nearChild;
          active = nearMask;
        }
      }
      word = node->m_nWord;
    }
    const uint32_t count = word >> 2;
    if (count) {
      blocked |= PacketLeaf(p, tree.packed + static_cast<size_t>(node->m_nFirst) * kKdRows, count, active);
    }
    for (;;) {
      if (sp == 0) return blocked;
      --sp;
      active = stack[sp].mask & ~blocked;
      if (active) break;
    }
    node = stack[sp].node;
    for (int h = 0; h < H; ++h) {
      lo[h] = stack[sp].tmin[h];
      hi[h] = stack[sp].tmax[h];
    }
  }
}

// The deepest node below `start` whose cell holds the box [bmin, bmax]
// (with a margin for rounding, on one side of each split above): the
// levels above it would send every segment in the box the same way.
const Node* DeepestCellHolding(const Node* nodes, const Node* start, const float bmin[3], const float bmax[3]) {
  const Node* entry = start;
  for (;;) {
    const uint32_t word = entry->m_nWord;
    if ((word & 3u) == 3u) return entry;
    const uint32_t a = word & 3u;
    const float split = entry->m_fSplit;
    const float margin = 1e-5f * (Abs(split) + (bmax[a] - bmin[a])) + 1e-6f;
    const Node* lower = nodes + (word >> 3);
    if (bmax[a] + margin < split) {
      entry = lower;
    } else if (bmin[a] - margin > split) {
      entry = lower + ((word & 4u) ? 8 : 1);
    } else {
      return entry;
    }
  }
}

int QueryOccludedFrom(const CKdTree::WalkData& tree, const VERTEX3D& from, const VERTEX3D* to, int n,
                      uint8_t* blocked) {
  if (n <= 0) return 0;
  if (!tree.nodes) {
    for (int i = 0; i < n; ++i) blocked[i] = 0;
    return 0;
  }
  // Segment indices by octant of their directions.
  constexpr int kChunk = 256;
  const Node* const nodes = tree.nodes;
  int order[kChunk];
  int total = 0;
  for (int base = 0; base < n; base += kChunk) {
    const int m = n - base < kChunk ? n - base : kChunk;
    // Each octant's segments by a bit mask over the chunk's octant codes
    // (a counting sort would wait on its counters in memory at every ray).
    alignas(32) uint8_t code[kChunk];
    for (int i = 0; i < m; ++i) code[i] = static_cast<uint8_t>(Octant(from, to[base + i]));
    for (int i = m; i < (m + 31) / 32 * 32; ++i) code[i] = 0xff;
    int filled = 0;
    for (int k = 0; k < 8; ++k) {
      const __m256i key = _mm256_set1_epi8(static_cast<char>(k));
      for (int b = 0; b < m; b += 32) {
        const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(code + b));
        for (uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, key))); bits;
             bits &= bits - 1)
          order[filled++] = base + b + __builtin_ctz(bits);
      }
    }
    // The packets start at the deepest node whose cell holds every
    // segment of the chunk.
    float bmin[3] = {from.x, from.y, from.z}, bmax[3] = {from.x, from.y, from.z};
    for (int i = 0; i < m; ++i) {
      for (int a = 0; a < 3; ++a) {
        const float c = to[base + i][a];
        bmin[a] = c < bmin[a] ? c : bmin[a];
        bmax[a] = c > bmax[a] ? c : bmax[a];
      }
    }
    const Node* const entry = DeepestCellHolding(nodes, nodes, bmin, bmax);
    for (int i = 0; i < m;) {
      const int w = m - i < kKdPacket ? m - i : kKdPacket;
      // Each packet starts deeper still, at the cell of its own segments.
      float pmin[3] = {from.x, from.y, from.z}, pmax[3] = {from.x, from.y, from.z};
      for (int l = 0; l < w; ++l) {
        const VERTEX3D& e = to[order[i + l]];
        for (int a = 0; a < 3; ++a) {
          pmin[a] = e[a] < pmin[a] ? e[a] : pmin[a];
          pmax[a] = e[a] > pmax[a] ? e[a] : pmax[a];
        }
      }
      const Node* start = DeepestCellHolding(nodes, entry, pmin, pmax);
      const unsigned hit = w > kKdGroup ? OccludedPacket<kKdPacket / kKdGroup>(tree, start, from, to, order + i, w)
                                        : OccludedPacket<1>(tree, start, from, to, order + i, w);
      for (int l = 0; l < w; ++l) {
        const uint8_t b = (hit >> l) & 1u;
        blocked[order[i + l]] = b;
        total += b;
      }
      i += w;
    }
  }
  return total;
}

#else

int QueryOccludedFrom(const CKdTree::WalkData& tree, const VERTEX3D& from, const VERTEX3D* to, int n,
                      uint8_t* blocked) {
  int total = 0;
  for (int i = 0; i < n; ++i) {
    blocked[i] = QueryAny(tree, from, to[i], true, nullptr) ? 1 : 0;
    total += blocked[i];
  }
  return total;
}

#endif

const CKdWalk kWalk = {QueryAny, QueryNearest, QueryCollect, QueryOccludedFrom};

#undef KD_HOT

}  // namespace
