#include "scenegraph/nodes/SGNode.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "scenegraph/FakeScene.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGVisitor.h"
#include "scenegraph/SceneHooks.h"

namespace {

using MATH_LIB::Matrixd;

// A unit cube's corners as one triangle list (enough for boxes).
ref_pointer<SGGeometryTri> UnitCubeGeometry() {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->SetBuffer3D(GeoAttr::kPosition, {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}});
  return g;
}

ref_pointer<SGRenderable> CubeRenderable() { return new SGRenderable(UnitCubeGeometry().get(), nullptr); }

void ExpectBox(const SGBoundingBox& box, VERTEX3D mn, VERTEX3D mx) {
  EXPECT_EQ(box.Min(), mn);
  EXPECT_EQ(box.Max(), mx);
}

// An attachment with a position and a radius; counts nothing else.
class FakeAttachment : public Attatchment {
 public:
  explicit FakeAttachment(Attatch_Type t, VERTEX3D pos = {}, float r = 0.5f) : Attatchment(t), m_pos(pos), m_r(r) {}
  bool bNeedInstantiation() override { return true; }
  ref_pointer<Attatchment> Clone() override { return new FakeAttachment(m_Type, m_pos, m_r); }
  VERTEX3D GetPos() override { return m_pos; }
  void SetPos(VERTEX3D p) override { m_pos = p; }
  void Transform(Matrixd m) override { m_pos = m_pos * m; }
  float GetRadius() override { return m_r; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }
  std::vector<ref_pointer<SGTextureImage>> GetAttTextures() override { return {}; }
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene&) override { return {}; }

 private:
  VERTEX3D m_pos;
  float m_r;
};

TEST(SGNode, NewNodeDefaults) {
  ref_pointer<SGNode> a = new SGNode(), b = new SGNode();
  EXPECT_EQ(a->m_Name, "unnamed");
  EXPECT_EQ(a->Flags(), 1u);
  EXPECT_EQ(a->GetTransform(), nullptr);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_FALSE(a->GetBoundingBox().IsValidate());
  EXPECT_NE(a->m_GUID, b->m_GUID);
  EXPECT_FALSE(IsNullGuid(a->m_GUID));
  ASSERT_EQ(a->AllRefNode().size(), 1u);
  EXPECT_EQ(a->AllRefNode()[0], a.get());
}

TEST(SGNode, AddChildRefusesNullAndDuplicate) {
  ref_pointer<SGNode> parent = new SGNode(), child = new SGNode();
  EXPECT_EQ(parent->AddChild(nullptr), nullptr);
  EXPECT_EQ(parent->AddChild(child), child.get());
  EXPECT_EQ(parent->AddChild(child), nullptr);
  EXPECT_EQ(parent->Children().size(), 1u);
  EXPECT_EQ(child->Parent(), parent.get());
}

TEST(SGNode, AddChildRefusesWhatWouldMakeTheTreeContainItself) {
  ref_pointer<SGNode> root = new SGNode(), mid = new SGNode(), leaf = new SGNode();
  root->AddChild(mid);
  mid->AddChild(leaf);
  ref_pointer<SGNode> refOfMid = mid->CreateRefNode();
  ref_pointer<SGNode> elsewhere = new SGNode();
  elsewhere->AddChild(refOfMid);
  EXPECT_EQ(leaf->AddChild(leaf), nullptr);
  EXPECT_EQ(leaf->AddChild(root), nullptr);
  EXPECT_EQ(leaf->AddChild(mid->CreateRefNode()), nullptr);  // a reference of an ancestor
  EXPECT_EQ(leaf->AddChild(elsewhere), nullptr);             // above the content through a reference
  EXPECT_EQ(refOfMid->AddChild(mid), nullptr);
  EXPECT_TRUE(leaf->Children().empty());
  EXPECT_NE(leaf->AddChild(new SGNode()), nullptr);

  ref_pointer<SGRefNode> loop = new SGRefNode();
  leaf->AddChild(loop);
  EXPECT_FALSE(loop->SetRefNode(root.get()));
  EXPECT_EQ(loop->GetOriNode(), loop.get());
  EXPECT_FALSE(loop->SetRefNode(elsewhere.get()));  // elsewhere shows mid, which holds the loop
  ref_pointer<SGNode> unrelated = new SGNode();
  EXPECT_TRUE(loop->SetRefNode(unrelated.get()));
}

