// Every editing operation followed by every holder of instances and nodes
// (node vector, state-graph queue, intersectors, attachment index): the
// holders never reach a freed node (run under AddressSanitizer).

#include <gtest/gtest.h>

#include <functional>

#include "document/SceneData.h"
#include "document/SceneTestFixtures.h"
#include "foundation/core/ChangeFlags.h"
#include "lightmap/rays/SceneIntersectors.h"
#include "objects/AttachmentIndex.h"
#include "render/stategraph/SGStateGraph.h"

using namespace scene_test;

namespace {

// root -> group (with a track) -> ten renderables of two materials, the first
// carrying an attachment; and root -> a reference node of the group. The
// scene is the only holder of the tree once built.
struct HeldScene {
  ref_pointer<SceneData> scene = NewScene();
  SGNode* group = nullptr;
  SGNode* first = nullptr;

  HeldScene() {
    ref_pointer<SGAdvanceMaterial> m1 = new SGAdvanceMaterial(), m2 = new SGAdvanceMaterial();
    m1->m_Name = "m1";
    m2->m_Name = "m2";
    ref_pointer<SGNode> g = new SGNode();
    for (int i = 0; i < 10; ++i)
      g->AddChild(TriangleRenderable(float(i), i % 2 ? m1.get() : m2.get()));
    g->GetOrCreateTrack(nullptr, nullptr, false);
    ref_pointer<TestAttachment> light = new TestAttachment(ATT_LIGHT);
    g->Children().front()->Attatch(light.get(), nullptr);
    scene->AddChildNode(scene->GetRoot(), g.get());
    scene->AddChildNode(scene->GetRoot(), g->CreateRefNode().get());
    group = g.get();
    first = g->Children().front().get();
    // Every holder filled.
    EXPECT_EQ(scene->PrepareNodeVec(), 0);
    TirvaneEngineAPI::RenIncList all;
    scene->AddRenIncs(scene->CollectAllRenIncs(all, false));
    EXPECT_NE(scene->GetSceneIntersecter(), nullptr);
    EXPECT_NE(scene->GetIntersector(), nullptr);
  }
};

size_t TouchPath(const std::vector<SGNode*>& path) {
  size_t n = 0;
  for (SGNode* node : path) n += node->m_Name.size() + node->Children().size() + node->Flags();
  return n;
}

size_t TouchInstance(TirvaneEngineAPI::IRenderableInstance* inc) {
  auto* own = dynamic_cast<SGRenderableInstance*>(inc);
  if (!own) return 0;
  SGRenderable* renderable = own->GetRenderable();
  return TouchPath(own->GetNodePath()) + (renderable ? renderable->m_Name.size() : 0) +
         (own->GetGeometry() ? 1 : 0);
}

// Reads through every holder, as the renderer, the bake and the viewer would.
void TouchEveryHolder(SceneData& scene) {
  size_t touched = 0;
  for (auto& inc : scene.NodeVector()) touched += TouchInstance(inc.get());
  for (const auto& request : scene.GetStateGraph()->PendingRequests())
    for (auto& inc : request.instances) touched += TouchInstance(inc.get());
  for (auto& inc : scene.GetAttachmentIndex()->GetIncs()) {
    if (auto* own = dynamic_cast<CAttatchMentInc*>(inc.get())) touched += TouchPath(own->GetPath());
    inc->GetMatrix();
  }
  if (SGIntersectorCImp* pick = scene.GetIntersector()) touched += pick->GetRoot()->Children().size();
  if (SGIntersectorKDImp* kd = scene.GetSceneIntersecter()) touched += kd->GetRoot()->Children().size();
  EXPECT_EQ(scene.PrepareNodeVec(), 0);
  for (auto& inc : scene.NodeVector()) touched += TouchInstance(inc.get());
  EXPECT_GT(touched, 0u);
}

}  // namespace

