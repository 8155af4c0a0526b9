// The material pane in the program under a private X server, worked with
// real input through the X server's test extension (xdotool): a click in the
// view selects an object, a click on its material in the pane's thumbnail
// list makes that material current, "Brush To" starts the paint tool, and a
// click on a wall paints the wall with it; the screenshot shows the wall
// changed, and Ctrl+Z gives the wall its material and its look back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/IOperaEngine.h"
#include "api/IRenderableInstance.h"
#include "api/IScene.h"
#include "app/TirSoftApp.h"
#include "app/XdotoolInput.h"
#include "app/core/TirSoftView.h"
#include "app/frame/MainFrame.h"
#include "app/materials/MaterialPane.h"
#include "app/materials/MaterialState.h"
#include "app/materials/PaintTool.h"
#include "app/materials/ResourceBrowser.h"
#include "lightmap/rays/SGIntersector.h"
#include "scenegraph/nodes/SGNode.h"
#include "app/ProgramTestFixture.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using testing_support::WindowPicture;

class MaterialPaintInputTest : public ProgramTestFixture {
 protected:
  MaterialPaintInputTest() : ProgramTestFixture("materialpaint") {}
  std::vector<std::string> ClickAt(wxPoint p) {
    return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "sleep", "0.4", "click", "1"};
  }
  wxRect ViewRect() { return frame->GetView()->GetScreenRect(); }
  // The material of the object under a point of the view (window pixels).
  SGAdvanceMaterial* MaterialAt(int x, int y, SGRenderable** renderable = nullptr) {
    SGHit hit;
    if (!app->GetScene()->PickAtScreen(x, y, &hit, app->GetViewer(), true, -1.0f) || !hit.m_pInstance) return nullptr;
    SGRenderable* r = hit.m_pInstance->GetRenderable();
    if (renderable) *renderable = r;
    return r ? r->Material().get() : nullptr;
  }
  WindowPicture ViewPicture() {
    Pump([] { return false; }, std::chrono::seconds(1));
    const wxRect rect = ViewRect();
    WindowPicture all = testing_support::ReadWindowPicture(display, DefaultRootWindow(display));
    WindowPicture out;
    out.width = rect.width;
    out.height = rect.height;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
      for (int x = rect.x; x < rect.x + rect.width; ++x)
        out.pixels.push_back(x >= 0 && y >= 0 && x < all.width && y < all.height ? all.pixels[size_t(y) * all.width + x] : 0);
    return out;
  }
  // The mean colour difference of two pictures in the square of side 2r.
  static double DifferenceAround(const WindowPicture& a, const WindowPicture& b, int cx, int cy, int r) {
    double sum = 0;
    size_t n = 0;
    for (int y = std::max(0, cy - r); y < std::min(a.height, cy + r); ++y)
      for (int x = std::max(0, cx - r); x < std::min(a.width, cx + r); ++x) {
        const uint32_t p = a.pixels[size_t(y) * a.width + x], q = b.pixels[size_t(y) * b.width + x];
        for (int shift : {16, 8, 0}) sum += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
        n += 3;
      }
    return n ? sum / double(n) : 0.0;
  }
  void Shoot(const std::string& name) {
    testing_support::WindowColours(display, DefaultRootWindow(display), dir + name);
  }

};

