#include "scenegraph/nodes/SGCollectors.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "api/IAniTrackMan.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGTreeVisitors.h"

namespace {

using MATH_LIB::Matrixd;

ref_pointer<SGRenderable> Triangle(float size = 1.0f) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->SetBuffer3D(GeoAttr::kPosition, {{0, 0, 0}, {size, 0, 0}, {0, size, 0}});
  return new SGRenderable(g.get(), nullptr);
}

// root
//   a (translate x 10) -> shared
//   b (reference of a's child 'shared', translate y 10)
// where shared holds one triangle renderable.
struct InstancedTree {
  ref_pointer<SGNode> root = new SGNode(), a = new SGNode(), shared = new SGNode();
  ref_pointer<SGRenderable> tri = Triangle();
  ref_pointer<SGNode> ref;

  InstancedTree() {
    root->AddChild(a);
    a->AddChild(shared);
    shared->AddChild(tri);
    a->GetOrCreateTransform() = Matrixd::translate(10, 0, 0);
    ref = shared->CreateRefNode();
    ref->GetOrCreateTransform() = Matrixd::translate(0, 10, 0);
    root->AddChild(ref);
  }
};

TEST(SGRenIncCollector, RenderableReachedAlongTwoReferencePathsCountsTwice) {
  InstancedTree t;
  SGRenIncCollector collector(1);
  t.root->accept(collector);
  ASSERT_EQ(collector.m_Instances.size(), 2u);
  EXPECT_EQ(collector.m_iTotalTriangles, 2);
  EXPECT_FLOAT_EQ(collector.m_fTotalArea, 2 * 0.5f * 3);  // scale vector (1,1,1): squared length 3
  auto& first = *collector.m_Instances[0];
  auto& second = *collector.m_Instances[1];
  EXPECT_EQ(first.GetNodePath(), (std::vector<SGNode*>{t.root.get(), t.a.get(), t.shared.get(), t.tri.get()}));
  EXPECT_EQ(second.GetNodePath(), (std::vector<SGNode*>{t.root.get(), t.ref.get(), t.tri.get()}));
  EXPECT_EQ(first.GetRenderable(), t.tri.get());
  EXPECT_EQ(second.GetRenderable(), t.tri.get());
  EXPECT_EQ(first.GetWorldBox().Min(), VERTEX3D(10, 0, 0));
  EXPECT_EQ(second.GetWorldBox().Min(), VERTEX3D(0, 10, 0));
  EXPECT_FALSE(first == second);
  EXPECT_TRUE(first == SGRenderableInstance(first.GetNodePath()));
  EXPECT_TRUE(first.bMultiInstance());
}

TEST(SGRenIncCollector, ModesSelectByBakeMode) {
  // One renderable per bake mode under a plain root (flag 0: inherits).
  using namespace NodeFlag;
  const uint32_t flags[] = {kLightmap, kLightmap | kAtlas, kVertexColor, kLightmap | kNoKD, kHidden};
  ref_pointer<SGNode> root = new SGNode();
  root->Flags() = 0;
  std::vector<SGRenderable*> r;
  for (uint32_t f : flags) {
    ref_pointer<SGRenderable> ren = Triangle();
    ren->Flags() = f;
    root->AddChild(ren);
    r.push_back(ren.get());
  }
  // A renderable without triangle geometry is never collected.
  ref_pointer<SGRenderable> empty = new SGRenderable(nullptr, nullptr);
  root->AddChild(empty);

  struct Case {
    int mode;
    std::vector<int> expected;  // indices into flags
  };
  const Case cases[] = {
      {1, {0, 1, 2, 3, 4}}, {5, {0, 1, 2, 3, 4}}, {2, {0, 1, 3}}, {4, {0, 1, 3}},
      {3, {1}},             {6, {2}},             {7, {0, 1, 2, 4}}, {0, {}}, {8, {}},
  };
  for (const auto& c : cases) {
    SGRenIncCollector incs(c.mode);
    root->accept(incs);
    std::vector<int> got;
    for (auto& inc : incs.m_Instances)
      got.push_back(static_cast<int>(std::find(r.begin(), r.end(), inc->GetRenderable()) - r.begin()));
    EXPECT_EQ(got, c.expected) << "mode " << c.mode;
    EXPECT_EQ(incs.m_iTotalTriangles, static_cast<int>(c.expected.size()));

    SGRendCollector rends(c.mode);
    root->accept(rends);
    EXPECT_EQ(rends.m_Renderables.size(), c.expected.size()) << "mode " << c.mode;
    EXPECT_EQ(rends.m_uTriangles, c.expected.size());
  }
}