TEST(SGNode, RemoveChildReturnsNextPositionAndClearsParent) {
  ref_pointer<SGNode> parent = new SGNode();
  ref_pointer<SGNode> c[3] = {new SGNode(), new SGNode(), new SGNode()};
  for (auto& n : c) parent->AddChild(n);
  auto next = parent->RemoveChild(c[1]);
  ASSERT_NE(next, parent->Children().end());
  EXPECT_EQ(next->get(), c[2].get());
  EXPECT_EQ(c[1]->Parent(), nullptr);
  EXPECT_EQ(parent->RemoveChild(c[1]), parent->Children().end());
  parent->ClearChildren();
  EXPECT_TRUE(parent->Children().empty());
  EXPECT_EQ(c[0]->Parent(), nullptr);
}

TEST(SGNode, DestroyedParentLeavesNoDanglingParentPointer) {
  ref_pointer<SGNode> child = new SGNode();
  {
    ref_pointer<SGNode> parent = new SGNode();
    parent->AddChild(child);
  }
  EXPECT_EQ(child->Parent(), nullptr);
}

TEST(SGNode, BoundsRebuildThroughTransformedChildren) {
  ref_pointer<SGNode> root = new SGNode(), group = new SGNode();
  ref_pointer<SGRenderable> cube = CubeRenderable();
  root->AddChild(group);
  group->AddChild(cube);
  cube->GetOrCreateTransform() = Matrixd::scale(2, 2, 2);
  group->GetOrCreateTransform() = Matrixd::translate(10, 0, 0);
  ExpectBox(cube->GetLocalBox(), {0, 0, 0}, {1, 1, 1});
  ExpectBox(cube->GetBoundingBox(), {0, 0, 0}, {2, 2, 2});
  ExpectBox(group->GetLocalBox(), {0, 0, 0}, {2, 2, 2});
  ExpectBox(root->GetBoundingBox(), {10, 0, 0}, {12, 2, 2});
}

