// The main frame in this process under a private X server with the sample
// scene: the ribbon, the panes, the bake choices, and the output commands
// (Render starts the image tool, whose click writes a PNG of the view; Gen
// Exe writes a package program).

#include <gtest/gtest.h>
#include <wx/aui/framemanager.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>
#include <functional>

#include "api/IBakeEngine.h"
#include "api/IOperaEngine.h"
#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "foundation/math/SGBoundingBox.h"
#include "app/animation/AnimationPane.h"
#include "app/frame/MainFrame.h"
#include "app/ribbon/EnvironmentCategory.h"
#include "app/ribbon/RibbonCategory.h"
#include "app/core/StatusBarMan.h"
#include "app/TirSoftApp.h"
#include "app/bake/BakeCommand.h"
#include "app/bake/BakeControl.h"
#include "app/bake/BakeTestHost.h"
#include "app/bake/ComputeProcessCtrl.h"
#include "app/frame/CommandIds.h"
#include "app/frame/ExportImageStates.h"
#include "app/frame/ResSelDialog.h"
#include "app/pages/BakeComputePage.h"
#include "app/pages/BakeInitPage.h"
#include "app/pages/FunctionView.h"
#include "document/pages/SceneTabs.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/math/MathHelpers.h"
#include "lightmap/input/RadLMGroup.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"
#include "platform/Messages.h"
#include "platform/ViewerPackage.h"
#include "testing/TestSupport.h"
#include "testing/DesktopTestSupport.h"
#include "tips/Tips.h"

namespace {

class WxFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = testing_support::WxTestSession::Claim();
    if (!why.empty()) GTEST_SKIP() << why;
    app = new CTirSoftApp();
    std::vector<std::string> args{"tirvane"};
    if (OpensTheSample()) args.push_back(TIRVANE_SAMPLE_SCENE);
    ASSERT_TRUE(session.Enter(app, args, [this] { app->RunTurn(); }));
    ASSERT_TRUE(app->CallOnInit());
    Pump([this] {
      TirvaneEngineAPI::IScene* s = app->GetScene();
      return app->IsStarted() && s && (s->HasRenderables() || !OpensTheSample());
    });
    ASSERT_TRUE(app->IsStarted());
    frame = app->GetMainFrame();
  }
  void TearDown() override {
    if (app && app->GetMainFrame()) app->GetMainFrame()->Close(true);
    session.Leave();
  }
  virtual bool OpensTheSample() const { return true; }
  void Pump(const std::function<bool()>& done, int turns = 3000) { session.Pump(done, turns); }
  // Runs a command as a click on its element does.
  void Click(UINT command) {
    wxCommandEvent event(wxEVT_MENU, WxIdOfCommand(command));
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
  }
  testing_support::WxTestSession session;
  CTirSoftApp* app = nullptr;
  CMainFrame* frame = nullptr;
};

TEST_F(WxFrameTest, RibbonPanesAndBakeChoicesFollowTheScene) {
  // The sample opened from the command line built the home category once;
  // a second full reset adds nothing.
  wxRibbonBar* ribbon = frame->GetRibbonBar();
  ASSERT_NE(ribbon, nullptr);
  // Then the parameter categories.
  ASSERT_EQ(ribbon->GetPageCount(), 7u);
  EXPECT_EQ(ribbon->GetPage(0)->GetLabel(), "Basic");
  EXPECT_EQ(ribbon->GetPage(1)->GetLabel(), "Basic Environment");
  EXPECT_EQ(ribbon->GetPage(2)->GetLabel(), "Shadow Water Lightness");
  EXPECT_EQ(ribbon->GetPage(3)->GetLabel(), "Plant");
  EXPECT_EQ(ribbon->GetPage(4)->GetLabel(), "Special Effects");
  EXPECT_EQ(ribbon->GetPage(5)->GetLabel(), "Special Effects");
  EXPECT_EQ(ribbon->GetPage(6)->GetLabel(), "Other Params");
  int panels = 0;
  for (wxWindow* child : ribbon->GetPage(0)->GetChildren()) panels += wxDynamicCast(child, wxRibbonPanel) ? 1 : 0;
  EXPECT_EQ(panels, 9);
  // The ribbon gets the height its panels need.
  EXPECT_GE(ribbon->GetSize().y, ribbon->GetBestSize().y);
  // The widgets of the parameter categories came after the first frame,
  // into the room the bar had taken before it: each page fits the room the
  // shown one has.
  EXPECT_FALSE(frame->CategoriesPending());
  const int room = ribbon->GetPage(0)->GetSize().y;
  for (size_t i = 1; i < ribbon->GetPageCount(); ++i) {
    wxRibbonPage* page = ribbon->GetPage(i);
    EXPECT_GT(page->GetChildren().size(), 1u) << page->GetLabel();
    page->InvalidateBestSize();
    EXPECT_LE(page->GetBestSize().y, room) << page->GetLabel();
  }
  EXPECT_GT(ribbon->GetSize().y, 60);
  app->GetScene()->Notify(0xFFFFFFFF);
  EXPECT_EQ(ribbon->GetPageCount(), 7u);
  EXPECT_TRUE(frame->PanelsShown());

  // The FOV slider shows the field of view and sets it back.
  app->GetScene()->GetRenderingParam().FieldOfView = 90.0f;
  app->GetScene()->Notify(0x80);
  ASSERT_NE(frame->GetFovSlider(), nullptr);
  EXPECT_EQ(frame->GetFovSlider()->GetValue(), 50);
  for (const auto& [position, degrees] : {std::pair{5, 9.0f}, std::pair{80, 144.0f}}) {
    frame->GetFovSlider()->SetValue(position);
    frame->OnCommand(Cmd::kFovSlider, 0);
    EXPECT_FLOAT_EQ(app->GetScene()->GetRenderingParam().FieldOfView, degrees);
  }

  // Accuracy and mode, chosen from their menus, show as the radio choice.
  Click(Cmd::kAccuracyLow);
  EXPECT_EQ(frame->bakeAccuracyCommand, Cmd::kAccuracyLow);
  EXPECT_EQ(frame->UpdateCommand(Cmd::kAccuracyLow).checked, 1);
  EXPECT_EQ(frame->UpdateCommand(Cmd::kAccuracyMid).checked, 0);
  Click(Cmd::kModeInteriorGI);
  EXPECT_EQ(app->FastProcessMode, 5);
  EXPECT_EQ(frame->UpdateCommand(Cmd::kModeInteriorGI).checked, 1);
  EXPECT_EQ(frame->UpdateCommand(Cmd::kModeExteriorGI).checked, 0);
  EXPECT_EQ(CStatusBarMan::getSingleton().GetTips(), std::vector<std::string>{GetTip(130)});
  ASSERT_NE(frame->GetButtonMenu(221), nullptr);
  EXPECT_EQ(frame->GetButtonMenu(221)->GetMenuItemCount(), 4u);

  // Panels around a long job.
  frame->HidePanels(true);
  EXPECT_FALSE(frame->PanelsShown());
  EXPECT_FALSE(ribbon->IsEnabled());
  EXPECT_FALSE(frame->GetTopArea()->IsEnabled()) << "the application and quick-access buttons stay usable";
  EXPECT_FALSE(frame->GetPaneManager().GetPane("FuncPanel").IsShown());
  frame->RestorePanels();
  EXPECT_TRUE(frame->PanelsShown());
  EXPECT_TRUE(ribbon->IsEnabled());
  EXPECT_TRUE(frame->GetTopArea()->IsEnabled());
  EXPECT_TRUE(frame->GetPaneManager().GetPane("FuncPanel").IsShown());
}

