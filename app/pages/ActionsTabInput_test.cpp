// The Actions tab in the program under a private X server, worked with
// input through the X server (the XTest extension): an object of the sample
// scene clicked in the view, the "Actions" tab clicked open, "Add" on the
// track editor gives the object a track with a point at its placement, and
// Ctrl+Z in the view takes the track off again (the editor then offers only
// "Add"). Then each control of the three pages, worked as its event does,
// writes the field it names and undo restores it; each control worked with
// clicks, typing and drags is one Ctrl+Z and one Ctrl+Y and is kept through
// Ctrl+S and reopening; and the object deleted while its pages show takes
// no writes from them.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "api/IAniTrackMan.h"
#include "api/IAnimation.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "app/ProgramTestFixture.h"
#include "app/core/TirSoftDoc.h"
#include "app/core/TirSoftView.h"
#include "app/pages/ActionPages.h"
#include "app/pages/FunctionView.h"
#include "foundation/params/RenderingParam.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/animation/Animatable.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/ShaderAniState.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

class ActionsTabInputTest : public ProgramTestFixture {
 protected:
  ActionsTabInputTest() : ProgramTestFixture("actions-tab", std::chrono::seconds(90)) {}
  void SetUp() override {
    ProgramTestFixture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input";
  }
  CTabAction& Tab() { return *frame->GetFunctionView()->ActionsTab(); }
  TirvaneEngineAPI::IOperaEngine* Opera() { return app->GetOperaEngine(); }
  template <class Page>
  Page* Shown() {
    for (CDlgExten* rollout : Tab().Rollouts())
      if (auto* page = dynamic_cast<Page*>(rollout); page && page->HasWindow()) return page;
    return nullptr;
  }
  ObjectPageContext Context() { return CurrentObjectContext(); }

