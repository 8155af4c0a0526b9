// The Objects tab in the program under a private X server, worked with
// input through the X server (the XTest extension). "Omini" on the
// add-objects page starts a point light, a click in the view places it, its
// power is typed into its page and its bake box ticked, and a bake then
// shows more light around it than a bake without it; Ctrl+Z in the view takes
// a placed light out (the tab drops its page) and takes back the page's
// edits. The ribbon's light buttons do what the page's do. An IES light whose
// file is chosen in the open dialog changes the view. Each page's controls
// write their fields and undo restores them; the helper buttons add probes
// and clip planes to place. A drag of a trackbar is one undo step, the wheel
// over it scrolls the tab, and the roll-outs keep their place when the
// selection changes on the scrolled tab.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "api/ILightSourceMan.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "app/TirSoftApp.h"
#include "app/ProgramTestFixture.h"
#include "app/XdotoolInput.h"
#include "app/bake/BakeCommand.h"
#include "app/bake/BakeTestHost.h"
#include "app/bake/ComputeProcessCtrl.h"
#include "app/core/TirSoftDoc.h"
#include "app/core/TirSoftView.h"
#include "app/frame/CommandIds.h"
#include "app/frame/MainFrame.h"
#include "app/pages/FunctionView.h"
#include "app/pages/objects/ObjectPages.h"
#include "objects/clipplane/IClipPlane.h"
#include "objects/lights/LightSources.h"
#include "objects/probe/IRefProbe.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/editing/OperationEngine.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using testing_support::WindowPicture;

class ObjectsTabInputTest : public ::testing::Test {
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
    display = XOpenDisplay(testing_support::WxTestSession::Server().DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input";
    if (!xdotool_input::Available()) GTEST_SKIP() << "xdotool is not installed";
    root = DefaultRootWindow(display);
    // Input waits for the frame to be laid out and drawn: right after the
    // start the ribbon and the pages are not on the screen yet, and a click
    // where a button will be reaches nothing.
    Pump([this] {
      wxWindow* omini = Find(Tab().Objects().AddObjects(), "Omini");
      return omini && omini->IsShownOnScreen() && omini->GetScreenRect().height > 0;
    });
    const auto settled = std::chrono::steady_clock::now() + 2s;
    Pump([&] { return std::chrono::steady_clock::now() > settled; }, 100000);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
    if (app && app->GetMainFrame()) app->GetMainFrame()->Close(true);
    session.Leave();
  }
  bool Pump(const std::function<bool()>& done, int turns = 3000) {
    session.Pump(done, turns);
    return done();
  }
  // A click of the user at the centre of a window (or at a point of it),
  // through xdotool: the pointer moves there, rests, and the button goes
  // down and up as a mouse's does, while the program's loop turns.
  void ClickOn(wxWindow* window, wxPoint at = wxDefaultPosition) {
    ASSERT_NE(window, nullptr);
    const wxRect rect = window->GetScreenRect();
    ASSERT_GT(rect.width, 0);
    ASSERT_GT(rect.height, 0) << "the window cannot be clicked: it has no height";
    if (at == wxDefaultPosition) at = wxPoint(rect.width / 2, rect.height / 2);
    const pid_t pid = xdotool_input::Start({"mousemove", "--sync", std::to_string(rect.x + at.x),
                                            std::to_string(rect.y + at.y), "sleep", "0.3", "click", "1"});
    ASSERT_GT(pid, 0) << "xdotool did not start";
    bool ended = false;
    Pump([&] { return ended = ended || waitpid(pid, nullptr, WNOHANG) == pid; }, 2000);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    Pump([] { return false; }, 10);
  }
  CTabAdd& Tab() { return *frame->GetFunctionView()->ObjectsTab(); }
  wxWindow* Find(CDlgExten& page, const char* name) {
    return page.GetWindow() ? wxWindow::FindWindowByName(name, page.GetWindow()) : nullptr;
  }
  wxWindow* View() { return frame->GetView(); }
  int Lights() { return app->GetScene()->GetLightSourceMan()->GetLightCount(); }

  testing_support::WxTestSession session;
  CTirSoftApp* app = nullptr;
  CMainFrame* frame = nullptr;
  Display* display = nullptr;
  unsigned long root = 0;
};

}  // namespace

