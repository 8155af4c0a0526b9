// The view and display rows of the command road on a small scene in a viewer
// without a window: each switch changes exactly the rendering parameter its
// row names (every other byte of the record stays) and tells
// the scene as the row says; the marks of the update pass follow the
// record; the cameras, the resets, smoothing, optimising, the engine's mode
// and the web page do what their rows say and nothing without a scene.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/ICameraControl.h"
#include "app/core/AppStrings.h"
#include "app/frame/CommandIds.h"
#include "app/frame/CommandRouter.h"
#include "app/frame/ViewCommands.h"
#include "foundation/core/Observer.h"
#include "foundation/params/RenderingParam.h"
#include "platform/Messages.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

using editing_test::EditingScene;

struct ChangeRecorder : CObserver {
  void OnChange(DWORD flags) override { flags_.push_back(flags); }
  std::vector<DWORD> flags_;
};

struct ViewFixture {
  ViewFixture() : s({"A", "B", "C"}) {
    ViewCommandHost host;
    host.targets = [this] {
      EditTargets t;
      if (!withScene) return t;
      t.scene = s.scene.get();
      t.viewer = s.viewer.get();
      t.opera = &s.Engine();
      return t;
    };
    host.renderingParam = [this]() -> RenderingParam& {
      return withScene ? s.scene->GetRenderingParam() : processRecord;
    };
    host.inputValue = [this](float minimum, float maximum, float value, const std::string& prompt, bool withParent) {
      asked.push_back({minimum, maximum, value, prompt, withParent});
      return answer;
    };
    host.messageBox = [this](const std::string& text, const std::string& caption, UINT) {
      boxes.push_back(caption + "|" + text);
      return boxAnswer;
    };
    host.replaceTips = [this](const std::vector<unsigned>& t) { tips = t; };
    host.resetPaneLayout = [this] { ++paneResets; };
    host.openPage = [this](const std::string& url) { pages.push_back(url); };
    host.english = [this] { return english; };
    host.compatibilityMode = [this] { return compatible; };
    host.setCompatibilityMode = [this](bool on) { compatible = on ? 1 : 0; };
    AddViewCommands(router, std::move(host));
    s.scene->AddObserver(&changes);
    LastSmoothness() = 0.9f;
  }
  ~ViewFixture() {
    s.scene->RemoveObserver(&changes);
    LastSmoothness() = 0.9f;
  }
  bool Run(UINT command) { return router.OnCommand(command, 0); }
  CCmdUI Update(UINT command) {
    CCmdUI ui(command);
    router.OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui;
  }
  RenderingParam& Param() { return s.scene->GetRenderingParam(); }

  struct Asked {
    float minimum, maximum, value;
    std::string prompt;
    bool withParent;
  };
  EditingScene s;
  CCommandRouter router;
  ChangeRecorder changes;
  RenderingParam processRecord;
  bool withScene = true;
  InputResult answer;
  std::vector<Asked> asked;
  std::vector<std::string> boxes;
  int boxAnswer = IDOK;
  std::vector<unsigned> tips;
  int paneResets = 0;
  std::vector<std::string> pages;
  bool english = true;
  int compatible = 0;
};

// The record's bytes, to compare everything but the fields a row names.
struct ParamBytes {
  unsigned char bytes[sizeof(RenderingParamData)];
  explicit ParamBytes(const RenderingParam& param) {
    std::memcpy(bytes, static_cast<const RenderingParamData*>(&param), sizeof bytes);
  }
  RenderingParamData& Data() { return *reinterpret_cast<RenderingParamData*>(bytes); }
  bool operator==(const ParamBytes& other) const { return std::memcmp(bytes, other.bytes, sizeof bytes) == 0; }
};