  // Scrolls the tab with the wheel until the window shows whole.
  bool ScrollIntoSight(wxWindow* window) {
    if (!window) return false;
    for (int i = 0; i < 30; ++i) {
      const wxRect shown = Tab().GetScreenRect();
      const wxRect rect = window->GetScreenRect();
      if (rect.height > 0 && window->IsShownOnScreen() && shown.Contains(rect)) return true;
      const wxPoint over(shown.x + shown.width - 12, shown.y + shown.height / 2);
      const std::string wheel = rect.y > shown.y ? "5" : "4";
      Drive({"mousemove", "--sync", std::to_string(over.x), std::to_string(over.y), "sleep", "0.2", "click", wheel},
            [] { return true; });
    }
    return false;
  }
  bool ClickOn(wxWindow* window, const std::function<bool()>& done) {
    if (!ScrollIntoSight(window) || SettledScreenRect(window).IsEmpty()) return false;
    return Drive(Click(xdotool_input::Centre(window->GetScreenRect())), done);
  }
  // A click into a text box, its text replaced by the typed one, then Enter.
  bool TypeInto(wxWindow* box, const std::string& text, const std::function<bool()>& done) {
    if (!ScrollIntoSight(box) || SettledScreenRect(box).IsEmpty()) return false;
    std::vector<std::string> chain = Click(xdotool_input::Centre(box->GetScreenRect()));
    chain.insert(chain.end(), {"sleep", "0.3", "key", "ctrl+a", "sleep", "0.2"});
    const std::vector<std::string> typed = xdotool_input::TypeKeys(text);
    chain.insert(chain.end(), typed.begin(), typed.end());
    chain.insert(chain.end(), {"sleep", "0.2", "key", "Return"});
    return Drive(chain, done);
  }
  // A drag of a trackbar's thumb from a third of its width to two thirds,
  // in many small steps.
  bool DragAcross(wxWindow* slider, const std::function<bool()>& done) {
    if (!ScrollIntoSight(slider) || SettledScreenRect(slider).IsEmpty()) return false;
    const wxRect rect = slider->GetScreenRect();
    const int y = rect.y + rect.height / 2;
    const int from = rect.x + rect.width / 3;
    std::vector<std::string> drag{"mousemove", "--sync", std::to_string(from), std::to_string(y),
                                  "sleep", "0.3", "mousedown", "1", "sleep", "0.2"};
    for (int step = 1; step <= 20; ++step)
      drag.insert(drag.end(), {"mousemove", "--sync", std::to_string(from + step * (rect.width / 3) / 20),
                               std::to_string(y), "sleep", "0.05"});
    drag.insert(drag.end(), {"sleep", "0.2", "mouseup", "1"});
    return Drive(drag, done);
  }
  // Keys into the main window, which takes its menu's shortcuts.
  bool KeysInFrame(const std::vector<std::string>& keys, const std::function<bool()>& done) {
    std::vector<std::string> chain{"windowfocus", "--sync", std::to_string(frame->GetEngineWindow()->window), "sleep",
                                   "0.3", "key", "--delay", "120"};
    chain.insert(chain.end(), keys.begin(), keys.end());
    return Drive(chain, done);
  }
  // Where a node hangs in the tree: the child indices from the root down.
  static bool PathTo(SGNode* from, SGNode* node, std::vector<size_t>& path) {
    if (from == node) return true;
    size_t i = 0;
    for (const ref_pointer<SGNode>& child : from->Children()) {
      path.push_back(i++);
      if (child && PathTo(child.get(), node, path)) return true;
      path.pop_back();
    }
    return false;
  }
  static SGNode* NodeAt(SGNode* root, const std::vector<size_t>& path) {
    SGNode* node = root;
    for (size_t index : path) {
      if (!node || index >= node->Children().size()) return nullptr;
      node = std::next(node->Children().begin(), long(index))->get();
    }
    return node;
  }
  // The Actions tab clicked open with the object at the middle of the view
  // selected; the track editor and the sway page shown.
  void OpenTabOnClickedNode() {
    ASSERT_FALSE(SettledScreenRect(frame->GetView()).IsEmpty());
    ASSERT_TRUE(Drive(Click(At(0.5, 0.55)), [this] { return ActionPages::SelectedNode(Context()) != nullptr; }))
        << "the click selected no node";
    auto* tabs = dynamic_cast<wxNotebook*>(Tab().GetParent());
    ASSERT_NE(tabs, nullptr);
    ASSERT_FALSE(SettledScreenRect(tabs).IsEmpty());
    const wxPoint actions = TabAt(*tabs, 1);
    ASSERT_NE(actions, wxDefaultPosition) << "no Actions tab on the screen";
    ASSERT_TRUE(Drive(Click(actions), [this] { return Shown<CTrackEditDlg>() && Shown<CDlgDynamicParameter>(); }))
        << "the tab shows no track editor";
  }
  CTrackEditDlg& Editor() {
    CTrackEditDlg* editor = nullptr;
    Pump([&] { return (editor = Shown<CTrackEditDlg>()) != nullptr; }, 10s);
    EXPECT_NE(editor, nullptr);
    return *editor;
  }
  CDlgDynamicParameter& Sway() {
    CDlgDynamicParameter* sway = nullptr;
    Pump([&] { return (sway = Shown<CDlgDynamicParameter>()) != nullptr; }, 10s);
    EXPECT_NE(sway, nullptr);
    return *sway;
  }
};

