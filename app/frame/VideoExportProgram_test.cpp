// The animation video export in the program, driven as a user drives it:
// real X input under the test session's X server. The ribbon's "Video" row
// opens the animation video window; "Export Avi" asks for the size (the
// resolution dialog) and the file (the save dialog) and writes the scene's
// camera flight of two key frames two seconds apart, which ffprobe reads
// back with its frame count, size and duration. "Bulk Avi" writes one file
// per animation; stopped with the progress window's Cancel it leaves the
// earlier file as it was and nothing beside it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "api/IAnimation.h"
#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/ProgramTestFixture.h"
#include "app/TirSoftApp.h"
#include "app/ToolkitTestSupport.h"
#include "app/XdotoolInput.h"
#include "app/frame/AnimationVideoDialog.h"
#include "app/frame/CommandIds.h"
#include "app/frame/ResSelDialog.h"
#include "app/frame/VideoExport.h"
#include "foundation/core/ChangeFlags.h"
#include "scenegraph/animation/KeyFrame.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "viewer/VideoCompression.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

TEST(BulkVideoPathTest, FolderTitleNameAndExtension) {
  const struct {
    const char *chosen, *name, *expected;
  } cases[] = {
      {"/v/Tour.avi", "Hall", "/v/TourHall.avi"},
      {"/v/Tour.AVI", "Garden walk", "/v/TourGarden walk.AVI"},
      {"/v/x.y/Tour", "Hall", "/v/x.y/TourHall"},
      // A name from an animation file does not leave the folder.
      {"/v/Tour.avi", "/../../etc/x", "/v/Tour_.._.._etc_x.avi"},
  };
  for (const auto& c : cases) EXPECT_EQ(BulkVideoPath(c.chosen, c.name), c.expected) << c.chosen;
}

// ffprobe's frame count, size and duration of the first video stream.
std::string Probe(const std::string& path) {
  const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames,width,height:format=duration -of default=noprint_wrappers=1 '" +
                              path + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// The mean gain in redness (red over the mean of green and blue) of each
// column from one picture to the other.
std::vector<double> ColumnRednessGain(const testing_support::WindowPicture& before,
                                      const testing_support::WindowPicture& after) {
  auto redness = [](uint32_t c) { return int((c >> 16) & 0xFF) - (int((c >> 8) & 0xFF) + int(c & 0xFF)) / 2; };
  std::vector<double> gain(after.width, 0.0);
  if (before.width != after.width || before.height != after.height) return gain;
  for (int x = 0; x < after.width; ++x) {
    double sum = 0.0;
    for (int y = 0; y < after.height; ++y)
      sum += redness(after.pixels[size_t(y) * after.width + x]) - redness(before.pixels[size_t(y) * before.width + x]);
    gain[x] = sum / after.height;
  }
  return gain;
}

// Clicks Ok of the resolution dialog once it is on the screen, from the
// dialog's own loop.
class ResolutionOk : public wxTimer {
 public:
  ResolutionOk() { Start(200); }
  ~ResolutionOk() override {
    Stop();
    if (m_Child > 0) waitpid(m_Child, nullptr, 0);
  }
  bool Clicked() const { return m_bClicked; }
  void Notify() override {
    if (m_Child > 0) {
      if (waitpid(m_Child, nullptr, WNOHANG) != m_Child) return;
      m_Child = -1;
    }
    CDlgResSel* dialog = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* shown = dynamic_cast<CDlgResSel*>(window); shown && shown->IsShownOnScreen()) dialog = shown;
    if (!dialog) {
      m_nTicks = 0;
      return;
    }
    wxWindow* ok = dialog->FindWindow(wxID_OK);
    if (!ok || ++m_nTicks < 4) return;
    m_nTicks = 0;
    m_bClicked = true;
    m_Child = xdotool_input::Start(xdotool_input::ClickAt(xdotool_input::Centre(ok->GetScreenRect())));
  }

 private:
  pid_t m_Child = -1;
  int m_nTicks = 0;
  bool m_bClicked = false;
};