// The bar lays its pages out once: each page lies right below the tabs,
// down to the bar's bottom edge.
TEST_F(WxFrameTest, EachRibbonPageLiesRightBelowTheTabs) {
  wxRibbonBar* ribbon = frame->GetRibbonBar();
  ASSERT_NE(ribbon, nullptr);
  wxClientDC dc(ribbon);
  const int tabs = ribbon->GetArtProvider()->GetTabCtrlHeight(dc, ribbon, wxRibbonPageTabInfoArray());
  ASSERT_GT(tabs, 0);
  for (size_t i = 0; i < ribbon->GetPageCount(); ++i) {
    wxRibbonPage* page = ribbon->GetPage(i);
    if (!page->IsShown()) continue;
    EXPECT_EQ(page->GetPosition().y, tabs) << page->GetLabel();
    EXPECT_EQ(page->GetPosition().y + page->GetSize().y, ribbon->GetClientSize().y) << page->GetLabel();
  }
}

// A scene's load leaves the Objects tab in front with its first pages; the
// tabs behind it list theirs and make their windows when they come to the
// front.
TEST_F(WxFrameTest, TheTabsBehindTheObjectsTabMakeTheirPagesWhenTheyComeToTheFront) {
  CFunctionView* pane = frame->GetFunctionView();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->SelectedTab(), 0);
  for (CDlgExten* page : pane->ObjectsTab()->Rollouts()) EXPECT_TRUE(page->HasWindow());
  CTabAction* actions = pane->ActionsTab();
  ASSERT_EQ(actions->Rollouts().size(), 2u);
  for (CDlgExten* page : actions->Rollouts()) EXPECT_FALSE(page->HasWindow());
  CTabBake* bake = pane->BakeTab();
  ASSERT_EQ(bake->Rollouts().size(), 1u);
  EXPECT_FALSE(bake->InitPage().HasWindow());
  // Notices meanwhile pass the listed pages by.
  app->GetScene()->Notify(SceneChange::kRenderingParam);
  EXPECT_FALSE(bake->InitPage().HasWindow());

  ASSERT_TRUE(pane->SelectTab(2));
  ASSERT_TRUE(bake->InitPage().HasWindow());
  ASSERT_NE(bake->InitPage().ResolutionBox(), nullptr);
  EXPECT_EQ(bake->InitPage().GetWindow()->GetPosition().y, 0);
  // The Actions tab shows the pages of the selection (none without one).
  ASSERT_TRUE(pane->SelectTab(1));
  for (CDlgExten* page : actions->Rollouts()) EXPECT_TRUE(page->HasWindow());
  // The next scene brings the Objects tab to the front again, and the Bake
  // tab starts again from its first page.
  app->GetScene()->Notify(SceneChange::kAll);
  EXPECT_EQ(pane->SelectedTab(), 0);
  EXPECT_EQ(bake->Rollouts().size(), 1u);
  ASSERT_TRUE(pane->SelectTab(2));
  EXPECT_TRUE(bake->InitPage().HasWindow());
}