TEST(SGRenIncCollector, SceneCollectsWithoutExcludedPaths) {
  FakeScene scene;
  EXPECT_TRUE(scene.CollectRenIncs(0).empty());
  InstancedTree t;
  t.ref->SetKDEnable(false);  // does not reach the leaf: the renderable is the leaf
  t.tri->SetKDEnable(false);
  scene.root = t.root.get();
  EXPECT_TRUE(scene.CollectRenIncs(0).empty());
  t.tri->SetKDEnable(true);
  EXPECT_EQ(scene.CollectRenIncs(0).size(), 2u);
}

TEST(SGRenderableInstance, AreasStateAndConversions) {
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGRenderable> tri = Triangle(2.0f);  // area 2
  root->AddChild(tri);
  tri->GetOrCreateTransform() = Matrixd::scale(3, 3, 3);
  tri->m_fDepthOffset = 0.5f;
  ref_pointer<SGRenderableInstance> inc = new SGRenderableInstance({root.get(), tri.get()});
  EXPECT_FLOAT_EQ(inc->EstArea(), 2.0f * 27.0f);
  EXPECT_FLOAT_EQ(inc->MaxPloygenArea(), 2.0f * 9.0f);
  EXPECT_EQ(inc->ComputeAverageNMWeightByArea(), VERTEX3D(0, 0, 1));
  EXPECT_FLOAT_EQ(inc->ZOffset(), 0.5f);
  EXPECT_EQ(inc->BakeMode(), 1);
  EXPECT_FALSE(inc->bNormalFlip());
  EXPECT_EQ(inc->GetBakeInfoMode(), 0);
  tri->Geometry()->GetOrCreateBakInfo(inc->GetNodePath(), BAKE_INFO_VERTEX_COLOR);
  EXPECT_EQ(inc->GetBakeInfoMode(), 2);
  EXPECT_EQ(inc->IncData(INC_DATA_ANI), nullptr);

  tri->GetOrCreateTransform() = Matrixd::scale(1, 1, -1);
  inc->UpdateTransform();
  EXPECT_TRUE(inc->bNormalFlip());

  auto back = ToSGRenInc(ToIRenInc({inc}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].get(), inc.get());
  EXPECT_EQ(getGeometryTri(inc.get()), tri->Geometry().get());
  EXPECT_EQ(getAdvMat(inc.get()), nullptr);
}

TEST(SGRenderableInstance, BillboardTurnsTowardTheCamera) {
  ref_pointer<SGRenderable> tree = Triangle();
  tree->SetFaceCamera(true);
  tree->GetOrCreateTransform() = Matrixd::translate(5, 5, 0);
  ref_pointer<SGRenderableInstance> inc = MakeRenderableInstance(tree.get());
  EXPECT_TRUE(inc->bFaceCamera());
  EXPECT_TRUE(inc->bDyOrFcOrFcFlp());
  EXPECT_EQ(inc->GetWorldMatrix({}), *tree->GetTransform());
  // Camera on +x of the tree: local +y turns to +x.
  const Matrixd m = inc->GetWorldMatrix({15, 5, 3});
  const VERTEX3D y = VERTEX3D(0, 1, 0) * m - VERTEX3D(0, 0, 0) * m;
  EXPECT_NEAR(y.x, 1.0f, 1e-5f);
  EXPECT_NEAR(y.y, 0.0f, 1e-5f);
  EXPECT_EQ(VERTEX3D() * m, VERTEX3D(5, 5, 0));
}

TEST(CollectParentPath, FollowsReferenceNodesAndTheFlag) {
  InstancedTree t;
  {
    CollectParentPath up(t.tri.get(), t.root.get(), true);
    t.tri->accept(up);
    ASSERT_EQ(up.Paths().size(), 2u);
    EXPECT_EQ(up.Paths()[0], (std::vector<SGNode*>{t.tri.get(), t.shared.get(), t.a.get(), t.root.get()}));
    // The reference node stands in for the node it instances.
    EXPECT_EQ(up.Paths()[1], (std::vector<SGNode*>{t.tri.get(), t.ref.get(), t.root.get()}));
  }
  {
    // Flag false: the start node goes up its own parent only; the shared
    // ancestor still fans out.
    CollectParentPath up(t.shared.get(), t.root.get(), false);
    t.shared->accept(up);
    ASSERT_EQ(up.Paths().size(), 1u);
    EXPECT_EQ(up.Paths()[0], (std::vector<SGNode*>{t.shared.get(), t.a.get(), t.root.get()}));
    CollectParentPath fan(t.tri.get(), t.root.get(), false);
    t.tri->accept(fan);
    EXPECT_EQ(fan.Paths().size(), 2u);
  }
  {
    // A detached node ends its branch without a path.
    ref_pointer<SGNode> lone = new SGNode();
    CollectParentPath up(lone.get(), t.root.get(), true);
    lone->accept(up);
    EXPECT_TRUE(up.Paths().empty());
  }
}

