// Clip planes and probes edited in the view like other objects: the scene
// picks their handles under the cursor while helpers are shown, the move
// state drags them along the X arrow, and undo and redo bring back the
// exact positions.

#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "objects/clipplane/ClipPlaneEditing.h"
#include "objects/probe/ProbeEditing.h"
#include "platform/Messages.h"
#include "viewer/editing/EditingTestSupport.h"
#include "viewer/editing/OperaStateDef.h"
#include "viewer/editing/TransformStates.h"

namespace {

using namespace editing_test;

LPARAM Point(int x, int y) { return static_cast<LPARAM>((static_cast<unsigned>(y) << 16) | (static_cast<unsigned>(x) & 0xFFFF)); }

struct HelperCase {
  const char* name;
  bool clipPlane;  // else a box probe
};

class HelperEditingTest : public ::testing::TestWithParam<HelperCase> {};

TEST_P(HelperEditingTest, PickedInTheViewDraggedAlongXAndUndone) {
  EditingScene s({"A"}, new ScriptedViewer(TopDownRay));
  s.scene->GetRenderingParam().CameraEye = VERTEX3D(5, 5, 50);
  SGNode* root = s.scene->GetRoot();
  // The helper stands at (5, 5, 0.5): under window point (500, 500).
  ref_pointer<Attatchment> helper;
  if (GetParam().clipPlane) {
    helper = new CClipPlane(VERTEX3D(1, 0, 0), VERTEX3D(5, 5, 0.5f), 2.0f);
  } else {
    ref_pointer<EnvReflectProbe> probe = new EnvReflectProbe(0.5f);
    probe->SetPos(VERTEX3D(5, 5, 0.5f));
    helper = probe.get();
  }
  helper->CreateOpera(*s.scene)->OnAdd(root);
  auto& e = s.Engine();
  e.SetEditFlag();
  e.EnterGroup(root, s.scene.get());

  ref_pointer<OperateableObject> picked = s.scene->PickOperateable(500, 500, s.viewer.get(), true);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->GetAttatchment(), helper.get());
  ref_pointer<OperateableObject> beside = s.scene->PickOperateable(900, 900, s.viewer.get(), true);
  EXPECT_FALSE(beside && beside->GetAttatchment() == helper.get()) << "away from its handle";
  e.SetSelection(picked);

  // Grabbed on its height's plane and dragged 2.5 along x.
  ref_pointer<TirvaneEngineAPI::OperaState> move =
      new OperaStateMachine::OperaStateMove(*s.viewer, OperaStateMachine::AxisX, VERTEX3D(0, 0, 0));
  e.SetState(move.get());
  e.HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(620, 540));
  e.HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(750, 560));
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(750, 560)));
  const VERTEX3D moved = helper->GetPos();
  EXPECT_NEAR(moved.x, 7.5f, 1e-4f);
  EXPECT_NEAR(moved.y, 5.0f, 1e-4f) << "only along the arrow";
  EXPECT_NEAR(moved.z, 0.5f, 1e-4f);
  if (GetParam().clipPlane) {
    auto* plane = static_cast<CClipPlane*>(helper.get());
    EXPECT_TRUE(plane->Cuts(VERTEX3D(8, 0, 0))) << "the cut moved with the plane";
    EXPECT_FALSE(plane->Cuts(VERTEX3D(7, 0, 0)));
  }
  EXPECT_EQ(s.DescribeHistory(), "1/1");
  ASSERT_TRUE(e.Undo());
  EXPECT_EQ(helper->GetPos(), VERTEX3D(5, 5, 0.5f));
  ASSERT_TRUE(e.Redo());
  EXPECT_EQ(helper->GetPos(), moved);
}

// How many of the helper's kind the scene lists and hangs in its tree.
std::pair<int, size_t> Counts(TirvaneEngineAPI::IScene& scene, bool clipPlane) {
  if (clipPlane) return {scene.GetClipPlaneManager()->Size(), scene.CollectAttachmentIncs(ATT_CLIP_PLANE).size()};
  return {scene.GetRefProbeManager()->CountProbes(), scene.CollectAttachmentIncs(ATT_REFLECT_PROBE).size()};
}

TEST_P(HelperEditingTest, ASelectedHelperDeletedUndoneSavedAndReopenedIsThereOnce) {
  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  EditingScene s({"A"}, new ScriptedViewer(TopDownRay));
  s.scene->GetRenderingParam().CameraEye = VERTEX3D(5, 5, 50);
  SGNode* root = s.scene->GetRoot();
  ref_pointer<Attatchment> helper;
  if (GetParam().clipPlane) {
    helper = new CClipPlane(VERTEX3D(1, 0, 0), VERTEX3D(5, 5, 0.5f), 2.0f);
  } else {
    ref_pointer<EnvReflectProbe> probe = new EnvReflectProbe(0.5f);
    probe->SetPos(VERTEX3D(5, 5, 0.5f));
    helper = probe.get();
  }
  helper->CreateOpera(*s.scene)->OnAdd(root);
  auto& e = s.Engine();
  e.SetEditFlag();
  e.EnterGroup(root, s.scene.get());
  ref_pointer<OperateableObject> picked = s.scene->PickOperateable(500, 500, s.viewer.get(), true);
  ASSERT_TRUE(picked && picked->GetAttatchment() == helper.get());
  e.SetSelection(picked);

  e.DeleteObject(picked);
  EXPECT_FALSE(helper->IsParent(root));
  EXPECT_EQ(Counts(*s.scene, GetParam().clipPlane), (std::pair<int, size_t>{0, 0}));
  ASSERT_TRUE(e.Undo());
  EXPECT_TRUE(helper->IsParent(root));
  EXPECT_EQ(Counts(*s.scene, GetParam().clipPlane), (std::pair<int, size_t>{1, 1}));

  const std::string path = testing_support::MakeTempSubdir("helper-undo") + "scene.kqv";
  ASSERT_EQ(s.scene->SaveFile(path, nullptr), 0);
  ref_pointer<SceneData> opened = new SceneData(nullptr, nullptr);
  ASSERT_EQ(opened->LoadFile(path, nullptr), 0);
  EXPECT_EQ(Counts(*opened, GetParam().clipPlane), (std::pair<int, size_t>{1, 1}));
  const auto incs = opened->CollectAttachmentIncs(GetParam().clipPlane ? ATT_CLIP_PLANE : ATT_REFLECT_PROBE);
  ASSERT_EQ(incs.size(), 1u);
  EXPECT_EQ(incs[0]->GetAttatchment()->GetPos(), VERTEX3D(5, 5, 0.5f));
}

INSTANTIATE_TEST_SUITE_P(Helpers, HelperEditingTest,
                         ::testing::Values(HelperCase{"ClipPlane", true}, HelperCase{"BoxProbe", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