TEST_F(WxFrameTest, RenderWritesAPngAndGenExeAPackageProgram) {
  const std::string dir = testing_support::MakeTempSubdir("output");
  int sizeAsked = 0;
  std::string pathAsked;
  FrameDialogs dialogs;
  dialogs.chooseImageSize = [&] {
    ++sizeAsked;
    return std::optional<ImageExportChoice>(ImageExportChoice{320, 240, 1, false});
  };
  dialogs.chooseSavePath = [&](const std::string& initialName, const std::string&) {
    pathAsked = initialName;
    return std::optional<std::string>(dir + (initialName.ends_with(".exe") ? "house.exe" : "view.png"));
  };
  dialogs.imageTools.chooseSavePath = [&](const std::string& initialName, const std::string&, const std::string&,
                                          bool) {
    pathAsked = initialName;
    return std::optional<std::string>(dir + "view.png");
  };
  frame->SetDialogs(dialogs);

  // Bulk Render without pages asks for pages and opens no dialog.
  app->GetScene()->GetSceneTabManager()->CleanScene();
  {
    testing_support::MessageBoxRecorder boxes;
    Click(Cmd::kBulkRender);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Please add pages first.");
  }
  EXPECT_EQ(sizeAsked, 0);

  Click(Cmd::kRender);
  EXPECT_EQ(sizeAsked, 1);
  // The tool is current; a click into the view writes the file.
  TirvaneEngineAPI::IOperaEngine* opera = app->GetViewer()->GetOperaEngine();
  ASSERT_NE(dynamic_cast<COperaStateExportImage*>(opera->GetState()), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir + "view.png"));
  {
    testing_support::MessageBoxRecorder boxes(IDNO);
    EXPECT_TRUE(opera->HandleMessages(app->GetViewer()->GetHWND(), WM_LBUTTONDOWN, 0, 0));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Would you like to open the file?");
  }
  EXPECT_EQ(pathAsked.rfind("house", 0), 0u);
  EXPECT_FALSE(opera->IsInOperation());
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "view.png").substr(0, 4), "\x89PNG");

  Click(Cmd::kGenExe);
  EXPECT_EQ(pathAsked, "house.exe");
  ViewerPackage::PackageIndex index;
  std::string error;
  ASSERT_TRUE(ViewerPackage::ReadPackageIndex(dir + "house.exe", index, error)) << error;
  EXPECT_EQ(index.Scene().name, "house.kqv");
  EXPECT_TRUE(std::filesystem::status(dir + "house.exe").permissions() != std::filesystem::perms::none);
}

