#pragma once
// Walks that count the render state graph's draw work for the scene's
// model-information queries. They count what the last flush filed and built
// (merged nodes count the buffers their Build made).

#include "render/stategraph/StateGraphVisitor.h"

namespace RavelStateGraph {

// Draw calls: one per instance of a same-geometry node, one per merged
// buffer of a merged node; nodes that hold no instance add nothing.
class SGStateBatchCounter : public SGStateNodeVisitor {
 public:
  using SGStateNodeVisitor::apply;
  void apply(SGStateNodeSameGeometry& node) override;
  void apply(SGStateNodeMergedRens& node) override;

  unsigned m_Count = 0;
};

// Instances drawn one by one (same-geometry nodes) and instances merged into
// shared buffers (merged nodes).
class SGStateNodeStaticCounter : public SGStateNodeVisitor {
 public:
  using SGStateNodeVisitor::apply;
  void apply(SGStateNodeSameGeometry& node) override;
  void apply(SGStateNodeMergedRens& node) override;

  unsigned m_SameGeometry = 0;
  unsigned m_Merged = 0;
};

}  // namespace RavelStateGraph
