#include "render/stategraph/StateGraphCounters.h"

#include "render/stategraph/StateNodes.h"

namespace RavelStateGraph {

void SGStateBatchCounter::apply(SGStateNodeSameGeometry& node) {
  traverse(node);
  if (node.InstanceCount() > 0) m_Count += static_cast<unsigned>(node.InstanceCount());
}

void SGStateBatchCounter::apply(SGStateNodeMergedRens& node) {
  traverse(node);
  if (node.InstanceCount() > 0) m_Count += static_cast<unsigned>(node.m_Buffers.size());
}

void SGStateNodeStaticCounter::apply(SGStateNodeSameGeometry& node) {
  m_SameGeometry += static_cast<unsigned>(node.InstanceCount());
  traverse(node);
}

void SGStateNodeStaticCounter::apply(SGStateNodeMergedRens& node) {
  m_Merged += static_cast<unsigned>(node.InstanceCount());
  traverse(node);
}

}  // namespace RavelStateGraph
