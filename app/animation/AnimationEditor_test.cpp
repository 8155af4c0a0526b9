// The animation pane under a private X server, on a small scene in a viewer
// without a GL context: every control sets the field it stands for in the
// scene's animation as one undoable step (undo gives the old value back and
// the pane follows); the time line, the key steps and the scrubbing keep
// the rules of their edge cases; a new scene empties the pane, and what was
// recorded in the old scene never reaches it.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/ICameraControl.h"
#include "app/animation/AnimationPane.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/Observer.h"
#include "scenegraph/animation/AnimationControl.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/animation/KeyFrame.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"
#include "viewer/editing/EditingTestSupport.h"

#ifdef TIRVANE_SANITIZED
#include "app/ToolkitLeaks.h"
#endif

namespace {

using namespace editing_test;
namespace Id = AnimationEditIds;

// The scene's notices reach the pane as the main frame hands them on.
class Forward : public CObserver {
 public:
  std::function<void(DWORD)> to;
  void OnChange(DWORD flags) override {
    if (to) to(flags);
  }
};

class AnimationPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTK starts once per process; CTest runs every test in a process of
    // its own.
    const std::string why = testing_support::WxTestSession::Claim();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(session.Enter(new wxApp(), {"tirvane"}, {}));
    scene = std::make_unique<EditingScene>(std::vector<std::string>{"A", "B"});
    frame = new wxFrame(nullptr, wxID_ANY, "animation", wxDefaultPosition, wxSize(900, 200));
    AnimationEditorDialogs dialogs;
    dialogs.askName = [this](wxWindow*) -> std::optional<std::string> {
      if (names.empty()) return std::nullopt;
      std::string next = names.front();
      names.erase(names.begin());
      return next;
    };
    dialogs.chooseImport = [this](wxWindow*) -> std::optional<std::string> { return path; };
    dialogs.chooseExport = [this](wxWindow*, const std::string&) -> std::optional<std::string> { return path; };
    pane = new CAnimationView(frame, [this] { return Context(); }, dialogs);
    forward.to = [this](DWORD flags) { pane->OnChange(flags); };
    scene->scene->AddObserver(&forward);
    frame->Show();
    Pump();
  }
  void TearDown() override {
    if (scene) scene->scene->RemoveObserver(&forward);
    if (frame) frame->Destroy();
    Pump();
    scene.reset();
    session.Leave();
  }
  AnimationContext Context() {
    if (!scene) return {};
    return {scene->scene.get(), scene->viewer.get(), &scene->Engine()};
  }
  void Pump(int turns = 10) {
    session.Pump([] { return false; }, turns);
  }
  CAnimationEditor& Editor() { return pane->Editor(); }
  wxWindow* Control(int id) { return Editor().Control(id); }
  // A click on a button or a check box (which flips it), as the toolkit
  // reports it.
  void Press(int id) {
    wxWindow* window = Control(id);
    ASSERT_NE(window, nullptr) << id;
    ASSERT_TRUE(window->IsEnabled()) << id;
    wxEventType type = wxEVT_BUTTON;
    wxCommandEvent event(type, id);
    if (auto* box = dynamic_cast<wxCheckBox*>(window)) {
      box->SetValue(!box->GetValue());
      event.SetEventType(wxEVT_CHECKBOX);
      event.SetInt(box->GetValue() ? 1 : 0);
    }
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
  }
  // The time slider moved to ms and let go.
  void Slide(int ms) {
    auto* slider = dynamic_cast<wxSlider*>(Control(Id::kTime));
    ASSERT_NE(slider, nullptr);
    slider->SetValue(ms);
    wxCommandEvent moved(wxEVT_SLIDER, Id::kTime);
    moved.SetInt(ms);
    moved.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(moved);
    wxScrollEvent released(wxEVT_SCROLL_THUMBRELEASE, Id::kTime, ms, wxHORIZONTAL);
    released.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(released);
  }
  TirvaneEngineAPI::IAnimationManager& Manager() { return *scene->scene->GetAnimationManager(); }
  TirvaneEngineAPI::IAnimation* Find(const std::string& name) { return Manager().FindAnimation(name.c_str()); }
  TirvaneEngineAPI::ICameraControl& Camera() { return *scene->viewer->GetCameraControl(); }
  void LookFrom(const VERTEX3D& eye) {
    VERTEX3D e = eye, c(0, 0, 0), u(0, 0, 1);
    Camera().SetView(&e, &c, &u);
  }
  VERTEX3D Eye() {
    VERTEX3D e, c, u;
    Camera().GetView(&e, &c, &u);
    return e;
  }
  // The eye of the view key at ms of the named animation, or none.
  std::optional<VERTEX3D> KeyEye(const std::string& name, unsigned ms) {
    TirvaneEngineAPI::IAnimation* animation = Find(name);
    if (!animation) return std::nullopt;
    for (auto& key : animation->GetKeyFrames()) {
      if (auto* view = dynamic_cast<KeyFrameView*>(key.get()); view && view->m_Time == ms) return view->m_Eye;
    }
    return std::nullopt;
  }
  // "fly" made with New and selected.
  void NewFly() {
    names = {"fly"};
    Press(Id::kNew);
    ASSERT_NE(Find("fly"), nullptr);
    ASSERT_EQ(Editor().CurrentName(), "fly");
  }

  testing_support::WxTestSession session;
  wxFrame* frame = nullptr;
  CAnimationView* pane = nullptr;
  Forward forward;
  std::unique_ptr<EditingScene> scene;
  std::vector<std::string> names;
  std::optional<std::string> path;
};

