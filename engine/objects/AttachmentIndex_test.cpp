#include "objects/AttachmentIndex.h"

#include <gtest/gtest.h>

#include <set>

#include "document/SceneData.h"
#include "objects/ObjectsTestSupport.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

using objects_test::TestAttachment;
using TirvaneEngineAPI::AttIncList;

ref_pointer<SceneData> NewScene() { return ref_pointer<SceneData>(new SceneData(nullptr, nullptr)); }

ref_pointer<SGNode> Group(SGNode* parent, VERTEX3D offset = {}) {
  ref_pointer<SGNode> node = new SGNode();
  node->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(offset);
  if (parent) parent->AddChild(node);
  return node;
}

ref_pointer<SGNode> RefOf(SGNode* target, SGNode* parent, VERTEX3D offset) {
  ref_pointer<SGNode> ref = target->CreateRefNode();
  ref->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(offset);
  parent->AddChild(ref);
  return ref;
}

CAttatchMentInc& Own(const ref_pointer<IAttatchInc>& inc) { return dynamic_cast<CAttatchMentInc&>(*inc); }

}  // namespace

// ---- instances per path ---------------------------------------------------------------

TEST(AttachmentIndexTest, EveryPathTimesEveryAttachmentGivesOneInstance) {
  struct Case {
    int ancestorRefs;  // references of the carrier's parent group, under the root
    int carrierRefs;   // references of the carrier, beside it
    int attachments;
  };
  const Case cases[] = {{0, 0, 1}, {0, 0, 3}, {2, 0, 2}, {0, 2, 2}, {2, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ancestorRefs << " x " << c.carrierRefs << " x " << c.attachments);
    auto scene = NewScene();
    SGNode* root = scene->GetRoot();
    ref_pointer<SGNode> group = Group(root, {1, 0, 0});
    ref_pointer<SGNode> carrier = Group(group.get(), {0, 1, 0});
    for (int i = 0; i < c.ancestorRefs; ++i) RefOf(group.get(), root, {0, 0, 10.0f * (i + 1)});
    for (int i = 0; i < c.carrierRefs; ++i) RefOf(carrier.get(), group.get(), {100.0f * (i + 1), 0, 0});
    for (int i = 0; i < c.attachments; ++i) carrier->Attatch(new TestAttachment(ATT_LIGHT), scene.get());
    carrier->Attatch(new TestAttachment(ATT_LIGHT, {}, 1.0f, false), scene.get());  // never instantiated

    const size_t expected = size_t(1 + c.ancestorRefs) * (1 + c.carrierRefs) * c.attachments;
    const AttIncList attached = scene->CollectAttachmentIncs(ATT_LIGHT);
    EXPECT_EQ(attached.size(), expected) << "after attaching";
    std::set<std::vector<float>> placements;
    std::set<size_t> keys;
    for (const auto& inc : attached) {
      keys.insert(Own(inc).GetKey());
      const MATH_LIB::Matrixd m = inc->GetMatrix();
      EXPECT_EQ(m, getTransformMatrix(Own(inc).GetPath()));
      placements.insert({m[12], m[13], m[14], float(reinterpret_cast<uintptr_t>(inc->GetAttatchment()) % 9973)});
    }
    EXPECT_EQ(keys.size(), expected);
    EXPECT_EQ(placements.size(), expected) << "every instance stands somewhere else";

    scene->RebuildAttachmentIndex();
    EXPECT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), expected) << "after a full rebuild";
    EXPECT_EQ(CollectAttatchMentIncs(root, scene.get(), nullptr, true).size(), expected) << "collected once each";
  }
}