TEST_F(WxFrameTest, ARenderOrAPackageThatCannotBeWrittenSaysSo) {
  const std::string missing = testing_support::MakeTempSubdir("output") + "missing/";
  FrameDialogs dialogs;
  dialogs.chooseImageSize = [] { return std::optional<ImageExportChoice>(ImageExportChoice{320, 240, 1, false}); };
  dialogs.chooseSavePath = [&](const std::string& initialName, const std::string&) {
    return std::optional<std::string>(missing + initialName);
  };
  dialogs.imageTools.chooseSavePath = [&](const std::string& initialName, const std::string&, const std::string&,
                                          bool) { return std::optional<std::string>(missing + initialName + ".png"); };
  frame->SetDialogs(dialogs);
  auto lastBox = [](const testing_support::MessageBoxRecorder& boxes) {
    return boxes.Count() ? boxes.Boxes().back() : testing_support::RecordedBox{};
  };
  TirvaneEngineAPI::IOperaEngine* opera = app->GetViewer()->GetOperaEngine();
  HWND view = app->GetViewer()->GetHWND();
  {
    testing_support::MessageBoxRecorder boxes;
    Click(Cmd::kRender);
    EXPECT_TRUE(opera->HandleMessages(view, WM_LBUTTONDOWN, 0, 0));
    EXPECT_EQ(lastBox(boxes).text, "Process failed");
    EXPECT_EQ(lastBox(boxes).caption, "Process failed");
    // The tool stays for another click.
    EXPECT_NE(dynamic_cast<COperaStateExportImage*>(opera->GetState()), nullptr);
  }
  {
    app->GetScene()->GetSceneTabManager()->AddScene("Scene 1", *app->GetViewer());
    testing_support::MessageBoxRecorder boxes;
    Click(Cmd::kBulkRender);
    ASSERT_NE(dynamic_cast<COperaStateExportImageBatch*>(opera->GetState()), nullptr);
    EXPECT_TRUE(opera->HandleMessages(view, WM_LBUTTONDOWN, 0, 0));
    EXPECT_EQ(lastBox(boxes).text, "Process failed");
    EXPECT_TRUE(opera->HandleMessages(view, WM_RBUTTONUP, 0, 0));
    EXPECT_FALSE(opera->IsInOperation());
  }
  {
    testing_support::MessageBoxRecorder boxes;
    Click(Cmd::kGenExe);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(lastBox(boxes).text.find(missing + "house.exe"), std::string::npos) << lastBox(boxes).text;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

class WxFrameEmptyStartTest : public WxFrameTest {
 protected:
  bool OpensTheSample() const override { return false; }
};

TEST_F(WxFrameEmptyStartTest, TheCategoriesComeWithTheFirstSceneThatHasContent) {
  wxRibbonBar* ribbon = frame->GetRibbonBar();
  EXPECT_EQ(ribbon->GetPageCount(), 0u);
  EXPECT_FALSE(ribbon->IsShown());
  app->GetScene()->Notify(0xFFFFFFFF);  // a full reset of the empty scene adds nothing
  EXPECT_EQ(ribbon->GetPageCount(), 0u);
  frame->OnCommand(Cmd::kGenExe, 0);  // nothing to pack: no dialog
  ASSERT_TRUE(app->GetDocument()->OnOpenDocument(TIRVANE_SAMPLE_SCENE));
  // The home category and the six parameter categories, whole once the
  // scene's first frame is shown.
  EXPECT_EQ(ribbon->GetPageCount(), 7u);
  EXPECT_FALSE(frame->CategoriesPending());
  EXPECT_TRUE(ribbon->IsShown());
  EXPECT_TRUE(frame->PanelsShown());
  // The sun's time slider follows the scene, and then the next scene opened.
  CEnvCategoryCtrl* environment = nullptr;
  for (const auto& controller : frame->Router().Controllers()) {
    if (auto* found = dynamic_cast<CEnvCategoryCtrl*>(controller.get())) environment = found;
  }
  ASSERT_NE(environment, nullptr);
  auto* time = dynamic_cast<wxSlider*>(wxWindow::FindWindowByName("slider60801", ribbon));
  ASSERT_NE(time, nullptr);
  app->GetScene()->GetRenderingParam().SunTime = 20.0f;
  app->GetScene()->Notify(0x80);
  EXPECT_EQ(time->GetValue(), 8333);
  ASSERT_TRUE(app->GetDocument()->OnOpenDocument(TIRVANE_SAMPLE_SCENE));
  EXPECT_EQ(ribbon->GetPageCount(), 7u);
  CCategoryLinkSlider* link = environment->FindLink(60801);
  EXPECT_EQ(link->GetFloatTarget(), &app->GetScene()->GetRenderingParam().SunTime) << "bound to the scene that is gone";
  EXPECT_EQ(time->GetValue(), link->PosFromValue());
  EXPECT_NE(time->GetValue(), 8333);
}

// The user's road: "Interior(GI)" at "Low", Bake through the progress
// window (paused and continued once); the baked lightmaps change the view.
TEST_F(WxFrameTest, AnInteriorBakeAtLowLightsTheWallsThroughTheProgressWindow) {
  TirvaneEngineAPI::ISceneViewer* viewer = app->GetViewer();
  const int width = viewer->GetRenderWidth(), height = viewer->GetRenderHeight();
  auto renderView = [&] {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    EXPECT_GE(viewer->RenderToImage(pixels.data(), width, height, 1, false, false), 0);
    return pixels;
  };
  const std::vector<unsigned char> before = renderView();
  Click(Cmd::kModeInteriorGI);
  Click(Cmd::kAccuracyLow);
  ASSERT_EQ(frame->bakeAccuracyCommand, 32820u);
  CScriptedBakeHost host;
  ASSERT_EQ(RunBakeSequence(CurrentBakeContext(), host, frame->bakeAccuracyCommand), BakeCommandResult::kStarted);
  CComputeProcessCtrl* progress = frame->GetComputeProcess();
  ASSERT_TRUE(progress->IsShown() && progress->Job().Active()) << "the bake did not start";
  EXPECT_FALSE(frame->PanelsShown());
  TirvaneEngineAPI::IBakeEngine* bake = app->GetBakeEngine();
  ASSERT_NE(bake, nullptr);
  progress->OnBnClickedPause();
  EXPECT_TRUE(bake->IsPaused());
  Pump([] { return false; }, 10);
  EXPECT_TRUE(progress->Job().Active() && !frame->PanelsShown()) << "a paused bake waits";
  progress->OnBnClickedPause();
  EXPECT_FALSE(bake->IsPaused());
  Pump([&] { return frame->PanelsShown(); }, 60000);
  ASSERT_TRUE(frame->PanelsShown()) << "the bake did not end";
  EXPECT_FALSE(frame->GetComputeProcess()->IsShown());

  const std::vector<unsigned char> image = renderView();
  // The lightmaps change what the view shows.
  double change = 0.0;
  for (size_t i = 0; i < image.size(); ++i) change += std::abs(int(image[i]) - int(before[i]));
  EXPECT_GT(change / static_cast<double>(image.size()), 1.0);
  wxImage shot(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* bgr = &image[(static_cast<size_t>(height - 1 - y) * width + x) * 3];
      shot.SetRGB(x, y, bgr[2], bgr[1], bgr[0]);
    }
  }
  shot.SaveFile(wxString::FromUTF8(testing_support::TestTempDir() + "baked-view.png"), wxBITMAP_TYPE_PNG);
}

// Opening a scene while a bake runs ends the bake on the old engine before
// the document lets that engine go: the window keeps no pointer to it, the
// panels come back, the bake tab starts again, and the next bake runs on
// the new scene's engine.
TEST_F(WxFrameTest, OpeningAnotherSceneMidBakeEndsTheJobAndTheBakeTabStartsAgain) {
  Click(Cmd::kModeInteriorGI);
  Click(Cmd::kAccuracyLow);
  CScriptedBakeHost host;
  ASSERT_EQ(RunBakeSequence(CurrentBakeContext(), host, frame->bakeAccuracyCommand), BakeCommandResult::kStarted);
  CComputeProcessCtrl* progress = frame->GetComputeProcess();
  ASSERT_TRUE(progress->Job().Active());
  CTabBake* tab = frame->GetFunctionView()->BakeTab();
  tab->ReplaceRolloutsAfter(&tab->InitPage(), &tab->InitPage().ComputePage());
  ASSERT_EQ(tab->Rollouts().size(), 2u);
  Pump([] { return false; }, 3);

  // A paused bake is asked about like a running one; No keeps it.
  progress->OnBnClickedPause();
  ASSERT_TRUE(app->GetBakeEngine()->IsPaused());
  {
    testing_support::MessageBoxRecorder keep(IDNO);
    EXPECT_FALSE(app->GetDocument()->OnOpenDocument(TIRVANE_SAMPLE_SCENE));
    EXPECT_EQ(keep.Count(), 1u);
  }
  EXPECT_TRUE(progress->Job().Active());
  EXPECT_EQ(progress->Job().Engine(), app->GetBakeEngine());
  progress->OnBnClickedPause();

  testing_support::MessageBoxRecorder boxes(IDYES);  // stop the bake, replace the model
  ASSERT_TRUE(app->GetDocument()->OnOpenDocument(TIRVANE_SAMPLE_SCENE));
  EXPECT_FALSE(progress->Job().Active());
  EXPECT_EQ(progress->Job().Engine(), nullptr);
  EXPECT_FALSE(progress->IsShown());
  EXPECT_TRUE(frame->PanelsShown());
  EXPECT_EQ(tab->Rollouts().size(), 1u) << "the previous scene's compute page is still stacked";
  Pump([] { return false; }, 10);

  ASSERT_EQ(RunBakeSequence(CurrentBakeContext(), host, frame->bakeAccuracyCommand), BakeCommandResult::kStarted);
  EXPECT_TRUE(progress->Job().Active());
  EXPECT_EQ(progress->Job().Engine(), app->GetBakeEngine());
  progress->OnBnClickedClose();
  EXPECT_TRUE(frame->PanelsShown());
}

// After the same bake, the living room's back wall seen from inside, under
// the room's lamp, is brighter than the same bricks seen from behind the
// house, where no lamp reaches.
TEST_F(WxFrameTest, AfterAnInteriorBakeTheLampLitWallIsBrighterThanTheWallInShadow) {
  TirvaneEngineAPI::ISceneViewer* viewer = app->GetViewer();
  const int width = viewer->GetRenderWidth(), height = viewer->GetRenderHeight();
  Click(Cmd::kModeInteriorGI);
  Click(Cmd::kAccuracyLow);
  CScriptedBakeHost host;
  ASSERT_EQ(RunBakeSequence(CurrentBakeContext(), host, frame->bakeAccuracyCommand), BakeCommandResult::kStarted);
  Pump([&] { return frame->PanelsShown(); }, 60000);
  ASSERT_TRUE(frame->PanelsShown()) << "the bake did not end";
  auto renderView = [&] {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    EXPECT_GE(viewer->RenderToImage(pixels.data(), width, height, 1, false, false), 0);
    return pixels;
  };
  // Points are fractions of the scene's extent.
  const SGBoundingBox box = app->GetScene()->GetBoundBox();
  const VERTEX3D lo = box.Min(), hi = box.Max();
  auto at = [&](float x, float y, float z) {
    return VERTEX3D(lo.x + x * (hi.x - lo.x), lo.y + y * (hi.y - lo.y), lo.z + z * (hi.z - lo.z));
  };
  auto wallBrightness = [&](float eyeY) {
    VERTEX3D eye = at(0.25f, eyeY, 0.4f), centre = at(0.25f, eyeY > 1.0f ? 0.0f : 1.0f, 0.4f), up(0.0f, 0.0f, 1.0f);
    const MATH_LIB::Matrixd before = viewer->GetCameraViewMatrix();
    viewer->GetCameraControl()->SetView(&eye, &centre, &up);
    // The camera takes the new view on its next frame, which a busy machine
    // may draw late.
    Pump([&] { return viewer->GetCameraViewMatrix() != before; }, 10000);
    const std::vector<unsigned char> pixels = renderView();
    double sum = 0.0;
    int count = 0;
    for (int y = height * 2 / 5; y < height * 3 / 5; ++y) {
      for (int x = width * 2 / 5; x < width * 3 / 5; ++x, ++count) {
        const unsigned char* bgr = &pixels[(static_cast<size_t>(y) * width + x) * 3];
        sum += (bgr[0] + bgr[1] + bgr[2]) / 3.0;
      }
    }
    return count ? sum / count : 0.0;
  };
  const double lit = wallBrightness(0.7f);
  const double shadowed = wallBrightness(1.4f);
  EXPECT_GT(lit, shadowed + 8.0) << "lit " << lit << ", in shadow " << shadowed;
}

// The baked lightmaps of the sample after an Interior(GI) bake at Low: its
// lamps all stand inside, so no texel of the outer faces of its walls gets
// lamp light, and no covered lightmap pixel is burned out to white at the
// scene's exposure.
TEST_F(WxFrameTest, AfterAnInteriorBakeNoLampLightsTheOutsideAndNothingBurnsOut) {
  Click(Cmd::kModeInteriorGI);
  Click(Cmd::kAccuracyLow);
  CScriptedBakeHost host;
  ASSERT_EQ(RunBakeSequence(CurrentBakeContext(), host, frame->bakeAccuracyCommand), BakeCommandResult::kStarted);
  Pump([&] { return frame->PanelsShown(); }, 60000);
  ASSERT_TRUE(frame->PanelsShown()) << "the bake did not end";
  const SGBoundingBox box = app->GetScene()->GetBoundBox();
  const VERTEX3D lo = box.Min(), hi = box.Max();
  const float near = 0.01f * (hi.x - lo.x);
  // A texel on an outer face of the walls: on a side of the house's box,
  // facing out of it.
  auto outside = [&](const VERTEX3D& p, const VERTEX3D_SignedChar& n) {
    return (p.x < lo.x + near && n.x < -100) || (p.x > hi.x - near && n.x > 100) ||
           (p.y < lo.y + near && n.y < -100) || (p.y > hi.y - near && n.y > 100);
  };
  long outer = 0, lampLit = 0, pixels = 0, white = 0;
  TirvaneEngineAPI::IBakeEngine* bake = app->GetBakeEngine();
  for (int i = 0; auto* g = bake->GetBakeGroup(i); ++i) {
    auto* group = dynamic_cast<RavelPipeline::RadLMGroup*>(g);
    if (!group) continue;
    CLightMapInfo& record = group->GetRecord();
    CLightMapInfo::LockerList pins;
    record.LockBands(pins, TirvaneEngineAPI::DB_DIRECT | TirvaneEngineAPI::DB_POSITION | TirvaneEngineAPI::DB_NORMAL);
    SGTextureImage* image = group->GetLightMapTexture();
    TextureMap* map = image ? image->GetTextureMap() : nullptr;
    for (int r = 0; r < record.m_nHeight; ++r)
      for (int c = 0; c < record.m_nWidth; ++c) {
        if (record.GetPixelState(r, c) == 0) continue;
        if (map) {
          const PixelFloat p = map->GetFloatData(r, c);
          ++pixels;
          white += p.r >= 0.99f && p.g >= 0.99f && p.b >= 0.99f;
        }
        const DataRef t = record.GetDataRef(r, c, nullptr, -1);
        if (!t.m_pPosition || !t.m_pNormal || !t.m_pDirect || !outside(*t.m_pPosition, *t.m_pNormal)) continue;
        ++outer;
        lampLit += Illumin(t.m_pDirect->Get()) > 1e-3f;
      }
  }
  ASSERT_GT(pixels, 1000);
  EXPECT_GT(outer, 200) << "the outer faces of the walls were not found";
  EXPECT_EQ(lampLit, 0) << "of " << outer << " outer wall texels";
  EXPECT_EQ(white, 0) << "of " << pixels << " lightmap pixels";
}

// Put View Point while walking (as after an earlier flight) still starts the
// tool: the view goes to the orbiting camera with the eye kept, so that the
// click on the scene reaches the tool.
TEST_F(WxFrameTest, PutViewPointWhileWalkingStartsTheToolWithTheViewKept) {
  TirvaneEngineAPI::ISceneViewer* viewer = app->GetViewer();
  ASSERT_NE(viewer, nullptr);
  viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraWalk);
  ASSERT_TRUE(viewer->GetCameraControl()->IsWalkMode());
  VERTEX3D eye, centre, up;
  viewer->GetCameraControl()->GetView(&eye, &centre, &up);
  ASSERT_FALSE(viewer->GetOperaEngine()->IsInOperation());

  Click(Cmd::kPutViewPoint);
  EXPECT_TRUE(viewer->GetOperaEngine()->IsInOperation()) << "the tool was dropped at once";
  EXPECT_FALSE(viewer->GetCameraControl()->IsWalkMode());
  VERTEX3D eye2, centre2, up2;
  viewer->GetCameraControl()->GetView(&eye2, &centre2, &up2);
  EXPECT_NEAR((eye2 - eye).length(), 0.0f, 1e-3f);
  EXPECT_NEAR(((centre2 - eye2) - (centre - eye)).length(), 0.0f, 1e-3f);
}

