// The frames after a scene is opened over one that was walked through, as a
// user does it: the sample open from the command line, the camera moved
// away from its start view, full frames that take longer than the fast
// frames' threshold, then the sample opened again from the application
// menu's recent list (the question whether to replace the scene answered
// Yes). The first frame after the load is a full one at the size the view
// keeps, and every frame after it is the same picture: the start view that
// the load set is no motion of the camera.

#include <gtest/gtest.h>
#include <wx/panel.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/ICameraControl.h"
#include "api/ISceneViewer.h"
#include "app/ProgramTestFixture.h"
#include "app/core/FrameLog.h"
#include "app/core/TirSoftDoc.h"
#include "testing/TestSupport.h"

namespace {

using xdotool_input::Centre;
using xdotool_input::ClickAt;

class OpenedSceneFramesTest : public ProgramTestFixture {
 protected:
  OpenedSceneFramesTest() : ProgramTestFixture("opened-scene-frames") {}
  void TearDown() override {
    unsetenv("TIRVANE_FRAME_LOG");
    ProgramTestFixture::TearDown();
  }
};

TEST_F(OpenedSceneFramesTest, TheFirstFrameOfASceneOpenedOverAWalkedOneIsTheFinalPicture) {
  TirvaneEngineAPI::ISceneViewer* viewer = app->GetViewer();
  ASSERT_NE(viewer, nullptr);
  TirvaneEngineAPI::ICameraControl* camera = viewer->GetCameraControl();
  ASSERT_NE(camera, nullptr);
  // Away from the start view, as a walk leaves the camera.
  VERTEX3D eye, target, up;
  camera->GetView(&eye, &target, &up);
  VERTEX3D step = (target - eye) * 0.25f;
  eye = eye + step;
  target = target + step;
  camera->SetView(&eye, &target, &up);
  wxWakeUpIdle();
  Pump([] { return false; }, std::chrono::seconds(1));
  // Each full frame takes a quarter of a second by the frames' clock: a
  // motion would be drawn in fast frames. Two still turns leave the camera
  // at rest with that cost.
  auto seconds = std::make_shared<double>(0.0);
  app->SetFrameClock([seconds] { return *seconds += 0.25; });
  app->RunTurn();
  app->RunTurn();

  const std::string log = dir + "frames.txt";
  setenv("TIRVANE_FRAME_LOG", log.c_str(), 1);
  CTirSoftDoc* doc = app->GetDocument();
  ASSERT_FALSE(doc->RecentFiles().empty());
  const std::string scene = doc->RecentFiles().front();
  // The application menu's recent list (the item after Close) and its first
  // entry; the question whether to replace the open scene is answered Yes.
  testing_support::MessageBoxRecorder yes(IDYES);
  wxWindow* button = frame->GetTopArea()->FindWindow("ApplicationButton");
  ASSERT_NE(button, nullptr);
  std::vector<std::string> chain = ClickAt(Centre(button->GetScreenRect()));
  chain.insert(chain.end(), {"sleep", "0.8", "key", "--delay", "150"});
  for (int i = 0; i < 9; ++i) chain.push_back("Down");
  chain.insert(chain.end(), {"Right", "Return"});
  ASSERT_TRUE(Drive(chain, [&] { return !frame_log::ReadFramesAfterLoad(log).empty(); }));
  EXPECT_EQ(yes.Count(), 1u);
  EXPECT_EQ(doc->GetPathName(), scene);
  // The frames until nothing more is drawn for two seconds.
  std::vector<frame_log::Frame> frames = frame_log::ReadFramesAfterLoad(log);
  for (int i = 0, still = 0; i < 60 && still < 4; ++i) {
    Pump([] { return false; }, std::chrono::seconds(1));
    const size_t before = frames.size();
    frames = frame_log::ReadFramesAfterLoad(log);
    still = frames.size() == before ? still + 1 : 0;
  }
  ASSERT_FALSE(frames.empty()) << log;
  const wxSize view = frame->GetView()->GetClientSize();
  const frame_log::Frame& first = frames.front();
  EXPECT_TRUE(first.full);
  EXPECT_EQ(first.width, view.x);
  EXPECT_EQ(first.height, view.y);
  EXPECT_GT(frames.size(), 1u) << "the loop drew no frame after the load's";
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_TRUE(frames[i].full) << "frame " << i << " of " << log;
    EXPECT_EQ(frames[i].width, first.width) << "frame " << i << " of " << log;
    EXPECT_EQ(frames[i].height, first.height) << "frame " << i << " of " << log;
    EXPECT_EQ(frames[i].digest, first.digest) << "frame " << i << " of " << log;
  }
}

}  // namespace