struct SwitchCase {
  const char* name;
  UINT command;
  std::function<void(RenderingParamData&)> before;  // the record before the command
  std::function<void(RenderingParamData&)> change;  // what the command changes
  bool notifies;                                    // flag 128 sent once
  std::function<int(const RenderingParamData&)> mark;  // the update pass's check (-1: left as is)
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class SwitchTable : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTable, TheCommandChangesExactlyItsFieldAndTheMarkFollowsIt) {
  const SwitchCase& c = GetParam();
  ViewFixture f;
  if (c.before) c.before(f.Param());
  ParamBytes expected(f.Param());
  c.change(expected.Data());
  EXPECT_EQ(f.Update(c.command).enabled, 1);
  ASSERT_TRUE(f.Run(c.command));
  EXPECT_TRUE(ParamBytes(f.Param()) == expected) << "the record changed beyond the row's field";
  if (c.notifies) {
    EXPECT_EQ(f.changes.flags_, std::vector<DWORD>{0x80});
  } else {
    EXPECT_TRUE(f.changes.flags_.empty());
  }
  const CCmdUI ui = f.Update(c.command);
  EXPECT_EQ(ui.checked, c.mark(f.Param()));
}

int SwitchMark(int32_t value) { return value != 0 ? 1 : 0; }

INSTANTIATE_TEST_SUITE_P(
    Rows, SwitchTable,
    ::testing::Values(
        SwitchCase{"RenderWithBake", Cmd::kRenderWithBake, nullptr,
                   [](RenderingParamData& p) { p.UseUnbakedColor = 1; }, true,
                   [](const RenderingParamData& p) { return SwitchMark(p.UseUnbakedColor); }},
        SwitchCase{"LockAllClipPlanesTellsNobody", Cmd::kLockAllClipPlanes, nullptr,
                   [](RenderingParamData& p) { p.LockClipPlanes = 1; }, false,
                   [](const RenderingParamData& p) { return SwitchMark(p.LockClipPlanes); }},
        SwitchCase{"RenderWithBakeOffFromAnyNonZero", Cmd::kRenderWithBake,
                   [](RenderingParamData& p) { p.UseUnbakedColor = 3; },
                   [](RenderingParamData& p) { p.UseUnbakedColor = 0; }, true,
                   [](const RenderingParamData& p) { return SwitchMark(p.UseUnbakedColor); }},
        SwitchCase{"LockAllClipPlanesOff", Cmd::kLockAllClipPlanes, [](RenderingParamData& p) { p.LockClipPlanes = 1; },
                   [](RenderingParamData& p) { p.LockClipPlanes = 0; }, false,
                   [](const RenderingParamData& p) { return SwitchMark(p.LockClipPlanes); }}));

TEST(ViewRows, WithoutASceneNothingChangesAndNoMarkIsSet) {
  ViewFixture f;
  f.withScene = false;
  const ParamBytes before(f.Param());
  for (UINT id : {Cmd::kRenderWithBake, Cmd::kFirstPerson, Cmd::kResetCamera, Cmd::kMoveSpeed, Cmd::kRenderParam,
                  Cmd::kSmoothModel, Cmd::kOptimizeDynamics}) {
    EXPECT_EQ(f.Update(id).enabled, 0) << id;
    EXPECT_EQ(f.Update(id).checked, -1) << id;
    EXPECT_TRUE(f.Run(id)) << id;
  }
  EXPECT_TRUE(ParamBytes(f.Param()) == before);
  EXPECT_TRUE(f.asked.empty());
  EXPECT_TRUE(f.boxes.empty());
  // The clip-plane lock works on the process's record then.
  ASSERT_TRUE(f.Run(Cmd::kLockAllClipPlanes));
  EXPECT_EQ(f.processRecord.LockClipPlanes, 1);
  EXPECT_EQ(f.Param().LockClipPlanes, 0);
  EXPECT_EQ(f.Update(Cmd::kLockAllClipPlanes).checked, 1);
}