TEST_F(ActionsTabInputTest, AddOnTheTrackEditorGivesTheClickedObjectATrackAndCtrlZTakesItOff) {
  // An object of the house clicked in the view.
  ASSERT_FALSE(SettledScreenRect(frame->GetView()).IsEmpty());
  ASSERT_TRUE(Drive(Click(At(0.5, 0.55)), [this] { return ActionPages::SelectedAnimatable(Context()) != nullptr; }))
      << "the click selected nothing that moves along a track";
  ANITRACK::CAnimatable* object = ActionPages::SelectedAnimatable(Context());
  ANITRACK::CAniTrack* before = ActionPages::SelectedTrack(Context());
  const size_t pointsBefore = before ? before->m_Points.size() : 0;
  const int tracksBefore = app->GetScene()->GetAniTrackMan()->GetTrackCount();

  // The "Actions" tab clicked: the sway page and the track editor.
  auto* tabs = dynamic_cast<wxNotebook*>(Tab().GetParent());
  ASSERT_NE(tabs, nullptr);
  ASSERT_FALSE(SettledScreenRect(tabs).IsEmpty());
  const wxPoint actions = TabAt(*tabs, 1);
  ASSERT_NE(actions, wxDefaultPosition) << "no Actions tab on the screen";
  ASSERT_TRUE(Drive(Click(actions), [this] { return Shown<CTrackEditDlg>() && Shown<CDlgDynamicParameter>(); }))
      << "the tab shows no track editor";
  EXPECT_EQ(frame->GetFunctionView()->SelectedTab(), 1);
  CTrackEditDlg* editor = Shown<CTrackEditDlg>();
  ASSERT_TRUE(editor->Button("Add")->IsEnabled());
  EXPECT_EQ(editor->Button("Delete")->IsEnabled(), before != nullptr) << "without a track only \"Add\" works";
  EXPECT_EQ(editor->Button("Add")->GetLabel(), "Add(Space)");

  // "Add": the object's track gets a point at the object's placement.
  const wxRect add = SettledScreenRect(editor->Button("Add"));
  ASSERT_FALSE(add.IsEmpty());
  ASSERT_TRUE(Drive(Click(xdotool_input::Centre(add)), [&] {
    ANITRACK::CAniTrack* track = ActionPages::SelectedTrack(Context());
    return track && track->m_Points.size() == pointsBefore + 1;
  })) << "the click on \"Add\" added no point";
  ANITRACK::CAniTrack* track = ActionPages::SelectedTrack(Context());
  EXPECT_TRUE(track->m_Points.back()->m_Matrix == object->GetCompondMatrix());
  EXPECT_EQ(track->m_iCurrentPoint, static_cast<int>(pointsBefore));
  EXPECT_EQ(app->GetScene()->GetAniTrackMan()->GetTrackCount(), tracksBefore + (before ? 0 : 1));
  Pump([this] {
    CTrackEditDlg* shown = Shown<CTrackEditDlg>();
    return shown && shown->Button("Delete") && shown->Button("Delete")->IsEnabled();
  });
  editor = Shown<CTrackEditDlg>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->Button("Delete")->IsEnabled()) << "with a track every control works";
  EXPECT_TRUE(editor->SpeedSlider()->IsEnabled());
  EXPECT_EQ(editor->SpeedEdit()->GetValue(), wxString::Format("%g", double(track->m_fSpeed)));
  Pump([] { return false; }, 2s);
  // The screen as the user sees it, for a look.
  testing_support::WindowColours(display, DefaultRootWindow(display), dir + "added.ppm");

  // Ctrl+Z in the view: the point goes, and a track the click made with it.
  ASSERT_TRUE(KeysInView({"ctrl+z"}, [&] {
    ANITRACK::CAniTrack* now = ActionPages::SelectedTrack(Context());
    return (now ? now->m_Points.size() : 0) == pointsBefore;
  })) << "undo left the point";
  EXPECT_EQ(ActionPages::SelectedTrack(Context()), before);
  EXPECT_EQ(app->GetScene()->GetAniTrackMan()->GetTrackCount(), tracksBefore);
  Pump([this] {
    CTrackEditDlg* shown = Shown<CTrackEditDlg>();
    return shown && shown->Button("Delete") && !shown->Button("Delete")->IsEnabled();
  });
  editor = Shown<CTrackEditDlg>();
  ASSERT_NE(editor, nullptr) << "the editor stays for the selected object";
  if (!before) {
    EXPECT_FALSE(editor->Button("Delete")->IsEnabled()) << "the page shows the track gone";
    EXPECT_TRUE(editor->Button("Add")->IsEnabled());
  }
}