float Distance(const VERTEX3D& a, const VERTEX3D& b) { return (a - b).length(); }

}  // namespace

TEST_F(AnimationPaneTest, EachControlSetsItsFieldAndUndoGivesItBack) {
  testing_support::MessageBoxRecorder yes(IDYES);
  NewFly();
  Slide(2000);
  LookFrom(VERTEX3D(10, 0, 5));
  Press(Id::kSetKey);
  ASSERT_TRUE(KeyEye("fly", 2000).has_value());

  struct Case {
    const char* what;
    std::function<void()> act;
    // The field as a number (a count, a bit, a coordinate).
    std::function<float()> field;
    float expected;
  };
  const std::vector<Case> cases = {
      {"New adds an animation", [&] { names = {"walk"}; Press(Id::kNew); }, [&] { return float(Manager().GetAnimationCount()); }, 2.0f},
      {"Camera clears mask bit 1", [&] { Press(Id::kCamera); }, [&] { return float(Find("fly")->KeyMask() & 1u); }, 0.0f},
      {"Envirment sets mask bit 2", [&] { Press(Id::kEnvironment); }, [&] { return float(Find("fly")->KeyMask() & 2u); }, 2.0f},
      {"Set Key Frame adds a view key at the slider's time",
       [&] { Slide(6000); LookFrom(VERTEX3D(0, 20, 5)); Press(Id::kSetKey); },
       [&] { return KeyEye("fly", 6000) ? KeyEye("fly", 6000)->y : -1.0f; }, 20.0f},
      {"Set Key Frame on a key time replaces its key (Yes)",
       [&] { Slide(2000); LookFrom(VERTEX3D(30, 0, 5)); Press(Id::kSetKey); },
       [&] { return KeyEye("fly", 2000) ? KeyEye("fly", 2000)->x : -1.0f; }, 30.0f},
      {"Clear Key Frame removes the key (Yes)", [&] { Slide(2000); Press(Id::kClearKey); },
       [&] { return float(Find("fly")->GetKeyFrames().size()); }, 0.0f},
      {"Del removes the animation (Yes)", [&] { Press(Id::kDelete); }, [&] { return Find("fly") ? 1.0f : 0.0f; }, 0.0f},
  };
  for (const Case& c : cases) {
    if (Editor().CurrentName() != "fly") {
      ASSERT_TRUE(Editor().SelectAnimation("fly")) << c.what;
    }
    const float before = c.field();
    const size_t doneBefore = scene->Engine().GetDoneCount();
    c.act();
    EXPECT_FLOAT_EQ(c.field(), c.expected) << c.what;
    EXPECT_EQ(scene->Engine().GetDoneCount(), doneBefore + 1) << c.what << ": one step on the history";
    ASSERT_TRUE(scene->Engine().Undo()) << c.what;
    EXPECT_FLOAT_EQ(c.field(), before) << c.what << " (undone)";
    ASSERT_TRUE(scene->Engine().Redo()) << c.what;
    EXPECT_FLOAT_EQ(c.field(), c.expected) << c.what << " (redone)";
    ASSERT_TRUE(scene->Engine().Undo()) << c.what;
  }
  // Undoing the deletion put "fly" back in its place, and the pane follows
  // the undo of a key: its marks and its keys are the animation's again.
  ASSERT_EQ(Manager().GetAnimationCount(), 1);
  EXPECT_EQ(Manager().GetAnimation(0)->GetName(), "fly");
  ASSERT_TRUE(Editor().SelectAnimation("fly"));
  EXPECT_EQ(Editor().KeyTicks(), std::vector<unsigned>{2000});
  Slide(6000);
  Press(Id::kSetKey);
  EXPECT_EQ(Editor().KeyTicks(), (std::vector<unsigned>{2000, 6000}));
  ASSERT_TRUE(scene->Engine().Undo());
  EXPECT_EQ(Editor().KeyTicks(), std::vector<unsigned>{2000});
  ASSERT_EQ(Editor().TimeGroups().size(), 1u);
  // The pane holds clones: no key of the scene's animation is shared.
  EXPECT_NE(Editor().TimeGroups()[0]->m_Keys[0].get(), Find("fly")->GetKeyFrames()[0].get());
}

