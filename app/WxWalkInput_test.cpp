// The cameras of the main program driven by mouse drags sent through the X
// server (xdotool): with the orbiting camera a right drag pans the view;
// with the walking camera ("First Persion") a left drag turns it. Each step is read back from
// the view's picture.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "api/ICameraControl.h"
#include "api/ISceneViewer.h"
#include "app/ProgramTestFixture.h"
#include "app/core/TirSoftView.h"
#include "app/frame/CommandIds.h"
#include "testing/DesktopTestSupport.h"

namespace {

using testing_support::WindowPicture;

class WalkInputTest : public ProgramTestFixture {
 protected:
  WalkInputTest() : ProgramTestFixture("walk-input") {}
  unsigned long ViewWindow() { return frame->GetView()->GetEngineWindow()->window; }
  // The view's picture once the frames after the last input are drawn.
  WindowPicture ViewPicture(const std::string& name) {
    Pump([] { return false; }, std::chrono::seconds(2));
    testing_support::WindowColours(display, ViewWindow(), dir + name);
    return testing_support::ReadWindowPicture(display, ViewWindow());
  }
  // A drag with a button from a point over the sky, 200 pixels to the right,
  // held a moment at its end.
  bool DragOverTheSky(int button) {
    const wxRect rect = frame->GetView()->GetScreenRect();
    const int x = rect.x + rect.width / 2 - 100, y = rect.y + rect.height / 10;
    std::vector<std::string> chain{"mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.3",
                                   "mousedown", std::to_string(button)};
    for (int step = 1; step <= 10; ++step) {
      chain.insert(chain.end(), {"mousemove", "--sync", std::to_string(x + 20 * step), std::to_string(y), "sleep",
                                 "0.05"});
    }
    chain.insert(chain.end(), {"sleep", "0.5", "mouseup", std::to_string(button)});
    return Drive(chain, [] { return true; });
  }
};

// One program run: the orbiting camera first (the program starts with it),
// then the walking one.
TEST_F(WalkInputTest, ARightDragPansTheOrbitingCameraAndALeftDragTurnsTheWalkingOne) {
  TirvaneEngineAPI::ICameraControl* orbit = app->GetViewer()->GetCameraControl();
  ASSERT_TRUE(orbit && !orbit->IsWalkMode());
  const WindowPicture unpanned = ViewPicture("pan-0.ppm");
  ASSERT_TRUE(DragOverTheSky(3));
  const WindowPicture panned = ViewPicture("pan-1.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(unpanned, panned), 2.0) << "see " << dir << "pan-0.ppm, pan-1.ppm";

  frame->OnCommand(Cmd::kFirstPerson, 0);
  TirvaneEngineAPI::ICameraControl* camera = app->GetViewer()->GetCameraControl();
  ASSERT_TRUE(camera && camera->IsWalkMode());
  VERTEX3D eye0, look0, up;
  camera->GetView(&eye0, &look0, &up);
  const WindowPicture before = ViewPicture("walk-0.ppm");
  ASSERT_TRUE(DragOverTheSky(1));
  const WindowPicture after = ViewPicture("walk-1.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(before, after), 2.0) << "see " << dir << "walk-0.ppm, walk-1.ppm";
  VERTEX3D eye1, look1;
  camera->GetView(&eye1, &look1, &up);
  const VERTEX3D d0 = look0 - eye0, d1 = look1 - eye1;
  // The view turned about the vertical: the direction's level part changed.
  EXPECT_GT(std::fabs(d0.x * d1.y - d0.y * d1.x) / (d0.length() * d1.length()), 0.01);
  EXPECT_FALSE(camera->IsMoving()) << "the walk goes on after the release";
}

}  // namespace