TEST(SGNode, AMeasuredChildGrowsTheMeasuredBoxesAboveAsARebuildWould) {
  // root -> g (x + 10) -> content -> cube; root -> reference of content (y + 20).
  struct Case {
    const char* what;
    Matrixd placed;
    bool throughReference;
    VERTEX3D min, max;
  };
  const Case cases[] = {
      {"inside: nothing grows", Matrixd::scale(0.5f, 0.5f, 0.5f), false, {0, 0, 0}, {11, 21, 1}},
      {"above: both paths grow", Matrixd::translate(0, 0, 5), false, {0, 0, 0}, {11, 21, 6}},
      {"added through the reference", Matrixd::translate(-4, 0, 0), true, {-4, 0, 0}, {11, 21, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ref_pointer<SGNode> root = new SGNode(), g = new SGNode(), content = new SGNode();
    g->GetOrCreateTransform() = Matrixd::translate(10, 0, 0);
    root->AddChild(g);
    g->AddChild(content);
    content->AddChild(CubeRenderable());
    ref_pointer<SGNode> ref = content->CreateRefNode();
    ref->GetOrCreateTransform() = Matrixd::translate(0, 20, 0);
    root->AddChild(ref);
    root->GetBoundingBox();
    ref->GetBoundingBox();

    ref_pointer<SGRenderable> added = CubeRenderable();
    added->GetOrCreateTransform() = c.placed;
    added->GetBoundingBox();  // measured before it is added
    (c.throughReference ? ref : content)->AddChild(added);
    const SGBoundingBox grown = root->GetBoundingBox();
    ExpectBox(grown, c.min, c.max);
    ExpectBox(ref->GetBoundingBox(), c.min.x < 0 ? VERTEX3D(-4, 20, 0) : VERTEX3D(0, 20, 0),
              {1, 21, c.max.z});
    VisitSubtree(*root, [](SGNode& n) {
      n.DirtyBoundBox();
      return true;
    });
    EXPECT_EQ(root->GetBoundingBox(), grown);
  }
}

TEST(SGNode, ChangesDirtyTheBoxesUpTheTree) {
  ref_pointer<SGNode> root = new SGNode(), group = new SGNode();
  ref_pointer<SGRenderable> a = CubeRenderable(), b = CubeRenderable();
  root->AddChild(group);
  group->AddChild(a);
  ExpectBox(root->GetBoundingBox(), {0, 0, 0}, {1, 1, 1});

  b->GetOrCreateTransform() = Matrixd::translate(0, 0, 5);
  group->AddChild(b);  // adding dirties group and root
  ExpectBox(root->GetBoundingBox(), {0, 0, 0}, {1, 1, 6});

  a->SetCompondMatrix(Matrixd::translate(-3, 0, 0), nullptr);
  ExpectBox(root->GetBoundingBox(), {-3, 0, 0}, {1, 1, 6});

  group->RemoveChild(b);
  ExpectBox(root->GetBoundingBox(), {-3, 0, 0}, {-2, 1, 1});
}

TEST(SGNode, AttachmentBoxesCountAndAttachIsOncePerObject) {
  ref_pointer<SGNode> node = new SGNode();
  ref_pointer<Attatchment> light = new FakeAttachment(ATT_LIGHT, {5, 5, 5}, 1.0f);
  FakeScene scene;
  node->Attatch(light, &scene);
  node->Attatch(light, &scene);
  EXPECT_EQ(node->Attatches().size(), 1u);
  ASSERT_EQ(scene.registered.size(), 1u);
  EXPECT_EQ(scene.registered[0].only, light.get());
  EXPECT_TRUE(scene.registered[0].throughRefs);
  ASSERT_EQ(light->Parents().size(), 1u);
  EXPECT_EQ(light->Parents()[0], node.get());
  ExpectBox(node->GetBoundingBox(), {4, 4, 4}, {6, 6, 6});
}

TEST(SGNode, AttachmentMultimapOrderAndDetach) {
  ref_pointer<SGNode> node = new SGNode();
  ref_pointer<Attatchment> sound = new FakeAttachment(ATT_SOUND), light1 = new FakeAttachment(ATT_LIGHT),
                           light2 = new FakeAttachment(ATT_LIGHT), absent = new FakeAttachment(ATT_LIGHT);
  node->Attatch(sound, nullptr);
  node->Attatch(light1, nullptr);
  node->Attatch(light2, nullptr);
  std::vector<Attatchment*> order;
  for (auto& e : node->Attatches()) order.push_back(e.second.get());
  EXPECT_EQ(order, (std::vector<Attatchment*>{light1.get(), light2.get(), sound.get()}));
  auto lights = node->GetAttatchs(ATT_LIGHT);
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_EQ(lights[0].get(), light1.get());

  int removeCalls = 0;
  GetSceneGraphHooks().removeIncs = [&](SGNode*, TirvaneEngineAPI::IScene*, Attatchment*, bool) {
    ++removeCalls;
    return 0;
  };
  FakeScene scene;
  EXPECT_EQ(node->Detatch(absent, &scene), absent->Parents().end());
  EXPECT_EQ(removeCalls, 0);
  auto after = node->Detatch(light1, &scene);
  EXPECT_EQ(after, light1->Parents().end());
  EXPECT_EQ(removeCalls, 1);
  EXPECT_TRUE(light1->Parents().empty());
  EXPECT_EQ(node->GetAttatchs(ATT_LIGHT).size(), 1u);
  GetSceneGraphHooks().removeIncs = nullptr;
}

TEST(SGNode, AFreedNodeLeavesTheParentListsOfItsAttachments) {
  ref_pointer<Attatchment> shared = new FakeAttachment(ATT_LIGHT), own = new FakeAttachment(ATT_SOUND);
  ref_pointer<SGNode> keep = new SGNode();
  keep->Attatch(shared, nullptr);
  {
    ref_pointer<SGNode> gone = new SGNode();
    gone->Attatch(shared, nullptr);
    gone->Attatch(own, nullptr);
    ASSERT_EQ(shared->Parents().size(), 2u);
  }
  EXPECT_EQ(shared->Parents(), Attatchment::ParentList{keep.get()});
  EXPECT_TRUE(own->Parents().empty());
  EXPECT_FALSE(shared->IsParent(nullptr));
  EXPECT_TRUE(shared->IsParent(keep.get()));
}

TEST(SGNode, ReferenceNodeAnswersForItsTarget) {
  ref_pointer<SGNode> target = new SGNode(), child = new SGNode();
  target->AddChild(child);
  target->Material() = new SGAdvanceMaterial();
  target->GetOrCreateTransform() = Matrixd::translate(1, 2, 3);

  ref_pointer<SGNode> ref = target->CreateRefNode();
  EXPECT_NE(dynamic_cast<SGRefNode*>(ref.get()), nullptr);
  EXPECT_EQ(ref->GetOriNode(), target.get());
  EXPECT_EQ(&ref->Children(), &target->Children());
  EXPECT_EQ(ref->Material(), target->Material());
  EXPECT_EQ(static_cast<SGRefNode*>(ref.get())->GetRefGUID(), target->m_GUID);
  EXPECT_NE(ref->m_GUID, target->m_GUID);
  ASSERT_NE(ref->GetTransform(), nullptr);
  EXPECT_EQ(*ref->GetTransform(), *target->GetTransform());
  EXPECT_NE(ref->GetTransform(), target->GetTransform());
  EXPECT_EQ(target->AllRefNode(), (std::vector<SGNode*>{target.get(), ref.get()}));

  // A reference of a reference instances the original.
  ref_pointer<SGNode> ref2 = ref->CreateRefNode();
  EXPECT_EQ(ref2->GetOriNode(), target.get());
  EXPECT_EQ(target->AllRefNode().size(), 3u);
  ref2 = nullptr;
  ref = nullptr;
  EXPECT_EQ(target->AllRefNode(), (std::vector<SGNode*>{target.get()}));
}

// References leave their target's list in any order, and move between
// targets, with the list exact after each step and the target first.
TEST(SGNode, ReferenceListStaysExactAsReferencesLeaveAndMove) {
  ref_pointer<SGNode> a = new SGNode(), b = new SGNode();
  std::vector<ref_pointer<SGNode>> refs;
  for (int i = 0; i < 6; ++i) refs.push_back(a->CreateRefNode());
  auto expectListed = [](SGNode* target, std::vector<SGNode*> others) {
    std::vector<SGNode*> listed = target->AllRefNode();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), target);
    listed.erase(listed.begin());
    std::sort(listed.begin(), listed.end());
    std::sort(others.begin(), others.end());
    EXPECT_EQ(listed, others);
  };
  SGNode* r0 = refs[0].get();
  SGNode* r1 = refs[1].get();
  SGNode* r2 = refs[2].get();
  SGNode* r4 = refs[4].get();
  refs[3] = nullptr;  // from the middle
  expectListed(a.get(), {r0, r1, r2, r4, refs[5].get()});
  refs[5] = nullptr;  // the last
  expectListed(a.get(), {r0, r1, r2, r4});
  static_cast<SGRefNode*>(r1)->SetRefNode(b.get());  // to another target
  static_cast<SGRefNode*>(r4)->SetRefNode(b.get());
  expectListed(a.get(), {r0, r2});
  expectListed(b.get(), {r1, r4});
  static_cast<SGRefNode*>(r1)->SetRefNode(a.get());  // and back
  refs[0] = nullptr;  // the first
  expectListed(a.get(), {r2, r1});
  refs[4] = nullptr;
  expectListed(b.get(), {});
  static_cast<SGRefNode*>(r2)->SetRefNode(nullptr);
  EXPECT_EQ(r2->GetOriNode(), r2);
  expectListed(a.get(), {r1});
  refs.clear();
  expectListed(a.get(), {});
}