TEST_F(AnimationPaneTest, KeysAskBeforeReplacingAndAChannelLessKeyAddsNone) {
  NewFly();
  Slide(1000);
  LookFrom(VERTEX3D(10, 0, 5));
  Press(Id::kSetKey);
  {
    // "No" to replacing keeps the animation as it was.
    testing_support::MessageBoxRecorder no(IDNO);
    LookFrom(VERTEX3D(99, 0, 5));
    Press(Id::kSetKey);
    ASSERT_EQ(no.Count(), 1u);
    EXPECT_EQ(no.Boxes()[0].text, "The Keyframe is already in this place, would you like to replace it?");
    EXPECT_FLOAT_EQ(KeyEye("fly", 1000)->x, 10.0f);
    Press(Id::kClearKey);
    EXPECT_EQ(Find("fly")->GetKeyFrames().size(), 1u) << "No to deleting the key";
  }
  // Both channels off: the key time gets no key.
  Press(Id::kCamera);
  ASSERT_EQ(Find("fly")->KeyMask(), 0u);
  Slide(4000);
  Press(Id::kSetKey);
  EXPECT_EQ(Find("fly")->GetKeyFrames().size(), 1u);
  EXPECT_EQ(Editor().TimeGroups().size(), 1u) << "the empty group is gone at the reload";
  // The environment channel records the sun and fog values.
  Press(Id::kEnvironment);
  scene->scene->GetRenderingParam().SunTime = 17.5f;
  Slide(5000);
  Press(Id::kSetKey);
  bool sun = false;
  for (auto& key : Find("fly")->GetKeyFrames()) {
    if (auto* s = dynamic_cast<KeyFrameSunParam*>(key.get()); s && s->m_Time == 5000) {
      sun = true;
      EXPECT_FLOAT_EQ(s->m_Values[KeyFrameSunParam::kSunTime], 17.5f);
    }
  }
  EXPECT_TRUE(sun);
}

