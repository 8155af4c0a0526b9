#include "lightmap/rays/SGIntersector.h"

#include <algorithm>

SGHitMap::iterator SGHitMap::insert(const value_type& entry) {
  const auto at = std::upper_bound(m_Entries.begin(), m_Entries.end(), entry.first,
                                   [](float d, const value_type& e) { return d < e.first; });
  return m_Entries.insert(at, entry);
}

SGIntersector::SGIntersector() : m_pSegment(new LineSegment()) {}

SGIntersector::~SGIntersector() = default;

void SGIntersector::Intersect(const VERTEX3D& from, const VERTEX3D& to, const VERTEX3D& dir, bool twoSided,
                              bool collectAll, bool nearestOnly) {
  m_Hits.clear();
  m_bBlocked = false;
  m_bHit = false;
  m_bTwoSided = twoSided;
  m_bCollectAll = collectAll;
  m_bNearestOnly = nearestOnly;
  m_vFrom = from;
  m_vTo = to;
  m_vDir = dir;
  if (!m_pSegment) m_pSegment = new LineSegment();
  m_pSegment->SetEnds(from, to);
}
