#include "scenegraph/nodes/SGVisitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/geometry/SGDebugDraw.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGMaterialCollector.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGTreeVisitors.h"

namespace {

using MATH_LIB::Matrixd;

// Deep enough that a walk nesting one call per level runs out of stack.
constexpr int kDepth = 100000;

// root -> kDepth groups, each moved by x + 1 -> one triangle (with
// normals and a named material), or nothing below the last group.
struct Chain {
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGRenderable> leaf;

  explicit Chain(bool withLeaf = true) {
    ref_pointer<SGNode> below;
    if (withLeaf) {
      ref_pointer<SGGeometryTri> g = new SGGeometryTri();
      g->SetBuffer3D(GeoAttr::kPosition, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
      g->SetBuffer3D(GeoAttr::kNormal, std::vector<VERTEX3D>(3, VERTEX3D(0, 0, 1)));
      ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
      m->m_Name = "deepest";
      leaf = new SGRenderable(g.get(), m.get());
      below = leaf.get();
    }
    // Built from the bottom up, so that no link has ancestors to check.
    for (int i = 0; i < kDepth; ++i) {
      ref_pointer<SGNode> group = new SGNode();
      group->GetOrCreateTransform() = Matrixd::translate(1, 0, 0);
      group->Flags() |= NodeFlag::kLightmap;
      if (below) group->AddChild(below);
      below = group;
    }
    root->AddChild(below);
  }
};

SGBoundingBox Extent(const std::vector<VERTEX3D>& points) {
  SGBoundingBox box;
  for (const VERTEX3D& p : points) box.AddPoint(p);
  return box;
}

TEST(SGVisitorDeepChain, EveryWalkHandlesAChainOfAHundredThousandGroups) {
  const float far = static_cast<float>(kDepth);
  struct Case {
    const char* walk;
    bool withLeaf;
    std::function<void(Chain&)> check;
  };
  const Case cases[] = {
      {"instances carry the whole path", true,
       [&](Chain& c) {
         SGRenIncCollector collector(1);
         c.root->accept(collector);
         ASSERT_EQ(collector.m_Instances.size(), 1u);
         EXPECT_EQ(collector.m_Instances[0]->GetNodePath().size(), size_t(kDepth) + 2);
         EXPECT_EQ(collector.m_Instances[0]->GetWorldBox().Min(), VERTEX3D(far, 0, 0));
         EXPECT_TRUE(collector.NodePath().empty());
       }},
      {"boxes and height", true,
       [&](Chain& c) {
         SGAABBBuilder boxes;
         c.root->accept(boxes);
         EXPECT_EQ(c.root->GetBoundingBox().Min(), VERTEX3D(far, 0, 0));
         EXPECT_EQ(c.root->GetBoundingBox().Max(), VERTEX3D(far + 1, 1, 0));
         EXPECT_EQ(c.root->Height(), kDepth + 2);
       }},
      {"box lines in world space", true,
       [&](Chain& c) {
         SGBoundBoxRenderer lines;
         c.root->accept(lines);
         // Every node's box is the triangle's, seen through its own frame.
         EXPECT_EQ(lines.m_Lines.size(), 24u * (kDepth + 2));
         const SGBoundingBox extent = Extent(lines.m_Lines);
         EXPECT_EQ(extent.Min(), VERTEX3D(far, 0, 0));
         EXPECT_EQ(extent.Max(), VERTEX3D(far + 1, 1, 0));
       }},
      {"normal lines in world space", true,
       [&](Chain& c) {
         SGVertexNormalRenderer normals(1.0f);
         c.root->accept(normals);
         ASSERT_EQ(normals.m_Lines.size(), 6u);
         EXPECT_EQ(normals.m_Lines[0], VERTEX3D(far, 0, 0));
         EXPECT_EQ(normals.m_Lines[1], VERTEX3D(far, 0, 1));
       }},
      {"materials", true,
       [&](Chain& c) {
         SGMaterialCollector materials;
         c.root->accept(materials);
         EXPECT_EQ(materials.Materials().count("deepest"), 1u);
       }},
      {"light-map choice handed down", true,
       [&](Chain& c) {
         c.root->EnableLM(true);
         EXPECT_TRUE(c.root->HasFlag(NodeFlag::kLightmap));
         EXPECT_FALSE(c.leaf->Parent()->HasFlag(NodeFlag::kLightmap));
       }},
      {"pruning after the children", false,
       [&](Chain& c) {
         // Each group is empty only once the one below it has gone.
         SGEmptyRemover remover;
         c.root->accept(remover);
         EXPECT_TRUE(c.root->Children().empty());
       }},
      {"subtree visit stops where told", true,
       [&](Chain& c) {
         int visited = 0;
         VisitSubtree(*c.root, [&](SGNode&) { return ++visited < kDepth / 2; });
         EXPECT_EQ(visited, kDepth / 2);
         visited = 0;
         VisitSubtree(*c.root, [&](SGNode&) { return ++visited > 0; });
         EXPECT_EQ(visited, kDepth + 2);
       }},
      {"released from the top", true,
       [&](Chain& c) {
         c.root = nullptr;
         EXPECT_EQ(c.leaf->Parent(), nullptr);
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.walk);
    Chain chain(test.withLeaf);
    test.check(chain);
  }
}

// A visitor whose apply throws: the next walk starts clean.
// Forty levels that each hold the next and a reference to it show the leaf
// through 2^40 paths: a subtree visit (and what is done through it, such as
// handing the light-map choice down) meets each of the 82 nodes once.
TEST(SGVisitor, ASubtreeVisitMeetsSharedContentOnce) {
  ref_pointer<SGNode> root = new SGNode();
  SGNode* level = root.get();
  for (int i = 0; i < 40; ++i) {
    SGNode* next = level->AddChild(new SGNode());
    level->AddChild(next->CreateRefNode());
    level = next;
  }
  SGNode* leaf = level->AddChild(new SGNode());
  leaf->SetFlag(NodeFlag::kLightmap, true);
  size_t visited = 0;
  VisitSubtree(*root, [&](SGNode&) { return ++visited > 0; });
  EXPECT_EQ(visited, 82u);
  root->InheritLM(true);
  EXPECT_FALSE(leaf->HasFlag(NodeFlag::kLightmap));
}

TEST(SGVisitor, AWalkLeftByAnExceptionLeavesTheVisitorReady) {
  struct Throwing : SGVisitor {
    int left = 0;
    bool fail = true;
    void apply(SGRenderable& renderable) override {
      if (fail) throw std::runtime_error("stop");
      traverse(renderable);
    }
    using SGVisitor::apply;
    void leave(SGNode&) override { ++left; }
  } visitor;
  ref_pointer<SGNode> root = new SGNode(), group = new SGNode();
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  ref_pointer<SGRenderable> leaf = new SGRenderable(g.get(), nullptr);
  group->AddChild(leaf.get());
  root->AddChild(group);
  EXPECT_THROW(root->accept(visitor), std::runtime_error);
  visitor.fail = false;
  visitor.left = 0;
  root->accept(visitor);
  EXPECT_EQ(visitor.left, 3);
  EXPECT_TRUE(visitor.NodePath().empty());
}

}  // namespace