TEST(SGNode, ReferenceRenderableSharesGeometryAndBoxFollowsTarget) {
  ref_pointer<SGRenderable> cube = CubeRenderable();
  ref_pointer<SGNode> ref = cube->CreateRefNode();
  auto* refRen = dynamic_cast<SGRefRenderable*>(ref.get());
  ASSERT_NE(refRen, nullptr);
  EXPECT_EQ(refRen->Geometry(), cube->Geometry());
  ref->SetCompondMatrix(Matrixd::translate(0, 0, 10), nullptr);
  ExpectBox(ref->GetBoundingBox(), {0, 0, 10}, {1, 1, 11});

  // The reference's parent sees content added to the target.
  ref_pointer<SGNode> holder = new SGNode();
  holder->AddChild(ref);
  ExpectBox(holder->GetBoundingBox(), {0, 0, 10}, {1, 1, 11});
  ref_pointer<SGRenderable> extra = CubeRenderable();
  extra->GetOrCreateTransform() = Matrixd::translate(0, 0, -5);
  cube->AddChild(extra);
  ExpectBox(holder->GetBoundingBox(), {0, 0, 5}, {1, 1, 11});
}

TEST(SGNode, BakeModeOverFlagCombinations) {
  struct Case {
    uint32_t root, mid, leaf;
    float trackLength;  // seconds on the mid node; 0 = no track
    int expected;
  };
  using namespace NodeFlag;
  const Case cases[] = {
      {kLightmap, kLightmap, kLightmap, 0, 1},
      {kLightmap, kLightmap, kLightmap | kAtlas, 0, 3},
      {kLightmap, kLightmap, kVertexColor, 0, 4},
      {kLightmap, kVertexColor, 0, 0, 4},          // inherits from the nearest ancestor
      {kVertexColor, kLightmap | kAtlas, 0, 0, 3},
      {0, 0, 0, 0, 0},
      {kLightmap, kLightmap, kLightmap | kNoKD, 0, 1 | 0x1000},
      {kLightmap, kLightmap, kNoKD, 0, 1 | 0x1000},
      {0, 0, kNoKD, 0, 0x1000},
      {kLightmap, kLightmap | kHidden, kLightmap, 0, 0},
      {kLightmap | kFaceCamera, kLightmap, kLightmap, 0, 0},
      {kLightmap, kLightmap, kLightmap | kFaceCameraReverse | kNoKD, 0, 0},
      {kLightmap, kLightmap, kLightmap, 2.0f, 0},  // a moving ancestor
  };
  for (const auto& c : cases) {
    ref_pointer<SGNode> n[3] = {new SGNode(), new SGNode(), new SGNode()};
    n[0]->Flags() = c.root;
    n[1]->Flags() = c.mid;
    n[2]->Flags() = c.leaf;
    if (c.trackLength > 0) {
      // Two untimed points 20 units apart at speed 10 make 2 s.
      auto* track = n[1]->GetOrCreateTrack(nullptr, nullptr, false);
      track->AddTrackPoint(new ANITRACK::CAniTrackPoint(Matrixd(), {}, -1));
      track->AddTrackPoint(new ANITRACK::CAniTrackPoint(Matrixd::translate(c.trackLength * 10, 0, 0), {}, -1));
    }
    EXPECT_EQ(SGNode::BakeMode({n[0].get(), n[1].get(), n[2].get()}), c.expected)
        << std::hex << c.root << " " << c.mid << " " << c.leaf;
  }
  // A track without length does not stop baking.
  ref_pointer<SGNode> still = new SGNode();
  still->GetOrCreateTrack(nullptr, nullptr, false);
  EXPECT_EQ(SGNode::BakeMode({still.get()}), 1);
}