// Render while walking still starts the image tool (the operation engine
// takes no tool while the first-person camera is active): the view goes to
// the orbiting camera with the eye kept, so the band frames the same view.
TEST_F(WxFrameTest, RenderWhileWalkingStartsTheToolWithTheViewKept) {
  FrameDialogs dialogs;
  dialogs.chooseImageSize = [] { return std::optional<ImageExportChoice>(ImageExportChoice{640, 480, 2, true}); };
  frame->SetDialogs(dialogs);
  TirvaneEngineAPI::ISceneViewer* viewer = app->GetViewer();
  viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraWalk);
  ASSERT_TRUE(viewer->GetCameraControl()->IsWalkMode());
  VERTEX3D eye, centre, up;
  viewer->GetCameraControl()->GetView(&eye, &centre, &up);
  Click(Cmd::kRender);
  auto* tool = dynamic_cast<COperaStateExportImage*>(viewer->GetOperaEngine()->GetState());
  ASSERT_NE(tool, nullptr) << "the tool was dropped at once";
  EXPECT_EQ(tool->GetWidth(), 640);
  EXPECT_EQ(tool->GetHeight(), 480);
  EXPECT_EQ(tool->GetAntiAlias(), 2);
  EXPECT_TRUE(tool->HasChannel());
  EXPECT_FALSE(viewer->GetCameraControl()->IsWalkMode());
  VERTEX3D eye2, centre2, up2;
  viewer->GetCameraControl()->GetView(&eye2, &centre2, &up2);
  EXPECT_NEAR((eye2 - eye).length(), 0.0f, 1e-3f);
  EXPECT_NEAR(((centre2 - eye2) - (centre - eye)).length(), 0.0f, 1e-3f);
}

