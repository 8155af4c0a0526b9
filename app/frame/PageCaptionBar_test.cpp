// The page caption bar in the main program, in this process under a private
// X server with the sample scene: tabs follow the scene's pages, a click
// switches the view smoothly, the context menu's commands add, delete,
// update, export and import pages, a double-click renames the active tab,
// and in full screen the digits pick a tab.

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/TirSoftApp.h"
#include "app/WxFullScreenWindows.h"
#include "app/core/TirSoftDoc.h"
#include "app/core/TirSoftView.h"
#include "app/frame/CommandIds.h"
#include "app/frame/MainFrame.h"
#include "app/frame/PageCaptionBar.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "document/pages/SceneTabs.h"
#include "testing/DesktopTestSupport.h"
#include "testing/FileSizeLimit.h"
#include "testing/TestSupport.h"

namespace {

// The clock of the page switch, held by a test while it lives: a switch
// stands where it is, however slowly a busy machine turns the loop, until
// the test moves the clock on. The real clock comes back at the end.
class HeldPageClock {
 public:
  explicit HeldPageClock(CSceneTabManager& pages)
      : m_Pages(pages), m_Now(std::make_shared<double>(ProcessTimeMs() * 0.001)) {
    m_Pages.SetClock([now = m_Now] { return *now; });
  }
  ~HeldPageClock() {
    m_Pages.SetClock([] { return ProcessTimeMs() * 0.001; });
  }
  HeldPageClock(const HeldPageClock&) = delete;
  HeldPageClock& operator=(const HeldPageClock&) = delete;
  void Move(double seconds) { *m_Now += seconds; }

 private:
  CSceneTabManager& m_Pages;
  std::shared_ptr<double> m_Now;
};

class PageCaptionBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = testing_support::WxTestSession::Claim();
    if (!why.empty()) GTEST_SKIP() << why;
    app = new CTirSoftApp();
    ASSERT_TRUE(session.Enter(app, {"tirvane", TIRVANE_SAMPLE_SCENE}, [this] { app->RunTurn(); }));
    ASSERT_TRUE(app->CallOnInit());
    Pump([this] { return app->IsStarted() && app->GetScene() && app->GetScene()->HasRenderables(); });
    ASSERT_TRUE(app->IsStarted());
    frame = app->GetMainFrame();
    bar = frame->GetCaptionBar();
    ASSERT_NE(bar, nullptr);
    tabs = &bar->GetTabCtrl();
    pages = app->GetScene()->GetSceneTabManager();
    ASSERT_NE(pages, nullptr);
  }
  void TearDown() override {
    if (app && app->GetMainFrame()) app->GetMainFrame()->Close(true);
    session.Leave();
  }
  void Pump(const std::function<bool()>& done, int turns = 3000) { session.Pump(done, turns); }
  void Click(UINT command) { frame->OnCommand(command, 0); }
  // A click of the left button on tab i of the strip.
  void ClickTab(int i, bool twice = false) {
    const wxPoint at = tabs->GetTabRect(i).GetPosition() + wxPoint(4, 4);
    session.Mouse(*tabs, wxEVT_LEFT_DOWN, at.x, at.y, false);
    session.Mouse(*tabs, wxEVT_LEFT_UP, at.x, at.y, false);
    if (twice) session.Mouse(*tabs, wxEVT_LEFT_DCLICK, at.x, at.y, false);
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (int i = 0; i < tabs->GetTabsNum(); ++i) labels.push_back(tabs->GetTabLabel(i));
    return labels;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& page : pages->Scenes()) names.push_back(page->m_Name);
    return names;
  }
  VERTEX3D Eye() {
    VERTEX3D eye, centre, up;
    app->GetViewer()->GetCameraControl()->GetView(&eye, &centre, &up);
    return eye;
  }
  VERTEX3D Centre() {
    VERTEX3D eye, centre, up;
    app->GetViewer()->GetCameraControl()->GetView(&eye, &centre, &up);
    return centre;
  }

  testing_support::WxTestSession session;
  CTirSoftApp* app = nullptr;
  CMainFrame* frame = nullptr;
  CMyCaptionBar* bar = nullptr;
  CSceneTabCtrl* tabs = nullptr;
  CSceneTabManager* pages = nullptr;
};

using Texts = std::vector<std::string>;

