// The Actions tab in the program under a private X server, worked with
// input through the X server (the XTest extension): an object of the sample
// scene clicked in the view, the "Actions" tab clicked open, "Add" on the
// track editor gives the object a track with a point at its placement, and
// Ctrl+Z in the view takes the track off again (the editor then offers only
// "Add"). Then each control of the three pages, worked as its event does,
// writes the field it names and undo restores it.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <chrono>

#include "api/IAniTrackMan.h"
#include "api/IAnimation.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "app/ProgramTestFixture.h"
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
  // Where the notebook shows the tab of the index, in screen coordinates.
  wxPoint TabAt(wxNotebook& tabs, int index) {
    const wxSize size = tabs.GetSize();
    for (int y = 4; y < std::min(size.y, 60); y += 4)
      for (int x = 4; x < size.x; x += 4)
        if (tabs.HitTest(wxPoint(x, y)) == index) return tabs.ClientToScreen(wxPoint(x + 6, y + 4));
    return wxDefaultPosition;
  }
  ObjectPageContext Context() { return CurrentObjectContext(); }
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
    if (i >= count) EXPECT_EQ(list->Box(i)->GetLabel().ToStdString(wxConvUTF8), CDlgAssignedAniList::kNoAnimation);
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

}  // namespace