TEST(SGNode, LightmapFlagOperations) {
  ref_pointer<SGNode> root = new SGNode(), child = new SGNode();
  root->AddChild(child);
  child->Flags() = NodeFlag::kVertexColor | NodeFlag::kLocked;
  root->EnableLM(true);
  EXPECT_EQ(root->Flags() & 0x5, NodeFlag::kLightmap);
  EXPECT_EQ(child->Flags(), NodeFlag::kLocked);  // inherits; other flags kept
  EXPECT_EQ(SGNode::BakeMode({root.get(), child.get()}), 1);
  root->DisableLM(false);
  EXPECT_EQ(root->Flags() & 0x5, NodeFlag::kVertexColor);
  EXPECT_EQ(SGNode::BakeMode({root.get(), child.get()}), 4);
  child->SetKDEnable(false);
  EXPECT_TRUE(child->HasFlag(NodeFlag::kNoKD));
  child->SetKDEnable(true);
  EXPECT_FALSE(child->HasFlag(NodeFlag::kNoKD));
}

TEST(SGNode, HideTellsTheSceneOnce) {
  FakeScene scene;
  ref_pointer<SGNode> node = new SGNode();
  node->Hide(&scene);
  node->Hide(&scene);
  EXPECT_NE(node->IsHiding(), 0);
  EXPECT_EQ(scene.updateRenIncsCalls, 1);
  node->UnHide(&scene);
  EXPECT_EQ(node->IsHiding(), 0);
  EXPECT_EQ(scene.updateRenIncsCalls, 2);
}