TEST_F(WxFrameTest, TheResolutionDialogPreselectsTheRememberedSizeAndRemembersTheChosenOne) {
  std::map<std::string, DWORD> settings{{"ExportResW", 1000}, {"ExportResH", 500}};
  auto read = [&](const char* name) { return settings[name]; };
  auto write = [&](const char* name, DWORD value) { settings[name] = value; };
  {
    CDlgResSel dialog(frame, true, read, write);
    EXPECT_EQ(dialog.SizeList()->GetStringSelection(), "Custom");
    EXPECT_TRUE(dialog.Confirm());
    EXPECT_EQ(dialog.GetChoice().width, 1000);
    EXPECT_EQ(dialog.GetChoice().height, 500);
    EXPECT_EQ(dialog.GetChoice().antiAlias, 2);
    // A preset overwrites the boxes and is remembered on OK.
    dialog.SelectSize(dialog.SizeList()->FindString("1280*720"));
    EXPECT_TRUE(dialog.Confirm());
    EXPECT_EQ(dialog.GetChoice().width, 1280);
  }
  EXPECT_EQ(settings["ExportResW"], 1280u);
  EXPECT_EQ(settings["ExportResH"], 720u);
  {
    settings = {{"ExportResW", 100}, {"ExportResH", 100}};
    CDlgResSel dialog(frame, true, read, write);
    EXPECT_FALSE(dialog.Confirm());  // a custom size below 240 keeps the dialog open
    EXPECT_EQ(settings["ExportResW"], 100u);
  }
  {
    settings.clear();
    CDlgResSel dialog(frame, true, read, write);
    EXPECT_EQ(dialog.SizeList()->GetStringSelection(), "1920*1080");
  }
}