TEST_F(AnimationPaneTest, TheTimeLineStepsBetweenKeysAndScrubbingShowsTheViewBetweenThem) {
  testing_support::MessageBoxRecorder yes(IDYES);
  NewFly();
  // A new, empty animation: the window 0..10 s, a scroll range of one.
  EXPECT_EQ(Editor().WindowStart(), 0);
  EXPECT_EQ(Editor().WindowEnd(), 10000);
  EXPECT_EQ(Editor().ScrollRange(), 1);
  Slide(0);
  LookFrom(VERTEX3D(0, 0, 5));
  Press(Id::kSetKey);
  Slide(8000);
  LookFrom(VERTEX3D(20, 0, 5));
  Press(Id::kSetKey);
  EXPECT_EQ(Find("fly")->GetLength(), 8000u);

  // The slider between the keys shows the view between them.
  Slide(4000);
  EXPECT_NEAR(Eye().x, 10.0f, 1e-3f);
  EXPECT_EQ(Editor().CurrentTimeMs(), 4000u);
  // Previous and Next step to the key times around the slider.
  Press(Id::kNext);
  EXPECT_EQ(Editor().SliderPosition(), 8000);
  EXPECT_NEAR(Eye().x, 20.0f, 1e-3f);
  Press(Id::kPrevious);
  EXPECT_EQ(Editor().SliderPosition(), 0);
  Press(Id::kPrevious);
  EXPECT_EQ(Editor().SliderPosition(), 0) << "nothing before the first key";
  // Next past the last key, at or after the length: the time line grows by
  // 10 s past the animation's end.
  Slide(9000);
  Press(Id::kNext);
  EXPECT_EQ(Editor().ScrollRange(), 18);
  EXPECT_FLOAT_EQ(Editor().TimeLineLength(), 18.0f);

  // The length box: 10 s or less empties the scroll range; a bad number is
  // refilled from the stored length.
  auto* length = dynamic_cast<wxTextCtrl*>(Control(Id::kLength));
  ASSERT_NE(length, nullptr);
  length->ChangeValue("10");
  Press(Id::kUpdateLength);
  EXPECT_EQ(Editor().ScrollRange(), 0);
  length->ChangeValue("35");
  Press(Id::kUpdateLength);
  EXPECT_EQ(Editor().ScrollRange(), 35);
  {
    testing_support::MessageBoxRecorder ok(IDOK);
    length->ChangeValue("lots");
    Press(Id::kUpdateLength);
    ASSERT_EQ(ok.Count(), 1u);
    EXPECT_EQ(ok.Boxes()[0].text, "Please enter a number.");
  }
  EXPECT_FLOAT_EQ(Editor().TimeLineLength(), 35.0f);
  EXPECT_EQ(length->GetValue().ToStdString().rfind("35", 0), 0u);

  // Scrolling moves only the window: the time and the view stay.
  const VERTEX3D eye = Eye();
  const unsigned time = Editor().CurrentTimeMs();
  Editor().OnWindowScroll(12);
  EXPECT_EQ(Editor().WindowStart(), 12000);
  EXPECT_EQ(Editor().WindowEnd(), 22000);
  EXPECT_EQ(Editor().CurrentTimeMs(), time);
  EXPECT_LT(Distance(Eye(), eye), 1e-4f);
  EXPECT_TRUE(Editor().KeyTicks().empty()) << "no key lies in 12..22 s";
}

