// The editing rows of the command road, one table row per command, on a
// small scene in a viewer without a window: each command changes the scene
// or the selection as its row says, and one Undo (also a command of the
// road) gives the scene back as it was. The context menu's choice of popup
// and the menu as shown, and the Objects tab's reading of the selection.

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "api/ILightSourceMan.h"
#include "app/frame/CommandIds.h"
#include "app/frame/CommandRouter.h"
#include "app/frame/ContextMenu.h"
#include "app/frame/EditCommands.h"
#include "app/pages/ObjectPages.h"
#include "objects/lights/LightSources.h"
#include "objects/probe/ReflectProbes.h"
#include "foundation/core/Observer.h"
#include "foundation/params/RenderingParam.h"
#include "scenegraph/nodes/ShaderAniState.h"
#include "platform/Messages.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

using editing_test::EditingScene;

struct EditFixture {
  explicit EditFixture(const std::vector<std::string>& names = {"A", "B", "C", "G1"}) : s(names) {
    EditCommandHost host;
    host.targets = [this] {
      EditTargets t;
      t.scene = s.scene.get();
      t.viewer = s.viewer.get();
      t.opera = &s.Engine();
      return t;
    };
    host.pressViewKey = [this](UINT key) { keys.push_back(key); };
    host.messageBox = [this](const std::string& text, const std::string&, UINT) {
      boxes.push_back(text);
      return answer;
    };
    host.exportSelection = [this] { ++exports; };
    host.showModelInfo = [this](bool selection) { modelInfo.push_back(selection); };
    host.lastEditCommand = &lastEdit;
    AddEditCommands(router, std::move(host));
  }
  bool Run(UINT command) { return router.OnCommand(command, 0); }
  CCmdUI Update(UINT command) {
    CCmdUI ui(command);
    router.OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui;
  }

  EditingScene s;
  CCommandRouter router;
  std::vector<UINT> keys;
  std::vector<std::string> boxes;
  std::vector<bool> modelInfo;
  UINT lastEdit = 0;
  int answer = IDOK;
  int exports = 0;
};