TEST(AttachmentIndexTest, AddedChildGetsPathsThroughAncestorRefsOnlyUntilAFullRebuild) {
  auto scene = NewScene();
  SGNode* root = scene->GetRoot();
  ref_pointer<SGNode> group = Group(root);
  RefOf(group.get(), root, {0, 0, 5});
  ref_pointer<SGNode> carrier = new SGNode();
  RefOf(carrier.get(), root, {5, 0, 0});  // shows the carrier itself
  carrier->Attatch(new TestAttachment(ATT_HOT_SPOT), nullptr);

  scene->AddChildNode(group.get(), carrier.get());
  EXPECT_EQ(scene->CollectAttachmentIncs(ATT_HOT_SPOT).size(), 2u) << "through the group and its reference";
  scene->RegisterNodeAttachments(carrier.get(), nullptr, false);
  EXPECT_EQ(scene->GetAttachmentIndex()->Size(), 2u) << "registering again adds nothing";
  scene->RebuildAttachmentIndex();
  EXPECT_EQ(scene->CollectAttachmentIncs(ATT_HOT_SPOT).size(), 3u) << "and through the carrier's reference";
}

TEST(AttachmentIndexTest, AttachingTwiceAndRegisteringTwiceChangeNothing) {
  auto scene = NewScene();
  ref_pointer<SGNode> node = Group(scene->GetRoot());
  ref_pointer<TestAttachment> light = new TestAttachment(ATT_LIGHT);
  node->Attatch(light.get(), scene.get());
  node->Attatch(light.get(), scene.get());
  EXPECT_EQ(node->Attatches().size(), 1u);
  EXPECT_EQ(light->Parents().size(), 1u);
  CAttatchMentIncMan& index = *scene->GetAttachmentIndex();
  EXPECT_EQ(index.AddIncs(scene->GetRoot(), scene.get(), nullptr, true), 0);
  EXPECT_EQ(index.AddIncs(scene->GetRoot(), scene.get(), nullptr, false), 0);
  EXPECT_EQ(index.Size(), 1u);
  EXPECT_EQ(index.Add(new CAttatchMentInc(light.get(), {scene->GetRoot(), node.get()})), 0);
  EXPECT_EQ(index.Size(), 1u) << "an equal instance made anew is refused (and freed)";

  EXPECT_EQ(index.Add(nullptr), E_FAIL);
  EXPECT_EQ(index.Remove(nullptr), E_FAIL);
  EXPECT_EQ(index.AddIncs(nullptr, scene.get(), nullptr, true), E_FAIL);
  EXPECT_EQ(index.AddIncs(node.get(), nullptr, nullptr, true), E_FAIL);
  EXPECT_EQ(index.Size(), 1u);
}

// ---- removing ---------------------------------------------------------------------------

TEST(AttachmentIndexTest, DetachingFromOneNodeKeepsTheInstancesOnTheOthers) {
  struct Case {
    const char* name;
    bool nested;  // the second carrier lies below the first
  };
  for (const Case c : {Case{"siblings", false}, Case{"group and a node below it", true}}) {
    SCOPED_TRACE(c.name);
    auto scene = NewScene();
    ref_pointer<SGNode> first = Group(scene->GetRoot(), {1, 0, 0});
    ref_pointer<SGNode> second = Group(c.nested ? first.get() : scene->GetRoot(), {0, 1, 0});
    ref_pointer<TestAttachment> light = new TestAttachment(ATT_LIGHT);
    first->Attatch(light.get(), scene.get());
    second->Attatch(light.get(), scene.get());
    ASSERT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 2u);

    first->Detatch(light.get(), scene.get());
    const AttIncList left = scene->CollectAttachmentIncs(ATT_LIGHT);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(Own(left[0]).GetCarrier(), second.get());
    EXPECT_EQ(light->Parents(), std::vector<SGNode*>{second.get()});
  }
}

TEST(AttachmentIndexTest, DetachingRemovesTheInstancesThroughEveryReference) {
  auto scene = NewScene();
  ref_pointer<SGNode> lamp = Group(scene->GetRoot());
  RefOf(lamp.get(), scene->GetRoot(), {3, 0, 0});
  RefOf(lamp.get(), scene->GetRoot(), {6, 0, 0});
  ref_pointer<TestAttachment> light = new TestAttachment(ATT_LIGHT);
  lamp->Attatch(light.get(), scene.get());
  EXPECT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 3u);
  lamp->Detatch(light.get(), scene.get());
  EXPECT_EQ(scene->GetAttachmentIndex()->Size(), 0u);
  EXPECT_TRUE(light->Parents().empty());
}

