// The light-leak fixer in the program under a private X server, worked with
// real input through the X server's test extension (xdotool): the view's
// right-button menu starts "Anti-Leak Polygens", a click on a face adds
// the face's triangles to the scene's anti-leak list, the view outlines
// the face under the mouse in blue, Ctrl+Z takes the blocker back and
// Ctrl+Y gives it again, Escape ends the tool, and the menu's "Reset"
// empties the list.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "api/IOperaEngine.h"
#include "api/IRenderableInstance.h"
#include "api/IScene.h"
#include "app/ProgramTestFixture.h"
#include "app/XdotoolInput.h"
#include "app/core/TirSoftView.h"
#include "app/frame/MainFrame.h"
#include "app/frame/tools/AntiLeakTool.h"
#include "lightmap/rays/SGIntersector.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "testing/DesktopTestSupport.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using testing_support::WindowPicture;

class AntiLeakProgramTest : public ProgramTestFixture {
 protected:
  AntiLeakProgramTest() : ProgramTestFixture("antileak") {}

  wxRect ViewRect() { return frame->GetView()->GetScreenRect(); }
  std::vector<std::string> Move(wxPoint p) { return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)}; }
  // A right click on the view, the pointer moved off the menu, then the
  // keys through the menu.
  std::vector<std::string> MenuKeys(wxPoint p, const std::vector<std::string>& keys) {
    std::vector<std::string> chain = Move(p);
    chain.insert(chain.end(), {"sleep", "0.3", "click", "3", "sleep", "2.0", "mousemove_relative", "--", "-40", "-40",
                               "sleep", "0.5", "key", "--delay", "150"});
    chain.insert(chain.end(), keys.begin(), keys.end());
    return chain;
  }
  // Keys pressed with the view focused.
  std::vector<std::string> ViewKeys(const std::string& keys) {
    return {"windowfocus", "--sync", std::to_string(frame->GetView()->GetEngineWindow()->window), "sleep", "0.3",
            "key", keys};
  }
  COperaStateAnitiLeak* Tool() {
    TirvaneEngineAPI::IOperaEngine* opera = app->GetOperaEngine();
    return opera ? dynamic_cast<COperaStateAnitiLeak*>(opera->GetState()) : nullptr;
  }
  size_t Listed() { return app->GetScene()->GetLinePoints().size(); }
  // The corners a polygon-mode click at a point of the view (window pixels)
  // adds: every triangle of the picked geometry in the picked one's plane.
  size_t FaceCorners(int x, int y) {
    SGHit hit;
    if (!app->GetScene()->PickAtScreen(x, y, &hit, app->GetViewer(), true, -1.0f) || !hit.m_pInstance) return 0;
    const SGGeometryTri* geometry = AsGeometryTri(hit.m_pInstance->GetGeometry());
    return geometry ? geometry->GetFacesOnSamePlane(hit.m_nTriangle).size() : 0;
  }
  // Pixels of the view drawn in the tool's pure blue.
  size_t BluePixels() {
    Pump([] { return false; }, std::chrono::seconds(1));
    const wxRect rect = ViewRect();
    const WindowPicture all = testing_support::ReadWindowPicture(display, DefaultRootWindow(display));
    size_t n = 0;
    for (int y = std::max(0, rect.y); y < std::min(all.height, rect.y + rect.height); ++y)
      for (int x = std::max(0, rect.x); x < std::min(all.width, rect.x + rect.width); ++x) {
        const uint32_t p = all.pixels[size_t(y) * all.width + x];
        if ((p >> 16 & 0xFF) < 40 && (p >> 8 & 0xFF) < 40 && (p & 0xFF) > 200) ++n;
      }
    return n;
  }
  void Shoot(const std::string& name) { testing_support::WindowColours(display, DefaultRootWindow(display), dir + name); }
};

TEST_F(AntiLeakProgramTest, AClickedFaceJoinsTheListAndCtrlZAndResetTakeItAway) {
  ASSERT_EQ(Listed(), 0u) << "the sample has no blockers";
  ASSERT_EQ(app->GetOperaEngine()->GetSelectedNode(), nullptr) << "nothing is selected: the menu of no selection";
  const wxRect view = SettledScreenRect(frame->GetView());
  ASSERT_FALSE(view.IsEmpty()) << "the view did not settle";
  // A face of the model near the middle of the view, one of a polygon of
  // several triangles where there is one.
  wxPoint face(-1, -1);
  size_t corners = 0;
  for (int gy = 3; gy < 10 && corners < 6; ++gy)
    for (int gx = 3; gx < 10 && corners < 6; ++gx) {
      const int x = view.width * gx / 12, y = view.height * gy / 12;
      const size_t n = FaceCorners(x, y);
      if (n > corners) {
        corners = n;
        face = {x, y};
      }
    }
  ASSERT_GT(corners, 0u) << "no face of the model in view";
  const wxPoint onScreen{view.x + face.x, view.y + face.y};
  const size_t blueBefore = BluePixels();

  // Right button -> "Anti-Leak(Sun Light Leakage)" (the third enabled row
  // from the bottom) -> "Anti-Leak Polygens".
  ASSERT_TRUE(Drive(MenuKeys(onScreen, {"Up", "Up", "Up", "Right", "Return"}),
                    [&] { return Tool() != nullptr; }))
      << "the menu did not start the tool";
  EXPECT_EQ(Tool()->Mode(), 0);

  // Over the face the tool outlines it in blue; a click adds its blocker.
  const size_t expected = FaceCorners(face.x, face.y);
  ASSERT_GT(expected, 0u);
  std::vector<std::string> click = Move(onScreen);
  click.insert(click.end(), {"sleep", "0.5", "mousemove_relative", "--", "1", "1", "sleep", "0.5", "click", "1"});
  ASSERT_TRUE(Drive(click, [&] { return Listed() == expected; }))
      << "the list holds " << Listed() << " corners, not the face's " << expected;
  EXPECT_EQ(Tool(), app->GetOperaEngine()->GetState()) << "the tool stays for the next face";
  EXPECT_FALSE(Tool()->Highlight().empty());
  EXPECT_GT(BluePixels(), blueBefore) << "no blue outline of the face under the mouse";
  Shoot("1-blocker.ppm");

  // Ctrl+Z takes the blocker back, Ctrl+Y gives it again.
  EXPECT_TRUE(Drive(ViewKeys("ctrl+z"), [&] { return Listed() == 0; })) << "Ctrl+Z left the blocker";
  EXPECT_TRUE(Drive(ViewKeys("ctrl+y"), [&] { return Listed() == expected; })) << "Ctrl+Y did not give it back";

  // Escape ends the tool; "Reset" of the menu (its third row) empties the
  // list.
  EXPECT_TRUE(Drive(ViewKeys("Escape"), [&] { return Tool() == nullptr; })) << "Escape did not end the tool";
  ASSERT_TRUE(Drive(MenuKeys(onScreen, {"Up", "Up", "Up", "Right", "Down", "Down", "Return"}),
                    [&] { return Listed() == 0; }))
      << "Reset left " << Listed() << " corners";
  EXPECT_EQ(Tool(), nullptr) << "Reset starts no tool";
  Shoot("2-reset.ppm");
  // Reset is undone as one step.
  EXPECT_TRUE(Drive(ViewKeys("ctrl+z"), [&] { return Listed() == expected; })) << "Ctrl+Z did not undo Reset";
}

}  // namespace