TEST(CollectParentPath, StopsBranchesDeeperThanAHundredNodes) {
  for (int depth : {100, 101, 102}) {  // nodes below the root
    ref_pointer<SGNode> root = new SGNode();
    SGNode* last = root.get();
    for (int i = 0; i < depth; ++i) last = last->AddChild(new SGNode());
    CollectParentPath up(last, root.get(), true);
    last->accept(up);
    EXPECT_EQ(up.Paths().size(), depth + 1 <= 101 ? 1u : 0u) << depth;
  }
}

// A leaf under levels of groups that each hold the next level and a
// reference to it has 2^levels paths up: counted by the nodes, and past
// 4 Mi none is recorded (a message says so) instead of walking them all.
TEST(CollectParentPath, PathsUpThroughSharedLevelsAreCountedFirst) {
  for (const int levels : {12, 40}) {
    SCOPED_TRACE(levels);
    ref_pointer<SGNode> root = new SGNode();
    SGNode* level = root.get();
    for (int i = 0; i < levels; ++i) {
      SGNode* next = level->AddChild(new SGNode());
      level->AddChild(next->CreateRefNode());
      level = next;
    }
    ref_pointer<SGRenderable> leaf = Triangle();
    level->AddChild(leaf);
    const uint64_t expected = levels <= 22 ? uint64_t{1} << levels : kMaxShownInstances + 1;
    EXPECT_EQ(CountParentPaths(*leaf, *root, true, kMaxShownInstances), expected);
    testing::internal::CaptureStdout();
    CollectParentPath up(leaf.get(), root.get(), true);
    leaf->accept(up);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (levels == 40) {
      EXPECT_TRUE(up.Paths().empty());
      EXPECT_NE(printed.find("the paths up to a node are left out"), std::string::npos) << printed;
    } else {
      EXPECT_EQ(up.Paths().size(), expected);
      EXPECT_EQ(up.Paths().front().back(), root.get());
    }
  }
}

TEST(SGNodeMaps, IdMapAndAnimatedGroups) {
  InstancedTree t;
  t.shared->GetOrCreateTrack(nullptr, nullptr, false);
  t.ref->SetTrack(new ANITRACK::CAniTrack(t.ref.get()));
  SGAniNodeCollector ani;
  t.root->accept(ani);
  ASSERT_EQ(ani.m_AniNodes.size(), 1u);
  EXPECT_EQ(ani.m_AniNodes[t.shared.get()], (std::vector<SGNode*>{t.shared.get(), t.ref.get()}));

  SGBuildIDNodeMap ids;
  t.root->accept(ids);
  EXPECT_EQ(ids.m_Map.size(), 5u);
  EXPECT_EQ(ids.m_Map[t.ref->m_GUID].get(), t.ref.get());
}

// Records the track calls the visitors make.
class FakeTrackMan : public TirvaneEngineAPI::IAniTrackMan {
 public:
  std::vector<ANITRACK::CAniTrack*> removed;
  void SetAnimation(float, std::string) override {}
  void AdvanceTrackAni(float, std::string) override {}
  void ResetTracks() override {}
  void AddTrack(ANITRACK::CAniTrack*) override {}
  ANITRACK::CAniTrack* GetTrack(int) override { return nullptr; }
  int GetTrackCount() override { return 0; }
  void RemoveTrack(ANITRACK::CAniTrack* t) override { removed.push_back(t); }
  void RemoveNodeTracks(SGNode*) override {}
  void AddNodeTracks(SGNode*) override {}
  std::vector<ANITRACK::CAniTrack*> GetNodeTracks(SGNode*) override { return {}; }
};