TEST(AttachmentIndexTest, AttachingAndDetachingThroughAReferenceNodeChangeEveryPlacementOfItsContent) {
  auto scene = NewScene();
  ref_pointer<SGNode> lamp = Group(scene->GetRoot());
  ref_pointer<SGNode> shown = RefOf(lamp.get(), scene->GetRoot(), {3, 0, 0});
  RefOf(lamp.get(), scene->GetRoot(), {6, 0, 0});
  ref_pointer<TestAttachment> light = new TestAttachment(ATT_LIGHT);
  shown->Attatch(light.get(), scene.get());
  EXPECT_EQ(light->Parents(), std::vector<SGNode*>{lamp.get()});
  EXPECT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 3u) << "the original and both references show it";
  scene->RebuildAttachmentIndex();
  shown->Detatch(light.get(), scene.get());
  EXPECT_EQ(scene->GetAttachmentIndex()->Size(), 0u) << "no placement outlives the attachment";
}

TEST(AttachmentIndexTest, DetachFromAllParentsLeavesNoInstanceAndKeepsTheAttachmentAlive) {
  auto scene = NewScene();
  ref_pointer<SGNode> a = Group(scene->GetRoot()), b = Group(scene->GetRoot());
  TestAttachment* light = new TestAttachment(ATT_LIGHT);  // held by the nodes only
  a->Attatch(light, scene.get());
  b->Attatch(light, scene.get());
  ref_pointer<Attatchment> watch(light);
  watch->DetatchFromAllParents(scene.get());
  EXPECT_TRUE(watch->Parents().empty());
  EXPECT_TRUE(a->Attatches().empty());
  EXPECT_TRUE(b->Attatches().empty());
  EXPECT_EQ(scene->GetAttachmentIndex()->Size(), 0u);
}

TEST(AttachmentIndexTest, DeletingAGroupRemovesTheInstancesBelowIt) {
  auto scene = NewScene();
  ref_pointer<SGNode> group = Group(scene->GetRoot());
  ref_pointer<SGNode> keep = Group(scene->GetRoot());
  Group(group.get())->Attatch(new TestAttachment(ATT_SOUND), scene.get());
  keep->Attatch(new TestAttachment(ATT_SOUND), scene.get());
  scene->DeleteNode(group.get());
  const AttIncList left = scene->CollectAttachmentIncs(ATT_SOUND);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(Own(left[0]).GetCarrier(), keep.get());
}

TEST(AttachmentIndexTest, DeletingOneOfTheNodesShowingAGroupKeepsTheInstancesThroughTheOthers) {
  // root -> group -> lamp (a light); root -> a reference of group; root ->
  // holder -> a reference of group.
  enum Deleted { kReference, kOriginal, kHolder };
  struct Case {
    const char* name;
    Deleted deleted;
  };
  const Case cases[] = {{"the reference", kReference}, {"the original", kOriginal}, {"a group holding a reference", kHolder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = NewScene();
    SGNode* root = scene->GetRoot();
    ref_pointer<SGNode> group = Group(root, {1, 0, 0});
    ref_pointer<SGNode> lamp = Group(group.get());
    ref_pointer<SGNode> ref = RefOf(group.get(), root, {2, 0, 0});
    ref_pointer<SGNode> holder = Group(root);
    ref_pointer<SGNode> held = RefOf(group.get(), holder.get(), {3, 0, 0});
    lamp->Attatch(new TestAttachment(ATT_LIGHT), scene.get());
    ASSERT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 3u);

    SGNode* deleted = c.deleted == kReference ? ref.get() : c.deleted == kOriginal ? group.get() : holder.get();
    scene->DeleteNode(deleted);
    const AttIncList left = scene->CollectAttachmentIncs(ATT_LIGHT);
    EXPECT_EQ(left.size(), 2u);
    for (const auto& inc : left) {
      const std::vector<SGNode*> path = Own(inc).GetPath();
      EXPECT_EQ(std::count(path.begin(), path.end(), deleted), 0) << "no instance through the deleted node";
    }
    scene->RebuildAttachmentIndex();
    EXPECT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 2u) << "as a full rebuild finds";
  }
}

