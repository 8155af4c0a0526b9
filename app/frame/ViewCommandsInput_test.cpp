// The view rows in the program, with input sent through the X server
// (xdotool): a click on the ribbon's "Reset" menu button opens its menu, the
// keyboard picks "Reset Camera", and the view shows the scene from its
// corner in perspective (the picture changes, is not blank, and the camera
// stands where the row puts it); "Render Param" from the same menu gives the
// rendering parameters their defaults again, and the view shows the default
// field of view. The field-of-view slider of the home category, moved to a
// wide angle with the keyboard, shows the default angle again after "Reset
// Camera". "Top" from the "View" menu looks down on the scene from above
// its centre, as far from it as the eye was.

#include <gtest/gtest.h>
#include <wx/slider.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/ProgramTestFixture.h"
#include "app/TirSoftApp.h"
#include "app/XdotoolInput.h"
#include "app/frame/CommandIds.h"
#include "app/frame/MainFrame.h"
#include "app/frame/ViewCommands.h"
#include "foundation/params/RenderingParam.h"
#include "testing/DesktopTestSupport.h"

namespace {

using namespace std::chrono_literals;
using testing_support::WindowPicture;

class ViewCommandsInputTest : public ProgramTestFixture {
 protected:
  ViewCommandsInputTest() : ProgramTestFixture("viewcommands", 120s) {}
  void SetUp() override {
    ProgramTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    view = app->GetViewer()->GetHWND()->window;
  }
  // A click on the menu button, the pointer moved off the menu, then the
  // keys through the menu.
  std::vector<std::string> MenuKeys(wxPoint button, const std::vector<std::string>& keys) {
    std::vector<std::string> chain = xdotool_input::ClickAt(button);
    chain.insert(chain.end(), {"sleep", "1.5", "mousemove_relative", "--", "-30", "-30", "sleep", "0.5", "key",
                               "--delay", "150"});
    chain.insert(chain.end(), keys.begin(), keys.end());
    return chain;
  }
  WindowPicture SettledView() { return SettledPicture(view); }
  VERTEX3D Eye() {
    VERTEX3D eye, centre, up;
    app->GetViewer()->GetCameraControl()->GetView(&eye, &centre, &up);
    return eye;
  }