class VideoExportProgramTest : public ProgramTestFixture {
 protected:
  VideoExportProgramTest() : ProgramTestFixture("videoexport", 120s) {}

  // A camera flight of two key frames two seconds apart: the view the
  // scene opens with, then the eye twice as far from the centre.
  void MakeTour() {
    TirvaneEngineAPI::IScene* scene = app->GetScene();
    TirvaneEngineAPI::IAnimationManager* animations = scene->GetAnimationManager();
    ASSERT_NE(animations, nullptr);
    // The flight is the scene's only animation (the sample brings its
    // pages' animation).
    while (animations->GetAnimationCount() > 0) animations->RemoveAnimation(animations->GetAnimation(0)->GetName());
    ref_pointer<TirvaneEngineAPI::IAnimation> tour = animations->CreateAnimation("Tour");
    ASSERT_TRUE(tour);
    KeyFrameView start, end;
    app->GetViewer()->GetCameraControl()->GetView(&start.m_Eye, &start.m_Center, &start.m_Up);
    end = start;
    end.m_Eye = start.m_Center + (start.m_Eye - start.m_Center) * 2.0f;
    start.m_Time = 0;
    end.m_Time = 2000;
    tour->AddKeyFrame(&start);
    tour->AddKeyFrame(&end);
    ASSERT_EQ(tour->GetLength(), 2000u);
    ASSERT_TRUE(animations->AddAnimation(tour.get()));
    scene->Notify(SceneChange::kAnimationSets);
  }

  // A click on a button of the window; the resolution dialog then takes a
  // click on Ok (the remembered size preselected) and the save dialog
  // the typed path.
  bool ClickAndChoose(wxButton* button, const std::string& path, const std::function<bool()>& done) {
    const wxRect rect = SettledScreenRect(button);
    if (rect.IsEmpty()) {
      ADD_FAILURE() << "the button is not on the screen";
      return false;
    }
    ResolutionOk size;
    std::vector<std::string> keys{"sleep", "0.3", "key", "ctrl+a"};
    const std::vector<std::string> typed = xdotool_input::TypeKeys(path);
    keys.insert(keys.end(), typed.begin(), typed.end());
    keys.insert(keys.end(), {"sleep", "0.5", "key", "Return"});
    toolkit_windows::DialogAnswer save(display, kFileDialog, keys);
    const bool driven = Drive(xdotool_input::ClickAt(xdotool_input::Centre(rect)), done);
    EXPECT_TRUE(size.Clicked()) << "the resolution dialog did not show";
    EXPECT_TRUE(save.Answered()) << "the save dialog did not take " << path;
    return driven;
  }

  std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(VideoExportProgramTest, TheCameraFlightIsWrittenAndAStoppedRunKeepsTheEarlierFile) {
  MakeTour();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ClickRibbonButton(Cmd::kVideoExport, [] {
    CDlgAnimationVideo* window = FindAnimationVideoWindow();
    return window && window->IsShownOnScreen();
  })) << "the Video row opened no window";
  CDlgAnimationVideo* window = FindAnimationVideoWindow();
  ASSERT_EQ(window->NameList()->GetStringSelection(), "Tour");
  ASSERT_TRUE(window->ExportButton()->IsEnabled());

