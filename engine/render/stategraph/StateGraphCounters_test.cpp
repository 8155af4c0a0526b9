// The state-graph counters on hand-built graphs: which node kinds count,
// and that nodes without instances add no draw calls.

#include <gtest/gtest.h>

#include "render/VertexBufferObjects.h"
#include "render/stategraph/StateGraphCounters.h"
#include "render/stategraph/StateNodes.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

using namespace RavelStateGraph;

namespace {

// Instances of distinct renderables (one path each) of a small geometry.
struct Instances {
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  std::vector<ref_pointer<SGRenderable>> renderables;
  void AddTo(SGStateNode& node, int count) {
    for (int i = 0; i < count; ++i) {
      renderables.push_back(new SGRenderable(geometry.get(), nullptr));
      ref_pointer<SGRenderableInstance> instance =
          new SGRenderableInstance(SGRenderableInstance::NodePath{renderables.back().get()});
      node.AddInstance(instance.get());
    }
  }
};

TEST(StateGraphCounters, SameGeometryCountsInstancesMergedCountsBuffersAndEmptyNodesNothing) {
  Instances instances;
  instances.geometry->Vertices() = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  ref_pointer<SGStateNode> root = new SGStateNodeTransparent(nullptr, 0);
  ref_pointer<SGStateNode> effect = new SGStateNodeCgFX(nullptr, 0, {});
  root->AddChild(effect.get());
  struct Leaf {
    bool merged;
    int instances;
    int buffers;  // merged nodes only
  };
  // batches: 3 + 0 + 2 + 0; same geometry 3; merged 5 + 0.
  for (const Leaf& leaf : {Leaf{false, 3, 0}, Leaf{false, 0, 0}, Leaf{true, 5, 2}, Leaf{true, 0, 4}}) {
    ref_pointer<SGStateNode> node;
    if (leaf.merged) {
      auto* merged = new SGStateNodeMergedRens(nullptr, 0.0f);
      merged->m_Buffers.resize(static_cast<size_t>(leaf.buffers));
      node = merged;
    } else {
      node = new SGStateNodeSameGeometry(nullptr, instances.geometry.get(), false);
    }
    instances.AddTo(*node, leaf.instances);
    effect->AddChild(node.get());
  }
  SGStateBatchCounter batches;
  SGStateNodeStaticCounter sums;
  root->accept(batches);
  root->accept(sums);
  EXPECT_EQ(batches.m_Count, 5u);
  EXPECT_EQ(sums.m_SameGeometry, 3u);
  EXPECT_EQ(sums.m_Merged, 5u);
}

}  // namespace
