// The page tab strip in the program, with input sent through the X server
// (xdotool) as a user makes it: tabs wider than the window are all reached
// through the strip's arrows and the mouse wheel; a double-click renames the
// active tab, and the typed name is kept on Enter or when the box loses the
// focus to a click into the view, dropped on Escape.

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <chrono>
#include <string>
#include <vector>

#include "api/IScene.h"
#include "app/ProgramTestFixture.h"
#include "app/TirSoftApp.h"
#include "app/XdotoolInput.h"
#include "app/core/TirSoftDoc.h"
#include "app/core/TirSoftView.h"
#include "app/frame/MainFrame.h"
#include "app/frame/PageCaptionBar.h"
#include "document/pages/SceneTabs.h"
#include "testing/DesktopTestSupport.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

class PageStripInputTest : public ProgramTestFixture {
 protected:
  PageStripInputTest() : ProgramTestFixture("pagestrip") {}
  void SetUp() override {
    ProgramTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bar = frame->GetCaptionBar();
    ASSERT_NE(bar, nullptr);
    tabs = &bar->GetTabCtrl();
    pages = app->GetScene()->GetSceneTabManager();
  }
  // A point of the strip on the screen.
  wxPoint OnStrip(const wxPoint& p) { return tabs->ClientToScreen(p); }
  std::vector<std::string> Move(wxPoint p) { return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)}; }
  std::vector<std::string> ClickOn(wxPoint p, int button = 1, int times = 1) {
    std::vector<std::string> chain = Move(p);
    chain.insert(chain.end(), {"sleep", "0.3", "click", "--repeat", std::to_string(times), "--delay", "80",
                               std::to_string(button)});
    return chain;
  }
  // A double-click on the active tab, then the keys typed into the box.
  std::vector<std::string> RenameKeys(const std::string& text, const std::vector<std::string>& end) {
    std::vector<std::string> chain = ClickOn(OnStrip(xdotool_input::Centre(tabs->GetTabRect(tabs->GetActiveTab()))), 1, 2);
    chain.insert(chain.end(), {"sleep", "0.8", "key", "ctrl+a"});
    const std::vector<std::string> typed = xdotool_input::TypeKeys(text);
    chain.insert(chain.end(), typed.begin(), typed.end());
    chain.insert(chain.end(), end.begin(), end.end());
    return chain;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& page : pages->Scenes()) names.push_back(page->m_Name);
    return names;
  }
  size_t ShootStrip(const std::string& name) {
    Pump([] { return false; }, std::chrono::seconds(1));
    return testing_support::WindowColours(display, DefaultRootWindow(display), dir + name);
  }

  CMyCaptionBar* bar = nullptr;
  CSceneTabCtrl* tabs = nullptr;
  CSceneTabManager* pages = nullptr;
};

TEST_F(PageStripInputTest, TabsWiderThanTheWindowAreAllReachedThroughTheArrowsAndTheWheel) {
  // Twelve pages with long names and one whose name alone is wider than the
  // window.
  pages->CleanScene();
  RenderingParam record = app->GetScene()->GetRenderingParam();
  for (int i = 1; i <= 12; ++i) pages->AddScene("The hall seen from the garden door, view " + std::to_string(i), record);
  pages->AddScene(std::string(600, 'W'), record);
  bar->RebuildTabs();
  Pump([] { return false; }, std::chrono::seconds(1));
  const int last = tabs->GetTabsNum() - 1;
  ASSERT_EQ(last, 12);
  ASSERT_TRUE(tabs->GetTabRect(last).IsEmpty()) << "the tabs fit the window: nothing to scroll";
  ASSERT_FALSE(tabs->GetScrollArrowRect(true).IsEmpty());
  EXPECT_FALSE(tabs->CanScroll(false));
  EXPECT_TRUE(tabs->CanScroll(true));
  EXPECT_GT(ShootStrip("0-arrows.ppm"), 10u);
  // No shown tab reaches under the arrows.
  for (int i = 0; i <= last; ++i) {
    if (!tabs->GetTabRect(i).IsEmpty()) {
      EXPECT_LT(tabs->GetTabRect(i).GetRight(), tabs->GetScrollArrowRect(false).x);
    }
  }

  // The right arrow, clicked until the last tab shows, moves by one tab a
  // click and so reaches every tab on the way (each is seen as the loop
  // turns); a click on the last one makes it the active tab.
  std::vector<bool> seen(static_cast<size_t>(last + 1), false);
  auto look = [&] {
    for (int i = 0; i <= last; ++i) seen[static_cast<size_t>(i)] = seen[static_cast<size_t>(i)] || !tabs->GetTabRect(i).IsEmpty();
  };
  std::vector<std::string> clicks = Move(OnStrip(xdotool_input::Centre(tabs->GetScrollArrowRect(true))));
  clicks.insert(clicks.end(), {"sleep", "0.3"});
  for (int click = 0; click <= last; ++click) clicks.insert(clicks.end(), {"click", "1", "sleep", "0.4"});
  look();
  EXPECT_TRUE(Drive(clicks, [&] { return !tabs->GetTabRect(last).IsEmpty(); }, look))
      << "the right arrow did not bring the last tab into view";
  look();
  ASSERT_FALSE(tabs->GetTabRect(last).IsEmpty());
  EXPECT_EQ(seen, std::vector<bool>(seen.size(), true));
  EXPECT_FALSE(tabs->CanScroll(true));
  // The long tab alone is cut to the room before the arrows.
  EXPECT_LT(tabs->GetTabRect(last).GetRight(), tabs->GetScrollArrowRect(false).x);
  EXPECT_GT(ShootStrip("1-scrolled.ppm"), 10u);
  EXPECT_TRUE(Drive(ClickOn(OnStrip(tabs->GetTabRect(last).GetPosition() + wxPoint(8, 8))),
                    [&] { return tabs->GetActiveTab() == last; }))
      << "a click on the last tab did not make it active";

  // The left arrow and the wheel go back; the first tab is reached again.
  const int first = tabs->GetFirstShownTab();
  EXPECT_TRUE(Drive(ClickOn(OnStrip(xdotool_input::Centre(tabs->GetScrollArrowRect(false)))),
                    [&] { return tabs->GetFirstShownTab() == first - 1; }))
      << "the left arrow did not scroll";
  std::vector<std::string> wheel = Move(OnStrip(wxPoint(30, tabs->GetSize().y / 2)));
  wheel.insert(wheel.end(), {"sleep", "0.3"});
  for (int turn = 0; turn <= last; ++turn) wheel.insert(wheel.end(), {"click", "4", "sleep", "0.3"});
  EXPECT_TRUE(Drive(wheel, [&] { return tabs->GetFirstShownTab() == 0; })) << "the wheel did not scroll back";
  EXPECT_EQ(tabs->GetFirstShownTab(), 0);
  EXPECT_FALSE(tabs->GetTabRect(0).IsEmpty());

  // The digit keys and the page commands bring their tab into view: the
  // active tab (the last) stays reachable when it is made active again.
  tabs->SetActiveTab(last);
  EXPECT_FALSE(tabs->GetTabRect(last).IsEmpty());

  // A window wide enough for all tabs shows no arrows.
  pages->CleanScene();
  pages->AddScene("Hall", record);
  pages->AddScene("Porch", record);
  bar->RebuildTabs();
  EXPECT_TRUE(tabs->GetScrollArrowRect(true).IsEmpty());
  EXPECT_FALSE(tabs->GetTabRect(1).IsEmpty());
  app->GetDocument()->SetModifiedFlag(false);
}

