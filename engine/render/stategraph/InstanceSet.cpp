#include "render/stategraph/InstanceSet.h"

namespace RavelStateGraph {

CInstanceSet::Slots::iterator CInstanceSet::FindSlot(const SGRenderableInstance& like) {
  auto [it, end] = m_Slots.equal_range(like.Hash());
  for (; it != end; ++it) {
    if (m_Items[it->second]->GetNodePath() == like.GetNodePath()) return it;
  }
  return m_Slots.end();
}

SGRenderableInstance* CInstanceSet::Find(const SGRenderableInstance& like) const {
  auto [it, end] = m_Slots.equal_range(like.Hash());
  for (; it != end; ++it) {
    SGRenderableInstance* held = m_Items[it->second].get();
    if (held->GetNodePath() == like.GetNodePath()) return held;
  }
  return nullptr;
}

bool CInstanceSet::Add(SGRenderableInstance* instance) {
  if (instance == nullptr || Find(*instance) != nullptr) return false;
  m_Slots.emplace(instance->Hash(), m_Items.size());
  m_Items.emplace_back(instance);
  return true;
}

ref_pointer<SGRenderableInstance> CInstanceSet::Remove(const SGRenderableInstance& like) {
  auto slot = FindSlot(like);
  if (slot == m_Slots.end()) return nullptr;
  const size_t at = slot->second;
  ref_pointer<SGRenderableInstance> held = m_Items[at];
  m_Slots.erase(slot);
  const size_t last = m_Items.size() - 1;
  if (at != last) {
    // The last instance takes the freed place; its slot follows it.
    auto [it, end] = m_Slots.equal_range(m_Items[last]->Hash());
    for (; it != end; ++it) {
      if (it->second == last) {
        it->second = at;
        break;
      }
    }
    m_Items[at] = m_Items[last];
  }
  m_Items.pop_back();
  return held;
}

void CInstanceSet::Clear() {
  m_Items.clear();
  m_Slots.clear();
}

}  // namespace RavelStateGraph