// The time line counts int milliseconds: a key within a few seconds of the
// end of that range keeps a window, a Next past it and a scroll inside it.
TEST_F(AnimationPaneTest, TheTimeLineKeepsItsWindowForKeysNearTheLastMillisecondItCounts) {
  testing_support::MessageBoxRecorder yes(IDYES);
  NewFly();
  const int late = INT_MAX - 1000;
  Editor().GoToTime(late);
  EXPECT_EQ(Editor().WindowStart(), 2147480000);
  EXPECT_EQ(Editor().WindowEnd(), INT_MAX) << "the window ends at the last millisecond";
  EXPECT_EQ(Editor().SliderPosition(), late);
  LookFrom(VERTEX3D(0, 0, 5));
  Press(Id::kSetKey);
  ASSERT_EQ(Find("fly")->GetLength(), static_cast<uint32_t>(late));
  EXPECT_EQ(Editor().CurrentTimeMs(), static_cast<unsigned>(late));

  // Next at the end: the time line grows to the last millisecond, no further.
  Press(Id::kNext);
  EXPECT_EQ(Editor().ScrollRange(), INT_MAX / 1000);
  EXPECT_NEAR(Editor().TimeLineLength(), INT_MAX * 0.001f, 1.0f);
  // A scroll to the far end keeps the window inside the range.
  for (const int seconds : {INT_MAX / 1000 + 1, INT_MAX / 1000, INT_MAX}) {
    Editor().OnWindowScroll(seconds);
    EXPECT_GE(Editor().WindowStart(), 0) << seconds;
    EXPECT_LE(Editor().WindowStart(), Editor().WindowEnd()) << seconds;
    EXPECT_GT(Editor().WindowEnd(), late) << seconds;
    EXPECT_EQ(Editor().CurrentTimeMs(), static_cast<unsigned>(late)) << seconds;
  }
  // Going to any late time keeps the slider on it.
  for (const int ms : {INT_MAX - 10000, 2147480000, INT_MAX - 1, INT_MAX}) {
    Editor().GoToTime(ms);
    EXPECT_EQ(Editor().SliderPosition(), ms) << ms;
    EXPECT_EQ(Editor().WindowEnd(), std::min<long long>(ms / 10000 * 10000LL + 10000, INT_MAX)) << ms;
  }
}

// The animation shown and playing leaves the scene (its "Delete", or undo
// of its "New"): play stops, the play timer's next tick is harmless, and
// the pane shows nothing of it; undo of the deletion brings it back.
TEST_F(AnimationPaneTest, ThePlayingAnimationDeletedOrItsNewUndoneStopsThePane) {
  testing_support::MessageBoxRecorder yes(IDYES);
  for (const bool undoNew : {false, true}) {
    SCOPED_TRACE(undoNew ? "undo of New" : "Delete");
    NewFly();
    Slide(0);
    LookFrom(VERTEX3D(0, 0, 5));
    Press(Id::kSetKey);
    Slide(6000);
    LookFrom(VERTEX3D(20, 0, 5));
    Press(Id::kSetKey);
    Slide(0);
    Press(Id::kPlay);
    ASSERT_TRUE(Editor().IsPlaying());
    if (undoNew) {
      while (Find("fly") && scene->Engine().Undo()) {
      }
    } else {
      Press(Id::kDelete);
    }
    ASSERT_EQ(Find("fly"), nullptr);
    Editor().FollowPlayTime();
    Pump();
    EXPECT_FALSE(Editor().IsPlaying());
    EXPECT_EQ(Editor().CurrentName(), "");
    EXPECT_TRUE(Editor().TimeGroups().empty());
    EXPECT_FALSE(Control(Id::kPlay)->IsEnabled());
    Editor().OnNext();
    Editor().GoToTime(1000);
    Editor().OnWindowScroll(3);
    if (!undoNew) {
      ASSERT_TRUE(scene->Engine().Undo());
      ASSERT_NE(Find("fly"), nullptr);
      EXPECT_EQ(Find("fly")->GetKeyFrames().size(), 2u);
      ASSERT_TRUE(Editor().SelectAnimation("fly"));
      Slide(3000);
      EXPECT_NEAR(Eye().x, 10.0f, 1e-3f) << "the animation given back plays its keys";
      Press(Id::kDelete);
      ASSERT_EQ(Find("fly"), nullptr);
    }
  }
}