TEST_F(PageStripInputTest, ARenameIsKeptOnEnterAndOnFocusLossAndDroppedOnEscape) {
  pages->CleanScene();
  RenderingParam record = app->GetScene()->GetRenderingParam();
  pages->AddScene("Scene 1", record);
  pages->AddScene("Scene 2", record);
  bar->RebuildTabs();
  tabs->SetActiveTab(1);
  Pump([this] { return !bar->IsSwitching(); });
  CTirSoftDoc* doc = app->GetDocument();
  doc->SetModifiedFlag(false);

  // Typed, then a click into the 3D view: the box goes and the name stays.
  const wxRect view = frame->GetView()->GetScreenRect();
  std::vector<std::string> chain = RenameKeys("Hall", {"sleep", "0.5"});
  const std::vector<std::string> away = ClickOn(wxPoint(view.x + view.width / 2, view.y + view.height * 3 / 4));
  chain.insert(chain.end(), away.begin(), away.end());
  EXPECT_TRUE(Drive(chain, [&] { return !tabs->IsEditingLabel() && Names().back() == "Hall"; }))
      << "the name typed before a click into the view was not kept";
  EXPECT_EQ(tabs->GetTabLabel(1), "Hall");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_GT(ShootStrip("2-renamed.ppm"), 10u);

  // Escape drops what was typed.
  Pump([this] { return !bar->IsSwitching(); });
  EXPECT_TRUE(Drive(RenameKeys("Porch", {"sleep", "0.5", "key", "Escape"}), [&] { return !tabs->IsEditingLabel(); }))
      << "Escape did not close the box";
  EXPECT_EQ(Names(), (std::vector<std::string>{"Scene 1", "Hall"}));
  EXPECT_EQ(tabs->GetTabLabel(1), "Hall");

  // Enter keeps the text; a click on the other tab afterwards changes
  // nothing more.
  Pump([this] { return !bar->IsSwitching(); });
  EXPECT_TRUE(Drive(RenameKeys("Yard", {"sleep", "0.5", "key", "Return"}),
                    [&] { return !tabs->IsEditingLabel() && Names().back() == "Yard"; }))
      << "Enter did not keep the name";
  EXPECT_EQ(tabs->GetTabLabel(1), "Yard");

  // Typed, then a click on another tab: the name stays, the other tab is
  // active.
  Pump([this] { return !bar->IsSwitching(); });
  chain = RenameKeys("Attic", {"sleep", "0.5"});
  const std::vector<std::string> other = ClickOn(OnStrip(xdotool_input::Centre(tabs->GetTabRect(0))));
  chain.insert(chain.end(), other.begin(), other.end());
  EXPECT_TRUE(Drive(chain, [&] { return !tabs->IsEditingLabel() && tabs->GetActiveTab() == 0; }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Scene 1", "Attic"}));
  EXPECT_FALSE(tabs->GetTabRect(0).IsEmpty());

  // A name too long for the strip: the renamed tab stays in view.
  Pump([this] { return !bar->IsSwitching(); });
  tabs->SetActiveTab(1);
  Pump([this] { return !bar->IsSwitching(); });
  EXPECT_TRUE(Drive(RenameKeys(std::string(150, 'W'), {"sleep", "0.5", "key", "Return"}),
                    [&] { return !tabs->IsEditingLabel() && Names().back() == std::string(150, 'W'); }))
      << "the long name was not kept";
  EXPECT_FALSE(tabs->GetTabRect(1).IsEmpty());
  EXPECT_GT(ShootStrip("3-long-name.ppm"), 10u);
  Pump([this] { return !bar->IsSwitching(); });
  doc->SetModifiedFlag(false);
}

}  // namespace
