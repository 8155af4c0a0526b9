// The bake widgets under a private X server: the progress window driven as
// the loop drives it, the roll-out stack's collapse and expansion, and the
// bake tab's pages writing into the scene and the bake choices.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppStrings.h"
#include "app/core/MainLoop.h"
#include "app/bake/BakeTestScene.h"
#include "app/bake/ComputeProcessCtrl.h"
#include "app/bake/FakeBakeEngine.h"
#include "app/pages/BakeComputePage.h"
#include "app/pages/BakeInitPage.h"
#include "app/pages/BakePostPage.h"
#include "app/pages/FunctionView.h"
#include "platform/MessageBox.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

#ifdef TIRVANE_SANITIZED
#include "app/ToolkitLeaks.h"
#endif

using TirvaneEngineAPI::kBakeFinished;
using TirvaneEngineAPI::kStageFinished;

namespace {

BakeContext g_Context;
BakeContext TestContext() { return g_Context; }

// A roll-out of a fixed height.
class CBlockRollout : public CDlgExten {
 public:
  CBlockRollout(CTabPage* page, int height) : CDlgExten(page), m_nHeight(height) {}
  void OnSceneNotify(int flags) override { notified.push_back(flags); }
  UINT GetDialogID() const override { return 1; }
  std::vector<int> notified;

 protected:
  void BuildControls(wxPanel* window) override {
    window->GetSizer()->Add(new wxPanel(window, wxID_ANY, wxDefaultPosition, wxSize(200, m_nHeight - kTitleHeight)));
  }
  std::string Title() const override { return "Block"; }

 private:
  int m_nHeight;
};

class CBlockPage : public CTabPage {
 public:
  using CTabPage::CTabPage;
  void InitRollouts() override {}
};

class BakeWidgetsTest : public ::testing::Test, protected CBakeSample {
 protected:
  void SetUp() override {
    testing_support::XvfbServer& server = Server();
    if (!server.Running()) GTEST_SKIP() << server.Error();
    // GTK starts once per process; CTest runs every test in a process of
    // its own.
    static bool s_bUsed = false;
    if (s_bUsed) GTEST_SKIP() << "the toolkit ran in this process already";
    s_bUsed = true;
#ifdef TIRVANE_SANITIZED
    KeepGLDriverLoaded();
#endif
    setenv("DISPLAY", server.DisplayName().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    static char name[] = "tirvane";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, argv));
    entered = true;
    loop = new wxEventLoop();
    activator = new wxEventLoopActivator(loop);
    frame = new wxFrame(nullptr, wxID_ANY, "bake", wxDefaultPosition, wxSize(600, 700));
    frame->Show();
    previousBoxes = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT type) {
      messages.push_back(text);
      return (type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
    });
    Pump();
  }
  void TearDown() override {
    SetMessageBoxHandler(previousBoxes);
    if (frame) frame->Destroy();
    if (loop) Pump();
    delete activator;
    delete loop;
    if (entered) wxEntryCleanup();
    g_Context = {};
  }
  void Pump(int turns = 10) {
    for (int i = 0; i < turns; ++i) {
      loop->YieldFor(wxEVT_CATEGORY_ALL);
      wxTheApp->ProcessPendingEvents();
    }
  }
  void LoadSample() {
    mode = 5;
    precision = 1;
    init = 2;
    Load();
    g_Context = context;
  }
  static void Click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }
  static wxButton* FindButton(wxWindow* parent, const wxString& label) {
    for (wxWindow* child : parent->GetChildren()) {
      auto* button = dynamic_cast<wxButton*>(child);
      if (button && button->GetLabel() == label) return button;
    }
    return nullptr;
  }
  static testing_support::XvfbServer& Server() {
    static testing_support::XvfbServer server{1024, 768};
    return server;
  }

  bool entered = false;
  wxEventLoop* loop = nullptr;
  wxEventLoopActivator* activator = nullptr;
  wxFrame* frame = nullptr;
  MessageBoxHandler previousBoxes;
  std::vector<std::string> messages;
  int answer = IDYES;
};

}  // namespace