TEST_F(ActionsTabInputTest, EachControlOfThePagesWritesItsFieldAndUndoRestoresIt) {
  TirvaneEngineAPI::IOperaEngine* opera = Opera();
  ASSERT_NE(opera, nullptr);
  frame->GetFunctionView()->SelectTab(1);
  Pump([] { return false; }, 1s);
  // Nothing selected: no pages.
  opera->SetSelection(nullptr);
  Pump([this] { return Shown<CTrackEditDlg>() == nullptr; }, 5s);
  EXPECT_EQ(Shown<CTrackEditDlg>(), nullptr);
  ASSERT_TRUE(Drive(Click(At(0.5, 0.55)), [this] { return ActionPages::SelectedNode(Context()) != nullptr; }))
      << "the click selected no node";
  Pump([this] { return Shown<CTrackEditDlg>() && Shown<CDlgDynamicParameter>(); });
  CTrackEditDlg* editor = Shown<CTrackEditDlg>();
  CDlgDynamicParameter* sway = Shown<CDlgDynamicParameter>();
  ASSERT_TRUE(editor && sway);
  SGNode* node = ActionPages::SelectedNode(Context());
  auto undo = [&] {
    ASSERT_TRUE(opera->Undo());
    Pump([] { return false; }, 1s);
    editor = Shown<CTrackEditDlg>();
    sway = Shown<CDlgDynamicParameter>();
    ASSERT_TRUE(editor && sway) << "the pages stay for the selection";
  };

  // A track to edit: two points.
  editor->OnAddPoint();
  editor->OnAddPoint();
  ANITRACK::CAniTrack* track = ActionPages::SelectedTrack(Context());
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->m_Points.size(), 2u);

  // The speed: typed with Enter, and from the trackbar.
  const float speed = track->m_fSpeed;
  editor->SpeedEdit()->ChangeValue("2.5");
  editor->ApplySpeedEdit();
  EXPECT_FLOAT_EQ(track->m_fSpeed, 2.5f);
  EXPECT_EQ(editor->SpeedSlider()->GetValue(), std::min(2500, editor->SpeedSlider()->GetMax()));
  undo();
  EXPECT_FLOAT_EQ(track->m_fSpeed, speed);
  EXPECT_EQ(editor->SpeedEdit()->GetValue(), wxString::Format("%g", double(speed))) << "the page shows it undone";
  editor->SpeedEdit()->ChangeValue("fast");
  editor->ApplySpeedEdit();
  EXPECT_FLOAT_EQ(track->m_fSpeed, speed) << "a text that is no number changes nothing";
  editor->SpeedSlider()->SetValue(1234);
  editor->ApplySpeedSlider();
  EXPECT_FLOAT_EQ(track->m_fSpeed, std::min(1234, editor->SpeedSlider()->GetMax()) * 0.001f);
  undo();
  EXPECT_FLOAT_EQ(track->m_fSpeed, speed);

  // "Loop" cleared, then "Specific": the animation list shows under the
  // editor; "Auto" takes it away.
  editor->LoopBox()->SetValue(false);
  editor->OnLoop();
  EXPECT_FALSE(track->m_bLoop);
  undo();
  EXPECT_TRUE(track->m_bLoop);
  EXPECT_TRUE(editor->LoopBox()->GetValue());
  editor->OnSpecific();
  EXPECT_FALSE(track->m_bAutoPlayOnNoneEditMode);
  EXPECT_FALSE(track->m_bFollowEveryAnimation);
  EXPECT_NE(Shown<CDlgAssignedAniList>(), nullptr) << "\"Specific\" shows the animation list";
  CDlgAssignedAniList* list = Shown<CDlgAssignedAniList>();
  ASSERT_NE(list, nullptr);
  // The sample's animations name the boxes; a box without one is disabled.
  TirvaneEngineAPI::IAnimationManager* animations = app->GetScene()->GetAnimationManager();
  const int count = animations ? animations->GetAnimationCount() : 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->Box(i)->IsEnabled(), i < count) << i;
    if (i >= count) {
      EXPECT_EQ(list->Box(i)->GetLabel().ToStdString(wxConvUTF8), CDlgAssignedAniList::kNoAnimation);
    }
  }
  if (count > 0) {
    list->Box(0)->SetValue(true);
    list->ApplyChecks();
    EXPECT_EQ(track->m_AnimationNames, std::vector<std::string>{animations->GetAnimation(0)->GetName()});
    undo();
    EXPECT_TRUE(track->m_AnimationNames.empty());
  }
  editor->OnAuto();
  EXPECT_TRUE(track->m_bAutoPlayOnNoneEditMode);
  EXPECT_EQ(Shown<CDlgAssignedAniList>(), nullptr) << "\"Auto\" takes the list away";
  undo();
  EXPECT_FALSE(track->m_bAutoPlayOnNoneEditMode);
  EXPECT_NE(Shown<CDlgAssignedAniList>(), nullptr) << "undone, the track plays only in its animations again";
  EXPECT_TRUE(editor->SpecificButton()->GetValue());
  undo();
  EXPECT_TRUE(track->m_bAutoPlayOnNoneEditMode);
  EXPECT_EQ(Shown<CDlgAssignedAniList>(), nullptr);

  // "Back" and "Forward" step between the points; "Delete" takes one.
  editor->OnBack();
  EXPECT_EQ(track->m_iCurrentPoint, 0);
  undo();
  EXPECT_EQ(track->m_iCurrentPoint, 1);
  editor->OnDeletePoint();
  EXPECT_EQ(track->m_Points.size(), 1u);
  undo();
  EXPECT_EQ(track->m_Points.size(), 2u);

  // "Play" plays the track every 100 ms; another selection stops it.
  editor->OnPlay();
  EXPECT_TRUE(editor->Playing());
  EXPECT_EQ(editor->Button("Play")->GetLabel(), "Stop");
  editor->OnPlay();
  EXPECT_FALSE(editor->Playing());
  EXPECT_EQ(editor->Button("Play")->GetLabel(), "Play");

  // Sway: "Enable" with the wind off asks; yes turns the wind on.
  RenderingParam& param = app->GetScene()->GetRenderingParam();
  const int windOn = param.WindOn;
  param.WindOn = 0;
  {
    testing_support::MessageBoxRecorder yes(IDYES);
    sway->EnableBox()->SetValue(true);
    sway->OnEnable();
    EXPECT_EQ(yes.Count(), 1u);
  }
  ASSERT_NE(node->GetAniState(), nullptr);
  EXPECT_FLOAT_EQ(node->GetAniState()->Hardness, 0.5f);
  EXPECT_EQ(param.WindOn, 1);
  EXPECT_EQ(sway->HardnessSlider()->GetValue(), 50);
  EXPECT_TRUE(sway->HardnessSlider()->IsEnabled());
  sway->HardnessSlider()->SetValue(1);
  sway->ApplySlider();
  EXPECT_FLOAT_EQ(node->GetAniState()->Hardness, 0.01f);
  sway->HardnessEdit()->ChangeValue("0");
  sway->ApplyEdit();
  EXPECT_FLOAT_EQ(node->GetAniState()->Hardness, 0.0f) << "a typed 0 stays 0";
  undo();
  EXPECT_FLOAT_EQ(node->GetAniState()->Hardness, 0.01f);
  undo();
  EXPECT_FLOAT_EQ(node->GetAniState()->Hardness, 0.5f);
  undo();
  EXPECT_EQ(node->GetAniState(), nullptr);
  EXPECT_EQ(param.WindOn, 0);
  EXPECT_FALSE(sway->EnableBox()->GetValue());
  EXPECT_FALSE(sway->HardnessSlider()->IsEnabled());
  param.WindOn = windOn;

  // The selection let go: the pages go.
  opera->SetSelection(nullptr);
  Pump([this] { return Shown<CTrackEditDlg>() == nullptr; }, 5s);
  EXPECT_EQ(Shown<CTrackEditDlg>(), nullptr);
  EXPECT_EQ(Shown<CDlgDynamicParameter>(), nullptr);
}