TEST_F(PageCaptionBarTest, TabsFollowThePagesSwitchRenameAndMoveInAndOutAsFiles) {
  // The opened file's pages are the tabs, labelled with their names.
  EXPECT_EQ(Labels(), Names());
  EXPECT_TRUE(frame->UpdateCommand(Cmd::kPagesPanel).checked == 1);

  pages->CleanScene();
  bar->RebuildTabs();
  EXPECT_EQ(tabs->GetTabsNum(), 0);

  // One page: a click on its tab moves nothing.
  Click(Cmd::kAddPage);
  EXPECT_EQ(Labels(), Texts{"Scene 1"});
  EXPECT_EQ(tabs->GetActiveTab(), 0);
  ClickTab(0);
  EXPECT_FALSE(bar->IsSwitching());
  const VERTEX3D first = Eye();

  // A second page from another view; a click on the first tab flies back.
  app->GetViewer()->ResetView(false);
  VERTEX3D eye = first, centre = Centre(), up(0, 0, 1);
  eye.x += 0.5f * app->GetScene()->GetRadius() + 1.0f;
  app->GetViewer()->GetCameraControl()->SetView(&eye, &centre, &up);
  Click(Cmd::kAddPage);
  EXPECT_EQ(Labels(), (Texts{"Scene 1", "Scene 2"}));
  EXPECT_EQ(tabs->GetActiveTab(), 1);
  Pump([this] { return !bar->IsSwitching(); });
  {
    HeldPageClock clock(*pages);
    ClickTab(0);
    EXPECT_TRUE(bar->IsSwitching());
    clock.Move(2.0);  // past the switch's length
    Pump([this] { return !bar->IsSwitching(); });
  }
  EXPECT_FALSE(bar->IsSwitching());
  EXPECT_NEAR(Eye().x, first.x, 1e-2f * app->GetScene()->GetRadius() + 1e-3f);

  // Deleting "Scene 1" and adding gives a second "Scene 2".
  Click(Cmd::kDeletePage);
  EXPECT_EQ(Labels(), Texts{"Scene 2"});
  EXPECT_EQ(Names(), Texts{"Scene 2"});
  Click(Cmd::kAddPage);
  EXPECT_EQ(Labels(), (Texts{"Scene 2", "Scene 2"}));
  Pump([this] { return !bar->IsSwitching(); });

  // A double-click on the active tab renames it: Enter keeps the text,
  // Escape drops it.
  ClickTab(1, true);
  ASSERT_TRUE(tabs->IsEditingLabel());
  tabs->GetLabelEdit()->SetValue("Hall");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, tabs->GetLabelEdit()->GetId());
  enter.SetEventObject(tabs->GetLabelEdit());
  tabs->GetLabelEdit()->GetEventHandler()->ProcessEvent(enter);
  Pump([this] { return !tabs->IsEditingLabel(); });
  EXPECT_EQ(Labels(), (Texts{"Scene 2", "Hall"}));
  EXPECT_EQ(Names(), (Texts{"Scene 2", "Hall"}));
  ClickTab(1, true);
  ASSERT_TRUE(tabs->IsEditingLabel());
  tabs->GetLabelEdit()->SetValue("Porch");
  session.Key(*tabs->GetLabelEdit(), wxEVT_KEY_DOWN, WXK_ESCAPE);
  Pump([this] { return !tabs->IsEditingLabel(); });
  EXPECT_EQ(Labels(), (Texts{"Scene 2", "Hall"}));
  EXPECT_EQ(Names(), (Texts{"Scene 2", "Hall"}));
  // A double-click on a tab that is not the active one renames nothing.
  const wxPoint other = tabs->GetTabRect(0).GetPosition() + wxPoint(4, 4);
  session.Mouse(*tabs, wxEVT_LEFT_DCLICK, other.x, other.y, false);
  EXPECT_FALSE(tabs->IsEditingLabel());

  // Update takes the scene's parameters into the active page.
  Pump([this] { return !bar->IsSwitching(); });
  ClickTab(1);
  Pump([this] { return !bar->IsSwitching(); });
  app->GetScene()->GetRenderingParam().FieldOfView = 33.0f;
  Click(Cmd::kUpdatePage);
  EXPECT_FLOAT_EQ(pages->Scenes()[1]->m_Param.FieldOfView, 33.0f);

  // Export writes a page file; importing it adds a tab of the engine's name.
  const std::string dir = testing_support::MakeTempSubdir("pages");
  tabs->SetPathChooser([&dir](bool) { return std::optional<std::string>(dir + "hall.pag"); });
  Click(Cmd::kExportPage);
  ASSERT_TRUE(std::filesystem::exists(dir + "hall.pag"));
  Click(Cmd::kImportPage);
  EXPECT_EQ(Labels(), (Texts{"Scene 2", "Hall", "Loaded page"}));
  EXPECT_EQ(Labels(), Names());
  tabs->SetPathChooser([](bool) { return std::optional<std::string>(); });
  Click(Cmd::kImportPage);
  EXPECT_EQ(tabs->GetTabsNum(), 3);

  // The right button opens the strip's menu.
  int menus = 0;
  tabs->SetMenuHandler([&menus] { ++menus; });
  session.Mouse(*tabs, wxEVT_RIGHT_UP, 5, 5, false);
  EXPECT_EQ(menus, 1);

  // In full screen the digit 1 picks the first tab, also in the full-screen
  // window; outside full screen it does not.
  ClickTab(2);
  Pump([this] { return !bar->IsSwitching(); });
  session.Key(*frame->GetView(), wxEVT_KEY_DOWN, '1');
  EXPECT_EQ(tabs->GetActiveTab(), 2);
  app->ToggleFullScreen();
  ASSERT_TRUE(app->GetViewer()->IsFullScreen());
  wxWindow* screenView = nullptr;
  for (wxWindow* top : wxTopLevelWindows) {
    if (top->GetLabel() == CWxFullScreenWindows::kTitle && !top->GetChildren().empty()) {
      screenView = top->GetChildren().front();
    }
  }
  ASSERT_NE(screenView, nullptr);
  session.Key(*screenView, wxEVT_KEY_DOWN, '1');
  EXPECT_EQ(tabs->GetActiveTab(), 0);
  EXPECT_TRUE(bar->IsSwitching());
  session.Key(*screenView, wxEVT_KEY_DOWN, WXK_ESCAPE);
  Pump([this] { return !app->GetViewer()->IsFullScreen(); });
  EXPECT_FALSE(app->GetViewer()->IsFullScreen());

  // A new document leaves the strip empty; the pages bar hides and shows.
  Pump([this] { return !bar->IsSwitching(); });
  app->GetDocument()->SetModifiedFlag(false);
  app->GetDocument()->OnNewDocument();
  EXPECT_EQ(tabs->GetTabsNum(), 0);
  Click(Cmd::kPagesPanel);
  EXPECT_FALSE(frame->UpdateCommand(Cmd::kPagesPanel).checked == 1);
  Click(Cmd::kPagesPanel);
  EXPECT_TRUE(frame->UpdateCommand(Cmd::kPagesPanel).checked == 1);
}