  // "Show view port": the resolution dialog (Ok keeps the remembered
  // 240 x 480, a custom size), then the view shows the band of a video
  // half as wide as high in its middle; unticked, the band goes. The window
  // stands over the ribbon, not the view.
  app->GetEngine()->SetRegDword("VideoResW", 240);
  app->GetEngine()->SetRegDword("VideoResH", 480);
  window->Move(0, 0);
  const unsigned long view = app->GetViewer()->GetHWND()->window;
  const testing_support::WindowPicture plain = SettledPicture(view);
  ASSERT_GT(plain.width, plain.height / 2 + 40) << "the view is too narrow for the band to show";
  const wxRect box = SettledScreenRect(window->ViewPortBox());
  ASSERT_FALSE(box.IsEmpty());
  {
    ResolutionOk size;
    ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(box)), [&] { return window->Export().IsGuideOn(); }));
  }
  EXPECT_FLOAT_EQ(window->Export().GuideAspect(), 0.5f);
  const testing_support::WindowPicture framed = SettledPicture(view);
  const std::vector<double> gain = ColumnRednessGain(plain, framed);
  const int half = plain.height / 4;
  for (int x : {plain.width / 2 - half + 4, plain.width / 2, plain.width / 2 + half - 5})
    EXPECT_GT(gain[x], 30.0) << "column " << x;
  for (int x : {plain.width / 2 - half - 5, plain.width / 2 + half + 4, 2, plain.width - 3})
    EXPECT_LT(std::abs(gain[x]), 8.0) << "column " << x;
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(box)), [&] { return !window->Export().IsGuideOn(); }));
  EXPECT_LT(std::abs(ColumnRednessGain(plain, SettledPicture(view))[plain.width / 2]), 8.0) << "the band stayed";

  app->GetEngine()->SetRegDword("VideoResW", 320);
  app->GetEngine()->SetRegDword("VideoResH", 240);
  // "Export Avi": 320 x 240 (remembered) at the preselected 24 frames a second; the
  // question whether to play it is answered No.
  testing_support::MessageBoxRecorder boxes(IDNO);
  const std::string tour = dir + "tour.avi";
  ASSERT_TRUE(ClickAndChoose(window->ExportButton(), tour,
                             [&] { return boxes.Count() == 1 && std::filesystem::exists(tour); }))
      << "no video was written: " << dir;
  EXPECT_EQ(boxes.Boxes()[0].text, "Would you like to play the avi?");
  EXPECT_EQ(boxes.Boxes()[0].caption, "Notice");
  // 2 s x 24 frames a second.
  EXPECT_EQ(Probe(tour), "width=320 height=240 nb_read_frames=48 duration=2.000000 ");
  EXPECT_EQ(window->Export().LastResult(), S_OK);

  // "Bulk Avi": the chosen title followed by each animation's name.
  const std::string bulk = dir + "bulkTour.avi";
  ASSERT_TRUE(ClickAndChoose(window->BulkButton(), dir + "bulk.avi",
                             [&] { return boxes.Count() == 2 && std::filesystem::exists(bulk); }));
  EXPECT_EQ(boxes.Boxes()[1].text, "Would you like to play the avi?");
  EXPECT_EQ(Probe(bulk), "width=320 height=240 nb_read_frames=48 duration=2.000000 ");
  const std::string good = testing_support::ReadFileBytes(bulk);
  ASSERT_FALSE(good.empty());

  // Again, stopped with Escape in the progress window once it shows. The
  // export runs inside the click, so a thread of its own, with a
  // connection of its own, watches the screen.
  std::atomic<bool> stop{false}, pressed{false};
  std::thread canceller([&] {
    Display* own = XOpenDisplay(testing_support::WxTestSession::Server().DisplayName().c_str());
    if (!own) return;
    const auto end = std::chrono::steady_clock::now() + 180s;
    while (!stop && !pressed && std::chrono::steady_clock::now() < end) {
      const unsigned long progress = testing_support::FindWindowByTitle(own, "Writing the video");
      if (progress) {
        std::this_thread::sleep_for(1s);
        pressed = testing_support::RunProgram({"timeout", "20", "xdotool", "windowfocus", "--sync",
                                               std::to_string(progress), "sleep", "0.3", "key", "Escape"}) == 0;
      }
      std::this_thread::sleep_for(200ms);
    }
    XCloseDisplay(own);
  });
  const bool stopped = ClickAndChoose(window->BulkButton(), dir + "bulk.avi",
                                      [&] { return window->Export().LastResult() == kVideoExportStopped; });
  stop = true;
  canceller.join();
  EXPECT_TRUE(pressed) << "the progress window did not show";
  EXPECT_TRUE(stopped) << "the export was not stopped: " << window->Export().LastResult();
  // Nothing asked or reported, the earlier video as it was, nothing left
  // beside it.
  EXPECT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(testing_support::ReadFileBytes(bulk), good);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"bulkTour.avi", "house.kqv", "tour.avi"}));
}

}  // namespace