TEST_F(WxFrameTest, TheVideoFormOffersTheFrameRateAndRemembersTheVideoSize) {
  std::map<std::string, DWORD> settings{{"ExportResW", 1280}, {"ExportResH", 720}};
  auto read = [&](const char* name) { return settings[name]; };
  auto write = [&](const char* name, DWORD value) { settings[name] = value; };
  {
    // First use of the video form: 1920*1080 in the boxes, 24 frames a
    // second offered, the image size untouched.
    CDlgResSel dialog(frame, false, 1, false, read, write);
    EXPECT_FALSE(dialog.IsImage());
    EXPECT_EQ(dialog.SizeList()->GetCount(), 5u);
    EXPECT_EQ(dialog.SizeList()->GetStringSelection(), "1920*1080");
    EXPECT_EQ(dialog.WidthBox()->GetValue(), 1920);
    EXPECT_EQ(dialog.HeightBox()->GetValue(), 1080);
    EXPECT_FALSE(dialog.WidthBox()->IsEnabled());
    EXPECT_TRUE(dialog.FrameRateList()->IsShown());
    EXPECT_EQ(dialog.FrameRateList()->GetStringSelection(), "24");
    EXPECT_EQ(dialog.AntiAliasList()->GetStringSelection(), "2");
    dialog.FrameRateList()->SetStringSelection("12");
    dialog.SelectSize(dialog.SizeList()->FindString("640*480"));
    ASSERT_TRUE(dialog.Confirm());
    EXPECT_EQ(dialog.GetFramesPerSecond(), 12);
    EXPECT_EQ(dialog.GetChoice().width, 640);
    EXPECT_EQ(dialog.GetChoice().height, 480);
  }
  EXPECT_EQ(settings["VideoResW"], 640u);
  EXPECT_EQ(settings["VideoResH"], 480u);
  EXPECT_EQ(settings["ExportResW"], 1280u);
  {
    // The view-port form hides the frame rate; OK still reads it (24).
    CDlgResSel dialog(frame, false, 0, false, read, write);
    EXPECT_EQ(dialog.SizeList()->GetStringSelection(), "640*480");
    EXPECT_FALSE(dialog.FrameRateList()->IsShown());
    // "Custom" keeps the numbers in the boxes and takes what is typed.
    dialog.SelectSize(dialog.SizeList()->FindString("Custom"));
    EXPECT_TRUE(dialog.WidthBox()->IsEnabled());
    EXPECT_EQ(dialog.WidthBox()->GetValue(), 640);
    dialog.WidthBox()->SetValue(800);
    ASSERT_TRUE(dialog.Confirm());
    EXPECT_EQ(dialog.GetFramesPerSecond(), 24);
    EXPECT_EQ(dialog.GetChoice().width, 800);
  }
  EXPECT_EQ(settings["VideoResW"], 800u);
  {
    CDlgResSel dialog(frame, false, 1, false, read, write);
    EXPECT_EQ(dialog.SizeList()->GetStringSelection(), "Custom");
    EXPECT_EQ(dialog.WidthBox()->GetValue(), 800);
    dialog.HeightBox()->SetValue(20001);
    EXPECT_FALSE(dialog.Confirm()) << "a height above 20000 keeps the dialog open";
  }
  EXPECT_EQ(settings["VideoResH"], 480u);
}