// ---- queries ------------------------------------------------------------------------------

TEST(AttachmentIndexTest, ByTypeListsKeepTheOrderOfAddingAndSkipOtherTypes) {
  auto scene = NewScene();
  std::vector<ref_pointer<TestAttachment>> lights;
  std::vector<ref_pointer<SGNode>> nodes;
  for (int i = 0; i < 6; ++i) {
    nodes.push_back(Group(scene->GetRoot()));
    lights.push_back(new TestAttachment(ATT_LIGHT));
  }
  // Attached in an order unrelated to where the objects lie in memory.
  for (int i : {3, 0, 5, 1, 4, 2}) {
    nodes[i]->Attatch(lights[i].get(), scene.get());
    nodes[i]->Attatch(new TestAttachment(ATT_SOUND), scene.get());
  }
  std::vector<Attatchment*> order;
  for (const auto& inc : scene->CollectAttachmentIncs(ATT_LIGHT)) order.push_back(inc->GetAttatchment());
  std::vector<Attatchment*> expected;
  for (int i : {3, 0, 5, 1, 4, 2}) expected.push_back(lights[i].get());
  EXPECT_EQ(order, expected);

  scene->RebuildAttachmentIndex();  // the full rebuild follows the tree's child order
  order.clear();
  for (const auto& inc : scene->CollectAttachmentIncs(ATT_LIGHT)) order.push_back(inc->GetAttatchment());
  expected.clear();
  for (auto& light : lights) expected.push_back(light.get());
  EXPECT_EQ(order, expected);

  EXPECT_TRUE(scene->CollectAttachmentIncs(ATT_CLIP_PLANE).empty());
  EXPECT_EQ(scene->CollectAttachmentIncs(ATT_SOUND).size(), 6u);
}

TEST(AttachmentIndexTest, SameListsNeedTheSameInstancesInTheSameOrder) {
  auto scene = NewScene();
  ref_pointer<SGNode> node = Group(scene->GetRoot());
  ref_pointer<TestAttachment> p = new TestAttachment(ATT_CLIP_PLANE), q = new TestAttachment(ATT_CLIP_PLANE);
  std::vector<SGNode*> path{scene->GetRoot(), node.get()};
  auto inc = [&](Attatchment* a) { return ref_pointer<IAttatchInc>(new CAttatchMentInc(a, std::vector<SGNode*>(path))); };
  const AttIncList pq{inc(p.get()), inc(q.get())}, pqAgain{inc(p.get()), inc(q.get())}, qp{inc(q.get()), inc(p.get())};
  EXPECT_TRUE(IsSameAttIncList({}, {}));
  EXPECT_TRUE(IsSameAttIncList(pq, pqAgain));
  EXPECT_FALSE(IsSameAttIncList(pq, qp));
  EXPECT_FALSE(IsSameAttIncList(pq, {pq[0]}));
  CAttatchMentInc shorter(p.get(), {node.get()});
  shorter.AddRef();  // lives on the stack
  EXPECT_FALSE(pq[0]->IsSame(shorter)) << "another path";
}

