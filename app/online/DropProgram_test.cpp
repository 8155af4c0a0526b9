// The program in this process under a private X server: a model library
// page dropped on the 3D view (through the view's drop target, as the
// toolkit hands a drop over) is downloaded with progress in the status bar
// and inserted into the scene; a page whose server stalls is cut off and
// the status bar says why. While a model is on its way its drop point is
// marked in the view by a red box; the status bar's cancel command (60601)
// stops the download, the marker goes and the status bar says "Stopped".

#include <gtest/gtest.h>
#include <wx/dnd.h>
#include <wx/statusbr.h>

#include <fstream>
#include <sstream>

#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "app/TirSoftApp.h"
#include "app/core/StatusBarMan.h"
#include "app/core/TirSoftView.h"
#include "app/frame/CommandIds.h"
#include "app/frame/MainFrame.h"
#include "app/online/DroppedModelsHost.h"
#include "app/online/TestModelLibrary.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DropProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = testing_support::WxTestSession::Claim();
    if (!why.empty()) GTEST_SKIP() << why;
    app = new CTirSoftApp();
    ASSERT_TRUE(session.Enter(app, {"tirvane", TIRVANE_SAMPLE_SCENE}, [this] { app->RunTurn(); }));
    ASSERT_TRUE(app->CallOnInit());
    session.Pump([this] {
      TirvaneEngineAPI::IScene* s = app->GetScene();
      return app->IsStarted() && s && s->HasRenderables();
    });
    ASSERT_TRUE(app->IsStarted());
    view = app->GetMainFrame()->GetView();
  }
  void TearDown() override {
    if (app && app->GetMainFrame()) app->GetMainFrame()->Close(true);
    session.Leave();
    if (display) XCloseDisplay(display);
  }
  // The view's picture after some frames.
  testing_support::WindowPicture ViewPicture() {
    session.Pump([] { return false; }, 30);
    if (!display) display = XOpenDisplay(testing_support::WxTestSession::Server().DisplayName().c_str());
    return testing_support::ReadWindowPicture(display, view->GetEngineWindow()->window);
  }
  // The pixels in the marker's red in a and not in b.
  static size_t RedOnlyIn(const testing_support::WindowPicture& a, const testing_support::WindowPicture& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) n += a.pixels[i] == 0xff0000u && b.pixels[i] != 0xff0000u;
    return n;
  }
  bool Drop(const std::string& url) {
    auto* target = dynamic_cast<wxTextDropTarget*>(view->GetDropTarget());
    if (!target) return false;
    const wxSize size = view->GetClientSize();
    return target->OnDropText(size.x / 2, size.y / 2, wxString::FromUTF8(url));
  }
  size_t RootChildren() { return app->GetScene()->GetRoot()->Children().size(); }

  testing_support::WxTestSession session;
  CTirSoftApp* app = nullptr;
  CTirSoftView* view = nullptr;
  Display* display = nullptr;
};

TEST_F(DropProgramTest, ADroppedModelIsDownloadedWithProgressAndInsertedAndAStallIsCutOffWithAMessage) {
  testing_support::TestModelLibrary library(ReadFile(TIRVANE_SAMPLE_MODEL), 4096);
  TirvaneEngineAPI::iTirvaneEngine* engine = app->GetEngine();
  ASSERT_EQ(engine->SetRegString(kModelLibraryHostSetting, "127.0.0.1"), 0);
  ASSERT_EQ(engine->SetRegDword(kModelLibraryPortSetting, static_cast<DWORD>(library.Port())), 0);
  DownloadLimits limits;
  limits.stallSeconds = 1;
  app->GetDroppedModels()->SetLimits(limits);
  std::vector<int> shown;
  CStatusBarMan::getSingletonPtr()->SetProgressShownHook([&](int at) { shown.push_back(at); });

  // Another site's link changes nothing.
  EXPECT_FALSE(Drop("http://elsewhere.example:8787/member/x?member=do"));
  const size_t before = RootChildren();
  ASSERT_TRUE(Drop(library.PageUrl("house.htm")));
  session.Pump([&] { return RootChildren() > before; }, 12000);
  ASSERT_EQ(RootChildren(), before + 1) << "the downloaded model is inserted";
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int at) { return at > 0 && at < 100; }))
      << "the gauge shows the download on its way";
  session.Pump([&] { return !app->GetDroppedModels()->Busy(); }, 2000);
  EXPECT_EQ(CStatusBarMan::getSingletonPtr()->GetProgressValue(), 0) << "the gauge is back at 0";

  const std::string stalled = library.PageUrl("stall.htm");
  ASSERT_TRUE(Drop(stalled));
  session.Pump([&] { return CStatusBarMan::getSingletonPtr()->GetInfoText().find("Download failed") == 0; }, 12000);
  const std::string said = CStatusBarMan::getSingletonPtr()->GetInfoText();
  EXPECT_NE(said.find("stall.htm"), std::string::npos) << said;
  EXPECT_NE(said.find("sent nothing for 1 seconds"), std::string::npos) << said;
  EXPECT_EQ(RootChildren(), before + 1);
  EXPECT_FALSE(app->GetDroppedModels()->Busy());
}

TEST_F(DropProgramTest, AModelOnItsWayIsMarkedUntilTheCancelCommandStopsIt) {
  testing_support::TestModelLibrary library(ReadFile(TIRVANE_SAMPLE_MODEL), 4096);
  TirvaneEngineAPI::iTirvaneEngine* engine = app->GetEngine();
  ASSERT_EQ(engine->SetRegString(kModelLibraryHostSetting, "127.0.0.1"), 0);
  ASSERT_EQ(engine->SetRegDword(kModelLibraryPortSetting, static_cast<DWORD>(library.Port())), 0);

  // A download that stalls (the stall limit far away) stays on its way.
  ASSERT_TRUE(Drop(library.PageUrl("stall.htm")));
  session.Pump([&] { return library.CountRequests("GET /member/stall.htm") > 0; }, 12000);
  ASSERT_EQ(library.CountRequests("GET /member/stall.htm"), 1u);
  const testing_support::WindowPicture marked = ViewPicture();
  EXPECT_TRUE(app->GetDroppedModels()->Busy());

  // The cancel command takes the frame's command road.
  app->GetMainFrame()->OnCommand(Cmd::kCancelDownloads, 0);
  EXPECT_EQ(CStatusBarMan::getSingletonPtr()->GetInfoText(), "Stopped");
  EXPECT_FALSE(app->GetDroppedModels()->Busy());
  EXPECT_FALSE(app->GetDroppedModels()->Queue()->IsWorkerRunning());
  EXPECT_EQ(CStatusBarMan::getSingletonPtr()->GetProgressValue(), 0);
  // The red box is gone (the drop's pick selects, and the light icons
  // that the selection shows are drawn in red too: they may come later).
  const testing_support::WindowPicture after = ViewPicture();
  EXPECT_GT(RedOnlyIn(marked, after), 20u) << "the red box that marked the drop point is gone";
}

}  // namespace
