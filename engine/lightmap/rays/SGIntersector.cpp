#include "lightmap/rays/SGIntersector.h"

#include <algorithm>

SGHitMap::iterator SGHitMap::InsertBefore(const value_type& entry) {
  const auto at = std::upper_bound(m_Entries.begin(), m_Entries.end(), entry.first,
                                   [](float d, const value_type& e) { return d < e.first; });
  return m_Entries.insert(at, entry);
}

void SGHitMap::insert(std::vector<value_type>& entries) {
  const auto nearer = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  if (entries.size() > 32) {
    std::stable_sort(entries.begin(), entries.end(), nearer);
  } else {
    // Few hits (the usual case): sorted in place, without a buffer.
    for (size_t i = 1; i < entries.size(); ++i) {
      for (size_t j = i; j > 0 && nearer(entries[j], entries[j - 1]); --j) std::swap(entries[j], entries[j - 1]);
    }
  }
  if (m_Entries.empty()) {
    m_Entries.assign(entries.begin(), entries.end());
  } else {
    for (const value_type& entry : entries) insert(entry);
  }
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