TEST(SceneLifetimeTest, EveryHolderSurvivesEveryEdit) {
  struct Case {
    const char* name;
    std::function<void(HeldScene&)> edit;
  };
  const Case cases[] = {
      {"add a node", [](HeldScene& s) { s.scene->AddChildNode(s.group, BoxRenderable({0, 0, 0}, {1, 1, 1}).get()); }},
      {"delete a renderable", [](HeldScene& s) { s.scene->DeleteNode(s.first); }},
      {"delete a group", [](HeldScene& s) { s.scene->DeleteNode(s.group); }},
      {"optimise a node", [](HeldScene& s) { s.scene->OptimizeNode(s.group, nullptr); }},
      {"optimise the moving nodes", [](HeldScene& s) { s.scene->OptimizeDynamics(nullptr); }},
      {"replace originals by references", [](HeldScene& s) { s.scene->ReplaceOriginalsByRefs(); }},
      {"clear bake records", [](HeldScene& s) { s.scene->ClearBakeInfo(); }},
      {"full change notice", [](HeldScene& s) { s.scene->Notify(SceneChange::kAll); }},
      {"clear the scene", [](HeldScene& s) { s.scene->ClearScene(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldScene s;
    c.edit(s);
    TouchEveryHolder(*s.scene);
  }
}

TEST(SceneLifetimeTest, ClearingTheSceneLetsGoOfTheWholeOldTree) {
  auto scene = NewScene();
  ref_pointer<SGNode> oldRoot = scene->GetRoot();
  ref_pointer<SGNode> imported = new SGNode();
  imported->AddChild(BoxRenderable({0, 0, 0}, {1, 1, 1}));
  SGNode* handedBack = imported.get();
  scene->ProcessImportedModel(handedBack, true, false);
  scene->AddChildNode(scene->GetRoot(), handedBack);
  EXPECT_EQ(scene->PrepareNodeVec(), 0);
  ASSERT_NE(scene->GetSceneIntersecter(), nullptr);
  ASSERT_NE(scene->GetIntersector(), nullptr);

  scene->ClearScene();
  EXPECT_FALSE(scene->HasKDIntersecter());
  EXPECT_FALSE(scene->HasPickIntersector());
  // Only the test holds the old root and the processed tree now: a reopened
  // scene does not keep the previous one alive beside it.
  EXPECT_EQ(oldRoot->GetRefCount(), 1);
  oldRoot = nullptr;
  EXPECT_EQ(imported->GetRefCount(), 1);
}

TEST(SceneLifetimeTest, AChainOfAHundredThousandGroupsGoesThroughEveryHolderAndEdit) {
  constexpr int kDepth = 100000;
  auto scene = NewScene();
  EXPECT_EQ(scene->PrepareNodeVec(), 0);
  const size_t before = scene->NodeVector().size();
  // Built from the bottom up, then hung below the root.
  ref_pointer<SGNode> below = BoxRenderable({0, 0, 0}, {1, 1, 1}).get();
  for (int i = 0; i < kDepth; ++i) {
    ref_pointer<SGNode> group = new SGNode();
    group->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(1, 0, 0);
    group->AddChild(below);
    below = group;
  }
  scene->AddChildNode(scene->GetRoot(), below.get());
  below = nullptr;
  EXPECT_EQ(scene->PrepareNodeVec(), 0);
  ASSERT_EQ(scene->NodeVector().size(), before + 1);
  TirvaneEngineAPI::RenIncList all;
  scene->AddRenIncs(scene->CollectAllRenIncs(all, false));
  EXPECT_NE(scene->GetSceneIntersecter(), nullptr);
  EXPECT_NE(scene->GetIntersector(), nullptr);
  scene->Notify(SceneChange::kAll);
  scene->ClearBakeInfo();
  scene->ReplaceOriginalsByRefs();
  TouchEveryHolder(*scene);
  EXPECT_EQ(scene->GetRoot()->GetBoundingBox().Max().x, kDepth + 1);
  // The chain is freed by whichever holder lets go of it last.
  scene->DeleteNode(scene->GetRoot()->Children().front().get());
  EXPECT_EQ(scene->PrepareNodeVec(), 0);
  EXPECT_EQ(scene->NodeVector().size(), before);
  scene->ClearScene();
}