  unsigned long view = 0;
};

TEST_F(ViewCommandsInputTest, ResetCameraAndRenderParamFromTheResetMenuChangeTheView) {
  wxPoint button{-1, -1};
  Pump([&] { return (button = RibbonButton(Cmd::kResetMenu)).x >= 0; }, 60s);
  ASSERT_GE(button.x, 0) << "the Reset menu button is not on the screen";
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  RenderingParam& param = scene->GetRenderingParam();
  const VERTEX3D want = ResetCameraEye(scene->GetCenter(), scene->GetRadius());
  ASSERT_GT((Eye() - want).length(), scene->GetRadius() * 0.1f) << "the sample starts where the reset puts the eye";

  const WindowPicture before = SettledView();
  ASSERT_GT(before.width, 200);
  testing_support::WindowColours(display, view, dir + "before.ppm");
  // "Reset Camera", the menu's first row.
  ASSERT_TRUE(Drive(MenuKeys(button, {"Down", "Return"}), [&] { return (Eye() - want).length() < 1e-2f; }))
      << "Reset Camera did not move the eye: " << dir;
  EXPECT_FALSE(param.ParallelProjection);
  EXPECT_FLOAT_EQ(param.FieldOfView, 37.0f);
  const WindowPicture reset = SettledView();
  const size_t colours = testing_support::WindowColours(display, view, dir + "after-reset-camera.ppm");
  EXPECT_GT(colours, 50u) << "the view is blank: " << dir << "after-reset-camera.ppm";
  EXPECT_GT(testing_support::MeanPictureDifference(before, reset), 5.0)
      << "the view did not change: " << dir << "before.ppm and after-reset-camera.ppm";

  // A wide field of view, then "Render Param" (the second row) gives the
  // default back.
  param.FieldOfView = 90.0f;
  param.ShadowRes = 2;
  scene->Notify(0x80);
  const WindowPicture wide = SettledView();
  testing_support::WindowColours(display, view, dir + "wide.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(reset, wide), 2.0) << dir << "wide.ppm";
  ASSERT_TRUE(Drive(MenuKeys(button, {"Down", "Down", "Return"}),
                    [&] { return scene->GetRenderingParam().FieldOfView == 37.0f; }))
      << "Render Param did not reset the rendering parameters: " << dir;
  EXPECT_EQ(scene->GetRenderingParam().ShadowRes, 8);
  const WindowPicture defaults = SettledView();
  testing_support::WindowColours(display, view, dir + "after-render-param.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(wide, defaults), 2.0)
      << "the view kept the wide field of view: " << dir << "after-render-param.ppm";
}

TEST_F(ViewCommandsInputTest, ResetCameraPutsTheFieldOfViewSliderBackToTheDefaultAngle) {
  wxPoint button{-1, -1};
  Pump([&] { return (button = RibbonButton(Cmd::kResetMenu)).x >= 0; }, 60s);
  ASSERT_GE(button.x, 0) << "the Reset menu button is not on the screen";
  wxSlider* slider = frame->GetFovSlider();
  ASSERT_NE(slider, nullptr);
  Pump([slider] { return slider->IsShownOnScreen(); }, 10s);
  ASSERT_TRUE(slider->IsShownOnScreen()) << "the field-of-view slider is hidden";
  RenderingParam& param = app->GetScene()->GetRenderingParam();

  // A click gives the slider the keyboard; End moves it to its widest angle.
  const wxRect rect = SettledScreenRect(slider);
  std::vector<std::string> chain = xdotool_input::ClickAt({rect.x + rect.width / 2, rect.y + rect.height / 2});
  chain.insert(chain.end(), {"sleep", "0.3", "key", "End"});
  ASSERT_TRUE(Drive(chain, [&] { return param.FieldOfView > 100.0f; })) << "the slider did not widen the view";
  ASSERT_EQ(slider->GetValue(), slider->GetMax());

  ASSERT_TRUE(Drive(MenuKeys(button, {"Down", "Return"}), [&] { return param.FieldOfView == 37.0f; }))
      << "Reset Camera left the field of view at " << param.FieldOfView;
  Pump([] { return false; }, 1s);
  // The slider shows the angle the view has: 37 degrees, position 20.
  EXPECT_EQ(slider->GetValue(), static_cast<int>(37.0f / 180.0f * 100.0f))
      << "the slider still shows " << slider->GetValue() * 0.01 * 180.0 << " degrees";
}

TEST_F(ViewCommandsInputTest, TopFromTheViewMenuLooksDownOnTheSceneFromAboveItsCentre) {
  wxPoint button{-1, -1};
  Pump([&] { return (button = RibbonButton(Cmd::kViewMenu)).x >= 0; }, 60s);
  ASSERT_GE(button.x, 0) << "the View menu button is not on the screen";
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  const VERTEX3D centre = scene->GetCenter();
  const float distance = (Eye() - centre).length();
  ASSERT_GT(distance, scene->GetRadius() * 0.5f);
  const WindowPicture before = SettledView();
  testing_support::WindowColours(display, view, dir + "before-top.ppm");

  // "Top", the menu's second row.
  const auto above = [&] {
    const VERTEX3D eye = Eye();
    return std::fabs(eye.x - centre.x) < 1e-2f && std::fabs(eye.y - centre.y) < 1e-2f && eye.z > centre.z;
  };
  ASSERT_TRUE(Drive(MenuKeys(button, {"Down", "Down", "Return"}), above))
      << "the eye is not above the scene's centre: " << Eye().x << " " << Eye().y << " " << Eye().z;
  EXPECT_NEAR((Eye() - centre).length(), distance, distance * 1e-3f) << "the eye changed its distance";
  const WindowPicture top = SettledView();
  const size_t colours = testing_support::WindowColours(display, view, dir + "top.ppm");
  EXPECT_GT(colours, 100u) << "the view does not show the scene: " << dir << "top.ppm";
  EXPECT_GT(testing_support::MeanPictureDifference(before, top), 5.0) << dir << "before-top.ppm and top.ppm";
}

}  // namespace