TEST(SGReplaceOriNodeByRef, InstancedOriginalBecomesAReferenceThatTakesItsTrack) {
  InstancedTree t;
  ANITRACK::CAniTrack* track = t.shared->GetOrCreateTrack(nullptr, nullptr, false);
  FakeTrackMan tracks;
  FakeScene scene;
  scene.trackMan = &tracks;
  SGReplaceOriNodeByRef replace(&scene);
  t.root->accept(replace);

  ASSERT_EQ(t.a->Children().size(), 1u);
  SGNode* replaced = t.a->Children().front().get();
  EXPECT_TRUE(replaced->IsRefNode());
  EXPECT_EQ(replaced->GetOriNode(), t.shared.get());
  EXPECT_EQ(replaced->Parent(), t.a.get());
  EXPECT_EQ(t.shared->Parent(), nullptr);
  EXPECT_EQ(replaced->GetTrack(), track);
  EXPECT_EQ(t.shared->GetTrack(), nullptr);
  EXPECT_EQ(tracks.removed, (std::vector<ANITRACK::CAniTrack*>{track}));
  ASSERT_EQ(replace.m_Originals.size(), 1u);
  EXPECT_EQ(replace.m_Originals[t.shared->m_GUID].get(), t.shared.get());
  // The tree still shows the triangle twice.
  SGRenIncCollector incs(1);
  t.root->accept(incs);
  EXPECT_EQ(incs.m_Instances.size(), 2u);
}

TEST(SGBuildRefNode, PointsReferencesAtLibraryOriginals) {
  ref_pointer<SGNode> original = new SGNode();
  original->AddChild(Triangle());
  ref_pointer<SGRefNode> known = new SGRefNode(), missing1 = new SGRefNode(), missing2 = new SGRefNode();
  known->SetRefGUID(original->m_GUID);
  const _GUID absent = NewGuid();
  missing1->SetRefGUID(absent);
  missing2->SetRefGUID(absent);
  ref_pointer<SGRefRenderable> refRen = new SGRefRenderable();
  refRen->SetRefGUID(original->m_GUID);  // names a group: gets an empty renderable
  ref_pointer<SGNode> root = new SGNode();
  for (SGNode* n : {static_cast<SGNode*>(known.get()), static_cast<SGNode*>(missing1.get()),
                    static_cast<SGNode*>(missing2.get()), static_cast<SGNode*>(refRen.get())})
    root->AddChild(n);

  SGBuildRefNode build({original});
  root->accept(build);
  EXPECT_EQ(known->GetOriNode(), original.get());
  EXPECT_EQ(known->Children().size(), 1u);
  ASSERT_NE(missing1->GetOriNode(), missing1.get());
  EXPECT_EQ(missing1->GetOriNode(), missing2->GetOriNode());
  EXPECT_EQ(missing1->GetOriNode()->m_GUID, absent);
  EXPECT_NE(dynamic_cast<SGRenderable*>(refRen->GetOriNode()), nullptr);
  EXPECT_NE(refRen->GetOriNode(), original.get());
}

TEST(SGBuildRefNode, ReferenceThatWouldContainItselfStaysEmpty) {
  ref_pointer<SGNode> library = new SGNode();
  ref_pointer<SGRefNode> loop = new SGRefNode();
  loop->SetRefGUID(library->m_GUID);
  library->AddChild(loop);
  SGBuildRefNode build({library});
  library->accept(build);  // must end
  EXPECT_EQ(loop->GetOriNode(), loop.get());
}

TEST(SGReMapBakInfo, EachPathOfASharedGeometryGetsItsOwnRecord) {
  InstancedTree t;
  SGGeometry* g = t.tri->Geometry().get();
  // Two records as read from a file, the second naming the reference path.
  ref_pointer<BakeInfo> r1 = new BakeInfo({}, 3, BAKE_INFO_LIGHTMAP), r2 = new BakeInfo({}, 3, BAKE_INFO_LIGHTMAP);
  r2->m_NodePathGUIDs = {t.root->m_GUID, t.ref->m_GUID, t.tri->m_GUID};
  g->AddBakeInfo(r1);
  g->AddBakeInfo(r2);
  FakeScene scene;
  SGReMapBakInfo remap(&scene);
  t.root->accept(remap);
  EXPECT_EQ(g->BakeInfos().size(), 2u);
  EXPECT_EQ(g->GetBakInfo({t.root.get(), t.a.get(), t.shared.get(), t.tri.get()}), r1.get());
  EXPECT_EQ(g->GetBakInfo({t.root.get(), t.ref.get(), t.tri.get()}), r2.get());
}