TEST(ViewRows, ResetCameraLooksAtTheSceneFromItsCornerInPerspective) {
  ViewFixture f;
  // The three boxes span 0..5 x 0..1 x 0..1.
  const VERTEX3D centre = f.s.scene->GetCenter();
  const float radius = f.s.scene->GetRadius();
  ASSERT_GT(radius, 0.0f);
  RenderingParam& p = f.Param();
  p.ParallelProjection = true;
  p.ParallelZoom = 0.4f;
  p.FieldOfView = 80.0f;
  f.s.viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraWalk);
  ASSERT_TRUE(f.Run(Cmd::kResetCamera));
  EXPECT_FALSE(p.ParallelProjection);
  EXPECT_FLOAT_EQ(p.ParallelZoom, 1.0f);
  EXPECT_FLOAT_EQ(p.FieldOfView, 37.0f);
  TirvaneEngineAPI::ICameraControl* camera = f.s.viewer->GetCameraControl();
  ASSERT_NE(camera, nullptr);
  EXPECT_FALSE(camera->IsWalkMode()) << "the orbiting camera takes over";
  VERTEX3D eye, target, up;
  camera->GetView(&eye, &target, &up);
  const VERTEX3D want = ResetCameraEye(centre, radius);
  EXPECT_NEAR(eye.x, want.x, 1e-3f);
  EXPECT_NEAR(eye.y, want.y, 1e-3f);
  EXPECT_NEAR(eye.z, want.z, 1e-3f);
  // The eye looks at the centre.
  VERTEX3D looking = target - eye, wanted = centre - eye;
  looking.normalize();
  wanted.normalize();
  EXPECT_NEAR((looking - wanted).length(), 0.0f, 1e-3f);
  EXPECT_TRUE(f.changes.flags_.empty()) << "no change notice: " << ::testing::PrintToString(f.changes.flags_);
  // A scene of radius 10 at the origin: the eye at (11, 11, 11).
  const VERTEX3D corner = ResetCameraEye(VERTEX3D(0, 0, 0), 10.0f);
  EXPECT_FLOAT_EQ(corner.x, 11.0f);
  EXPECT_FLOAT_EQ(corner.y, 11.0f);
  EXPECT_FLOAT_EQ(corner.z, 11.0f);
}

TEST(ViewRows, FirstPersonCameraShowsTheWalkingTip) {
  ViewFixture f;
  f.s.viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraTrackBall);
  EXPECT_EQ(f.Update(Cmd::kMoveSpeed).enabled, 0) << "greyed while the orbiting camera is active";
  ASSERT_TRUE(f.Run(Cmd::kFirstPerson));
  EXPECT_TRUE(f.s.viewer->GetCameraControl()->IsWalkMode());
  EXPECT_EQ(f.tips, std::vector<unsigned>{113});
  EXPECT_EQ(f.Update(Cmd::kMoveSpeed).enabled, 1);
}

TEST(ViewRows, MoveSpeedOffersAHundredthToAFiftiethOfTheSceneAndKeepsOnlyOk) {
  ViewFixture f;
  const float radius = f.s.scene->GetRadius();
  f.Param().MoveSpeed = 0.05f;
  f.answer = InputResult{false, 0.07f};
  ASSERT_TRUE(f.Run(Cmd::kMoveSpeed));
  ASSERT_EQ(f.asked.size(), 1u);
  EXPECT_FLOAT_EQ(f.asked[0].minimum, radius / 10000.0f);
  EXPECT_FLOAT_EQ(f.asked[0].maximum, radius / 50.0f);
  EXPECT_FLOAT_EQ(f.asked[0].value, 0.05f);
  EXPECT_EQ(f.asked[0].prompt, AppString(436));
  EXPECT_FALSE(f.asked[0].withParent);
  EXPECT_FLOAT_EQ(f.Param().MoveSpeed, 0.05f) << "Cancel keeps the speed";
  f.answer = InputResult{true, 0.07f};
  const ParamBytes before(f.Param());
  ASSERT_TRUE(f.Run(Cmd::kMoveSpeed));
  ParamBytes expected = before;
  expected.Data().MoveSpeed = 0.07f;
  EXPECT_TRUE(ParamBytes(f.Param()) == expected);
  EXPECT_TRUE(f.changes.flags_.empty());
}