TEST(SGNode, GetOrCreateTrackKeepsMatchingKindAndUsesSceneRadius) {
  FakeScene scene;
  scene.radius = 40.0f;
  ref_pointer<SGNode> node = new SGNode();
  ANITRACK::CAniTrack* plain = node->GetOrCreateTrack(nullptr, nullptr, false);
  EXPECT_FLOAT_EQ(plain->m_fSpeed, 10.0f);
  EXPECT_EQ(node->GetOrCreateTrack(nullptr, &scene, false), plain);
  ANITRACK::CAniTrack* timed = node->GetOrCreateTrack(nullptr, &scene, true);
  EXPECT_NE(timed, plain);
  EXPECT_TRUE(timed->IsTimed());
  EXPECT_FLOAT_EQ(timed->m_fSpeed, 2.0f);
  EXPECT_EQ(node->GetTrack(), timed);
}

TEST(SGNode, MoveChildToCenterKeepsContentInPlace) {
  ref_pointer<SGNode> group = new SGNode();
  ref_pointer<SGRenderable> cube = CubeRenderable();
  cube->GetOrCreateTransform() = Matrixd::translate(4, 4, 2);
  group->AddChild(cube);
  const SGBoundingBox before = group->GetBoundingBox();
  group->MoveChildToCenter(nullptr);
  ExpectBox(group->GetBoundingBox(), before.Min(), before.Max());
  EXPECT_EQ(group->GetCompondMatrix().getTrans(), VERTEX3D(4.5f, 4.5f, 2));
  ExpectBox(group->GetLocalBox(), {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1});
}

TEST(SGNode, MoveChildToCenterKeepsEveryReferenceInPlace) {
  ref_pointer<SGNode> group = new SGNode(), holder = new SGNode();
  ref_pointer<SGRenderable> cube = CubeRenderable();
  cube->GetOrCreateTransform() = Matrixd::translate(4, 4, 2);
  group->AddChild(cube);
  ref_pointer<SGNode> ref = group->CreateRefNode();
  ref->SetCompondMatrix(Matrixd::translate(100, 0, 0), nullptr);
  holder->AddChild(ref);
  const SGBoundingBox before = holder->GetBoundingBox();
  ref->MoveChildToCenter(nullptr);
  ExpectBox(holder->GetBoundingBox(), before.Min(), before.Max());
  ExpectBox(group->GetBoundingBox(), {4, 4, 2}, {5, 5, 3});
}

TEST(SGNode, MoveChildToCenterLeavesSharedGeometryAlone) {
  ref_pointer<SGRenderable> cube = CubeRenderable();
  AsGeometryTri(cube->Geometry().get())->Translate({3, 3, 3});
  ref_pointer<SGGeometry> library = cube->Geometry();  // held by a library too
  cube->DirtyBoundBox();
  cube->MoveChildToCenter(nullptr);
  EXPECT_EQ(cube->GetTransform(), nullptr);
  EXPECT_EQ(AsGeometryTri(library.get())->Vertices()[0], VERTEX3D(3, 3, 3));
}

TEST(SGNode, WorldMatrixOfAPathAppliesTheLeafFirst) {
  ref_pointer<SGNode> root = new SGNode(), leaf = new SGNode(), plain = new SGNode();
  root->GetOrCreateTransform() = Matrixd::translate(10, 0, 0);
  leaf->GetOrCreateTransform() = Matrixd::scale(2, 2, 2);
  const Matrixd world = getTransformMatrix({root.get(), plain.get(), leaf.get()});
  EXPECT_EQ(VERTEX3D(1, 1, 1) * world, VERTEX3D(12, 2, 2));
  EXPECT_TRUE(getTransformMatrix({}).isIdentity());
}

}  // namespace