// Every control of the pages worked with real input: "Add" clicked twice,
// the speed typed, the speed trackbar and the hardness trackbar dragged,
// "Loop", "Specific", "Back", "Delete" and "Enable" clicked, the hardness
// typed. Each is one Ctrl+Z and one Ctrl+Y, exactly; Ctrl+S, and the scene
// opened again holds what the pages wrote.
TEST_F(ActionsTabInputTest, EveryControlWorkedWithInputIsOneUndoStepAndIsKeptThroughSaveAndReopen) {
  OpenTabOnClickedNode();
  if (HasFatalFailure()) return;
  SGNode* node = ActionPages::SelectedNode(Context());
  ASSERT_NE(node, nullptr);
  std::vector<size_t> path;
  ASSERT_TRUE(PathTo(app->GetScene()->GetRoot(), node, path));
  RenderingParam& param = app->GetScene()->GetRenderingParam();
  param.WindOn = 1;  // "Enable" asks nothing
  ASSERT_EQ(node->GetAniState(), nullptr) << "the sample's node sways already";
  auto track = [this] { return ActionPages::SelectedTrack(Context()); };
  auto points = [&] { return track() ? track()->m_Points.size() : size_t(0); };
  const size_t pointsBefore = points();
  // One Ctrl+Z gives back what undone() holds, one Ctrl+Y what redone() holds.
  auto undoRedo = [&](const char* what, const std::function<bool()>& undone, const std::function<bool()>& redone) {
    EXPECT_TRUE(KeysInView({"ctrl+z"}, undone)) << what << ": one Ctrl+Z did not undo it";
    EXPECT_TRUE(KeysInView({"ctrl+y"}, redone)) << what << ": one Ctrl+Y did not redo it";
  };

  ASSERT_TRUE(ClickOn(Editor().Button("Add"), [&] { return points() == pointsBefore + 1; })) << "\"Add\"";
  ASSERT_TRUE(ClickOn(Editor().Button("Add"), [&] { return points() == pointsBefore + 2; })) << "\"Add\" again";
  undoRedo("Add", [&] { return points() == pointsBefore + 1; }, [&] { return points() == pointsBefore + 2; });
  ASSERT_NE(track(), nullptr);

  // The speed typed.
  const float speed = track()->m_fSpeed;
  ASSERT_TRUE(TypeInto(Editor().SpeedEdit(), "2.5", [&] { return track()->m_fSpeed == 2.5f; }))
      << "the typed speed: " << track()->m_fSpeed;
  undoRedo("typed speed", [&] { return track()->m_fSpeed == speed; }, [&] { return track()->m_fSpeed == 2.5f; });
  EXPECT_EQ(Editor().SpeedEdit()->GetValue(), "2.5");

  // The speed trackbar dragged: one step back to the typed speed.
  ASSERT_TRUE(DragAcross(Editor().SpeedSlider(), [&] { return track()->m_fSpeed != 2.5f; }))
      << "the drag did not change the speed";
  const float dragged = track()->m_fSpeed;
  EXPECT_FLOAT_EQ(dragged, Editor().SpeedSlider()->GetValue() * ActionPages::kSpeedStep);
  undoRedo("speed drag", [&] { return track()->m_fSpeed == 2.5f; }, [&] { return track()->m_fSpeed == dragged; });

  // "Loop" cleared, "Specific" chosen.
  ASSERT_TRUE(ClickOn(Editor().LoopBox(), [&] { return !track()->m_bLoop; })) << "\"Loop\"";
  undoRedo("Loop", [&] { return track()->m_bLoop; }, [&] { return !track()->m_bLoop; });
  ASSERT_TRUE(ClickOn(Editor().SpecificButton(), [&] {
    return !track()->m_bAutoPlayOnNoneEditMode && !track()->m_bFollowEveryAnimation && Shown<CDlgAssignedAniList>();
  })) << "\"Specific\"";
  undoRedo("Specific", [&] { return track()->m_bAutoPlayOnNoneEditMode && !Shown<CDlgAssignedAniList>(); },
           [&] { return !track()->m_bAutoPlayOnNoneEditMode && Shown<CDlgAssignedAniList>(); });
  std::vector<std::string> names;
  TirvaneEngineAPI::IAnimationManager* animations = app->GetScene()->GetAnimationManager();
  if (animations && animations->GetAnimationCount() > 0) {
    names = {animations->GetAnimation(0)->GetName()};
    CDlgAssignedAniList* list = Shown<CDlgAssignedAniList>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(ClickOn(list->Box(0), [&] { return track()->m_AnimationNames == names; })) << "the animation box";
    undoRedo("animation box", [&] { return track()->m_AnimationNames.empty(); },
             [&] { return track()->m_AnimationNames == names; });
  }

  // "Back" makes the first point current; "Delete" takes it.
  const int current = track()->m_iCurrentPoint;
  ASSERT_GT(current, 0);
  ASSERT_TRUE(ClickOn(Editor().Button("Back"), [&] { return track()->m_iCurrentPoint == current - 1; })) << "\"Back\"";
  undoRedo("Back", [&] { return track()->m_iCurrentPoint == current; },
           [&] { return track()->m_iCurrentPoint == current - 1; });
  ASSERT_TRUE(ClickOn(Editor().Button("Delete"), [&] { return points() == pointsBefore + 1; })) << "\"Delete\"";
  undoRedo("Delete", [&] { return points() == pointsBefore + 2; }, [&] { return points() == pointsBefore + 1; });

  // The sway: "Enable", the hardness dragged, then typed.
  ASSERT_TRUE(ClickOn(Sway().EnableBox(), [&] { return node->GetAniState() != nullptr; })) << "\"Enable\"";
  EXPECT_FLOAT_EQ(node->GetAniState()->Hardness, 0.5f);
  undoRedo("Enable", [&] { return node->GetAniState() == nullptr; }, [&] { return node->GetAniState() != nullptr; });
  ASSERT_TRUE(DragAcross(Sway().HardnessSlider(), [&] { return node->GetAniState()->Hardness != 0.5f; }))
      << "the drag did not change the hardness";
  const float hard = node->GetAniState()->Hardness;
  EXPECT_FLOAT_EQ(hard, Sway().HardnessSlider()->GetValue() / 100.0f);
  undoRedo("hardness drag", [&] { return node->GetAniState()->Hardness == 0.5f; },
           [&] { return node->GetAniState()->Hardness == hard; });
  ASSERT_TRUE(TypeInto(Sway().HardnessEdit(), "0.25", [&] { return node->GetAniState()->Hardness == 0.25f; }))
      << "the typed hardness: " << node->GetAniState()->Hardness;
  undoRedo("typed hardness", [&] { return node->GetAniState()->Hardness == hard; },
           [&] { return node->GetAniState()->Hardness == 0.25f; });
  Pump([] { return false; }, 1s);
  testing_support::WindowColours(display, DefaultRootWindow(display), dir + "actions-edited.ppm");

  // Saved and opened again.
  const ActionPages::TrackState saved = ActionPages::ReadTrackState(*track());
  CTirSoftDoc* doc = app->GetDocument();
  const std::string scene = doc->GetPathName();
  ASSERT_TRUE(KeysInFrame({"ctrl+s"}, [doc] { return !doc->IsModified(); })) << "Ctrl+S did not save";
  ASSERT_TRUE(doc->OpenFile(scene));
  Pump([this] { return app->GetScene()->HasRenderables(); });
  SGNode* reopened = NodeAt(app->GetScene()->GetRoot(), path);
  ASSERT_NE(reopened, nullptr);
  ASSERT_NE(reopened->GetTrack(), nullptr) << "the track was not kept";
  const ActionPages::TrackState kept = ActionPages::ReadTrackState(*reopened->GetTrack());
  EXPECT_FLOAT_EQ(kept.speed, saved.speed);
  EXPECT_EQ(kept.loop, false);
  EXPECT_EQ(kept.autoPlayOutsideEditMode, false);
  EXPECT_EQ(kept.autoPlay, false);
  EXPECT_EQ(kept.names, names);
  EXPECT_EQ(kept.points.size(), saved.points.size());
  ASSERT_NE(reopened->GetAniState(), nullptr) << "the sway was not kept";
  EXPECT_FLOAT_EQ(reopened->GetAniState()->Hardness, 0.25f);
}