struct RowCase {
  const char* name;
  std::vector<UINT> commands;        // run in order
  std::vector<std::string> select;   // selected before
  const char* scene;                 // the scene after ("" : unchanged)
  const char* selection;             // the selection after
  bool undoable;                     // one Undo gives the scene back
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

class EditRowTable : public ::testing::TestWithParam<RowCase> {};

const char* const kScene = "A@0.00,0.00,0.00 B@2.00,0.00,0.00 C@4.00,0.00,0.00 G1@6.00,0.00,0.00";

TEST_P(EditRowTable, TheCommandActsOnTheSelectionAndUndoGivesTheSceneBack) {
  const RowCase& c = GetParam();
  EditFixture f;
  ASSERT_EQ(f.s.Describe(), kScene);
  f.s.Select(c.select);
  for (UINT command : c.commands) {
    EXPECT_EQ(f.Update(command).enabled, 1) << command;
    EXPECT_TRUE(f.Run(command)) << command;
  }
  EXPECT_EQ(f.s.Describe(), *c.scene ? c.scene : kScene);
  EXPECT_EQ(f.s.DescribeSelection(), c.selection);
  if (!c.undoable) return;
  ASSERT_TRUE(f.Run(Cmd::kUndo));
  EXPECT_EQ(f.s.Describe(), kScene) << "undo did not give the scene back";
  ASSERT_TRUE(f.Run(Cmd::kRedo));
  EXPECT_EQ(f.s.Describe(), *c.scene ? c.scene : kScene) << "redo did not repeat the step";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EditRowTable,
    ::testing::Values(
        RowCase{"Hide", {Cmd::kHide}, {"A"}, "A[h]@0.00,0.00,0.00 B@2.00,0.00,0.00 C@4.00,0.00,0.00 G1@6.00,0.00,0.00", "", true},
        RowCase{"Lock", {Cmd::kLock}, {"A", "B"},
                "A[l]@0.00,0.00,0.00 B[l]@2.00,0.00,0.00 C@4.00,0.00,0.00 G1@6.00,0.00,0.00", "", true},
        RowCase{"UnHideLast", {Cmd::kHide, Cmd::kUnHideLast}, {"B"}, "", "", false},
        RowCase{"UnlockAll", {Cmd::kLock, Cmd::kUnlockAll}, {"B"}, "", "", false},
        RowCase{"MenuDeleteIsAKeyOfTheView", {Cmd::kMenuDelete}, {"A"}, "", "A", false},
        RowCase{"RibbonDelete", {Cmd::kDelete}, {"A"}, "B@2.00,0.00,0.00 C@4.00,0.00,0.00 G1@6.00,0.00,0.00", "", true},
        RowCase{"MenuCut", {Cmd::kMenuCut}, {"C"}, "A@0.00,0.00,0.00 B@2.00,0.00,0.00 G1@6.00,0.00,0.00", "", true},
        RowCase{"CreateGroup", {Cmd::kCreateGroup}, {"A", "B"},
                "C@4.00,0.00,0.00 G1@6.00,0.00,0.00 New Created Compeont@0.00,0.00,0.00", "New Created Compeont", true},
        RowCase{"Explode", {Cmd::kExplode}, {"G1"},
                "A@0.00,0.00,0.00 B@2.00,0.00,0.00 C@4.00,0.00,0.00 G1.in@6.00,0.00,0.00", "G1.in", true},
        RowCase{"ClearSelection", {Cmd::kClearSelection}, {"A", "C"}, "", "", false},
        RowCase{"EditThisGroupSelectsNothingInside", {Cmd::kEditGroup}, {"G1"}, "", "", false},
        RowCase{"QuitToRoot", {Cmd::kEditGroup, Cmd::kQuitToRoot}, {"G1"}, "", "", false},
        RowCase{"SelectSameMaterial", {Cmd::kSelectSameMaterial}, {"A"}, "", "#3", false},
        RowCase{"EditModeOffClearsTheSelection", {Cmd::kEditMode}, {"A"}, "", "", false},
        RowCase{"DirectSelectOnClearsTheSelection", {Cmd::kDirectSelect}, {"B"}, "", "", false}));

TEST(EditRows, CopyPasteAndTheEditCommandRecord) {
  EditFixture f;
  f.s.Select({"A"});
  EXPECT_TRUE(f.Run(Cmd::kMenuCopy));
  EXPECT_EQ(f.lastEdit, Cmd::kCopy);
  EXPECT_NE(f.s.Engine().GetCopySource(), nullptr);
  // The copy is placed with the mouse: the paste starts the placing state.
  EXPECT_TRUE(f.Run(Cmd::kMenuPaste));
  EXPECT_EQ(f.lastEdit, Cmd::kPaste);
  EXPECT_TRUE(f.s.Engine().IsAdding());
  // Without a selection, copy and cut record the command and do nothing else.
  EditFixture g;
  EXPECT_TRUE(g.Run(Cmd::kCut));
  EXPECT_EQ(g.lastEdit, Cmd::kCut);
  EXPECT_EQ(g.s.Describe(), kScene);
  EXPECT_EQ(g.s.DescribeHistory(), "0/0");
  EXPECT_TRUE(g.Run(Cmd::kMove));
  EXPECT_TRUE(g.s.Engine().IsEditFlagSet());
  EXPECT_EQ(g.Update(Cmd::kMove).checked, 1);
  EXPECT_EQ(g.Update(Cmd::kSelect).checked, 0);
  EXPECT_TRUE(g.Run(Cmd::kSelect));
  EXPECT_FALSE(g.s.Engine().IsEditFlagSet());
}

TEST(EditRows, TheMenuDeleteGoesAsTheDeleteKeyAndNoSelectionGivesItsNotice) {
  EditFixture f;
  f.s.Select({"B"});
  f.Run(Cmd::kMenuDelete);
  EXPECT_EQ(f.keys, std::vector<UINT>{VK_DELETE});
  f.s.Select({});
  f.Run(Cmd::kSelectSameShape);
  f.Run(Cmd::kSelectSameMaterial);
  EXPECT_EQ(f.boxes.size(), 2u);
  f.Run(Cmd::kModelInfoSelection);
  f.Run(Cmd::kModelInfo);
  EXPECT_EQ(f.modelInfo, (std::vector<bool>{true, false}));
}

TEST(EditRows, FaceCameraRowsSetAndClearTheFlagsBelowTheSelection) {
  EditFixture f;
  SGNode* a = f.s.Find("A");
  SGNode* inner = f.s.Find("G1.in");
  a->SetFaceCamera(true);
  a->SetFaceCameraReverse(true);
  f.s.Select({"A"});
  f.Run(Cmd::kFaceCamera);
  EXPECT_TRUE(a->IsFaceCamera());
  EXPECT_FALSE(a->IsFaceCameraReverse());
  f.Run(Cmd::kFaceCameraFlipped);
  EXPECT_TRUE(a->IsFaceCameraReverse());
  inner->SetFaceCamera(true);
  f.s.Select({"G1"});
  f.Run(Cmd::kDisableFaceCamera);
  EXPECT_FALSE(inner->IsFaceCamera());
  // Everywhere: face camera off, the flipped flag left as it was.
  f.s.Select({});
  f.Run(Cmd::kDisableAllFaceCamera);
  EXPECT_FALSE(a->IsFaceCamera());
  EXPECT_TRUE(a->IsFaceCameraReverse());
}

// The sway rows on the selected nodes A, B and C, one row per case: the
// sway values they leave (none: no shader animation state), the questions
// asked and the wind; one Undo gives the nodes and the wind back as they
// were, Redo repeats the step.
TEST(EditRows, SwayRowsSetOrTakeTheSwayAndUndoGivesItBack) {
  constexpr float kNone = FLT_MAX;
  const struct {
    const char* name;
    std::vector<UINT> before;  // run first, not undone
    UINT command;
    int answer;
    float sway;  // of each selected node after the command
    size_t questions;
    int windOn;
  } cases[] = {{"SwayAnsweredNoAsksForEachNode", {}, Cmd::kSwayWithWind, IDNO, 0.5f, 3, 0},
               {"SwayAnsweredYesTurnsTheWindOnOnce", {}, Cmd::kSwayWithWind, IDYES, 0.5f, 1, 1},
               {"CloseSwayTakesTheStatesAway", {Cmd::kSwayWithWind}, Cmd::kCloseSway, IDNO, kNone, 0, 0}};
  for (const auto& c : cases) {
    EditFixture f;
    f.answer = c.answer == IDYES ? IDNO : c.answer;
    f.s.Select({"A", "B", "C"});
    for (UINT command : c.before) f.Run(command);
    f.answer = c.answer;
    f.boxes.clear();
    RenderingParam& param = f.s.scene->GetRenderingParam();
    param.WindSpeed = 0.25f;
    auto sways = [&] {
      std::vector<float> values;
      for (const char* name : {"A", "B", "C"}) {
        ShaderAniState* state = f.s.Find(name)->GetAniState();
        values.push_back(state ? state->Hardness : kNone);
      }
      return values;
    };
    const std::vector<float> was = sways();
    EXPECT_EQ(f.Update(c.command).enabled, 1) << c.name;
    ASSERT_TRUE(f.Run(c.command)) << c.name;
    EXPECT_EQ(sways(), std::vector<float>(3, c.sway)) << c.name;
    EXPECT_EQ(f.boxes.size(), c.questions) << c.name;
    EXPECT_EQ(param.WindOn, c.windOn) << c.name;
    EXPECT_FLOAT_EQ(param.WindSpeed, c.windOn ? 1.0f : 0.25f) << c.name;
    EXPECT_EQ(f.s.Find("G1")->GetAniState(), nullptr) << c.name << ": a node not selected";
    ASSERT_TRUE(f.Run(Cmd::kUndo)) << c.name;
    EXPECT_EQ(sways(), was) << c.name << ": undo";
    EXPECT_EQ(param.WindOn, 0) << c.name << ": undo";
    EXPECT_FLOAT_EQ(param.WindSpeed, 0.25f) << c.name << ": undo";
    ASSERT_TRUE(f.Run(Cmd::kRedo)) << c.name;
    EXPECT_EQ(sways(), std::vector<float>(3, c.sway)) << c.name << ": redo";
    EXPECT_EQ(param.WindOn, c.windOn) << c.name << ": redo";
  }
  // Nothing selected: nothing happens and nothing is recorded.
  EditFixture f;
  f.Run(Cmd::kSwayWithWind);
  EXPECT_TRUE(f.boxes.empty());
  EXPECT_EQ(f.s.Find("A")->GetAniState(), nullptr);
}

// "Flip Model" mirrors each selected node (its local matrix turns
// mirroring, the node keeps its box in its parent's frame); one Undo gives
// every matrix back exactly, Redo mirrors again; nothing selected, nothing
// is recorded.
TEST(EditRows, FlipModelMirrorsTheSelectedNodesAndUndoGivesTheirMatricesBack) {
  EditFixture f;
  SGNode* a = f.s.Find("A");
  SGNode* b = f.s.Find("B");
  a->GetOrCreateTransform() = MATH_LIB::Matrixd::rotate(0.4f, 0, 0, 1) * MATH_LIB::Matrixd::translate(3, 1, 0);
  // (Selecting a node may move its pivot: the matrices are read after.)
  f.s.Select({"A", "B"});
  const MATH_LIB::Matrixd wasA = a->GetCompondMatrix(), wasB = b->GetCompondMatrix();
  const SGBoundingBox boxA = a->GetBoundingBox();
  const MATH_LIB::Matrixd wasC = f.s.Find("C")->GetCompondMatrix();
  EXPECT_EQ(f.Update(Cmd::kFlipModel).enabled, 1);
  ASSERT_TRUE(f.Run(Cmd::kFlipModel));
  EXPECT_LT(a->GetCompondMatrix().det3(), 0.0f);
  EXPECT_LT(b->GetCompondMatrix().det3(), 0.0f);
  EXPECT_TRUE(f.s.Find("C")->GetCompondMatrix() == wasC) << "a node not selected";
  const SGBoundingBox mirroredBox = a->GetBoundingBox();
  EXPECT_NEAR((mirroredBox.Min() - boxA.Min()).length(), 0.0f, 1e-4f);
  EXPECT_NEAR((mirroredBox.Max() - boxA.Max()).length(), 0.0f, 1e-4f);
  const MATH_LIB::Matrixd mirroredA = a->GetCompondMatrix();
  ASSERT_TRUE(f.Run(Cmd::kUndo));
  EXPECT_TRUE(a->GetCompondMatrix() == wasA) << "undo";
  EXPECT_TRUE(b->GetCompondMatrix() == wasB) << "undo";
  ASSERT_TRUE(f.Run(Cmd::kRedo));
  EXPECT_TRUE(a->GetCompondMatrix() == mirroredA) << "redo";
  EXPECT_LT(b->GetCompondMatrix().det3(), 0.0f) << "redo";

  EditFixture none;
  const MATH_LIB::Matrixd before = none.s.Find("A")->GetCompondMatrix();
  none.Run(Cmd::kFlipModel);
  none.Run(Cmd::kUndo);
  EXPECT_TRUE(none.s.Find("A")->GetCompondMatrix() == before);
}

TEST(EditRows, ExportSelectionHandsTheSelectionToTheDocumentsExport) {
  EditFixture f;
  f.s.Select({"A"});
  EXPECT_EQ(f.Update(Cmd::kExportSelection).enabled, 1);
  f.Run(Cmd::kExportSelection);
  EXPECT_EQ(f.exports, 1);
}

TEST(EditRows, WorkNotBuiltYetShowsDisabledAndNothingWithoutAScene) {
  EditFixture f;
  for (UINT command : PendingEditCommands()) {
    EXPECT_EQ(f.Update(command).enabled, 0) << command;
    EXPECT_FALSE(f.router.HasHandler(command)) << command;
  }
  CCommandRouter empty;
  EditCommandHost none;
  none.targets = [] { return EditTargets(); };
  AddEditCommands(empty, none);
  CCmdUI hide(Cmd::kHide);
  empty.OnCmdMsg(Cmd::kHide, CN_UPDATE_COMMAND_UI, &hide, nullptr);
  EXPECT_EQ(hide.enabled, 0);
  EXPECT_TRUE(empty.OnCommand(Cmd::kHide, 0));  // handled, and nothing happens
}

// Records the change words the scene sends.
struct ChangeRecorder : CObserver {
  void OnChange(DWORD flags) override { flags_.push_back(flags); }
  std::vector<DWORD> flags_;
};

TEST(EditRows, ClearingProbesIsAProbeChangeSoSurfacesTakeAnotherProbeOrNoneAndUndoHangsThemBack) {
  // The probe notice (0x10000) makes the probe manager link every drawn
  // surface anew; without it a floor kept mirroring a cleared probe.
  for (const UINT command : {Cmd::kClearPlaneProbes, Cmd::kClearBoxProbes}) {
    EditFixture f;
    ref_pointer<ReflectProbe> probe;
    if (command == Cmd::kClearPlaneProbes)
      probe = new PlaneReflectProbe(1.0f);
    else
      probe = new EnvReflectProbe(1.0f);
    f.s.scene->GetRoot()->Attatch(probe.get(), f.s.scene.get());
    f.s.scene->RegisterBuiltInObservers();  // as the program's scenes have them
    ChangeRecorder changes;
    f.s.scene->AddObserver(&changes);
    EnvMapsDirty() = false;
    ASSERT_TRUE(f.Run(command));
    EXPECT_TRUE(probe->Parents().empty());
    ASSERT_EQ(changes.flags_.size(), 1u) << command;
    EXPECT_TRUE(changes.flags_[0] & 0x10000) << command;
    EXPECT_TRUE(EnvMapsDirty()) << command << ": the maps are drawn again";
    // One step: Undo hangs the probe on its node again, Redo clears it.
    changes.flags_.clear();
    ASSERT_TRUE(f.Run(Cmd::kUndo));
    ASSERT_EQ(probe->Parents().size(), 1u) << command << ": undo";
    EXPECT_EQ(probe->Parents().front(), f.s.scene->GetRoot()) << command;
    ASSERT_FALSE(changes.flags_.empty()) << command;
    EXPECT_TRUE(changes.flags_.back() & 0x10000) << command;
    ASSERT_TRUE(f.Run(Cmd::kRedo));
    EXPECT_TRUE(probe->Parents().empty()) << command << ": redo";
    f.s.scene->RemoveObserver(&changes);
  }
  // Nothing to clear: nothing is recorded.
  EditFixture none;
  const std::string history = none.s.DescribeHistory();
  ASSERT_TRUE(none.Run(Cmd::kClearBoxProbes));
  EXPECT_EQ(none.s.DescribeHistory(), history);
}

TEST(EditRows, StandardViewsKeepTheDistanceAlongTheirDirection) {
  const VERTEX3D centre(1, 2, 3), eye(1, 2, 13);
  VERTEX3D e, up;
  ASSERT_TRUE(StandardView(Cmd::kViewStandard, eye, centre, &e, &up));
  EXPECT_NEAR((e - centre).length(), 17.3205f, 1e-3f);
  EXPECT_NEAR(e.x - centre.x, 10.0f, 1e-4f);
  EXPECT_EQ(up.z, 1.0f);
  ASSERT_TRUE(StandardView(Cmd::kViewBottom, eye, centre, &e, &up));
  EXPECT_NEAR(e.z, -7.0f, 1e-4f);
  EXPECT_EQ(up.y, -1.0f);
  ASSERT_TRUE(StandardView(Cmd::kViewLeft, eye, centre, &e, &up));
  EXPECT_NEAR(e.x, 11.0f, 1e-4f);
  // The odd ids between them leave the view as it is.
  EXPECT_FALSE(StandardView(Cmd::kViewTop + 1, eye, centre, &e, &up));
  EXPECT_FALSE(StandardView(Cmd::kViewStandard + 2, eye, centre, &e, &up));
}

// ---- the context menu -------------------------------------------------------------------

TEST(ContextMenu, ThePopupFollowsTheSelection) {
  EditingScene s({"A", "B", "Ground Node"});
  auto choose = [&](const std::vector<std::string>& names, bool direct) {
    s.Select(names);
    return ChooseContextMenu(s.Engine(), direct);
  };
  const struct {
    std::vector<std::string> select;
    bool direct;
    int popup;
    ContextMenuHook hook;
  } cases[] = {
      {{}, false, 1, ContextMenuHook::kNoSel},
      {{"A"}, false, 0, ContextMenuHook::kObjSel},
      {{"A"}, true, 2, ContextMenuHook::kDirectSel},
      {{"A", "B"}, false, 0, ContextMenuHook::kObjSel},
      {{"A", "B"}, true, 2, ContextMenuHook::kDirectSel},
      {{"Ground Node"}, false, 1, ContextMenuHook::kDirectSel},
  };
  for (const auto& c : cases) {
    const ContextMenuChoice choice = choose(c.select, c.direct);
    EXPECT_EQ(choice.popup, c.popup) << c.select.size() << " direct " << c.direct;
    EXPECT_EQ(choice.hook, c.hook) << c.select.size() << " direct " << c.direct;
  }
  // An object that is no node (a light) gets popup 3.
  ref_pointer<LightSource_Point> light = new LightSource_Point();
  s.Engine().SetSelection(light->CreateOpera(*s.scene));
  const ContextMenuChoice choice = ChooseContextMenu(s.Engine(), false);
  EXPECT_EQ(choice.popup, 3);
  EXPECT_EQ(choice.hook, ContextMenuHook::kObjSel);
}

const ContextMenuItem* FindItem(const std::vector<ContextMenuItem>& items, UINT command) {
  for (const ContextMenuItem& item : items) {
    if (item.command == command && !item.IsSubMenu()) return &item;
    if (const ContextMenuItem* inner = FindItem(item.items, command)) return inner;
  }
  return nullptr;
}

TEST(ContextMenu, ThePluginsItemsComeFirstAndEveryItemWorksOrIsDisabled) {
  EditFixture f;
  f.s.Select({"A"});
  NativeMenu plugins;
  InsertMenuA(&plugins, 0, MF_BYPOSITION | MF_STRING, 40004, "Walk");
  InsertMenuA(&plugins, 0, MF_BYPOSITION | MF_STRING, 40005, "Run");
  for (int popup = 0; popup < 4; ++popup) {
    const std::vector<ContextMenuItem> shown = BuildContextMenu(
        popup, plugins, [&f](UINT id) { return f.Update(id); }, [&f](UINT id) { return f.router.HasHandler(id); });
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Run");
    EXPECT_EQ(shown[1].text, "Walk");
    EXPECT_EQ(shown[2].command, 0u) << "a separator after the plug-ins' items";
    std::function<void(const std::vector<ContextMenuItem>&)> walk = [&](const std::vector<ContextMenuItem>& items) {
      for (const ContextMenuItem& item : items) {
        walk(item.items);
        if (item.IsSubMenu() || item.command == 0 || item.command >= 40000) continue;
        // The menu of an object that is no model has no geometry to export.
        const bool noGeometry = popup == 3 && item.command == Cmd::kExportSelection;
        EXPECT_EQ(item.enabled, f.router.HasHandler(item.command) && !noGeometry) << popup << " " << item.text;
      }
    };
    walk(shown);
  }
  // The switches are ticked as the scene has them.
  f.s.scene->GetRenderingParam().DirectSelect = 1;
  const std::vector<ContextMenuItem> menu = BuildContextMenu(
      0, NativeMenu(), [&f](UINT id) { return f.Update(id); }, [&f](UINT id) { return f.router.HasHandler(id); });
  ASSERT_NE(FindItem(menu, Cmd::kDirectSelect), nullptr);
  EXPECT_TRUE(FindItem(menu, Cmd::kDirectSelect)->checked);
  EXPECT_TRUE(FindItem(menu, Cmd::kEditMode)->checked);
  EXPECT_TRUE(FindItem(menu, Cmd::kFlipModel)->enabled);
  // Popup 1 offers the character plug-in's add command.
  EXPECT_NE(FindItem(ContextMenuItems(1), kAddCharacterCommand), nullptr);
}

// ---- the Objects tab's kinds ------------------------------------------------------------

TEST(ObjectPages, TheSelectionKindNamesTheLightSoundOrModels) {
  EditingScene s({"A", "B"});
  EXPECT_EQ(ClassifySelection(s.scene.get(), &s.Engine()), kSelNone);
  s.Select({"A", "B"});
  EXPECT_EQ(ClassifySelection(s.scene.get(), &s.Engine()), kSelModels);
  EXPECT_EQ(ClassifySelection(nullptr, &s.Engine()), kSelNone);
  const struct {
    ref_pointer<Local_LightSource> light;
    int kind;
  } lights[] = {{new LightSource_Point(), kSelPointLight},
                {new LightSource_Spot(), kSelSpotLight},
                {new LightSource_IES(), kSelSpotLight},
                {new LightSource_Area(), kSelAreaLight},
                {new LightSource_Directional(), kSelDirectionalLight}};
  for (const auto& c : lights) {
    // A light the scene does not list (taken out by an undo) is no light.
    s.Engine().SetSelection(c.light->CreateOpera(*s.scene));
    EXPECT_EQ(ClassifySelection(s.scene.get(), &s.Engine()), kSelNone);
    s.scene->GetLightSourceMan()->Add(ref_pointer<Attatchment>(c.light.get()));
    s.Engine().SetSelection(c.light->CreateOpera(*s.scene));
    EXPECT_EQ(ClassifySelection(s.scene.get(), &s.Engine()), c.kind);
  }
}

}  // namespace