// The pages are part of the scene file: adding, renaming (also to an empty or
// a very long name), updating and deleting a page (also the last one) make
// the document ask before it drops the scene. A click on another tab while a
// switch runs ends at the new tab's page. A page file damaged inside is
// named with its reason and adds no tab.
TEST_F(PageCaptionBarTest, PageEditsAreChangesToAskAboutAndADamagedPageFileIsNamed) {
  struct Box {
    std::string text;
    UINT type;
  };
  std::vector<Box> boxes;
  int answer = IDCANCEL;
  const MessageBoxHandler previous =
      SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT type) {
        boxes.push_back({text, type});
        return (type & MB_TYPEMASK) == MB_OK ? IDOK : answer;
      });
  CTirSoftDoc* doc = app->GetDocument();
  // The click that opens the rename box also switches to its page, which
  // marks the document on its own: the mark is cleared after that.
  auto rename = [this, doc](const std::string& text) {
    const int active = tabs->GetActiveTab();
    ClickTab(active, true);
    Pump([this] { return !bar->IsSwitching(); });
    ASSERT_TRUE(tabs->IsEditingLabel());
    doc->SetModifiedFlag(false);
    tabs->GetLabelEdit()->SetValue(wxString::FromUTF8(text));
    wxCommandEvent enter(wxEVT_TEXT_ENTER, tabs->GetLabelEdit()->GetId());
    enter.SetEventObject(tabs->GetLabelEdit());
    tabs->GetLabelEdit()->GetEventHandler()->ProcessEvent(enter);
    Pump([this] { return !tabs->IsEditingLabel(); });
    ASSERT_FALSE(tabs->IsEditingLabel());
  };
  pages->CleanScene();
  bar->RebuildTabs();
  const std::string longName(4000, 'x');
  struct Edit {
    const char* what;
    std::function<void()> run;
  };
  const Edit edits[] = {
      {"add", [&] { Click(Cmd::kAddPage); }},
      {"add a second", [&] { Click(Cmd::kAddPage); }},
      {"rename empty", [&] { rename(""); }},
      {"rename long", [&] { rename(longName); }},
      {"update", [&] { Click(Cmd::kUpdatePage); }},
      {"delete", [&] { Click(Cmd::kDeletePage); }},
      {"delete the last", [&] { Click(Cmd::kDeletePage); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    Pump([this] { return !bar->IsSwitching(); });
    doc->SetModifiedFlag(false);
    edit.run();
    EXPECT_TRUE(doc->IsModified());
    if (std::string(edit.what) == "rename long") {
      EXPECT_EQ(Names().back(), longName);
    }
    if (std::string(edit.what) == "rename empty") {
      EXPECT_EQ(Names().back(), "");
    }
  }
  EXPECT_EQ(tabs->GetTabsNum(), 0);
  EXPECT_TRUE(pages->Scenes().empty());
  // With a page edit unsaved the question comes, and Cancel keeps all.
  boxes.clear();
  EXPECT_FALSE(doc->SaveModified());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
  EXPECT_TRUE(doc->IsModified());

  // Two pages far apart; a click on the first while the switch to the second
  // runs ends at the first.
  const VERTEX3D first = Eye();
  Click(Cmd::kAddPage);
  VERTEX3D eye = first, centre = Centre(), up(0, 0, 1);
  eye.x += 0.5f * app->GetScene()->GetRadius() + 1.0f;
  app->GetViewer()->GetCameraControl()->SetView(&eye, &centre, &up);
  Click(Cmd::kAddPage);
  Pump([this] { return !bar->IsSwitching(); });
  {
    // The clicks come while the switch runs, whatever the machine's speed.
    HeldPageClock clock(*pages);
    const float second = Eye().x;
    const auto between = [&] {
      const float x = Eye().x;
      return x > std::min(first.x, second) + 1e-3f && x < std::max(first.x, second) - 1e-3f;
    };
    ClickTab(0);
    ASSERT_TRUE(bar->IsSwitching());
    clock.Move(0.4);
    Pump(between);
    ASSERT_TRUE(between()) << "the view did not move toward the first page";
    ClickTab(1);
    EXPECT_TRUE(bar->IsSwitching());
    clock.Move(0.2);
    ClickTab(0);
    EXPECT_TRUE(bar->IsSwitching());
    clock.Move(2.0);  // past the switch's length
    Pump([this] { return !bar->IsSwitching(); });
  }
  EXPECT_FALSE(bar->IsSwitching());
  EXPECT_NEAR(Eye().x, first.x, 1e-2f * app->GetScene()->GetRadius() + 1e-3f);

  // A page file cut in half: the program names it and its reason, and goes on.
  const std::string dir = testing_support::MakeTempSubdir("damaged-pages");
  tabs->SetPathChooser([&dir](bool) { return std::optional<std::string>(dir + "whole.pag"); });
  Click(Cmd::kExportPage);
  const std::string whole = testing_support::ReadFileBytes(dir + "whole.pag");
  ASSERT_GT(whole.size(), 8u);
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "cut.pag", whole.substr(0, whole.size() / 2)));
  tabs->SetPathChooser([&dir](bool) { return std::optional<std::string>(dir + "cut.pag"); });
  boxes.clear();
  Click(Cmd::kImportPage);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(dir + "cut.pag"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("damaged"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(tabs->GetTabsNum(), 2);
  EXPECT_EQ(pages->Scenes().size(), 2u);

  // Files that hold no page: the box names the file and why, no tab comes.
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "empty.pag", ""));
  struct Wrong {
    std::string path;
    const char* why;
  };
  for (const Wrong& wrong : {Wrong{TIRVANE_SAMPLE_SCENE, "it holds no page"}, Wrong{dir + "empty.pag", "the file is empty"},
                             Wrong{dir + "gone.pag", "No such file or directory"}}) {
    SCOPED_TRACE(wrong.path);
    tabs->SetPathChooser([&wrong](bool) { return std::optional<std::string>(wrong.path); });
    boxes.clear();
    Click(Cmd::kImportPage);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(wrong.path + ": " + wrong.why), std::string::npos) << boxes[0].text;
    EXPECT_EQ(tabs->GetTabsNum(), 2);
  }

  // An export that cannot be written says which file and why, with the
  // program's message for failed saves, and leaves the earlier file as it
  // was: a folder that is gone, a file the system refuses to let grow.
  const std::string good = testing_support::ReadFileBytes(dir + "whole.pag");
  struct Failed {
    std::string path;
    const char* why;
    bool limited;
  };
  for (const Failed& failed : {Failed{dir + "gone/page.pag", "does not exist", false},
                               Failed{dir + "whole.pag", "File too large", true}}) {
    SCOPED_TRACE(failed.path);
    tabs->SetPathChooser([&failed](bool) { return std::optional<std::string>(failed.path); });
    boxes.clear();
    testing_support::FileSizeLimit limit(failed.limited ? 4 : -1);
    Click(Cmd::kExportPage);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Saving failed."), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(failed.path), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(failed.why), std::string::npos) << boxes[0].text;
  }
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "whole.pag"), good);
  EXPECT_FALSE(std::filesystem::exists(dir + "gone"));

  // A name that is no UTF-8 (from an older file) is shown byte by byte, not
  // as an empty tab, and a rename left unchanged keeps its bytes.
  const std::string latin = "Halle \xe4";
  RenderingParam record = app->GetScene()->GetRenderingParam();
  pages->AddScene(latin, record);
  pages->AddScene("", record);
  bar->RebuildTabs();
  ASSERT_EQ(tabs->GetTabsNum(), 4);
  EXPECT_GT(tabs->GetTabRect(2).width, tabs->GetTabRect(3).width + 20);
  ClickTab(2, true);
  ASSERT_TRUE(tabs->IsEditingLabel());
  EXPECT_EQ(tabs->GetLabelEdit()->GetValue(), wxString::FromUTF8("Halle \xc3\xa4"));
  wxCommandEvent keep(wxEVT_TEXT_ENTER, tabs->GetLabelEdit()->GetId());
  keep.SetEventObject(tabs->GetLabelEdit());
  tabs->GetLabelEdit()->GetEventHandler()->ProcessEvent(keep);
  Pump([this] { return !tabs->IsEditingLabel(); });
  EXPECT_EQ(pages->Scenes()[2]->m_Name, latin);
  Pump([this] { return !bar->IsSwitching(); });
  pages->DeleteScene(3);
  pages->DeleteScene(2);

  // A name with a line break and a tab shows on one line, and an unchanged
  // rename keeps it as it was.
  const std::string broken = "Hall\nPorch\tA&B";
  pages->AddScene(broken, record);
  bar->RebuildTabs();
  ClickTab(2, true);
  ASSERT_TRUE(tabs->IsEditingLabel());
  EXPECT_EQ(tabs->GetLabelEdit()->GetValue(), "Hall Porch A&B");
  wxCommandEvent same(wxEVT_TEXT_ENTER, tabs->GetLabelEdit()->GetId());
  same.SetEventObject(tabs->GetLabelEdit());
  tabs->GetLabelEdit()->GetEventHandler()->ProcessEvent(same);
  Pump([this] { return !tabs->IsEditingLabel(); });
  EXPECT_EQ(pages->Scenes()[2]->m_Name, broken);
  Pump([this] { return !bar->IsSwitching(); });
  pages->DeleteScene(2);
  bar->RebuildTabs();
  doc->SetModifiedFlag(true);

  // Closing from full screen with the page edits unsaved: the question is
  // asked after the full-screen window is gone, and Cancel keeps the program
  // and its change.
  app->ToggleFullScreen();
  ASSERT_TRUE(app->GetViewer()->IsFullScreen());
  ASSERT_TRUE(doc->IsModified());
  std::vector<bool> askedInFullScreen;
  SetMessageBoxHandler([&](HWND, const std::string&, const std::string&, UINT) {
    askedInFullScreen.push_back(app->GetViewer() && app->GetViewer()->IsFullScreen());
    return IDCANCEL;
  });
  EXPECT_FALSE(frame->Close());
  EXPECT_EQ(askedInFullScreen, std::vector<bool>{false});
  ASSERT_EQ(app->GetMainFrame(), frame);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(pages->Scenes().size(), 2u);
  SetMessageBoxHandler(previous);
  doc->SetModifiedFlag(false);
}

}  // namespace