// The selected object deleted with the Delete key while the Actions tab
// shows its pages, and given back with Ctrl+Z: nothing breaks, the pages'
// controls write nothing into the deleted object, and they work again once
// it is back.
TEST_F(ActionsTabInputTest, TheObjectDeletedWhileItsPagesShowLeavesThePagesSafeAndUndoBringsThemBack) {
  OpenTabOnClickedNode();
  if (HasFatalFailure()) return;
  ref_pointer<SGNode> node = ActionPages::SelectedNode(Context());
  ASSERT_TRUE(node);
  app->GetScene()->GetRenderingParam().WindOn = 1;
  auto points = [&] { return node->GetTrack() ? node->GetTrack()->m_Points.size() : size_t(0); };
  ASSERT_TRUE(ClickOn(Editor().Button("Add"), [&] { return points() == 1; })) << "\"Add\"";
  CTrackEditDlg& editor = Editor();
  wxButton* add = editor.Button("Add");
  wxCheckBox* loop = editor.LoopBox();
  wxCheckBox* enable = Sway().EnableBox();
  const wxRect addAt = SettledScreenRect(add);
  const wxRect loopAt = SettledScreenRect(loop);
  const wxRect enableAt = SettledScreenRect(enable);
  ASSERT_FALSE(addAt.IsEmpty() || loopAt.IsEmpty() || enableAt.IsEmpty());

  ASSERT_TRUE(KeysInView({"Delete"}, [&] { return node->Parent() == nullptr; })) << "Delete left the node";
  Pump([] { return false; }, 1s);
  // Clicks where the controls stood: whatever shows there now writes
  // nothing into the deleted node.
  for (const wxRect& at : {addAt, loopAt, enableAt}) Drive(Click(xdotool_input::Centre(at)), [] { return true; });
  Pump([] { return false; }, 1s);
  EXPECT_EQ(points(), 1u);
  EXPECT_TRUE(node->GetTrack()->m_bLoop);
  EXPECT_EQ(node->GetAniState(), nullptr);
  EXPECT_EQ(ActionPages::SelectedNode(Context()), nullptr);

  ASSERT_TRUE(KeysInView({"ctrl+z"}, [&] { return node->Parent() != nullptr; })) << "Ctrl+Z did not give it back";
  OpenTabOnClickedNode();
  if (HasFatalFailure()) return;
  ASSERT_EQ(ActionPages::SelectedNode(Context()), node.get());
  ASSERT_TRUE(ClickOn(Editor().Button("Add"), [&] { return points() == 2; })) << "\"Add\" after the undo";
  // Deleted again with the pages shown, then Ctrl+Z twice (the deletion,
  // the point) and Ctrl+Y twice: the node goes again.
  ASSERT_TRUE(KeysInView({"Delete"}, [&] { return node->Parent() == nullptr; })) << "Delete left the node";
  ASSERT_TRUE(KeysInView({"ctrl+z", "ctrl+z"}, [&] { return node->Parent() != nullptr && points() == 1; }));
  ASSERT_TRUE(KeysInView({"ctrl+y", "ctrl+y"}, [&] { return node->Parent() == nullptr && points() == 2; }));
  Pump([] { return false; }, 1s);
  EXPECT_NE(frame->GetFunctionView(), nullptr);
}

}  // namespace