TEST(ViewRows, RenderParamResetsTheRecordAndPanelStatesThePanes) {
  ViewFixture f;
  f.Param().ShadowRes = 2;
  f.Param().FogDensity = 0.3f;
  f.Param().RenderFlags = 0x7;
  ASSERT_TRUE(f.Run(Cmd::kRenderParam));
  EXPECT_EQ(f.Param().ShadowRes, 8);
  EXPECT_NE(f.Param().FogDensity, 0.3f) << "the fog takes the default of the scene's size";
  EXPECT_EQ(f.Param().RenderFlags, 0u);
  ASSERT_FALSE(f.changes.flags_.empty());
  EXPECT_TRUE(f.changes.flags_.back() & 0x80);
  ASSERT_TRUE(f.Run(Cmd::kPanelStates));
  EXPECT_EQ(f.paneResets, 1);
}

TEST(ViewRows, SmoothingAsksForASelectionThenTheSmoothnessEvenWhenCancelled) {
  ViewFixture f;
  ASSERT_TRUE(f.Run(Cmd::kSmoothModel));
  EXPECT_EQ(f.boxes, std::vector<std::string>{"|" + AppString(433)});
  EXPECT_TRUE(f.asked.empty());
  f.s.Select({"A"});
  f.answer = InputResult{false, 0.4f};
  ASSERT_TRUE(f.Run(Cmd::kSmoothModel));
  ASSERT_EQ(f.asked.size(), 1u);
  EXPECT_FLOAT_EQ(f.asked[0].value, 0.9f);
  EXPECT_FLOAT_EQ(f.asked[0].minimum, 0.0f);
  EXPECT_FLOAT_EQ(f.asked[0].maximum, 1.0f);
  EXPECT_EQ(f.asked[0].prompt, AppString(434));
  EXPECT_TRUE(f.asked[0].withParent);
  // Cancelled after moving the slider: the next dialog starts there.
  f.answer = InputResult{true, 0.6f};
  ASSERT_TRUE(f.Run(Cmd::kSmoothModel));
  ASSERT_EQ(f.asked.size(), 2u);
  EXPECT_FLOAT_EQ(f.asked[1].value, 0.4f);
  EXPECT_FLOAT_EQ(LastSmoothness(), 0.6f);
  EXPECT_EQ(f.boxes.size(), 1u) << "the smoothing succeeded";
}

