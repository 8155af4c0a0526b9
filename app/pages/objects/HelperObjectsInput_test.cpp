// The add-objects page's helper objects in the program under a private X
// server, with input sent through the X server (xdotool): a click on
// "Clip Plane" starts a plane that follows the pointer, a click in the view
// puts it down on the ground in front of the house, and the view shows the
// house cut away above it; Ctrl+Z in the view takes the plane out and the
// house is whole again. A plane probe goes the same road, and the ribbon's
// "Cliper" button starts a clip plane as the page's button does.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "app/TirSoftApp.h"
#include "app/WxMessageBoxes.h"
#include "app/XdotoolInput.h"
#include "app/core/TirSoftView.h"
#include "app/frame/CommandIds.h"
#include "app/frame/MainFrame.h"
#include "app/pages/FunctionView.h"
#include "app/pages/ObjectPages.h"
#include "app/pages/objects/ObjectPages.h"
#include "objects/clipplane/IClipPlane.h"
#include "objects/probe/IRefProbe.h"
#include "app/ProgramTestFixture.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using testing_support::WindowPicture;

class HelperObjectsInputTest : public ProgramTestFixture {
 protected:
  HelperObjectsInputTest() : ProgramTestFixture("helper-objects", std::chrono::seconds(60)) {}
  wxButton* PageButton(const char* name) {
    CDlgExten& page = frame->GetFunctionView()->ObjectsTab()->Objects().AddObjects();
    return page.GetWindow() ? dynamic_cast<wxButton*>(wxWindow::FindWindowByName(name, page.GetWindow())) : nullptr;
  }
  // The view's picture after the frames of a change.
  WindowPicture View(const std::string& name) {
    Pump([] { return false; }, std::chrono::seconds(2));
    const unsigned long window = frame->GetView()->GetEngineWindow()->window;
    testing_support::WindowColours(display, window, dir + name);
    return testing_support::ReadWindowPicture(display, window);
  }
  // The pointer over the view, then a click there: the placement follows the
  // pointer and the click puts the object down.
  bool PlaceAt(wxPoint p) {
    std::vector<std::string> chain{"mousemove", "--sync", std::to_string(p.x - 30), std::to_string(p.y - 10),
                                   "sleep", "0.5"};
    const std::vector<std::string> click = Click(p);
    chain.insert(chain.end(), click.begin(), click.end());
    return Drive(chain, [this] { return !Opera()->IsAdding(); });
  }
  bool UndoInView(const std::function<bool()>& done) {
    return Drive({"windowfocus", "--sync", std::to_string(frame->GetView()->GetEngineWindow()->window), "sleep", "0.3",
                  "key", "ctrl+z"},
                 done);
  }
  TirvaneEngineAPI::IOperaEngine* Opera() { return app->GetOperaEngine(); }
  TirvaneEngineAPI::IClipPlaneManager& Planes() { return *app->GetScene()->GetClipPlaneManager(); }
  TirvaneEngineAPI::IRefProbeManager& Probes() { return *app->GetScene()->GetRefProbeManager(); }
  // The share of pixels whose colour moved by more than 24 (of 3 x 255).
  static double Changed(const WindowPicture& a, const WindowPicture& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return -1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
      int d = 0;
      for (int shift : {0, 8, 16})
        d += std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF));
      n += d > 24;
    }
    return static_cast<double>(n) / static_cast<double>(a.pixels.size());
  }

};