TEST_F(AnimationPaneTest, ANewSceneEmptiesThePaneAndNothingOfTheOldSceneReachesIt) {
  testing_support::MessageBoxRecorder yes(IDYES);
  NewFly();
  Slide(3000);
  Press(Id::kSetKey);
  Press(Id::kPlay);
  EXPECT_TRUE(Editor().IsPlaying());
  EXPECT_TRUE(scene->viewer->GetAnimationControl()->IsActive());

  // Another scene in the viewer; its full reset reaches the pane.
  ref_pointer<SceneData> other = new SceneData(nullptr, nullptr);
  other->AddObserver(&forward);
  ref_pointer<SceneData> old = scene->scene;
  old->RemoveObserver(&forward);
  scene->viewer->SetScene(other.get());
  scene->scene = other;
  other->Notify(SceneChange::kAll);
  EXPECT_FALSE(Editor().IsPlaying());
  EXPECT_EQ(Editor().CurrentName(), "");
  EXPECT_TRUE(Editor().TimeGroups().empty());
  for (int id : {Id::kSetKey, Id::kClearKey, Id::kPlay, Id::kNext, Id::kPrevious, Id::kDelete, Id::kCamera,
                 Id::kEnvironment, Id::kTime, Id::kWindow, Id::kLength, Id::kUpdateLength})
    EXPECT_FALSE(Control(id)->IsEnabled()) << id;
  for (int id : {Id::kNew, Id::kImport, Id::kExport}) EXPECT_TRUE(Control(id)->IsEnabled()) << id;
  // The video export's controls wait for it; handed in, they work.
  for (int id : {Id::kExportAvi, Id::kBulkAvi, Id::kShowViewPort}) EXPECT_FALSE(Control(id)->IsEnabled()) << id;
  int bulk = 0;
  Editor().SetVideoCommands({[] {}, [&] { ++bulk; }, [](bool) {}});
  EXPECT_FALSE(Control(Id::kExportAvi)->IsEnabled()) << "no animation to export";
  EXPECT_TRUE(Control(Id::kBulkAvi)->IsEnabled());
  EXPECT_TRUE(Control(Id::kShowViewPort)->IsEnabled());
  Press(Id::kBulkAvi);
  EXPECT_EQ(bulk, 1);

  // Undo has nothing of the old scene to give back: its animation stays.
  EXPECT_FALSE(scene->Engine().Undo());
  ASSERT_NE(old->GetAnimationManager()->FindAnimation("fly"), nullptr);
  EXPECT_EQ(old->GetAnimationManager()->FindAnimation("fly")->GetKeyFrames().size(), 1u);
  EXPECT_EQ(other->GetAnimationManager()->GetAnimationCount(), 0);
  other->RemoveObserver(&forward);
  scene->scene = old;
  scene->viewer->SetScene(old.get());
  old->AddObserver(&forward);
}

TEST_F(AnimationPaneTest, DuplicateNamesAskAgainAndExportedAnimationsImportBackAsOneStep) {
  testing_support::MessageBoxRecorder ok(IDOK);
  NewFly();
  Slide(1000);
  Press(Id::kSetKey);
  // A taken name asks again; Cancel then makes nothing.
  names = {"fly"};
  Press(Id::kNew);
  ASSERT_GE(ok.Count(), 1u);
  EXPECT_EQ(ok.Boxes().back().text, "Animation already exists, please choose another.");
  EXPECT_EQ(Manager().GetAnimationCount(), 1);

  path = testing_support::MakeTempSubdir("animationpane") + "fly.ani";
  Press(Id::kExport);
  ASSERT_FALSE(testing_support::ReadFileBytes(*path).empty());
  const size_t done = scene->Engine().GetDoneCount();
  Press(Id::kImport);
  ASSERT_EQ(Manager().GetAnimationCount(), 2) << "the scene renames the clashing name";
  EXPECT_EQ(scene->Engine().GetDoneCount(), done + 1);
  EXPECT_EQ(Manager().GetAnimation(1)->GetKeyFrames().size(), 1u);
  ASSERT_TRUE(scene->Engine().Undo());
  EXPECT_EQ(Manager().GetAnimationCount(), 1);
}