// Smoothing is one undoable step: Undo gives each smoothed geometry back
// exactly (positions, normals, indices, and the lightmap coordinates of its
// bake record, which the smoothing renumbers with the vertices), Redo the
// smoothed state; geometries not selected are left alone.
TEST(ViewRows, SmoothingIsUndoneAndRedoneExactly) {
  struct State {
    std::vector<VERTEX3D> vertices, normals;
    std::vector<uint32_t> indices;
    std::vector<VERTEX2D> uv;
    bool operator==(const State&) const = default;
  };
  const struct {
    const char* name;
    std::vector<std::string> select;
    float smoothness;
  } cases[] = {{"one box, nearly flat shading", {"A"}, 0.9f},
               {"two boxes, smooth over 90 degrees", {"A", "B"}, 1.0f},
               {"one box, fully smooth", {"B"}, 0.0f}};
  for (const auto& c : cases) {
    ViewFixture f;
    SGNode* a = f.s.Find("A");
    auto* g = AsGeometryTri(dynamic_cast<SGRenderable*>(a)->Geometry().get());
    ASSERT_NE(g, nullptr);
    BakeInfo* record = g->GetOrCreateBakInfo({f.s.scene->GetRoot(), a}, BAKE_INFO_LIGHTMAP);
    ASSERT_NE(record, nullptr);
    record->m_LMUV.resize(g->Vertices().size());
    for (size_t i = 0; i < record->m_LMUV.size(); ++i) record->m_LMUV[i] = VERTEX2D(0.1f * i, 0.05f * i);
    auto state = [&](const char* name) {
      auto* geometry = AsGeometryTri(dynamic_cast<SGRenderable*>(f.s.Find(name))->Geometry().get());
      State st{geometry->Vertices(), geometry->Normals(), geometry->Indices(), {}};
      if (geometry == g) st.uv = record->m_LMUV;
      return st;
    };
    // (Selecting a node may move its pivot and so its vertices: the
    // geometries are read after.)
    f.s.Select(c.select);
    const State wasA = state("A"), wasB = state("B"), wasC = state("C");
    f.answer = InputResult{true, c.smoothness};
    ASSERT_TRUE(f.Run(Cmd::kSmoothModel)) << c.name;
    const State smoothA = state("A"), smoothB = state("B");
    const bool selectedA = c.select.front() == "A";
    EXPECT_EQ(smoothA == wasA, !selectedA) << c.name;
    EXPECT_FALSE(state(c.select.back().c_str()) == (c.select.back() == "A" ? wasA : wasB)) << c.name;
    EXPECT_TRUE(state("C") == wasC) << c.name << ": not selected";
    ASSERT_TRUE(f.s.Engine().Undo()) << c.name;
    EXPECT_TRUE(state("A") == wasA) << c.name << ": undo";
    EXPECT_TRUE(state("B") == wasB) << c.name << ": undo";
    ASSERT_TRUE(f.s.Engine().Redo()) << c.name;
    EXPECT_TRUE(state("A") == smoothA) << c.name << ": redo";
    EXPECT_TRUE(state("B") == smoothB) << c.name << ": redo";
  }
  // Cancelled: nothing is recorded.
  ViewFixture f;
  f.s.Select({"A"});
  f.answer = InputResult{false, 0.5f};
  ASSERT_TRUE(f.Run(Cmd::kSmoothModel));
  EXPECT_FALSE(f.s.Engine().Undo());
}

TEST(ViewRows, OptimizeDynamicsAsksFirstAndAlwaysReportsACount) {
  ViewFixture f;
  f.s.Select({"A"});
  f.boxAnswer = IDNO;
  ASSERT_TRUE(f.Run(Cmd::kOptimizeDynamics));
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0], NoticeCaption() + "|" + AppString(430));
  EXPECT_EQ(f.s.DescribeSelection(), "A") << "No changes nothing";
  f.boxAnswer = IDYES;
  ASSERT_TRUE(f.Run(Cmd::kOptimizeDynamics));
  ASSERT_EQ(f.boxes.size(), 3u);
  EXPECT_EQ(f.boxes[2], AppString(432) + "|" + FormatAppString(431, 0));
  EXPECT_EQ(f.s.DescribeSelection(), "");
}

TEST(ViewRows, CompatibilityModeFlipsAndTheWebPageFollowsTheLanguage) {
  ViewFixture f;
  EXPECT_EQ(f.Update(Cmd::kCompatibleMode).checked, 0);
  ASSERT_TRUE(f.Run(Cmd::kCompatibleMode));
  EXPECT_EQ(f.compatible, 1);
  EXPECT_EQ(f.Update(Cmd::kCompatibleMode).checked, 1);
  ASSERT_TRUE(f.Run(Cmd::kCompatibleMode));
  EXPECT_EQ(f.compatible, 0);
  ASSERT_TRUE(f.Run(Cmd::kOnline));
  f.english = false;
  ASSERT_TRUE(f.Run(Cmd::kOnline));
  ASSERT_EQ(f.pages.size(), 2u);
  EXPECT_EQ(f.pages[0], MakerPageUrl(true));
  EXPECT_TRUE(f.pages[0].ends_with("/en"));
  EXPECT_TRUE(f.pages[1].ends_with("/cn"));
  EXPECT_TRUE(f.changes.flags_.empty());
}

}  // namespace