TEST_F(BakeWidgetsTest, TheProgressWindowSlicesPausesAndReportsOnlyACompletedBake) {
  double now = 10.0;
  CFakeBakeEngine fake;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile(fake.CreateProfile());
  auto* window = new CComputeProcessCtrl(frame, [&now] { return now; });
  EXPECT_EQ(GetBakeLoopStep(), window);
  window->Show();
  fake.Start(profile.get(), 0x1000);
  EXPECT_EQ(window->StartJob(&fake, profile.get(), true, true), S_OK);
  EXPECT_TRUE(window->JobActive());

  window->PollJob();
  window->Balance()->SetValue(20);
  window->PollJob();
  ASSERT_EQ(fake.slices.size(), 2u);
  EXPECT_FLOAT_EQ(fake.slices[0], 0.1f);
  EXPECT_FLOAT_EQ(fake.slices[1], 0.02f);

  Click(window->PauseButton());
  window->PollJob();
  EXPECT_EQ(fake.slices.size(), 2u) << "a paused bake computes nothing";
  EXPECT_EQ(window->PauseButton()->GetLabel().ToStdString(wxConvUTF8), AppString(409));
  now += 100.0;
  Click(window->PauseButton());
  window->PollJob();
  EXPECT_EQ(window->PauseButton()->GetLabel().ToStdString(wxConvUTF8), AppString(408));
  EXPECT_LT(window->Job().Elapsed(), 1.0) << "the pause is not counted";

  window->UpdateBox()->SetValue(false);
  window->OnBnClickedUpdate();
  EXPECT_FALSE(IsRenderAllowed(&fake, window)) << "without updates the view waits for the bake";
  window->UpdateBox()->SetValue(true);
  window->OnBnClickedUpdate();
  EXPECT_TRUE(IsRenderAllowed(&fake, window));

  now += 3725.7;
  fake.results = {kStageFinished, kBakeFinished};
  window->PollJob();
  window->PollJob();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], FormatAppString(57348, 1, 2, 5));
  EXPECT_EQ(window->ProcessLabel()->GetLabel().ToStdString(wxConvUTF8), AppString(5100));
  EXPECT_FALSE(window->JobActive()) << "auto close ends the job";
  EXPECT_FALSE(window->IsShown());

  // A bake the engine abandons halfway says why and claims no completion.
  messages.clear();
  window->Show();
  fake.finishAll = false;
  fake.Start(profile.get(), 0x1000);
  window->StartJob(&fake, profile.get(), true, true);
  fake.results = {kBakeFinished};
  window->PollJob();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(AppString(5102)), std::string::npos) << messages[0];
  EXPECT_NE(window->ProcessLabel()->GetLabel().ToStdString(wxConvUTF8), AppString(5100));
  window->Destroy();
  Pump();
}

TEST_F(BakeWidgetsTest, ClosingAPausedJobOpenedWithoutAutoCloseAsksFirst) {
  CFakeBakeEngine fake;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile(fake.CreateProfile());
  auto* window = new CComputeProcessCtrl(frame);
  window->Show();
  fake.Start(profile.get(), 1);
  window->StartJob(&fake, profile.get(), false, true);
  Click(window->PauseButton());
  answer = IDNO;
  window->OnBnClickedClose();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(window->JobActive()) << "No keeps the job";
  answer = IDYES;
  window->OnBnClickedClose();
  EXPECT_FALSE(window->JobActive());
  EXPECT_EQ(fake.calls.back(), "Stop");
  // The stopped bake's partial result is composed after the window has gone.
  const int applied = fake.applied;
  EXPECT_FALSE(window->IsShown());
  Pump();
  EXPECT_EQ(fake.applied, applied + 1);
  // Running (not paused): Close stops at once.
  messages.clear();
  window->Show();
  fake.Start(profile.get(), 1);
  window->StartJob(&fake, profile.get(), false, false);
  window->OnBnClickedClose();
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(window->JobActive());
  window->Destroy();
  Pump();
}

TEST_F(BakeWidgetsTest, ADoubleClickOnTheTitleStripCollapsesAndExpandsARollout) {
  auto* page = new CBlockPage(frame);
  page->SetSize(0, 0, 300, 600);
  CBlockRollout first(page, 120), second(page, 80);
  page->AddRollout(&first);
  page->AddRollout(&second);
  Pump();
  ASSERT_TRUE(first.HasWindow());
  EXPECT_EQ(first.notified, std::vector<int>{-1});
  const int full = first.ClientHeight();
  EXPECT_EQ(second.GetWindow()->GetPosition().y, full);
  EXPECT_EQ(page->GetContentHeight(), full + second.ClientHeight());

  first.OnTitleDoubleClick(20);
  EXPECT_TRUE(first.Expanded()) << "below the strip nothing happens";
  const int width = first.GetWindow()->GetSize().GetWidth();
  first.OnTitleDoubleClick(19);
  EXPECT_FALSE(first.Expanded());
  EXPECT_EQ(first.ClientHeight(), CDlgExten::kTitleHeight);
  EXPECT_EQ(second.GetWindow()->GetPosition().y, CDlgExten::kTitleHeight);
  EXPECT_EQ(first.GetWindow()->GetSize().GetWidth(), width + 2);
  first.OnTitleDoubleClick(5);
  EXPECT_EQ(first.ClientHeight(), full);
  EXPECT_EQ(second.GetWindow()->GetPosition().y, full);

  page->RemoveRolloutsAfter(&first);
  EXPECT_FALSE(second.HasWindow());
  EXPECT_EQ(page->Rollouts().size(), 1u);
  page->RemoveRolloutsAfter(nullptr);
  EXPECT_TRUE(page->Rollouts().empty());
}

