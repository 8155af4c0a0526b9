#pragma once
// A set of renderable instances keyed by node path: two instance objects
// with the same path (same nodes in the same order) are one instance. The
// scene makes fresh instance objects whenever it collects; a set maps such an
// object to the one it holds.
//
// Lookups go through the path hash and then compare the paths element by
// element; adding, finding and removing take constant time. Iteration runs
// in insertion order, except that a removal moves the last instance into the
// freed place.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "scenegraph/nodes/SGRenderableInstance.h"

namespace RavelStateGraph {

class CInstanceSet {
 public:
  using Items = std::vector<ref_pointer<SGRenderableInstance>>;

  // The held instance with the same path as the given one, or null.
  SGRenderableInstance* Find(const SGRenderableInstance& like) const;
  // Adds the instance unless one with the same path is held; true when added.
  // Null is ignored.
  bool Add(SGRenderableInstance* instance);
  // Takes out the held instance with the same path and returns it (null when
  // there is none).
  ref_pointer<SGRenderableInstance> Remove(const SGRenderableInstance& like);
  void Clear();

  size_t Size() const { return m_Items.size(); }
  bool Empty() const { return m_Items.empty(); }
  const Items& All() const { return m_Items; }
  Items::const_iterator begin() const { return m_Items.begin(); }
  Items::const_iterator end() const { return m_Items.end(); }

 private:
  using Slots = std::unordered_multimap<uint32_t, size_t>;
  Slots::iterator FindSlot(const SGRenderableInstance& like);

  Items m_Items;
  Slots m_Slots;  // path hash -> position in m_Items
};

}  // namespace RavelStateGraph