TEST(SGEmptyRemover, PrunesEmptyGroupsInnerFirstAndKeepsTheRoot) {
  ref_pointer<SGNode> root = new SGNode(), outer = new SGNode(), inner = new SGNode(), holder = new SGNode();
  root->AddChild(outer);
  outer->AddChild(inner);
  root->AddChild(holder);
  holder->AddChild(Triangle());
  SGEmptyRemover remover;
  root->accept(remover);
  EXPECT_EQ(root->Children().size(), 1u);
  EXPECT_EQ(root->Children().front().get(), holder.get());
  EXPECT_EQ(outer->Parent(), nullptr);
  EXPECT_TRUE(outer->Children().empty());

  ref_pointer<SGNode> lone = new SGNode();
  lone->accept(remover);
  EXPECT_EQ(lone->GetRefCount(), 1);
}

TEST(SGAABBBuilder, RefreshesBoxesAfterGeometryChanged) {
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGRenderable> tri = Triangle();
  tri->GetOrCreateTransform() = Matrixd::translate(0, 0, 1);
  root->AddChild(tri);
  EXPECT_EQ(root->GetBoundingBox().Max(), VERTEX3D(1, 1, 1));
  auto* g = AsGeometryTri(tri->Geometry().get());
  g->Vertices()[1] = {4, 0, 0};
  g->BoundBox().MakeEmpty();
  SGAABBBuilder builder;
  root->accept(builder);
  EXPECT_EQ(tri->GetLocalBox().Max(), VERTEX3D(4, 1, 0));
  EXPECT_EQ(root->GetBoundingBox().Max(), VERTEX3D(4, 1, 1));
}

TEST(SGVertexNormalBulider, WeightDecidesWhichFacesAreSmoothed) {
  // Two triangles meeting at a right angle along the x axis.
  auto make = [] {
    ref_pointer<SGGeometryTri> g = new SGGeometryTri();
    g->SetBuffer3D(GeoAttr::kPosition, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}});
    return g;
  };
  {
    ref_pointer<SGGeometryTri> g = make();
    SGVertexNormalBulider::BuildGeometryNormals(*g, 0.9f);  // 90 degrees stays sharp
    EXPECT_EQ(g->Normals()[0], VERTEX3D(0, 0, 1));
    EXPECT_EQ(g->Normals()[4], VERTEX3D(0, 1, 0));
    EXPECT_EQ(g->Normals()[2], VERTEX3D(0, 0, 1));
  }
  {
    ref_pointer<SGGeometryTri> g = make();
    SGVertexNormalBulider::BuildGeometryNormals(*g, -0.5f);  // smooths across the edge
    const float s = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(g->Normals()[0].y, s, 1e-6f);
    EXPECT_NEAR(g->Normals()[0].z, s, 1e-6f);
    EXPECT_EQ(g->Normals()[2], VERTEX3D(0, 0, 1));  // not shared
  }
  {
    // An indexed mesh stays indexed: a smooth surface keeps one vertex per
    // position, a sharp edge splits only its own corners.
    ref_pointer<SGGeometryTri> g = make();
    g->ConvertToIndexed();
    ASSERT_EQ(g->VertexCount(), 4);
    SGVertexNormalBulider::BuildGeometryNormals(*g, -0.5f);
    EXPECT_TRUE(g->bIndexed());
    EXPECT_EQ(g->VertexCount(), 4);
    SGVertexNormalBulider::BuildGeometryNormals(*g, 0.9f);
    EXPECT_TRUE(g->bIndexed());
    EXPECT_EQ(g->VertexCount(), 6);
  }
  {
    // Mode 15 leaves geometry with normals alone; the visitor builds once
    // per geometry even when it is reached twice.
    InstancedTree t;
    SGVertexNormalBulider keep(15, 0.9f, 0.0f);
    auto* g = AsGeometryTri(t.tri->Geometry().get());
    g->SetBuffer3D(GeoAttr::kNormal, std::vector<VERTEX3D>(3, VERTEX3D(1, 0, 0)));
    t.root->accept(keep);
    EXPECT_EQ(g->Normals()[0], VERTEX3D(1, 0, 0));
    SGVertexNormalBulider all(-1, 0.9f, 0.0f);
    t.root->accept(all);
    EXPECT_EQ(g->Normals()[0], VERTEX3D(0, 0, 1));
  }
}

}  // namespace
