#pragma once
// Ray queries on the scene graph: the hit record, the sorted hit list and
// the intersector base that the kd-tree and the picking intersectors share.
//
// Use: Intersect (from, to, dir, flags) prepares a query, Query runs it, and
// the hits are read from m_Hits (ascending distance) or GetFirstHit. Results
// stay valid until the next Intersect. One intersector serves one thread at
// a time.

#include <set>
#include <utility>
#include <vector>

#include "api/IRenderableInstance.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "scenegraph/geometry/LineSegment.h"
#include "scenegraph/nodes/SGVisitor.h"

class SGNode;

// One hit of a ray.
class SGHit {
 public:
  SGHit() = default;
  // A hit on an attachment box of node.
  explicit SGHit(SGNode* node) : m_pNode(node) {}
  SGHit(TirvaneEngineAPI::IRenderableInstance* instance, VERTEX3D pos, VERTEX3D normal, int triangle, VERTEX3D bary,
        float distance)
      : m_pInstance(instance), m_vPos(pos), m_vNormal(normal), m_vBary(bary), m_nTriangle(triangle),
        m_fDistance(distance) {}

  TirvaneEngineAPI::IRenderableInstance* m_pInstance = nullptr;  // not owned; null for attachment hits
  SGNode* m_pNode = nullptr;                                     // not owned; the node of an attachment hit
  VERTEX3D m_vPos;     // world space
  VERTEX3D m_vNormal;  // world space, unit length
  VERTEX3D m_vBary;    // weights of the triangle's three corners
  int m_nTriangle = 0;
  float m_fDistance = 0.0f;
};

// The hits of one query by ascending distance, a hit of equal distance after
// the ones already there. It reads like a multimap of (distance, hit) and
// keeps its storage between queries, so a query allocates nothing once the
// list has grown to its usual size.
class SGHitMap {
 public:
  using value_type = std::pair<float, SGHit>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  iterator insert(const value_type& entry) {
    // At the end (a first hit, or one not nearer than the last) without a search.
    if (m_Entries.empty() || !(entry.first < m_Entries.back().first)) {
      m_Entries.push_back(entry);
      return m_Entries.end() - 1;
    }
    return InsertBefore(entry);
  }
  // The first entry of an empty list, for the caller to fill in.
  value_type& AppendFirst() {
    m_Entries.emplace_back();
    return m_Entries.back();
  }
  // Inserts many at once (one sort instead of a shift per entry); equal
  // distances keep the order of insertion, after the entries already there.
  void insert(std::vector<value_type>& entries);
  iterator begin() { return m_Entries.begin(); }
  iterator end() { return m_Entries.end(); }
  const_iterator begin() const { return m_Entries.begin(); }
  const_iterator end() const { return m_Entries.end(); }
  bool empty() const { return m_Entries.empty(); }
  size_t size() const { return m_Entries.size(); }
  void clear() { m_Entries.clear(); }

 private:
  iterator InsertBefore(const value_type& entry);
  std::vector<value_type> m_Entries;
};

class SGIntersector : public SGVisitor {
 public:
  SGIntersector();
  ~SGIntersector() override;

  virtual void Query(bool exact) = 0;
  virtual void ReservedOperation() {}
  // Empties the hits, clears m_bHit and m_bBlocked and stores the segment,
  // the caller's direction (unchanged) and the flags.
  virtual void Intersect(const VERTEX3D& from, const VERTEX3D& to, const VERTEX3D& dir, bool twoSided,
                         bool collectAll, bool nearestOnly);

  // The hit with the smallest distance; null when there is none.
  SGHit* GetFirstHit() { return m_Hits.empty() ? nullptr : &m_Hits.begin()->second; }
  // Takes the content of nodes (left empty) as the nodes the walk skips.
  void SetExcludedNodes(std::set<SGNode*>& nodes) {
    m_Excluded.clear();
    m_Excluded.swap(nodes);
  }

  bool m_bHit = false;
  SGHitMap m_Hits;
  bool m_bCollectAll = false;
  bool m_bTwoSided = false;
  VERTEX3D m_vFrom;
  VERTEX3D m_vTo;
  VERTEX3D m_vDir;
  ref_pointer<LineSegment> m_pSegment;
  std::set<SGNode*> m_Excluded;
  bool m_bBlocked = false;  // the last kd query stopped at an opaque triangle
  bool m_bNearestOnly = false;
};