TEST_F(BakeWidgetsTest, TheBakeTabsPagesWriteTheChoicesAndStackAfterInit) {
  LoadSample();
  auto* tab = new CTabBake(frame, TestContext);
  tab->SetSize(0, 0, 320, 700);
  tab->InitRollouts();
  Pump();
  CDlgBakeInit& initPage = tab->InitPage();
  ASSERT_TRUE(initPage.HasWindow());
  EXPECT_EQ(initPage.ResolutionBox()->GetSelection(), 2);
  initPage.ResolutionBox()->SetSelection(1);
  wxCommandEvent choice(wxEVT_CHOICE, initPage.ResolutionBox()->GetId());
  initPage.ResolutionBox()->GetEventHandler()->ProcessEvent(choice);
  EXPECT_EQ(init, 1);

  // "Show Bake Rate" puts the slider at the default threshold and colours
  // the view; Init switches it off again and stacks the compute page.
  initPage.BakeRateBox()->SetValue(true);
  initPage.OnBnClickedShowBakeRate();
  EXPECT_EQ(initPage.CoverageSlider()->GetValue(), 900);
  EXPECT_EQ(scene->GetRenderingParam().ShowBakeRate, 1);
  EXPECT_NE(initPage.CoveredLabel()->GetLabel(), "Covered faces");

  // Letting go of the slider stores its threshold once: the toolkit's
  // "changed" event that follows the release applies nothing again.
  wxSlider* slider = initPage.CoverageSlider();
  slider->SetValue(0);
  for (wxEventType type : {wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
    wxScrollEvent scroll(type, slider->GetId(), 0);
    scroll.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(scroll);
    if (type == wxEVT_SCROLL_THUMBRELEASE) {
      EXPECT_FLOAT_EQ(BakeInitLogic::Coverage(scene.get()), 0.01f);
      scene->GetCachedRange()[0] = 0.002f;  // a second application would overwrite this
    }
  }
  EXPECT_FLOAT_EQ(BakeInitLogic::Coverage(scene.get()), 0.002f);
  Click(FindButton(initPage.GetWindow(), "Init"));
  EXPECT_EQ(scene->GetRenderingParam().ShowBakeRate, 0);
  EXPECT_FALSE(initPage.BakeRateBox()->GetValue());
  EXPECT_EQ(engine->LastProfile()->GetInitProfile(), 1);
  ASSERT_EQ(tab->Rollouts().size(), 2u);
  CDlgBakeCompute& compute = initPage.ComputePage();
  ASSERT_TRUE(compute.HasWindow());
  EXPECT_EQ(compute.ModeBox()->GetSelection(), 4);
  EXPECT_EQ(compute.PrecisionBox()->GetSelection(), 0);
  EXPECT_TRUE(compute.Box(0)->GetValue()) << "an indirect-light mode checks GI";
  EXPECT_FALSE(compute.Box(2)->GetValue());
  EXPECT_EQ(compute.Fields().di, SceneHasLights(scene.get()) ? 1 : 0);

  // A mode chosen on the ribbon holds when the page refreshes itself (the
  // "Self-Illumn" box): the list follows the choice, not the other way.
  mode = 4;
  compute.Box(3)->SetValue(false);
  wxCommandEvent check(wxEVT_CHECKBOX, compute.Box(3)->GetId());
  check.SetEventObject(compute.Box(3));
  compute.Box(3)->GetEventHandler()->ProcessEvent(check);
  EXPECT_EQ(mode, 4);
  EXPECT_EQ(compute.ModeBox()->GetSelection(), 3);
  EXPECT_EQ(compute.Fields().selfIllumination, 0);

  compute.ModeBox()->SetSelection(0);
  compute.OnModeChanged();
  EXPECT_EQ(mode, 1);
  EXPECT_FALSE(compute.Box(0)->GetValue());
  EXPECT_TRUE(compute.Box(2)->GetValue());

  // A second Init leaves the stack as it was: this page and the compute page.
  Click(FindButton(initPage.GetWindow(), "Init"));
  EXPECT_EQ(tab->Rollouts().size(), 2u);

  // A scene that keeps the bake-rate colouring on (saved so) finds the box
  // checked and the slider at its threshold when the tab starts again.
  scene->GetRenderingParam().ShowBakeRate = 1;
  scene->GetCachedRange()[0] = 0.004f;
  tab->RemoveRolloutsAfter(nullptr);
  tab->InitRollouts();
  Pump();
  ASSERT_TRUE(initPage.HasWindow());
  EXPECT_TRUE(initPage.BakeRateBox()->GetValue());
  EXPECT_NEAR(initPage.CoverageSlider()->GetValue(), 600, 1);
  tab->RemoveRolloutsAfter(nullptr);
  tab->Destroy();
  Pump();
}

TEST_F(BakeWidgetsTest, ThePostPageStacksWithLightmapsAndWritesTheScenesCompositionSettings) {
  LoadSample();
  BakingParam& param = scene->GetBakingParam();
  param.ShadowThickness = -1.0f;
  param.DIPower = 1.234f;
  auto* tab = new CTabBake(frame, TestContext);
  tab->SetSize(0, 0, 320, 900);
  tab->InitRollouts();
  Pump();
  // Shown with lightmaps in the engine: the compute page, then this one.
  ASSERT_GT(engine->GetLightMapCount(), 0u);
  tab->OnShown();
  Pump();
  ASSERT_EQ(tab->Rollouts().size(), 3u);
  CDlgBakePost& post = tab->InitPage().ComputePage().PostPage();
  ASSERT_EQ(tab->Rollouts()[2], &post);
  ASSERT_TRUE(post.HasWindow());
  EXPECT_TRUE(post.Ready());
  // The compute page chose the output bands as it was stacked; the page
  // shows the record's bands after a change of the rendering parameters.
  param.OutputMask = 0x8 | 0x2;
  tab->OnNotify(128);
  EXPECT_EQ(post.Slider(1)->GetValue(), 0) << "a thickness of -1 shows at 0";
  EXPECT_EQ(post.Slider(2)->GetValue(), 123);
  EXPECT_EQ(post.Slider(0)->GetValue(), param.DilatePasses);
  EXPECT_TRUE(post.Check(0)->GetValue());   // AmbientOcc 0x8
  EXPECT_TRUE(post.Check(1)->GetValue());   // Lighten 0x2
  EXPECT_FALSE(post.Check(2)->GetValue());  // Colorize 0x4
  EXPECT_FALSE(post.Check(3)->GetValue());  // High Detail Data 0x1

  // A move of a blur slider writes every slider: the thickness becomes 0
  // and the direct power its step value.
  post.Slider(7)->SetValue(4);
  wxCommandEvent moved(wxEVT_SLIDER, post.Slider(7)->GetId());
  moved.SetEventObject(post.Slider(7));
  post.Slider(7)->GetEventHandler()->ProcessEvent(moved);
  EXPECT_EQ(param.DILargeBlurPasses, 4);
  EXPECT_EQ(param.ShadowThickness, 0.0f);
  EXPECT_FLOAT_EQ(param.DIPower, 1.23f);
  EXPECT_EQ(post.Edit(7)->GetValue(), "4");

  // A box clicked writes the mask of all four.
  post.Check(2)->SetValue(true);
  wxCommandEvent check(wxEVT_CHECKBOX, post.Check(2)->GetId());
  check.SetEventObject(post.Check(2));
  post.Check(2)->GetEventHandler()->ProcessEvent(check);
  EXPECT_EQ(param.OutputMask, 0x8u | 0x2u | 0x4u);

  // Typing: a number within the range is taken and its slider follows; one
  // outside is refused with a message when the box is left, and the box
  // shows the field again.
  post.Edit(3)->SetValue("1.5");
  EXPECT_FLOAT_EQ(param.GIPower, 1.5f);
  EXPECT_EQ(post.Slider(3)->GetValue(), 150);
  messages.clear();
  post.Edit(0)->SetValue("25");
  EXPECT_NE(param.DilatePasses, 25);
  post.OnEditDone(0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Bleeding"), std::string::npos) << messages[0];
  EXPECT_EQ(post.Edit(0)->GetValue(), std::to_string(param.DilatePasses));

  // "Update All" and "Update Sel Only" go to the engine.
  Click(FindButton(post.GetWindow(), "Update All"));
  Click(FindButton(post.GetWindow(), "Update Sel Only"));
  EXPECT_EQ(engine->postProcessCalls, 1);
  EXPECT_EQ(engine->postProcessSelections.size(), 1u);

  // A change of the record from elsewhere (a loaded scene) reaches the page.
  param.DilatePasses = 3;
  tab->OnNotify(128);
  EXPECT_EQ(post.Slider(0)->GetValue(), 3);
  tab->RemoveRolloutsAfter(nullptr);
  tab->Destroy();
  Pump();
}