// Every element the user can reach (ribbon buttons and boxes, the menus of
// the menu buttons, the application menu, the quick-access buttons) either
// has a row in the frame's message map or is disabled by its update pass.
void CollectMenu(wxMenu* menu, const std::string& where, std::vector<std::pair<int, std::string>>& ids) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSubMenu()) {
      CollectMenu(item->GetSubMenu(), where + "/" + item->GetItemLabelText().ToStdString(), ids);
    } else if (!item->IsSeparator()) {
      ids.emplace_back(item->GetId(), where + "/" + item->GetItemLabelText().ToStdString());
    }
  }
}

void CollectWindows(wxWindow* window, std::vector<std::pair<int, std::string>>& ids) {
  if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(window)) {
    for (size_t i = 0; i < bar->GetButtonCount(); ++i) {
      const int id = bar->GetItemId(bar->GetItem(i));
      ids.emplace_back(id, "ribbon button " + std::to_string(CommandOfWxId(id)));
    }
  } else if (CommandOfWxId(window->GetId()) != 0) {
    ids.emplace_back(window->GetId(), wxString(window->GetClassInfo()->GetClassName()).ToStdString());
  }
  for (wxWindow* child : window->GetChildren()) CollectWindows(child, ids);
}

TEST_F(WxFrameTest, EveryElementAndMenuItemThatLooksEnabledHasAHandler) {
  std::vector<std::pair<int, std::string>> ids;
  CollectWindows(frame->GetTopArea(), ids);
  frame->RebuildRecentMenu();
  CollectMenu(frame->GetApplicationMenu(), "application menu", ids);
  for (int menu : {221, 236, 237, 266, 267, 269, 270, 276}) {
    ASSERT_NE(frame->GetButtonMenu(menu), nullptr) << menu;
    CollectMenu(frame->GetButtonMenu(menu), "menu " + std::to_string(menu), ids);
  }
  ASSERT_GT(ids.size(), 80u);
  size_t enabled = 0;
  for (const auto& [id, where] : ids) {
    if (id >= wxID_FILE1 && id <= wxID_FILE9) continue;  // the recent entries open their files
    const UINT command = CommandOfWxId(id);
    ASSERT_NE(command, 0u) << where << " carries no command";
    const CCmdUI state = frame->UpdateCommand(command);
    if (state.enabled == 0) continue;
    ++enabled;
    // A parameter category's controller carries out its own elements.
    bool claimed = false;
    for (const auto& controller : frame->Router().Controllers()) {
      auto* category = dynamic_cast<CRibbonCategoryCtrl*>(controller.get());
      claimed = claimed || (category && category->FindElement(command) && category->IsBuilt(command));
    }
    EXPECT_TRUE(frame->HasHandler(command) || claimed) << where << " (" << command << ") looks enabled and does nothing";
  }
  EXPECT_GT(enabled, 20u);
  // The switches that work change the scene and tick their items.
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  const int always = scene->GetRenderingParam().AlwaysUpdate;
  Click(Cmd::kAlwaysUpdate);
  EXPECT_NE(scene->GetRenderingParam().AlwaysUpdate, always);
  EXPECT_EQ(frame->UpdateCommand(Cmd::kAlwaysUpdate).checked, always == 0 ? 1 : 0);
  EXPECT_TRUE(app->GetDocument()->IsModified());
  const int backup = app->GetEngine()->GetRegInt("AutoSave");
  Click(Cmd::kAutoBackup);
  EXPECT_EQ(app->GetEngine()->GetRegInt("AutoSave"), backup == 0 ? 1 : 0);
  EXPECT_EQ(frame->UpdateCommand(Cmd::kAutoBackup).checked, backup == 0 ? 1 : 0);
  // A command whose part is not built yet shows disabled.
  EXPECT_EQ(frame->UpdateCommand(Cmd::kPanoramaClear).enabled, 0);
  // "Animation" shows the animation pane, hidden at the start, and hides
  // it again.
  wxAuiPaneInfo& animation = frame->GetPaneManager().GetPane(frame->GetAnimationPane());
  ASSERT_TRUE(animation.IsOk());
  EXPECT_FALSE(animation.IsShown());
  EXPECT_EQ(frame->UpdateCommand(Cmd::kAnimation).enabled, 1);
  Click(Cmd::kAnimation);
  EXPECT_TRUE(animation.IsShown());
  EXPECT_EQ(frame->UpdateCommand(Cmd::kAnimation).checked, 1);
  Click(Cmd::kAnimation);
  EXPECT_FALSE(animation.IsShown());
}

}  // namespace
