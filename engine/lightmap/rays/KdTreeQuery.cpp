// The kd tree's segment queries: the SSE2 build of the walk, the choice of
// build, and CKdTree's query operations over it.

#include <algorithm>
#include <vector>

#include "lightmap/rays/KdTreeWalk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define KD_WALK_AVX2 0
#include "lightmap/rays/KdTreeWalkImpl.h"
#undef KD_WALK_AVX2

const CKdWalk& KdWalkSse2() { return kWalk; }

const CKdWalk& KdWalkInUse() {
  static const CKdWalk& walk = KdWalkAvx2() ? *KdWalkAvx2() : KdWalkSse2();
  return walk;
}

void KdAppendHit(std::vector<CKdHitRecord>& hits, const CKdHitRecord& hit) { hits.push_back(hit); }

namespace {

// A collecting walk's hits: those up to the nearest opaque one (opaqueT,
// negative without one), each triangle once, by ascending global index.
void FinishCollected(std::vector<CKdHitRecord>& hits, float opaqueT) {
  if (opaqueT >= 0.0f) {
    hits.erase(std::remove_if(hits.begin(), hits.end(), [opaqueT](const CKdHitRecord& h) { return h.m_fT > opaqueT; }),
               hits.end());
  }
  std::sort(hits.begin(), hits.end(),
            [](const CKdHitRecord& a, const CKdHitRecord& b) { return a.m_nIndex < b.m_nIndex; });
  hits.erase(std::unique(hits.begin(), hits.end(),
                         [](const CKdHitRecord& a, const CKdHitRecord& b) { return a.m_nIndex == b.m_nIndex; }),
             hits.end());
}

}  // namespace

bool CKdTree::Intersect(const VERTEX3D& from, const VERTEX3D& to, bool twoSided, bool nearestOnly, bool collectAll,
                        std::vector<CKdHitRecord>& results, int& stopFlag) const {
  results.clear();
  stopFlag = 0;
  const CKdWalk& walk = KdWalkInUse();
  CKdHitRecord hit;
  if (nearestOnly) {
    if (walk.nearest(m_Walk, from, to, twoSided, hit)) results.push_back(hit);
  } else if (collectAll) {
    const CKdCollected c = walk.collect(m_Walk, from, to, twoSided, false, results);
    FinishCollected(results, c.opaqueT);
    stopFlag = c.opaqueT >= 0.0f ? 1 : 0;
  } else if (walk.any(m_Walk, from, to, twoSided, &hit)) {
    results.push_back(hit);
  }
  return !results.empty();
}

bool CKdTree::Occluded(const VERTEX3D& from, const VERTEX3D& to) const {
  return KdWalkInUse().any(m_Walk, from, to, true, nullptr);
}

int CKdTree::OccludedFrom(const VERTEX3D& from, const VERTEX3D* to, int n, uint8_t* blocked) const {
  return KdWalkInUse().occludedFrom(m_Walk, from, to, n, blocked);
}

bool CKdTree::Nearest(const VERTEX3D& from, const VERTEX3D& to, bool twoSided, CKdHitRecord& hit) const {
  return KdWalkInUse().nearest(m_Walk, from, to, twoSided, hit);
}

bool CKdTree::Any(const VERTEX3D& from, const VERTEX3D& to, bool twoSided, CKdHitRecord& hit) const {
  return KdWalkInUse().any(m_Walk, from, to, twoSided, &hit);
}

CKdTree::ShadowResult CKdTree::Shadow(const VERTEX3D& from, const VERTEX3D& to,
                                      std::vector<CKdHitRecord>& results) const {
  results.clear();
  const CKdCollected c = KdWalkInUse().collect(m_Walk, from, to, true, true, results);
  if (c.blocked) {
    results.clear();
    return kShadowBlocked;
  }
  FinishCollected(results, c.opaqueT);
  return results.empty() ? kShadowClear : kShadowPartial;
}