TEST(AttachmentIndexTest, DynamicPlacementsAreLightsWithTracksAndPathsThroughTrackedNodes) {
  auto scene = NewScene();
  ref_pointer<SGNode> mover = Group(scene->GetRoot());
  ref_pointer<SGNode> still = Group(scene->GetRoot());
  ref_pointer<SGNode> emptyTrack = Group(scene->GetRoot());
  mover->SetTrack(new ANITRACK::CAniTrack(mover.get()));
  mover->GetTrack()->AddTrackPoint(new ANITRACK::CAniTrackPoint(MATH_LIB::Matrixd(), {}, -1.0f));
  emptyTrack->SetTrack(new ANITRACK::CAniTrack(emptyTrack.get()));
  struct Case {
    const char* name;
    Attatch_Type type;
    bool ownTrack;
    SGNode* carrier;
    bool dynamic;
  };
  const Case cases[] = {
      {"light with a track", ATT_LIGHT, true, still.get(), true},
      {"still light", ATT_LIGHT, false, still.get(), false},
      {"probe with a track of its own", ATT_REFLECT_PROBE, true, still.get(), false},
      {"sound on a moving node", ATT_SOUND, false, mover.get(), true},
      {"light on a node whose track has no point", ATT_LIGHT, false, emptyTrack.get(), false},
  };
  for (const Case& c : cases) {
    ref_pointer<TestAttachment> att = new TestAttachment(c.type);
    if (c.ownTrack) att->m_Track = new ANITRACK::CAniTrack(nullptr);
    CAttatchMentInc inc(att.get(), {scene->GetRoot(), c.carrier});
    EXPECT_EQ(inc.IsDynamic(), c.dynamic) << c.name;
  }
}

TEST(AttachmentIndexTest, InfoPointsNeedBothSwitchesAndStandAtTheWorldCentres) {
  auto scene = NewScene();
  ref_pointer<SGNode> node = Group(scene->GetRoot(), {10, 0, 0});
  node->Attatch(new TestAttachment(ATT_LIGHT, {0, 2, 0}), scene.get());
  const CAttatchMentIncMan& index = *scene->GetAttachmentIndex();
  struct Case {
    int markAll, editMode;
    size_t points;
  };
  for (const Case c : {Case{1, 1, 1}, Case{0, 1, 0}, Case{1, 0, 0}, Case{0, 0, 0}}) {
    RenderingParam param;
    param.MarkAllObjects = c.markAll;
    param.EditMode = c.editMode;
    const std::vector<VERTEX3D> points = index.InfoPoints(param);
    ASSERT_EQ(points.size(), c.points) << c.markAll << c.editMode;
    if (!points.empty()) {
      EXPECT_EQ(points[0], VERTEX3D(10, 2, 0));
    }
  }
}

// ---- deep trees -------------------------------------------------------------------------

TEST(AttachmentIndexTest, ChainsOfAHundredThousandGroupsAreWalkedWithoutRecursion) {
  constexpr int kDepth = 100000;
  auto scene = NewScene();
  // Built from the bottom up, so that each link is made before its group has
  // a parent to walk.
  std::vector<ref_pointer<SGNode>> chain(kDepth);
  for (auto& node : chain) node = new SGNode();
  for (int i = kDepth - 2; i >= 0; --i) chain[i]->AddChild(chain[i + 1]);
  ref_pointer<TestAttachment> shallow = new TestAttachment(ATT_LIGHT), deep = new TestAttachment(ATT_LIGHT);
  chain[40]->Attatch(shallow.get(), nullptr);
  chain[kDepth - 10]->Attatch(deep.get(), nullptr);
  scene->GetRoot()->AddChild(chain[0]);

  CAttatchMentIncMan& index = *scene->GetAttachmentIndex();
  EXPECT_EQ(index.AddIncs(chain[0].get(), scene.get(), nullptr, false), 0);
  ASSERT_EQ(index.Size(), 1u) << "a path deeper than 101 nodes makes no instance";
  EXPECT_EQ(Own(scene->CollectAttachmentIncs(ATT_LIGHT)[0]).GetPathLength(), 42u);
  EXPECT_EQ(chain[0]->GetAllSubAttatchs(ATT_LIGHT).size(), 2u);
  chain[0]->UpdateAttatchments(MATH_LIB::Matrixd(), scene.get());
  scene->RebuildAttachmentIndex();
  EXPECT_EQ(index.Size(), 1u);
  index.RemoveIncs(chain[0].get(), scene.get(), nullptr, false);
  EXPECT_EQ(index.Size(), 0u);

  // Taken apart from the top, so no destructor releases a long chain.
  for (auto& node : chain) node->ClearChildren();
}
