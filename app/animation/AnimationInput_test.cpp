// The animation pane in the program, with input sent through the X server
// (xdotool): the ribbon's "Animation" opens the pane, "New" asks for a name,
// "Set Key Frame" records the view at the slider's time, a drag pans the
// view to a second place where a second key is set at the window's end,
// "Pervious" goes back to the first key, and "Play" moves the view between
// the two. Ctrl+Z then takes the second key back and the pane follows.
// "Import" of a damaged animation file and an "Export" that cannot be
// written are told to the user, and change nothing.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/slider.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/ICameraControl.h"
#include "api/ISceneViewer.h"
#include "app/ProgramTestFixture.h"
#include "app/animation/AnimationPane.h"
#include "app/core/TirSoftView.h"
#include "scenegraph/animation/AnimationControl.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/animation/KeyFrame.h"
#include "testing/FileSizeLimit.h"

namespace {

namespace Id = AnimationEditIds;

class AnimationInputTest : public ProgramTestFixture {
 protected:
  AnimationInputTest() : ProgramTestFixture("animation-input", std::chrono::seconds(60)) {}

  CAnimationEditor& Editor() { return frame->GetAnimationPane()->Editor(); }
  TirvaneEngineAPI::IAnimation* Fly() {
    TirvaneEngineAPI::IAnimationManager* manager = app->GetScene()->GetAnimationManager();
    return manager ? manager->FindAnimation("fly") : nullptr;
  }
  size_t KeyCount() { return Fly() ? Fly()->GetKeyFrames().size() : 0; }
  VERTEX3D Eye() {
    VERTEX3D eye, centre, up;
    app->GetViewer()->GetCameraControl()->GetView(&eye, &centre, &up);
    return eye;
  }
  // A click on a control of the pane once it stands still on the screen.
  bool ClickControl(int id, const std::function<bool()>& done) {
    wxWindow* control = Editor().Control(id);
    const wxRect rect = SettledScreenRect(control);
    if (rect.IsEmpty()) {
      ADD_FAILURE() << "control " << id << " is not on the screen";
      return false;
    }
    return Drive({"mousemove", "--sync", std::to_string(rect.x + rect.width / 2), std::to_string(rect.y + rect.height / 2),
                  "sleep", "0.3", "click", "1"},
                 done);
  }
  // A right drag over the upper part of the view: the orbiting camera pans.
  bool PanTheView(const std::function<bool()>& done) {
    const wxRect rect = SettledScreenRect(frame->GetView());
    const int x = rect.x + rect.width / 2 - 100, y = rect.y + rect.height / 5;
    std::vector<std::string> chain{"mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.3",
                                   "mousedown", "3"};
    for (int step = 1; step <= 10; ++step)
      chain.insert(chain.end(), {"mousemove", "--sync", std::to_string(x + 20 * step), std::to_string(y), "sleep", "0.05"});
    chain.insert(chain.end(), {"sleep", "0.5", "mouseup", "3"});
    return Drive(chain, done);
  }
  // The eye of the view key at ms.
  VERTEX3D KeyEye(unsigned ms) {
    for (auto& key : Fly()->GetKeyFrames())
      if (auto* view = dynamic_cast<KeyFrameView*>(key.get()); view && view->m_Time == ms) return view->m_Eye;
    ADD_FAILURE() << "no view key at " << ms;
    return VERTEX3D();
  }
  // Until the eye stands still for a second (a drag may carry it on a
  // moment).
  void Settle() {
    VERTEX3D last = Eye();
    auto since = std::chrono::steady_clock::now();
    Pump([&] {
      const VERTEX3D now = Eye();
      if ((now - last).length() > 1e-5f) {
        last = now;
        since = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - since > std::chrono::seconds(1);
    }, std::chrono::seconds(30));
  }
  // A click on a control that opens a file dialog of the title, into which
  // the user then types the path and Return (another Return when the first
  // only took the box's completion); true when the dialog was there.
  // location: the dialog is one to open a file, whose location box Ctrl+L
  // opens.
  bool ChooseFile(int id, const std::string& title, const std::string& path, bool location,
                  const std::function<bool()>& done) {
    std::atomic<bool> typed{false};
    std::thread user([&] {
      Display* own = XOpenDisplay(testing_support::WxTestSession::Server().DisplayName().c_str());
      if (!own) return;
      for (int i = 0; i < 400 && !testing_support::FindWindowByTitle(own, title); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::vector<std::string> keys{"search", "--sync", "--onlyvisible", "--name", title, "windowfocus", "--sync", "%1",
                                    "sleep", "0.8"};
      if (location) keys.insert(keys.end(), {"key", "ctrl+l", "sleep", "0.3"});
      keys.insert(keys.end(), {"key", "ctrl+a"});
      const std::vector<std::string> text = xdotool_input::TypeKeys(path);
      keys.insert(keys.end(), text.begin(), text.end());
      keys.insert(keys.end(), {"sleep", "0.8", "key", "Return"});
      const auto run = [](const std::vector<std::string>& chain) {
        const pid_t pid = xdotool_input::Start(chain);
        if (pid > 0) waitpid(pid, nullptr, 0);
      };
      run(keys);
      for (int i = 0; i < 3 && testing_support::FindWindowByTitle(own, title); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (testing_support::FindWindowByTitle(own, title)) run({"key", "Return"});
      }
      XCloseDisplay(own);
      typed = true;
    });
    const bool ok = ClickControl(id, done);
    user.join();
    EXPECT_TRUE(typed) << "the dialog \"" << title << "\" was not shown";
    return ok && typed;
  }
  void Shoot(const std::string& name) {
    Pump([] { return false; }, std::chrono::seconds(1));
    testing_support::WindowColours(display, frame->GetView()->GetEngineWindow()->window, dir + name);
  }
};

TEST_F(AnimationInputTest, TwoKeysAtTwoViewsPlayTheViewFromOneToTheOther) {
  testing_support::MessageBoxRecorder yes(IDYES);
  ASSERT_FALSE(frame->GetAnimationPane()->IsShownOnScreen()) << "the pane starts hidden";
  ASSERT_TRUE(ClickRibbonButton(Cmd::kAnimation, [&] { return frame->GetAnimationPane()->IsShownOnScreen(); }))
      << "the ribbon's Animation did not open the pane";

  // New: the name dialog takes the typed name.
  const wxRect newButton = SettledScreenRect(Editor().Control(Id::kNew));
  ASSERT_FALSE(newButton.IsEmpty());
  std::vector<std::string> chain{"mousemove", "--sync", std::to_string(newButton.x + newButton.width / 2),
                                 std::to_string(newButton.y + newButton.height / 2), "sleep", "0.3", "click", "1",
                                 "sleep", "2.0"};
  const std::vector<std::string> typed = xdotool_input::TypeKeys("fly");
  chain.insert(chain.end(), typed.begin(), typed.end());
  chain.insert(chain.end(), {"sleep", "0.5", "key", "Return"});
  ASSERT_TRUE(Drive(chain, [&] { return Fly() != nullptr && Editor().CurrentName() == "fly"; }))
      << "New did not make the animation";

  // The first key at 0 s, at the view as it is.
  Settle();
  const VERTEX3D start = Eye();
  Shoot("0-first.ppm");
  ASSERT_TRUE(ClickControl(Id::kSetKey, [&] { return KeyCount() == 1; })) << "the first key";
  const VERTEX3D first = KeyEye(0);

  // The slider to the window's end (the key of 0 s is shown there), then
  // the view panned to a second place.
  ASSERT_TRUE(ClickControl(Id::kTime, [&] { return Editor().Control(Id::kTime)->HasFocus(); }));
  ASSERT_TRUE(Drive({"sleep", "0.3", "key", "End"}, [&] { return Editor().SliderPosition() == 10000; }))
      << "End on the slider";
  ASSERT_TRUE(PanTheView([&] { return (Eye() - start).length() > 1e-3f; })) << "the drag did not move the view";
  Settle();
  Shoot("1-second.ppm");
  ASSERT_TRUE(ClickControl(Id::kSetKey, [&] { return KeyCount() == 2; })) << "the second key";
  const VERTEX3D second = KeyEye(10000);
  ASSERT_GT((second - first).length(), 1e-2f) << "the two keys hold the same view";
  EXPECT_EQ(Fly()->GetLength(), 10000u);

  // Back to the first key: the view is the first one again.
  ASSERT_TRUE(ClickControl(Id::kPrevious, [&] { return Editor().SliderPosition() == 0; }));
  EXPECT_LT((Eye() - first).length(), 1e-3f * (second - first).length() + 1e-4f);

  // Play: the view moves from the first place towards the second, through
  // the places between them.
  const float span = (second - first).length();
  bool between = false;
  ASSERT_TRUE(ClickControl(Id::kPlay, [&] { return Editor().IsPlaying(); })) << "Play";
  Pump([&] {
    const VERTEX3D eye = Eye();
    const float a = (eye - first).length(), b = (eye - second).length();
    between = between || (a > 0.1f * span && b > 0.1f * span && a + b < 1.01f * span);
    return between && Editor().SliderPosition() > 2000;
  }, std::chrono::seconds(60));
  EXPECT_TRUE(between) << "the view did not pass between the two keys";
  Shoot("2-playing.ppm");
  ASSERT_TRUE(ClickControl(Id::kPlay, [&] { return !Editor().IsPlaying(); })) << "Stop";
  EXPECT_FALSE(app->GetViewer()->GetAnimationControl()->IsActive());

  // Ctrl+Z on the pane takes the second key back; the pane's marks follow.
  ASSERT_TRUE(ClickControl(Id::kPrevious, [] { return true; }));
  ASSERT_TRUE(Drive({"sleep", "0.3", "key", "ctrl+z"}, [&] { return KeyCount() == 1; })) << "Ctrl+Z";
  EXPECT_EQ(Editor().KeyTicks(), std::vector<unsigned>{0});
}

// A damaged animation file chosen in "Import" and an "Export" whose write
// fails: each time a message names the file and why, the program goes on,
// no animation is added and no file is left under the chosen name.
TEST_F(AnimationInputTest, ADamagedImportAndAFailedExportAreToldAndChangeNothing) {
  ASSERT_TRUE(ClickRibbonButton(Cmd::kAnimation, [&] { return frame->GetAnimationPane()->IsShownOnScreen(); }));
  TirvaneEngineAPI::IAnimationManager* manager = app->GetScene()->GetAnimationManager();
  ASSERT_NE(manager, nullptr);
  const int animations = manager->GetAnimationCount();

  // An animation file cut short inside its name's block.
  ref_pointer<CAnimationSet> set = new CAnimationSet();
  set->SetName("walk");
  const std::string good = dir + "good.ani", damaged = dir + "damaged.ani";
  app->GetScene()->SaveAnimationSet(set.get(), good);
  const std::string bytes = testing_support::ReadFileBytes(good);
  ASSERT_GT(bytes.size(), 5u);
  ASSERT_TRUE(testing_support::WriteFileBytes(damaged, bytes.substr(0, bytes.size() - 5)));
  {
    testing_support::MessageBoxRecorder told(IDOK);
    ASSERT_TRUE(ChooseFile(Id::kImport, "Import", damaged, true, [&] { return told.Count() >= 1; }))
        << "no message about the damaged file";
    EXPECT_NE(told.Boxes().front().text.find(damaged), std::string::npos) << told.Boxes().front().text;
    EXPECT_NE(told.Boxes().front().text.find("damaged"), std::string::npos) << told.Boxes().front().text;
  }
  EXPECT_EQ(manager->GetAnimationCount(), animations);

  // "New" makes "fly"; its export meets a disk that takes no more than 4
  // bytes of a file.
  std::vector<std::string> chain = Click(xdotool_input::Centre(SettledScreenRect(Editor().Control(Id::kNew))));
  chain.insert(chain.end(), {"sleep", "2.0"});
  const std::vector<std::string> typed = xdotool_input::TypeKeys("fly");
  chain.insert(chain.end(), typed.begin(), typed.end());
  chain.insert(chain.end(), {"sleep", "0.5", "key", "Return"});
  ASSERT_TRUE(Drive(chain, [&] { return Fly() != nullptr && Editor().CurrentName() == "fly"; }));
  const std::string target = dir + "fly-out.ani";
  {
    testing_support::MessageBoxRecorder told(IDOK);
    testing_support::FileSizeLimit limit(4);
    ASSERT_TRUE(ChooseFile(Id::kExport, "Select a file", target, false, [&] { return told.Count() >= 1; }))
        << "no message about the failed export";
    EXPECT_NE(told.Boxes().front().text.find(target), std::string::npos) << told.Boxes().front().text;
    EXPECT_NE(told.Boxes().front().text.find("File too large"), std::string::npos) << told.Boxes().front().text;
  }
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(manager->GetAnimationCount(), animations + 1);
  EXPECT_TRUE(app->GetMainFrame()->IsShown());
}

}  // namespace