TEST_F(HelperObjectsInputTest, AClipPlaneFromThePageCutsTheViewAndCtrlZTakesItOut) {
  wxButton* button = PageButton("Clip Plane");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->IsShownOnScreen()) << "the add-objects page shows its buttons";
  const WindowPicture whole = View("0-whole.ppm");
  const int planesBefore = Planes().Size();
  testing_support::WindowColours(display, DefaultRootWindow(display), dir + "0-screen.ppm");
  ASSERT_GT(button->GetScreenRect().height, 0) << "the page's last buttons are cut off";

  // "Clip Plane": a plane through the origin, facing up, follows the pointer.
  ASSERT_TRUE(Drive(Click(xdotool_input::Centre(button->GetScreenRect())), [this] { return Opera()->IsAdding(); }))
      << "the click on \"Clip Plane\" started nothing";
  ASSERT_EQ(Planes().Size(), planesBefore + 1);
  TirvaneEngineAPI::IClipPlane* plane = Planes().Get(Planes().Size() - 1);
  ASSERT_NE(plane, nullptr);

  // Put down on the ground in front of the house (the view's lower edge):
  // everything above the ground is cut away.
  ASSERT_TRUE(PlaceAt(At(0.5, 0.93))) << "the click in the view did not place the plane";
  ASSERT_FALSE(plane->Parents().empty()) << "the plane hangs in the scene";
  EXPECT_GT(plane->GetNormal().z, 0.9f) << "placed on the ground it faces up";
  const WindowPicture cut = View("1-cut.ppm");
  EXPECT_GT(Changed(whole, cut), 0.05) << "the house above the plane is still drawn";

  // Ctrl+Z in the view: the plane is gone and the house whole again.
  ASSERT_TRUE(UndoInView([&] { return plane->Parents().empty(); })) << "Ctrl+Z left the plane";
  EXPECT_EQ(Planes().Size(), planesBefore);
  const WindowPicture again = View("2-undone.ppm");
  EXPECT_LT(Changed(whole, again), 0.02) << "the house is not whole again";
}

TEST_F(HelperObjectsInputTest, APlaneProbeFromThePageIsPlacedAndCtrlZTakesItOut) {
  wxButton* button = PageButton("Plane Probe");
  ASSERT_NE(button, nullptr);
  const int probesBefore = Probes().CountProbes();
  ASSERT_TRUE(Drive(Click(xdotool_input::Centre(button->GetScreenRect())), [this] { return Opera()->IsAdding(); }))
      << "the click on \"Plane Probe\" started nothing";
  ASSERT_EQ(Probes().CountProbes(), probesBefore + 1);
  TirvaneEngineAPI::IRefProbe* probe = Probes().QueryProble(Probes().CountProbes() - 1);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->GetProbeType(), TirvaneEngineAPI::REF_PROBE_PLANE);
  ASSERT_TRUE(PlaceAt(At(0.5, 0.93))) << "the click in the view did not place the probe";
  ASSERT_FALSE(probe->Parents().empty()) << "the probe hangs in the scene";
  EXPECT_EQ(app->GetScene()->CollectAttachmentIncs(ATT_REFLECT_PROBE).size(), 1u);
  View("3-probe.ppm");
  ASSERT_TRUE(UndoInView([&] { return app->GetScene()->CollectAttachmentIncs(ATT_REFLECT_PROBE).empty(); }))
      << "Ctrl+Z left the probe";
  EXPECT_EQ(Probes().CountProbes(), probesBefore);
}

TEST_F(HelperObjectsInputTest, TheRibbonsCliperButtonStartsAClipPlaneAsThePageDoes) {
  EXPECT_NE(frame->UpdateCommand(Cmd::kAddCliper).enabled, 0);
  EXPECT_NE(frame->UpdateCommand(Cmd::kAddPlaneProbe).enabled, 0);
  EXPECT_NE(frame->UpdateCommand(Cmd::kAddBoxProbe).enabled, 0);
  // The button as the user sees it on the ribbon's page.
  const int id = WxIdOfCommand(Cmd::kAddCliper);
  wxRect where;
  std::function<bool(wxWindow*)> find = [&](wxWindow* window) {
    if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(window); bar && bar->IsShownOnScreen()) {
      for (size_t i = 0; i < bar->GetButtonCount(); ++i) {
        wxRibbonButtonBarButtonBase* item = bar->GetItem(i);
        if (bar->GetItemId(item) != id) continue;
        const wxRect rect = bar->GetItemRect(id);
        where = wxRect(bar->ClientToScreen(rect.GetTopLeft()), rect.GetSize());
        return true;
      }
    }
    for (wxWindow* child : window->GetChildren())
      if (find(child)) return true;
    return false;
  };
  if (!find(frame->GetTopArea())) GTEST_SKIP() << "the ribbon page with \"Cliper\" is not shown";
  const int planesBefore = Planes().Size();
  ASSERT_TRUE(Drive(Click(xdotool_input::Centre(where)), [this] { return Opera()->IsAdding(); }))
      << "the click on \"Cliper\" started nothing";
  EXPECT_EQ(Planes().Size(), planesBefore + 1);
  ASSERT_TRUE(PlaceAt(At(0.5, 0.93)));
  ASSERT_TRUE(UndoInView([&] { return Planes().Size() == planesBefore; }));
}

}  // namespace