TEST_F(MaterialPaintInputTest, AMaterialPickedFromTheListIsPaintedOntoAWallAndCtrlZTakesItBack) {
  CMaterial* pane = frame->GetMaterialPane();
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->IsShownOnScreen()) << "the material pane shows beside the view";
  // A wall (brick) and an object of another material, found on a grid of
  // the view.
  const wxSize size = frame->GetView()->GetClientSize();
  wxPoint wall(-1, -1), other(-1, -1);
  SGAdvanceMaterial* brick = nullptr;
  SGAdvanceMaterial* paint = nullptr;
  for (int gy = 1; gy < 12; ++gy)
    for (int gx = 1; gx < 12; ++gx) {
      const int x = size.x * gx / 12, y = size.y * gy / 12;
      SGAdvanceMaterial* m = MaterialAt(x, y);
      if (!m) continue;
      const bool isBrick = m->m_Name.find("brick") != std::string::npos;
      if (isBrick && wall.x < 0) {
        wall = {x, y};
        brick = m;
      }
      if (!isBrick && other.x < 0 && m->m_Name.find("glass") == std::string::npos) {
        other = {x, y};
        paint = m;
      }
    }
  ASSERT_GE(wall.x, 0) << "no wall in view";
  ASSERT_GE(other.x, 0) << "no object of another material in view";
  SGRenderable* wallRenderable = nullptr;
  MaterialAt(wall.x, wall.y, &wallRenderable);
  ASSERT_NE(wallRenderable, nullptr);
  const wxRect view = ViewRect();
  const WindowPicture before = ViewPicture();
  Shoot("0-before.ppm");

  // A click on the other object selects it; its material heads the list.
  ASSERT_TRUE(Drive(ClickAt({view.x + other.x, view.y + other.y}),
                    [&] { return pane->Selection().ItemCount() > 0; }))
      << "the selection's materials did not reach the list";
  // A light plain colour (the window frames' white) shows best on the
  // brick; without one, the clicked object's material.
  for (const auto& entry : pane->Selection().Materials()) {
    SGAdvanceMaterial* m = entry.second.get();
    if (m && !m->m_DiffuseTex && m != brick && m->m_Color[3] >= 1.0f &&
        m->m_Color[0] + m->m_Color[1] + m->m_Color[2] > 2.1f) {
      paint = m;
      break;
    }
  }
  int index = 0;
  for (const auto& entry : pane->Selection().Materials()) {
    if (entry.second.get() == paint) break;
    ++index;
  }
  ASSERT_LT(index, pane->Selection().ItemCount()) << "the clicked object's material is not listed";
  // Its thumbnail is picked with the mouse, then "Brush To".
  wxWindow* item = pane->Selection().Item(index);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(Drive(ClickAt(xdotool_input::Centre(item->GetScreenRect())),
                    [&] { return CurrentMaterial().get() == paint; }))
      << "the click on the list did not make the material current";
  ASSERT_TRUE(Drive(ClickAt(xdotool_input::Centre(pane->Selection().BrushToButton()->GetScreenRect())), [&] {
    return dynamic_cast<OperaStateSetMaterial*>(app->GetOperaEngine()->GetState()) != nullptr;
  })) << "Brush To did not start the paint tool";

  // A move over the wall and a click paint it.
  std::vector<std::string> chain = {"mousemove", "--sync", std::to_string(view.x + wall.x + 6),
                                    std::to_string(view.y + wall.y), "sleep", "0.4"};
  const std::vector<std::string> click = ClickAt({view.x + wall.x, view.y + wall.y});
  chain.insert(chain.end(), click.begin(), click.end());
  ASSERT_TRUE(Drive(chain, [&] { return wallRenderable->Material().get() == paint; }))
      << "the click did not paint the wall";
  // The right button ends the tool; the wall keeps its new material.
  ASSERT_TRUE(Drive({"sleep", "0.3", "click", "3"}, [&] {
    return dynamic_cast<OperaStateSetMaterial*>(app->GetOperaEngine()->GetState()) == nullptr;
  }));
  const WindowPicture painted = ViewPicture();
  Shoot("1-painted.ppm");
  const double change = DifferenceAround(before, painted, wall.x, wall.y, 6);
  EXPECT_GT(change, 20.0) << "the wall looks the same after painting";

  // Ctrl+Z in the view gives the wall its brick back.
  ASSERT_TRUE(Drive({"mousemove", "--sync", std::to_string(view.x + wall.x), std::to_string(view.y + wall.y), "sleep",
                     "0.3", "key", "ctrl+z"},
                    [&] { return wallRenderable->Material().get() == brick; }))
      << "Ctrl+Z did not give the wall its material back";
  const WindowPicture undone = ViewPicture();
  Shoot("2-undone.ppm");
  EXPECT_LT(DifferenceAround(before, undone, wall.x, wall.y, 6), change / 3.0) << "the wall does not look as before";
}

}  // namespace