namespace {

// The light pages driven as a user does, through the X server: the
// pointer, the wheel and the keys reach the program as a mouse's and a
// keyboard's do. The pages follow the add-objects page and the characters
// page on a tab that is taller than the screen, so a page's box is scrolled
// into sight with the wheel before it is clicked.
class LightPagesInputTest : public ProgramTestFixture {
 protected:
  LightPagesInputTest() : ProgramTestFixture("light-pages", std::chrono::seconds(90)) {}
  void SetUp() override {
    ProgramTestFixture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input";
    // The frame is laid out and drawn before the first click.
    Pump([this] {
      wxWindow* omini = Find(Objects().AddObjects(), "Omini");
      return omini && omini->IsShownOnScreen() && omini->GetScreenRect().height > 0;
    });
  }
  CObjectRollouts& Objects() { return frame->GetFunctionView()->ObjectsTab()->Objects(); }
  CTabAdd& Tab() { return *frame->GetFunctionView()->ObjectsTab(); }
  TirvaneEngineAPI::IOperaEngine* Opera() { return app->GetOperaEngine(); }
  int Lights() { return app->GetScene()->GetLightSourceMan()->GetLightCount(); }
  static wxWindow* Find(CDlgExten& page, const char* name) {
    return page.GetWindow() ? wxWindow::FindWindowByName(name, page.GetWindow()) : nullptr;
  }
  // The wheel over the tab until the window stands wholly inside the tab's
  // visible part.
  bool ScrollIntoSight(wxWindow* window) {
    if (!window) return false;
    for (int i = 0; i < 30; ++i) {
      const wxRect shown = Tab().GetScreenRect();
      const wxRect rect = window->GetScreenRect();
      if (rect.height > 0 && shown.Contains(rect)) return true;
      const wxPoint over(shown.x + shown.width - 12, shown.y + shown.height / 2);
      const std::string wheel = rect.y > shown.y ? "5" : "4";
      Drive({"mousemove", "--sync", std::to_string(over.x), std::to_string(over.y), "sleep", "0.2", "click", wheel},
            [] { return true; });
    }
    return false;
  }
  bool ClickOn(wxWindow* window, const std::function<bool()>& done) {
    if (!ScrollIntoSight(window)) return false;
    return Drive(Click(xdotool_input::Centre(window->GetScreenRect())), done);
  }
  // The pointer over the view, then a click there: the light follows the
  // pointer and the click puts it down.
  bool PlaceAt(wxPoint p) {
    std::vector<std::string> chain{"mousemove", "--sync", std::to_string(p.x - 30), std::to_string(p.y - 10),
                                   "sleep", "0.5"};
    const std::vector<std::string> click = Click(p);
    chain.insert(chain.end(), click.begin(), click.end());
    return Drive(chain, [this] { return !Opera()->IsAdding(); });
  }
  // A bake through the bake command's road; the panels come back at its end.
  bool Bake() {
    CScriptedBakeHost host;
    app->FastProcessMode = 1;
    if (RunBakeSequence(CurrentBakeContext(), host, Cmd::kAccuracyLow) != BakeCommandResult::kStarted) return false;
    Pump([this] { return frame->PanelsShown(); }, std::chrono::seconds(300));
    return frame->PanelsShown();
  }
  WindowPicture ViewPicture(const std::string& name) {
    Pump([] { return false; }, std::chrono::seconds(2));
    const unsigned long window = frame->GetView()->GetEngineWindow()->window;
    testing_support::WindowColours(display, window, dir + name);
    return testing_support::ReadWindowPicture(display, window);
  }
  // The mean brightness (0..255) of the square of side 2r around a point.
  static double Around(const WindowPicture& p, int cx, int cy, int r) {
    double sum = 0;
    size_t n = 0;
    for (int y = std::max(0, cy - r); y < std::min(p.height, cy + r); ++y)
      for (int x = std::max(0, cx - r); x < std::min(p.width, cx + r); ++x) {
        const uint32_t c = p.pixels[size_t(y) * p.width + x];
        sum += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
        ++n;
      }
    return n ? sum / (3.0 * n) : 0.0;
  }
};

TEST_F(LightPagesInputTest, APointLightAddedPlacedAndRaisedOnItsPageBrightensTheBakeAndUndoTakesItOut) {
  CObjectRollouts& objects = Objects();
  const int lightsBefore = Lights();
  const wxRect view = frame->GetView()->GetScreenRect();
  const wxPoint centre = At(0.5, 0.5);
  auto addAndPlace = [&] {
    ASSERT_TRUE(ClickOn(Find(objects.AddObjects(), "Omini"), [this] { return Opera()->IsAdding(); }))
        << "the click on \"Omini\" started nothing";
    EXPECT_EQ(Lights(), lightsBefore + 1);
    EXPECT_EQ(objects.Shown(), &objects.PointPage()) << "the point light's page follows the add-objects page";
    ASSERT_TRUE(PlaceAt(centre)) << "the click did not place the light";
  };

  // Placed, then Ctrl+Z in the view: the light is gone and its page with it.
  addAndPlace();
  if (HasFatalFailure()) return;
  ASSERT_EQ(objects.Shown(), &objects.PointPage());
  ASSERT_TRUE(KeysInView({"ctrl+z"}, [&] { return Lights() == lightsBefore; })) << "undo left the light";
  Pump([&] { return objects.Shown() == nullptr; });
  EXPECT_EQ(objects.Shown(), nullptr) << "the page of the removed light stays";
  EXPECT_EQ(ObjectPages::SelectedLight(CurrentObjectContext()), nullptr);

  addAndPlace();
  if (HasFatalFailure()) return;
  LightSource_Point* light = ObjectPages::SelectedPointLight(CurrentObjectContext());
  ASSERT_NE(light, nullptr);
  ASSERT_FALSE(light->Parents().empty()) << "the light hangs in the scene";
  EXPECT_FALSE(light->m_bParticipateInBake) << "a new light takes no part in the bake";

  // A bake without the light's share, for reference.
  ASSERT_TRUE(Bake());
  const WindowPicture without = ViewPicture("0-without.ppm");
  ASSERT_EQ(objects.Shown(), &objects.PointPage()) << "the page still shows the selected light after the bake";

  // Power 10 typed into the page (Enter takes it), and the bake box ticked.
  ASSERT_TRUE(ClickOn(Find(objects.PointPage(), "Power value"), [] { return true; }));
  std::vector<std::string> typing{"key", "ctrl+a"};
  const std::vector<std::string> keys = xdotool_input::TypeKeys("10");
  typing.insert(typing.end(), keys.begin(), keys.end());
  typing.insert(typing.end(), {"key", "Return"});
  ASSERT_TRUE(Drive(typing, [light] { return light->m_fIntensity == 10.0f; })) << "power " << light->m_fIntensity;
  auto power = [&] {
    auto* slider = dynamic_cast<wxSlider*>(Find(objects.PointPage(), "Power"));
    return slider ? slider->GetValue() : -1;
  };
  EXPECT_EQ(power(), 1000) << "the power's trackbar shows the typed power";
  ASSERT_TRUE(ClickOn(Find(objects.PointPage(), "Participate In Bake"), [light] { return light->m_bParticipateInBake; }));

  // Ctrl+Z takes back the tick and then the power; Ctrl+Y gives them again.
  ASSERT_TRUE(KeysInView({"ctrl+z"}, [light] { return !light->m_bParticipateInBake; }));
  ASSERT_TRUE(KeysInView({"ctrl+z"}, [light] { return light->m_fIntensity == 1.0f; })) << "power " << light->m_fIntensity;
  EXPECT_EQ(power(), 100) << "the page shows the power undone";
  ASSERT_TRUE(KeysInView({"ctrl+y", "ctrl+y"}, [light] { return light->m_fIntensity == 10.0f && light->m_bParticipateInBake; }));

  // The bake with the light: brighter around it.
  ASSERT_TRUE(Bake());
  const WindowPicture with = ViewPicture("1-with.ppm");
  const int cx = centre.x - view.x, cy = centre.y - view.y;
  const double darker = Around(without, cx, cy, 60), brighter = Around(with, cx, cy, 60);
  EXPECT_GT(brighter, darker + 3.0) << "the light's bake adds no light around it: " << darker << " then " << brighter;
}

// A drag of the power trackbar through many steps is one undo step: the
// first Ctrl+Z gives the power before the drag back, the second takes the
// light's creation back (it is not pushed out of the history by the
// drag's steps). The wheel over the trackbar scrolls the tab and leaves
// the trackbar and the light as they are.
TEST_F(LightPagesInputTest, ADragOfATrackbarIsOneUndoStepAndTheWheelOverItScrollsTheTab) {
  CObjectRollouts& objects = Objects();
  const int lightsBefore = Lights();
  ASSERT_TRUE(ClickOn(Find(objects.AddObjects(), "Omini"), [this] { return Opera()->IsAdding(); }));
  ASSERT_TRUE(PlaceAt(At(0.5, 0.5))) << "the click did not place the light";
  LightSource_Point* light = ObjectPages::SelectedPointLight(CurrentObjectContext());
  ASSERT_NE(light, nullptr);
  auto* slider = dynamic_cast<wxSlider*>(Find(objects.PointPage(), "Power"));
  ASSERT_NE(slider, nullptr);
  const float power = light->m_fIntensity;
  const int position = slider->GetValue();

  // The wheel up over the trackbar, once the tab is scrolled down to it.
  ASSERT_TRUE(ScrollIntoSight(slider));
  int x = 0, before = 0, after = 0;
  Tab().GetViewStart(&x, &before);
  ASSERT_GT(before, 0) << "the tab is not scrolled: the wheel has nothing to show";
  const wxPoint over = xdotool_input::Centre(slider->GetScreenRect());
  ASSERT_TRUE(Drive({"mousemove", "--sync", std::to_string(over.x), std::to_string(over.y), "sleep", "0.3", "click",
                     "4", "sleep", "0.2", "click", "4"},
                    [&] {
                      Tab().GetViewStart(&x, &after);
                      return after < before;
                    }))
      << "the wheel over the trackbar did not scroll the tab";
  EXPECT_EQ(slider->GetValue(), position) << "the wheel moved the trackbar";
  EXPECT_EQ(light->m_fIntensity, power) << "the wheel changed the light";

  // The drag: the button goes down in the trough (the thumb jumps there
  // and follows), the pointer moves in many small steps, the button goes
  // up.
  ASSERT_TRUE(ScrollIntoSight(slider));
  const wxRect rect = slider->GetScreenRect();
  const int y = rect.y + rect.height / 2;
  std::vector<std::string> drag{"mousemove", "--sync", std::to_string(rect.x + rect.width * 3 / 10), std::to_string(y),
                                "sleep", "0.3", "mousedown", "1", "sleep", "0.2"};
  for (int step = 1; step <= 30; ++step) {
    const int px = rect.x + rect.width * 3 / 10 + step * (rect.width / 2) / 30;
    drag.insert(drag.end(), {"mousemove", "--sync", std::to_string(px), std::to_string(y), "sleep", "0.05"});
  }
  drag.insert(drag.end(), {"sleep", "0.2", "mouseup", "1"});
  ASSERT_TRUE(Drive(drag, [&] { return light->m_fIntensity > power + 2.0f; }))
      << "the drag did not raise the power: " << light->m_fIntensity;
  EXPECT_FLOAT_EQ(light->m_fIntensity, slider->GetValue() * 0.01f);

  ASSERT_TRUE(KeysInView({"ctrl+z"}, [&] { return light->m_fIntensity == power; }))
      << "one Ctrl+Z did not give the power before the drag back: " << light->m_fIntensity;
  EXPECT_EQ(Lights(), lightsBefore + 1);
  ASSERT_TRUE(KeysInView({"ctrl+z"}, [&] { return Lights() == lightsBefore; }))
      << "the second Ctrl+Z did not take the light's creation back";
}

// With the tab scrolled down to the light's page, a new selection (another
// light placed) puts the roll-outs one under the other from the top of the
// tab's content, and the new page's lowest control can be scrolled to and
// works.
TEST_F(LightPagesInputTest, AfterASelectionChangeOnTheScrolledTabTheRolloutsKeepTheirPlace) {
  CObjectRollouts& objects = Objects();
  ASSERT_TRUE(ClickOn(Find(objects.AddObjects(), "Omini"), [this] { return Opera()->IsAdding(); }));
  ASSERT_TRUE(PlaceAt(At(0.45, 0.5)));
  ASSERT_TRUE(ScrollIntoSight(Find(objects.PointPage(), "Participate In Bake")));
  int x = 0, start = 0;
  Tab().GetViewStart(&x, &start);
  ASSERT_GT(start, 0) << "the tab is not scrolled";

  // The new selection while the tab stands scrolled down.
  ASSERT_TRUE(ObjectPages::CreateSpotLight(CurrentObjectContext()));
  ASSERT_TRUE(PlaceAt(At(0.55, 0.5)));
  ASSERT_EQ(objects.Shown(), &objects.SpotPage());
  Pump([] { return false; }, std::chrono::seconds(1));

  // Each roll-out stands right under the one before it, the first at the
  // top of the content.
  int view = 0, unitX = 0, unitY = 0;
  Tab().GetViewStart(&x, &view);
  Tab().GetScrollPixelsPerUnit(&unitX, &unitY);
  const wxPoint top = Tab().GetScreenPosition();
  int expected = top.y - view * unitY;
  for (CDlgExten* rollout : Tab().Rollouts()) {
    if (!rollout->HasWindow()) continue;
    EXPECT_EQ(rollout->GetWindow()->GetScreenPosition().y, expected)
        << "a roll-out is off its place (tab scrolled by " << view << " units)";
    expected += rollout->GetWindow()->GetSize().GetHeight();
  }
  int lines = 0;
  Tab().GetVirtualSize(&x, &lines);
  EXPECT_EQ(lines, std::max(Tab().GetContentHeight(), Tab().GetClientSize().GetHeight()));

  // The lowest control of the new page is reached and takes its click.
  LightSource_Spot* spot = ObjectPages::SelectedSpotLight(CurrentObjectContext());
  ASSERT_NE(spot, nullptr);
  const bool bake = spot->m_bParticipateInBake;
  ASSERT_TRUE(ClickOn(Find(objects.SpotPage(), "Participate In Bake"), [&] { return spot->m_bParticipateInBake != bake; }))
      << "the page's lowest control could not be reached";
}

// A value typed into a light's page and not yet taken with Return belongs
// to that light: a click on another light in the view takes the keyboard
// from the box and the new selection's page shows the other light's own
// value, which the typing never reaches. A click into the sky then drops
// the page with a value typed into it, and nothing is written.
TEST_F(LightPagesInputTest, AValueTypedIntoAPageStaysWithItsLightWhenTheViewTakesTheClick) {
  CObjectRollouts& objects = Objects();
  ASSERT_TRUE(ClickOn(Find(objects.AddObjects(), "Omini"), [this] { return Opera()->IsAdding(); }));
  ASSERT_TRUE(PlaceAt(At(0.35, 0.55))) << "the first light was not placed";
  LightSource_Point* first = ObjectPages::SelectedPointLight(CurrentObjectContext());
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(ClickOn(Find(objects.AddObjects(), "Omini"), [this] { return Opera()->IsAdding(); }));
  ASSERT_TRUE(PlaceAt(At(0.65, 0.55))) << "the second light was not placed";
  LightSource_Point* second = ObjectPages::SelectedPointLight(CurrentObjectContext());
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  const float firstPower = first->m_fIntensity, secondPower = second->m_fIntensity;

  auto typeInto = [&](const char* value) {
    auto* box = dynamic_cast<wxTextCtrl*>(Find(objects.PointPage(), "Power value"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ClickOn(box, [] { return true; }));
    std::vector<std::string> typing{"key", "ctrl+a"};
    const std::vector<std::string> keys = xdotool_input::TypeKeys(value);
    typing.insert(typing.end(), keys.begin(), keys.end());
    ASSERT_TRUE(Drive(typing, [box, value] { return box->GetValue() == value; })) << "the box did not take the keys";
  };

  // Typed for the second light, then a click on the first one in the view.
  typeInto("7");
  if (HasFatalFailure()) return;
  // Where the view picks the first light (its marker stands off the wall
  // it was put on): the nearest such point to where it was put.
  const ObjectPageContext context = CurrentObjectContext();
  const wxRect view = frame->GetView()->GetScreenRect();
  const wxPoint put = At(0.35, 0.55);
  std::optional<wxPoint> firstAt;
  for (int r = 0; r <= 160 && !firstAt; r += 4) {
    for (int dy = -r; dy <= r && !firstAt; dy += 4) {
      for (int dx = -r; dx <= r && !firstAt; dx += 4) {
        if (std::max(std::abs(dx), std::abs(dy)) != r) continue;
        const wxPoint p(put.x + dx - view.x, put.y + dy - view.y);
        ref_pointer<TirvaneEngineAPI::OperateableObject> picked =
            context.scene->PickOperateable(p.x, p.y, context.viewer, true);
        if (picked && context.scene->GetLightSourceMan()->OperaToLightSource(picked.get()) == first)
          firstAt = wxPoint(put.x + dx, put.y + dy);
      }
    }
  }
  ASSERT_TRUE(firstAt) << "the view picks the first light nowhere near where it was put";
  ASSERT_TRUE(Drive(Click(*firstAt), [&] { return ObjectPages::SelectedPointLight(CurrentObjectContext()) == first; }))
      << "the click on the first light did not select it";
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(first->m_fIntensity, firstPower) << "the value typed for the second light went into the first";
  EXPECT_TRUE(second->m_fIntensity == secondPower || second->m_fIntensity == 7.0f) << second->m_fIntensity;
  auto* box = dynamic_cast<wxTextCtrl*>(Find(objects.PointPage(), "Power value"));
  ASSERT_NE(box, nullptr) << "the first light's page is not shown";
  EXPECT_EQ(box->GetValue().ToStdString(), "1") << "the page does not show the first light's power";

  // Typed for the first light, then a click into the sky: the page goes.
  typeInto("3");
  if (HasFatalFailure()) return;
  const float secondNow = second->m_fIntensity;
  ASSERT_TRUE(Drive(Click(At(0.5, 0.06)), [&] { return objects.Shown() == nullptr; }))
      << "the click into the sky did not drop the light's page";
  EXPECT_TRUE(first->m_fIntensity == firstPower || first->m_fIntensity == 3.0f) << first->m_fIntensity;
  EXPECT_EQ(second->m_fIntensity, secondNow) << "the value typed for the first light went into the second";
}

// The ribbon's "Omni" and "Spot" buttons add a light as the page's buttons
// do: the light follows the pointer, the click in the view puts it down,
// its page shows on the Objects tab (brought to the front), and Ctrl+Z takes
// the light out again.
// Every field the light pages and the model page edit, written through the
// pages' edits on lights placed with clicks, then Ctrl+S: the scene opened
// again holds each value.
TEST_F(LightPagesInputTest, EveryFieldThePagesEditIsKeptThroughSaveAndReopen) {
  struct Case {
    const char* button;
    int kind;
    LightFields fields;  // the edited ones; the others stay as the light had them
    std::vector<float LightFields::*> edited;
  };
  LightFields point;
  point.colour = PixelFloat(0.25f, 0.5f, 0.75f, 1.0f);
  point.range = 7.0f, point.attenuation = 0.0123f, point.power = 3.5f, point.bake = false;
  LightFields spot = point;
  spot.falloff = 0.5f, spot.outer = 1.25f, spot.inner = 0.75f;
  LightFields area = point;
  area.width = 2.5f, area.height = 1.5f, area.divisions = 5, area.layout = 2;
  const Case cases[] = {
      {"Omini", ObjectPages::kPointLight, point, {&LightFields::range, &LightFields::attenuation, &LightFields::power}},
      {"Spot", ObjectPages::kSpotLight, spot,
       {&LightFields::range, &LightFields::attenuation, &LightFields::power, &LightFields::falloff,
        &LightFields::outer, &LightFields::inner}},
      {"Area", ObjectPages::kAreaLight, area, {&LightFields::power, &LightFields::width, &LightFields::height}},
  };
  const int lightsBefore = Lights();
  std::vector<LightFields> wanted;
  double x = 0.35;
  for (const Case& c : cases) {
    ASSERT_TRUE(ClickOn(Find(Objects().AddObjects(), c.button), [this] { return Opera()->IsAdding(); })) << c.button;
    ASSERT_TRUE(PlaceAt(At(x, 0.5))) << c.button << ": the click did not place the light";
    x += 0.15;
    ASSERT_EQ(ObjectPages::ClassifySelection(CurrentObjectContext()), c.kind) << c.button;
    ASSERT_TRUE(ObjectPages::EditLight(CurrentObjectContext(), [&](LightFields& f) {
      f.colour = c.fields.colour;
      f.bake = c.fields.bake;
      for (float LightFields::*field : c.edited) f.*field = c.fields.*field;
      if (c.kind == ObjectPages::kAreaLight) f.divisions = c.fields.divisions, f.layout = c.fields.layout;
    })) << c.button;
    wanted.push_back(ReadLightFields(*ObjectPages::SelectedLight(CurrentObjectContext())));
  }
  ASSERT_EQ(Lights(), lightsBefore + 3);
  // The model page: the depth offset of the whole selection.
  Opera()->SelectAll();
  Pump([this] { return Objects().Shown() == &Objects().ModelPage(); }, std::chrono::seconds(20));
  ASSERT_TRUE(ObjectPages::SetSelectionDepth(CurrentObjectContext(), 0.375f));
  const float depth = ObjectPages::SelectionDepth(CurrentObjectContext());
  ASSERT_NEAR(depth, 0.375f, 1e-6f);
  Opera()->SetSelection(nullptr);

  CTirSoftDoc* doc = app->GetDocument();
  const std::string scene = doc->GetPathName();
  std::vector<std::string> save{"windowfocus", "--sync", std::to_string(frame->GetEngineWindow()->window), "sleep",
                                "0.3", "key", "ctrl+s"};
  ASSERT_TRUE(Drive(save, [doc] { return !doc->IsModified(); })) << "Ctrl+S did not save";
  ASSERT_TRUE(doc->OpenFile(scene));
  Pump([this] { return app->GetScene()->HasRenderables(); });
  ASSERT_EQ(Lights(), lightsBefore + 3);
  TirvaneEngineAPI::ILightSourceMan* lights = app->GetScene()->GetLightSourceMan();
  for (size_t i = 0; i < wanted.size(); ++i) {
    Local_LightSource* light = lights->GetLight(lightsBefore + int(i));
    ASSERT_NE(light, nullptr) << cases[i].button;
    const LightFields kept = ReadLightFields(*light);
    EXPECT_EQ(kept.colour, wanted[i].colour) << cases[i].button;
    const struct {
      const char* name;
      float LightFields::*field;
    } table[] = {{"range", &LightFields::range},     {"attenuation", &LightFields::attenuation},
                 {"power", &LightFields::power},     {"falloff", &LightFields::falloff},
                 {"outer", &LightFields::outer},     {"inner", &LightFields::inner},
                 {"width", &LightFields::width},     {"height", &LightFields::height}};
    for (const auto& row : table) EXPECT_EQ(kept.*row.field, wanted[i].*row.field) << cases[i].button << " " << row.name;
    EXPECT_EQ(kept.divisions, wanted[i].divisions) << cases[i].button;
    EXPECT_EQ(kept.layout, wanted[i].layout) << cases[i].button;
    EXPECT_EQ(kept.bake, wanted[i].bake) << cases[i].button;
  }
  Opera()->SelectAll();
  Pump([] { return false; }, std::chrono::seconds(2));
  EXPECT_NEAR(ObjectPages::SelectionDepth(CurrentObjectContext()), depth, 1e-6f) << "the depth offset";
  Opera()->SetSelection(nullptr);
}

// A light deleted with the Delete key while its page shows: the page goes,
// clicks where its controls stood write nothing into the light, and Ctrl+Z
// brings the light back unchanged with its page.
TEST_F(LightPagesInputTest, ALightDeletedWhileItsPageShowsIsNotWrittenAndCtrlZBringsItBack) {
  CObjectRollouts& objects = Objects();
  const int lightsBefore = Lights();
  ASSERT_TRUE(ClickOn(Find(objects.AddObjects(), "Omini"), [this] { return Opera()->IsAdding(); }));
  ASSERT_TRUE(PlaceAt(At(0.5, 0.5))) << "the click did not place the light";
  ref_pointer<Local_LightSource> light = ObjectPages::SelectedLight(CurrentObjectContext());
  ASSERT_TRUE(light);
  Pump([&] { return objects.Shown() == &objects.PointPage(); });
  ASSERT_EQ(objects.Shown(), &objects.PointPage());
  wxWindow* bake = Find(objects.PointPage(), "Participate In Bake");
  wxWindow* power = Find(objects.PointPage(), "Power");
  ASSERT_TRUE(ScrollIntoSight(bake));
  const wxRect bakeAt = bake->GetScreenRect();
  ASSERT_TRUE(ScrollIntoSight(power));
  const wxRect powerAt = power->GetScreenRect();
  const LightFields before = ReadLightFields(*light);

  ASSERT_TRUE(KeysInView({"Delete"}, [&] { return Lights() == lightsBefore; })) << "Delete left the light";
  Pump([&] { return objects.Shown() != &objects.PointPage(); });
  EXPECT_NE(objects.Shown(), &objects.PointPage()) << "the page of the deleted light stays";
  for (const wxRect& at : {bakeAt, powerAt}) Drive(Click(xdotool_input::Centre(at)), [] { return true; });
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_TRUE(ReadLightFields(*light) == before) << "a click wrote into the deleted light";

  ASSERT_TRUE(KeysInView({"ctrl+z"}, [&] { return Lights() == lightsBefore + 1; })) << "Ctrl+Z did not bring it back";
  EXPECT_TRUE(ReadLightFields(*light) == before);
  Opera()->SetSelection(nullptr);
  Pump([] { return false; }, std::chrono::seconds(1));
}

TEST_F(LightPagesInputTest, TheRibbonsLightButtonsAddALightToPlaceAndCtrlZTakesItOut) {
  for (UINT command : {Cmd::kAddOmni, Cmd::kAddSpot, Cmd::kAddIes, Cmd::kAddArea})
    EXPECT_NE(frame->UpdateCommand(command).enabled, 0) << command;
  frame->GetFunctionView()->SelectTab(2);
  const struct {
    UINT command;
    CDlgExten* page;
  } cases[] = {{Cmd::kAddOmni, &Objects().PointPage()}, {Cmd::kAddSpot, &Objects().SpotPage()}};
  for (const auto& c : cases) {
    // The button as the user sees it on the ribbon's page.
    const int id = WxIdOfCommand(c.command);
    wxRect where;
    std::function<bool(wxWindow*)> find = [&](wxWindow* window) {
      if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(window); bar && bar->IsShownOnScreen()) {
        for (size_t i = 0; i < bar->GetButtonCount(); ++i) {
          if (bar->GetItemId(bar->GetItem(i)) != id) continue;
          const wxRect rect = bar->GetItemRect(id);
          where = wxRect(bar->ClientToScreen(rect.GetTopLeft()), rect.GetSize());
          return true;
        }
      }
      for (wxWindow* child : window->GetChildren())
        if (find(child)) return true;
      return false;
    };
    if (!find(frame->GetTopArea())) GTEST_SKIP() << "the ribbon page with the light buttons is not shown";
    const int lightsBefore = Lights();
    ASSERT_TRUE(Drive(Click(xdotool_input::Centre(where)), [this] { return Opera()->IsAdding(); }))
        << c.command << ": the click on the ribbon's button started nothing";
    EXPECT_EQ(Lights(), lightsBefore + 1) << c.command;
    EXPECT_EQ(frame->GetFunctionView()->SelectedTab(), 0) << c.command << ": the Objects tab is in front";
    EXPECT_EQ(Objects().Shown(), c.page) << c.command;
    ASSERT_TRUE(PlaceAt(At(0.4, 0.5))) << c.command;
    ASSERT_NE(ObjectPages::SelectedLight(CurrentObjectContext()), nullptr) << c.command;
    ASSERT_TRUE(KeysInView({"ctrl+z"}, [&] { return Lights() == lightsBefore; }))
        << c.command << ": undo left the light";
  }
}

// "IES" on the add-objects page: the file is chosen in the open dialog, the
// spot and IES page follows, and the light placed in the view changes the
// picture.
TEST_F(LightPagesInputTest, AnIesLightWhoseFileIsChosenInTheDialogChangesThePicture) {
  CObjectRollouts& objects = Objects();
  const WindowPicture before = ViewPicture("0-before.ppm");
  std::atomic<bool> typed{false};
  // The user types the file's path into the dialog's location box once the
  // dialog is shown; a Return that only took the box's completion is
  // followed by another.
  std::thread user([&typed] {
    Display* own = XOpenDisplay(testing_support::WxTestSession::Server().DisplayName().c_str());
    if (!own) return;
    for (int i = 0; i < 400 && !testing_support::FindWindowByTitle(own, "IES"); ++i) std::this_thread::sleep_for(50ms);
    std::vector<std::string> keys{"search", "--sync", "--onlyvisible", "--name", "IES", "windowfocus", "--sync", "%1",
                                  "sleep", "0.8", "key", "ctrl+l", "sleep", "0.3", "key", "ctrl+a"};
    const std::vector<std::string> path = xdotool_input::TypeKeys(TIRVANE_IES_FILE);
    keys.insert(keys.end(), path.begin(), path.end());
    keys.insert(keys.end(), {"sleep", "0.8", "key", "Return"});
    auto run = [](const std::vector<std::string>& chain) {
      const pid_t pid = xdotool_input::Start(chain);
      if (pid > 0) waitpid(pid, nullptr, 0);
    };
    run(keys);
    for (int i = 0; i < 3 && testing_support::FindWindowByTitle(own, "IES"); ++i) {
      std::this_thread::sleep_for(1500ms);
      if (testing_support::FindWindowByTitle(own, "IES")) run({"key", "Return"});
    }
    XCloseDisplay(own);
    typed = true;
  });
  const bool started = ClickOn(Find(objects.AddObjects(), "IES"), [this] { return Opera()->IsAdding(); });
  user.join();
  ASSERT_TRUE(typed) << "the IES file dialog was not shown";
  ASSERT_TRUE(started) << "no IES light is being placed";
  EXPECT_EQ(objects.Shown(), &objects.SpotPage()) << "the spot and IES page follows the add-objects page";
  ASSERT_TRUE(PlaceAt(At(0.5, 0.5)));
  auto* ies = dynamic_cast<LightSource_IES*>(ObjectPages::SelectedSpotLight(CurrentObjectContext()));
  ASSERT_NE(ies, nullptr);
  ASSERT_NE(ies->GetLuminaire(), nullptr) << "the chosen file was not read";
  EXPECT_FLOAT_EQ(ies->m_fIntensity, 4.0f);
  const WindowPicture after = ViewPicture("1-after.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(before, after), 0.2) << "the IES light changed nothing";
}

}  // namespace

namespace {

// Each page's controls in the running program: a control writes the field
// it stands for, and undo puts the value back and the page shows it again;
// a deleted light takes its page with it.
TEST_F(ObjectsTabInputTest, EachPageControlWritesItsFieldAndUndoRestoresIt) {
  CObjectRollouts& objects = Tab().Objects();
  TirvaneEngineAPI::IOperaEngine* opera = app->GetOperaEngine();
  struct Page {
    void (CAddObjDlg::*add)();
    CLightPageBase* page;
  };
  const Page pages[] = {{&CAddObjDlg::OnAddPointLight, &objects.PointPage()},
                        {&CAddObjDlg::OnAddSpotLight, &objects.SpotPage()},
                        {&CAddObjDlg::OnAddAreaLight, &objects.AreaPage()}};
  for (const Page& p : pages) {
    (objects.AddObjects().*p.add)();
    Pump([] { return false; }, 3);
    ASSERT_EQ(objects.Shown(), p.page) << "kind " << ObjectPages::ClassifySelection(CurrentObjectContext())
                                       << " model page " << (objects.Shown() == &objects.ModelPage())
                                       << " add " << (objects.Shown() == &objects.AddObjects()) << " spot "
                                       << (objects.Shown() == &objects.SpotPage()) << " rollouts "
                                       << Tab().Rollouts().size();
    Local_LightSource* light = ObjectPages::SelectedLight(CurrentObjectContext());
    ASSERT_NE(light, nullptr);
    for (size_t i = 0; i < p.page->RowCount(); ++i) {
      CLightPageBase::Row& row = p.page->RowAt(i);
      ASSERT_NE(row.slider, nullptr) << row.label;
      const LightFields before = ReadLightFields(*light);
      const int position = (row.scale.low + row.scale.high) / 3 + 1;
      row.slider->SetValue(position);
      p.page->OnSliderMoved(i);
      EXPECT_FLOAT_EQ(ReadLightFields(*light).*row.field, row.scale.Value(position)) << row.label;
      ASSERT_TRUE(opera->Undo()) << row.label;
      EXPECT_TRUE(ReadLightFields(*light) == before) << row.label;
      EXPECT_EQ(row.slider->GetValue(), row.scale.Position(before.*row.field)) << row.label << ": the page shows it";
    }
    const bool bake = light->m_bParticipateInBake;
    p.page->OnToggleBake();
    EXPECT_NE(light->m_bParticipateInBake, bake);
    EXPECT_EQ(p.page->BakeBox()->GetValue(), !bake);
    ASSERT_TRUE(opera->Undo());
    EXPECT_EQ(light->m_bParticipateInBake, bake);
    EXPECT_EQ(p.page->BakeBox()->GetValue(), bake);
    opera->CancelAdd();
    Pump([] { return false; }, 5);
    EXPECT_EQ(objects.Shown(), nullptr) << "the page of the light whose placement was cancelled stays";
  }

  // The spot page: an inner cone wider than the outer one widens the outer one.
  objects.AddObjects().OnAddSpotLight();
  auto* spot = ObjectPages::SelectedSpotLight(CurrentObjectContext());
  ASSERT_NE(spot, nullptr);
  CLightPageBase& spotPage = objects.SpotPage();
  spotPage.RowAt(4).slider->SetValue(300);  // inner
  spotPage.OnSliderMoved(4);
  EXPECT_FLOAT_EQ(spot->m_fInnerCone, 3.0f);
  EXPECT_FLOAT_EQ(spot->m_fOuterCone, 3.0f);
  // A typed value is taken as it stands; the trackbar shows its step.
  spotPage.RowAt(1).text->ChangeValue("12.7");
  spotPage.OnEditEntered(1);
  EXPECT_FLOAT_EQ(spot->m_fRange, 12.7f);
  EXPECT_EQ(spotPage.RowAt(1).slider->GetValue(), 12);
  // What is no whole value is refused: the light keeps its range, the box
  // shows it again, and nothing is recorded.
  auto* engine = dynamic_cast<OperaStateMachine::COperationEngine*>(opera);
  ASSERT_NE(engine, nullptr);
  for (const char* typed : {"5abc", "1,5", "-1", "nan", "inf", "1e39", "", "   "}) {
    const size_t done = engine->GetDoneCount();
    spotPage.RowAt(1).text->ChangeValue(typed);
    spotPage.OnEditEntered(1);
    EXPECT_FLOAT_EQ(spot->m_fRange, 12.7f) << '"' << typed << '"';
    EXPECT_EQ(spotPage.RowAt(1).text->GetValue(), "12.7") << '"' << typed << '"';
    EXPECT_EQ(engine->GetDoneCount(), done) << '"' << typed << '"';
  }
  spotPage.RowAt(1).text->ChangeValue(" 3 ");
  spotPage.OnEditEntered(1);
  EXPECT_FLOAT_EQ(spot->m_fRange, 3.0f);
  opera->CancelAdd();

  // The area page's buttons and layouts.
  objects.AddObjects().OnAddAreaLight();
  auto* area = ObjectPages::SelectedAreaLight(CurrentObjectContext());
  ASSERT_NE(area, nullptr);
  area->m_fWidth = area->m_fHeight = 2.0f;
  CAreaLightParam& areaPage = objects.AreaPage();
  const struct {
    CAreaLightParam::Button button;
    float width, height;
    int divisions;
  } buttons[] = {{CAreaLightParam::kWidthPlus, 2.2f, 2.0f, 2}, {CAreaLightParam::kWidthMinus, 1.8f, 2.0f, 2},
                 {CAreaLightParam::kHeightPlus, 2.0f, 2.2f, 2}, {CAreaLightParam::kHeightMinus, 2.0f, 1.8f, 2},
                 {CAreaLightParam::kDivPlus, 2.0f, 2.0f, 3},    {CAreaLightParam::kDivMinus, 2.0f, 2.0f, 1}};
  for (const auto& b : buttons) {
    areaPage.OnButton(b.button);
    EXPECT_FLOAT_EQ(area->m_fWidth, b.width) << b.button;
    EXPECT_FLOAT_EQ(area->m_fHeight, b.height) << b.button;
    EXPECT_EQ(area->m_nDivisions, b.divisions) << b.button;
    ASSERT_TRUE(opera->Undo());
    EXPECT_FLOAT_EQ(area->m_fWidth, 2.0f);
    EXPECT_EQ(area->m_nDivisions, 2);
  }
  for (int layout : {2, 1, 0}) {
    areaPage.OnLayout(layout);
    EXPECT_EQ(int(area->m_Shape), layout);
  }
  areaPage.RowAt(0).slider->SetValue(250);
  areaPage.OnSliderMoved(0);
  EXPECT_FLOAT_EQ(area->m_fIntensity, 2.5f);
  EXPECT_EQ(areaPage.PowerLabel()->GetLabel(), "2.500000");
  opera->CancelAdd();
  Pump([] { return false; }, 5);

  // Models: the depth offset of everything selected, written on release.
  opera->SelectAll();
  Pump([] { return false; }, 20);
  ASSERT_EQ(objects.Shown(), &objects.ModelPage());
  const float depth = ObjectPages::SelectionDepth(CurrentObjectContext());
  ASSERT_GE(depth, 0.0f);
  objects.ModelPage().DepthSlider()->SetValue(5000);
  objects.ModelPage().OnDepthReleased();
  EXPECT_FLOAT_EQ(ObjectPages::SelectionDepth(CurrentObjectContext()), 0.5f);
  EXPECT_EQ(objects.ModelPage().DepthLabel()->GetLabel(), "0.500000");
  ASSERT_TRUE(opera->Undo());
  Pump([] { return false; }, 5);
  EXPECT_NEAR(ObjectPages::SelectionDepth(CurrentObjectContext()), depth, 1e-6f);
  // Offsets a file gave beyond the trackbar, or no number, put the thumb
  // at an end of it.
  const struct {
    float depth;
    int position;
  } far[] = {{1e30f, 10000}, {std::nanf(""), 0}, {0.25f, 2500}};
  for (const auto& f : far) {
    for (const auto& node : opera->GetSelectedNodeList())
      if (node) node->m_fDepthOffset = f.depth;
    objects.ModelPage().Refresh();
    EXPECT_EQ(objects.ModelPage().DepthSlider()->GetValue(), f.position) << f.depth;
  }
  opera->SetSelection(nullptr);
  Pump([] { return false; }, 5);
  EXPECT_EQ(objects.Shown(), nullptr);
}

}  // namespace

namespace {

// The helper buttons in the running program: each is enabled, its press
// adds a box probe, a plane probe or a clip plane whose placement follows the
// mouse, and a click in the view puts it down; no page follows for them.
TEST_F(ObjectsTabInputTest, TheHelperButtonsAddProbesAndAClipPlaneToPlaceInTheView) {
  CObjectRollouts& objects = Tab().Objects();
  ASSERT_TRUE(objects.AddObjects().HasWindow());
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  TirvaneEngineAPI::IOperaEngine* opera = app->GetOperaEngine();
  auto probes = [scene] { return scene->GetRefProbeManager()->CountProbes(); };
  auto planes = [scene] { return scene->GetClipPlaneManager()->Size(); };
  const struct {
    const char* button;
    int probes, planes;  // added
  } cases[] = {{"Box Probe", 1, 0}, {"Plane Probe", 1, 0}, {"Clip Plane", 0, 1}};
  const wxSize view = View()->GetClientSize();
  for (const auto& c : cases) {
    auto* button = dynamic_cast<wxButton*>(Find(objects.AddObjects(), c.button));
    ASSERT_NE(button, nullptr) << c.button;
    EXPECT_TRUE(button->IsEnabled()) << c.button;
    const int probesBefore = probes(), planesBefore = planes();
    wxCommandEvent press(wxEVT_BUTTON, button->GetId());
    press.SetEventObject(button);
    button->HandleWindowEvent(press);
    ASSERT_TRUE(Pump([opera] { return opera->IsAdding(); })) << c.button << ": nothing is being placed";
    EXPECT_EQ(probes(), probesBefore + c.probes) << c.button;
    EXPECT_EQ(planes(), planesBefore + c.planes) << c.button;
    EXPECT_EQ(scene->GetRenderingParam().EditMode, 1) << c.button;
    EXPECT_EQ(objects.Shown(), nullptr) << c.button << ": no page follows a helper object";
    ClickOn(View(), wxPoint(view.x / 2, view.y / 2));
    ASSERT_TRUE(Pump([opera] { return !opera->IsAdding(); })) << c.button << ": the click did not place it";
    EXPECT_EQ(probes(), probesBefore + c.probes) << c.button;
    EXPECT_EQ(planes(), planesBefore + c.planes) << c.button;
  }
  testing_support::WindowColours(display, root, testing_support::TestTempDir() + "objects-tab-helpers.ppm");
}

}  // namespace
