// The viewer started twice on the sample under a private X server, on one
// cache folder: the first start builds the effect programs and keeps them
// in the cache folder, the second takes them from there; both show the
// same first picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// Starts the viewer on the sample with the cache folder, takes the view's
// picture once it has been presented and has stayed the same (nothing moves,
// so no later frame may change it), and closes the viewer.
testing_support::WindowPicture FirstPicture(Display* display, const std::string& server, const std::string& cache,
                                            const std::string& shot) {
  testing_support::ProgramRun run(server, {TIRVANE_VANTOR, TIRVANE_SAMPLE_SCENE},
                                  {"ALSOFT_DRIVERS=null", "TIRVANE_CACHE_DIR=" + cache});
  testing_support::WindowPicture picture;
  EXPECT_TRUE(run.Started());
  if (!run.Started() || !run.WaitReady(180s, {"view"})) {
    ADD_FAILURE() << "the viewer did not show the sample: " << run.Errors();
    return picture;
  }
  const unsigned long view = run.ReadyValue("view");
  // A resize or an expose under load may bring a fast frame first, with the
  // full one 0.4 s after it: the picture counts once it has stayed the same
  // for 3 s (at most a minute).
  picture = testing_support::ReadWindowPicture(display, view);
  int unchanged = 0;
  for (int i = 0; i < 240 && unchanged < 12; ++i) {
    std::this_thread::sleep_for(250ms);
    testing_support::WindowPicture again = testing_support::ReadWindowPicture(display, view);
    unchanged = testing_support::MeanPictureDifference(picture, again) == 0.0 ? unchanged + 1 : 0;
    picture = std::move(again);
  }
  testing_support::WindowColours(display, view, shot);
  const unsigned long top = testing_support::FindWindowByTitle(display, "Vantor");
  EXPECT_NE(top, 0u);
  if (top) testing_support::CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
  return picture;
}

TEST(VantorFirstFrameTest, StartedTwiceOnOneCacheFolderTheViewerShowsTheSameFirstPicture) {
  testing_support::XvfbServer server(1280, 900);
  if (!server.Running()) GTEST_SKIP() << server.Error();
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  const std::string dir = testing_support::MakeTempSubdir("first-frame");
  const std::string cache = dir + "cache/";
  const testing_support::WindowPicture first = FirstPicture(display, server.DisplayName(), cache, dir + "first.ppm");
  const size_t kept = FilesIn(cache + "programs/");
  const testing_support::WindowPicture second = FirstPicture(display, server.DisplayName(), cache, dir + "second.ppm");
  XCloseDisplay(display);
  ASSERT_GT(first.width, 0);
  ASSERT_GT(second.width, 0);
  // Where the driver hands out program binaries, the first start kept the
  // programs and the second took them (it wrote none anew).
  if (kept > 0) {
    EXPECT_EQ(FilesIn(cache + "programs/"), kept);
  }
  const double difference = testing_support::MeanPictureDifference(first, second);
  std::printf("first pictures: %sfirst.ppm, %ssecond.ppm (%zu programs kept), mean difference %.3f\n", dir.c_str(),
              dir.c_str(), kept, difference);
  EXPECT_GE(difference, 0.0) << "the two views differ in size";
  EXPECT_LT(difference, 0.5) << "see " << dir << "first.ppm and " << dir << "second.ppm";
  // A picture of the scene, not a cleared window.
  size_t distinct = 0;
  {
    std::vector<uint32_t> pixels = first.pixels;
    std::sort(pixels.begin(), pixels.end());
    distinct = static_cast<size_t>(std::unique(pixels.begin(), pixels.end()) - pixels.begin());
  }
  EXPECT_GT(distinct, 8u) << "see " << dir << "first.ppm";
}

}  // namespace
