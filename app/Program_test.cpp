// The program itself under a private X server: it opens the bundled sample
// from its command line, draws it, and ends with status 0 when its window is
// closed (under the sanitizer build: without a leak).

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "api/EngineRoot.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppStrings.h"
#include "app/core/FrameLog.h"
#include "app/TirSoftApp.h"
#include "app/XdotoolInput.h"
#include "foundation/core/MemManager.h"
#include "objects/hotspots/HotSpots.h"
#include "objects/sound/Audio.h"
#include "objects/sound/AudioDevice.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"
#include "viewer/SceneViewer.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using testing_support::CloseWindow;
using testing_support::FindWindowByTitle;
using testing_support::MakeTempSubdir;
using testing_support::ProgramRun;
using testing_support::ReadFileBytes;
using testing_support::WindowColours;

// One run of the program with its output in files.
class MainProgramRun : public ProgramRun {
 public:
  MainProgramRun(const std::string& display, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv = {})
      : ProgramRun(display, WithProgram(args), extraEnv) {}
  // Waits until the program reports its drawn scene (the top-level and view
  // window ids); false on time-out or end.
  bool WaitDrawn(std::chrono::seconds limit, unsigned long* top, unsigned long* view) {
    if (!WaitReady(limit, {"toplevel", "view"})) return false;
    *top = ReadyValue("toplevel");
    *view = ReadyValue("view");
    return true;
  }

 private:
  static std::vector<std::string> WithProgram(const std::vector<std::string>& args) {
    std::vector<std::string> argv{TIRVANE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
};

// An engine root of the test's own, gone at the end of its scope. The
// process's global root is the one that the program, run inside a later
// test of this process, builds on its window: made here first, it would
// hand that program a GL context made off-screen (whose frames then go to a
// framebuffer that does not exist) and a memory manager that later tests
// replace.
std::unique_ptr<CTirvaneEngine> OwnEngine() {
  CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
  parts.makeMemManager = CMemManager::getSingletonPtr() == nullptr;
  return std::make_unique<CTirvaneEngine>(nullptr, parts);
}

// The sample saved to a file with its rendering parameters changed; false
// when it cannot be read or written.
template <typename Change>
bool SaveSampleWith(const std::string& file, Change change) {
  const std::unique_ptr<CTirvaneEngine> engine = OwnEngine();
  ref_pointer<TirvaneEngineAPI::IScene> scene = engine->CreateScene(nullptr);
  bool noView = false;
  if (scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView) < 0) return false;
  change(scene->GetRenderingParam());
  return scene->SaveFile(file, nullptr) == 0;
}

// Whether the engine draws the sample at all: the sample rendered off-screen
// by this process. While the renderer draws nothing (the viewer only clears),
// a window of one colour is all the program can show.
bool EngineDrawsTheSample() {
  const std::unique_ptr<CTirvaneEngine> engine = OwnEngine();
  ref_pointer<CSceneViewer> viewer = new CSceneViewer(engine.get());
  if (FAILED(viewer->BindOffscreen())) return false;
  ref_pointer<TirvaneEngineAPI::IScene> scene = engine->CreateScene(nullptr);
  bool noView = false;
  if (scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView) < 0) return false;
  viewer->SetScene(scene.get());
  viewer->ResetView(noView);
  constexpr int kSize = 128;
  std::vector<unsigned char> bgr(kSize * kSize * 3);
  if (viewer->RenderToImage(bgr.data(), kSize, kSize, 1, false, false) < 0) return false;
  std::set<unsigned> colours;
  for (size_t i = 0; i + 2 < bgr.size(); i += 3) colours.insert(bgr[i] | bgr[i + 1] << 8 | bgr[i + 2] << 16);
  return colours.size() > 8;
}

// The frames of a program's frame log once it has not grown for 3 s (at
// most a minute): nothing more is due then.
std::vector<frame_log::Frame> FramesOnceStill(const std::string& log) {
  std::vector<frame_log::Frame> frames = frame_log::ReadFramesAfterLoad(log);
  for (int i = 0, still = 0; i < 240 && still < 12; ++i) {
    std::this_thread::sleep_for(250ms);
    std::vector<frame_log::Frame> now = frame_log::ReadFramesAfterLoad(log);
    still = now.size() == frames.size() ? still + 1 : 0;
    frames = std::move(now);
  }
  return frames;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.Running()) GTEST_SKIP() << server.Error();
    display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
  testing_support::XvfbServer server{1280, 900};
  Display* display = nullptr;
};

TEST_F(ProgramTest, TheSampleOpensFromTheCommandLineIsDrawnAndClosingTheWindowEndsWithStatusZero) {
  MainProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitDrawn(180s, &top, &view)) << run.Errors() << run.Output();
  const std::string shot = run.Dir() + "view.ppm";
  const size_t colours = WindowColours(display, view, shot);
  EXPECT_GE(colours, 1u);
  if (EngineDrawsTheSample()) {
    EXPECT_GT(colours, 8u) << "the view shows no scene: " << shot;
  } else {
    std::printf("the renderer draws nothing yet: the view shows %zu colour(s)\n", colours);
  }
  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

// Scene files with sounds and hot spots open: the sample with a sound (its
// data kept in the file) and a hot spot added, saved, and opened from the
// command line.
TEST_F(ProgramTest, ASceneWithSoundsAndHotSpotsOpensAndIsDrawn) {
  const std::string dir = MakeTempSubdir("sound-scene");
  {
    const std::unique_ptr<CTirvaneEngine> engine = OwnEngine();
    ref_pointer<TirvaneEngineAPI::IScene> scene = engine->CreateScene(nullptr);
    bool noView = false;
    ASSERT_GE(scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView), 0);
    CAudioDevice audio;  // sound files are read on a sound device (the null driver)
    ASSERT_TRUE(audio.Open());
    std::string wav = "RIFF";
    const uint32_t riff = 36 + 800, fmt = 16, rate = 8000, bytes = 8000, data = 800;
    const uint16_t pcm = 1, mono = 1, align = 1, bits = 8;
    auto put = [&wav](const void* p, size_t n) { wav.append(static_cast<const char*>(p), n); };
    put(&riff, 4), wav += "WAVEfmt ", put(&fmt, 4), put(&pcm, 2), put(&mono, 2), put(&rate, 4), put(&bytes, 4);
    put(&align, 2), put(&bits, 2), wav += "data", put(&data, 4), wav.append(800, '\x80');
    ASSERT_TRUE(testing_support::WriteFileBytes(dir + "hum.wav", wav));
    auto* sounds = dynamic_cast<CSoundManager*>(scene->GetObjectManager(ATT_SOUND).get());
    ASSERT_NE(sounds, nullptr);
    ref_pointer<CAudio> sound = new CAudio();
    sound->m_Buffer = sounds->GetOrCreateBuffer(dir + "hum.wav");
    SGNode* root = scene->GetRoot();
    root->Attatch(sound.get(), scene.get());
    root->Attatch(new C360HotSpot(scene->GetCenter(), 1.0f), scene.get());
    ASSERT_NE(sound->m_Buffer->m_pData, nullptr);
    ASSERT_EQ(scene->SaveFile(dir + "with-sound.kqv", nullptr), 0);
  }
  MainProgramRun run(server.DisplayName(), {dir + "with-sound.kqv"});
  ASSERT_TRUE(run.Started());
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitDrawn(180s, &top, &view)) << run.Errors() << run.Output();
  EXPECT_GE(WindowColours(display, view, run.Dir() + "view.ppm"), 1u);
  EXPECT_EQ(run.Errors().find("damaged"), std::string::npos) << run.Errors();
  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

// A user's keyboard and mouse through the X server: a middle drag turns the
// view (a left drag over empty space selects), holding W walks.
TEST_F(ProgramTest, HoldingWAndAMiddleDragMadeThroughTheXServerMoveTheView) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  MainProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitDrawn(180s, &top, &view)) << run.Errors() << run.Output();
  const testing_support::ViewMotion motion = testing_support::WalkAndTurnInView(display, view, run.Dir(), 2);
  EXPECT_GT(motion.afterDrag, 2.0) << "see " << run.Dir() << "walk-0.ppm, walk-1.ppm";
  EXPECT_GT(motion.afterKey, 2.0) << "see " << run.Dir() << "walk-1.ppm, walk-2.ppm";
  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

// Each walking key held in the view through the X server moves it, the
// arrows first: a key that took the focus out of the view would leave the
// keys after it walking nothing.
TEST_F(ProgramTest, EachWalkingKeyHeldThroughTheXServerMovesTheView) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  MainProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitDrawn(180s, &top, &view)) << run.Errors() << run.Output();
  const std::vector<unsigned long> keys{XK_Up, XK_Down, XK_Left, XK_Right, XK_w, XK_s, XK_a, XK_d};
  const std::vector<double> moved = testing_support::HoldKeysInView(display, view, keys, 300ms, run.Dir());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_GT(moved[i], 1.0) << XKeysymToString(keys[i]) << " moved nothing: see " << run.Dir() << "hold-" << i
                             << ".ppm, hold-" << i + 1 << ".ppm";
  }
  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

// F3 in the view shows the frame time in its top-left corner; a second
// press hides it.
TEST_F(ProgramTest, F3MadeThroughTheXServerShowsAndHidesTheFrameTime) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  MainProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitDrawn(180s, &top, &view)) << run.Errors() << run.Output();
  const testing_support::KeyToggle toggle = testing_support::PressKeyTwiceInView(display, view, XK_F3, 140, 48, run.Dir());
  EXPECT_GT(toggle.afterFirst, 20.0) << "see " << run.Dir() << "key-0.ppm, key-1.ppm";
  EXPECT_LT(toggle.afterSecond, 3.0) << "see " << run.Dir() << "key-0.ppm, key-2.ppm";
  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

// "Always Update" (kept with the scene) keeps the frames coming while
// nothing moves in both programs, as the frame-time display shows; without
// it the loop waits and the display stays. Ten seconds are watched: a
// full frame of a software driver on a busy machine can take more than one.
TEST_F(ProgramTest, AlwaysUpdateKeepsDrawingFramesWhileNothingMovesInBothPrograms) {
  constexpr std::chrono::seconds kWatch(10);
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  const std::string dir = MakeTempSubdir("always-update");
  ASSERT_TRUE(SaveSampleWith(dir + "always.kqv", [](RenderingParam& rp) { rp.AlwaysUpdate = 1; }));
  for (const std::string& program : {std::string(TIRVANE_PROGRAM), std::string(TIRVANE_VANTOR)}) {
    for (const std::string& file : {dir + "always.kqv", std::string(TIRVANE_SAMPLE_SCENE)}) {
      const bool always = file != TIRVANE_SAMPLE_SCENE;
      ProgramRun run(server.DisplayName(), {program, file});
      ASSERT_TRUE(run.Started());
      ASSERT_TRUE(run.WaitReady(180s, {"view"})) << program << ": " << run.Errors() << run.Output();
      const unsigned long top = FindWindowByTitle(display, program == TIRVANE_VANTOR ? "Vantor" : "Tirvane");
      ASSERT_NE(top, 0u);
      // The view is the window that shows it once the main window's panes
      // have been laid out (should the toolkit ever give it another window).
      unsigned long view = run.ReadyValue("view");
      if (program == TIRVANE_PROGRAM) {
        if (const unsigned long shown = testing_support::SettledLargestChild(display, top, 60s)) view = shown;
      }
      // Kept drawing: the watch may end at the third new frame.
      const int changes =
          testing_support::FrameTimeChangesInView(display, view, 140, 48, kWatch, run.Dir(), always ? 3 : 0);
      if (always) {
        EXPECT_GE(changes, 3) << program << ": see " << run.Dir() << "frame-time.ppm";
      } else {
        EXPECT_EQ(changes, 0) << program << ": see " << run.Dir() << "frame-time.ppm";
      }
      CloseWindow(display, top);
      EXPECT_EQ(run.WaitExit(120s), 0) << program << ": " << run.Errors();
    }
  }
}

// Starts the program with the arguments and its frame log, waits until the
// frames stop, closes the window and expects the first picture after the
// load to be the final one: a full frame at the size the view keeps, and
// every frame after it (while nothing moves) a full frame of the same size
// and the same pixels: no fast frame, no frame at another size.
void ExpectTheFirstFramePresentedIsTheFinalPicture(const std::string& display, Display* x,
                                                   const std::vector<std::string>& args, const std::string& folder,
                                                   const std::string& title) {
  const std::string what = args.front() + (args.size() > 2 ? " " + args.back() : std::string());
  const std::string log = MakeTempSubdir(folder) + "frames.txt";
  ProgramRun run(display, args, {"TIRVANE_FRAME_LOG=" + log});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitReady(180s, {"view"})) << what << ": " << run.Errors() << run.Output();
  const unsigned long view = run.ReadyValue("view");
  std::vector<frame_log::Frame> frames = FramesOnceStill(log);
  XWindowAttributes shown{};
  const bool readable = XGetWindowAttributes(x, view, &shown) != 0;
  const unsigned long top = FindWindowByTitle(x, title);
  ASSERT_NE(top, 0u);
  CloseWindow(x, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << what << ": " << run.Errors();
  ASSERT_FALSE(frames.empty()) << what << ": no frame after the load in " << log;
  const frame_log::Frame& first = frames.front();
  std::printf("%s: first frame %.0f ms after the read, %d x %d; %zu frames until still\n", what.c_str(), first.ms,
              first.width, first.height, frames.size());
  EXPECT_TRUE(first.full) << what;
  ASSERT_TRUE(readable) << what;
  EXPECT_EQ(first.width, shown.width) << what;
  EXPECT_EQ(first.height, shown.height) << what;
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_TRUE(frames[i].full) << what << ": frame " << i << " of " << log;
    EXPECT_EQ(frames[i].width, first.width) << what << ": frame " << i << " of " << log;
    EXPECT_EQ(frames[i].height, first.height) << what << ": frame " << i << " of " << log;
    EXPECT_EQ(frames[i].digest, first.digest) << what << ": frame " << i << " of " << log;
  }
}

// The first picture after a load is the final one in both programs, started
// on the sample.
TEST_F(ProgramTest, TheFirstFramePresentedAfterTheLoadIsTheFinalPictureInBothPrograms) {
  for (const std::string& program : {std::string(TIRVANE_PROGRAM), std::string(TIRVANE_VANTOR)}) {
    const bool viewer = program == TIRVANE_VANTOR;
    ExpectTheFirstFramePresentedIsTheFinalPicture(server.DisplayName(), display, {program, TIRVANE_SAMPLE_SCENE},
                                                  viewer ? "first-frame-vantor" : "first-frame-tirvane",
                                                  viewer ? "Vantor" : "Tirvane");
  }
}

// So it is after a model is imported from the command line: the panels that
// the import shows stand before its first frame is drawn.
TEST_F(ProgramTest, TheFirstFramePresentedAfterAnImportIsTheFinalPicture) {
  ExpectTheFirstFramePresentedIsTheFinalPicture(server.DisplayName(), display,
                                                {TIRVANE_PROGRAM, TIRVANE_SAMPLE_MODEL, "1"}, "first-frame-import",
                                                "Tirvane");
}

// Ctrl+Enter in the view shows the scene in a window covering the screen;
// Escape there gives the view back to the main window.
TEST_F(ProgramTest, CtrlEnterMadeThroughTheXServerShowsTheSceneFullScreenAndEscapeEndsIt) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  MainProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitDrawn(180s, &top, &view)) << run.Errors() << run.Output();
  const testing_support::FullScreenRound round =
      testing_support::ToggleFullScreenInView(display, view, "Full Screen", run.Dir(), 60s);
  EXPECT_TRUE(round.shown) << "no full-screen window";
  EXPECT_TRUE(round.coversScreen);
  EXPECT_GT(round.screenColours, 8u) << "see " << run.Dir() << "full-screen.ppm";
  EXPECT_TRUE(round.gone) << "Escape did not end full screen";
  EXPECT_GT(round.viewColours, 8u) << "see " << run.Dir() << "after-full-screen.ppm";
  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

TEST_F(ProgramTest, ARefusedGraphicsDeviceEndsTheProgramWithAFailureStatus) {
  // A driver without framebuffer objects fails the engine's check; no web
  // page opener can be found, so none starts.
  MainProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_SCENE},
                 {"MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object", "PATH=/nonexistent"});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.WaitExit(120s), kRefusedDeviceExitCode) << run.Errors();
  EXPECT_NE(run.Errors().find(AppString(255)), std::string::npos) << run.Errors();
}

TEST(ProgramWithoutDisplayTest, EndsAtOnceWithAFailureStatusAndSaysWhy) {
  MainProgramRun run(":65000", {TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.WaitExit(60s), 1);
  EXPECT_NE(run.Errors().find("cannot open the X display \":65000\""), std::string::npos) << run.Errors();
}

// The OpenMP run-time shows its settings as it loads: the program's threads
// do not spin while they wait (spin count 0) unless the environment asks for
// another policy. The settings shown last are those of the run that goes on.
TEST(ProgramWithoutDisplayTest, OpenMPThreadsWaitPassivelyUnlessTheEnvironmentChooses) {
  const std::pair<std::string, std::string> cases[] = {{"", "'0'"}, {"active", "'30000000000'"}};
  for (const auto& [chosen, spins] : cases) {
    MainProgramRun run(":65000", {TIRVANE_SAMPLE_SCENE}, {"OMP_DISPLAY_ENV=verbose", "OMP_WAIT_POLICY=" + chosen});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.WaitExit(60s), 1);
    const std::string errors = run.Errors();
    const size_t shown = errors.rfind("GOMP_SPINCOUNT = ");
    ASSERT_NE(shown, std::string::npos) << errors;
    EXPECT_EQ(errors.substr(shown + 17, spins.size()), spins) << errors;
  }
}

TEST_F(ProgramTest, AFileNameIsTakenAsItsBytesWhateverTheLocale) {
  // Blanks, a letter outside ASCII and bytes that are no text in any
  // character set, under the plain C locale.
  const std::string dir = MakeTempSubdir("names");
  const std::string name = dir + "my house \xC3\xA9 \xFF\xFE#1.kqv";
  ASSERT_TRUE(testing_support::WriteFileBytes(name, ReadFileBytes(TIRVANE_SAMPLE_SCENE)));
  MainProgramRun run(server.DisplayName(), {name, "1"}, {"LC_ALL=C", "LANG=C"});
  ASSERT_TRUE(run.Started());
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitDrawn(60s, &top, &view)) << run.Errors() << run.Output();
  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

TEST_F(ProgramTest, AModelOnTheCommandLineIsImportedOnlyWithTheImportFlag) {
  {
    MainProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_MODEL});
    ASSERT_TRUE(run.Started());
    EXPECT_TRUE(run.WaitForError(AppString(471), 180s)) << run.Errors();
    // The empty scene is never reported drawn: find the window by name.
    const unsigned long top = FindWindowByTitle(display, "Tirvane");
    ASSERT_NE(top, 0u);
    CloseWindow(display, top);
    EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
  }
  MainProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_MODEL, "1"});
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitDrawn(180s, &top, &view)) << run.Errors() << run.Output();
  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

// A file that can not be opened is reported in a box over the window; the
// program is told to end while the box waits for an answer: it ends at
// once, with status 0.
TEST_F(ProgramTest, TerminationEndsTheProgramWhileAMessageBoxWaits) {
  const std::string missing = MakeTempSubdir("gone") + "absent.kqv";
  MainProgramRun run(server.DisplayName(), {missing}, {"TIRVANE_MESSAGE_BOXES="});
  ASSERT_TRUE(run.Started());
  unsigned long box = 0;
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (!box && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(200ms);
    box = FindWindowByTitle(display, AppString(306));
  }
  ASSERT_NE(box, 0u) << run.Errors();
  std::this_thread::sleep_for(800ms);  // drawn
  const std::string shot = run.Dir() + "box.ppm";
  EXPECT_GT(WindowColours(display, box, shot), 1u) << "the box looks blank: " << shot;
  ASSERT_EQ(kill(run.Pid(), SIGTERM), 0);
  EXPECT_EQ(run.WaitExit(60s), 0) << run.Errors();
  EXPECT_EQ(run.Errors().find("assertion"), std::string::npos) << run.Errors();
}

// A popup menu runs a loop of its own below the code that opened it: a
// termination while one is on the screen takes it down and then ends the
// program with status zero (the window went from under the popup's loop).
TEST_F(ProgramTest, TerminationEndsTheProgramWhileAPopupMenuIsShown) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  if (!xdotool_input::Available())
    GTEST_SKIP() << "xdotool is missing";
  struct Case {
    const char* name;
    bool inView;            // else on the top-level window
    const char* x;
    const char* y;
    const char* button;
    const char* hoverX;     // a second move, onto a submenu's row ("" for none)
    const char* hoverY;
  };
  for (const Case& c : {Case{"application menu and its recent files", false, "24", "22", "1", "70", "264"},
                        Case{"context menu of the view", true, "200", "200", "3", "", ""}}) {
    SCOPED_TRACE(c.name);
    MainProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_SCENE});
    ASSERT_TRUE(run.Started());
    unsigned long top = 0, view = 0;
    ASSERT_TRUE(run.WaitDrawn(180s, &top, &view)) << run.Errors() << run.Output();
    std::vector<std::string> input{"/usr/bin/env", "DISPLAY=" + server.DisplayName(), "xdotool", "mousemove",
                                   "--window", std::to_string(c.inView ? view : top), c.x, c.y,
                                   "click", c.button, "sleep", "1"};
    if (*c.hoverX) {
      for (const char* word : {"mousemove", "--window", "", c.hoverX, c.hoverY, "sleep", "1"}) input.push_back(word);
      input[input.size() - 5] = std::to_string(top);
    }
    ASSERT_EQ(testing_support::RunProgram(input), 0);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(kill(run.Pid(), SIGTERM), 0);
    EXPECT_EQ(run.WaitExit(60s), 0) << run.Errors();
  }
}

// The X server ends under a running program: it ends with status 1, says
// why on standard error and keeps the lines it printed before.
TEST(ProgramLosingItsDisplayTest, EndsWithAFailureStatusAndSaysWhy) {
  auto server = std::make_unique<testing_support::XvfbServer>(640, 480);
  ASSERT_TRUE(server->Running()) << server->Error();
  const std::string name = server->DisplayName();
  MainProgramRun run(name, {TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitDrawn(180s, &top, &view)) << run.Errors() << run.Output();
  server.reset();
  EXPECT_EQ(run.WaitExit(60s), 1) << run.Errors();
  EXPECT_NE(run.Errors().find("the connection to the X display \"" + name + "\" was lost"), std::string::npos)
      << run.Errors();
  EXPECT_NE(run.Output().find("Graphics vendor"), std::string::npos) << run.Output();
}

// Ctrl+S on a scene whose folder is full, or read-only: the box names the
// file and the writer's own cause. Each run mounts a small file system of
// its own in a mount namespace of its own, holding a copy of the sample
// that fills it, and starts the program there.
TEST_F(ProgramTest, ASaveCtrlSCannotWriteIsToldWithItsCause) {
  if (testing_support::RunProgram({"/usr/bin/unshare", "-m", "/bin/true"}) != 0)
    GTEST_SKIP() << "no mount namespace can be made here";
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  if (!xdotool_input::Available())
    GTEST_SKIP() << "xdotool is missing";
  // $1 the program, $2 the sample, $3 the folder, $4 "ro" for read-only.
  const std::string script =
      "set -e; pages=$(( ($(stat -c %s \"$2\") + 4095) / 4096 ));"
      "mount -t tmpfs -o size=$((pages * 4))k tirvane-test \"$3\"; cp \"$2\" \"$3/house.kqv\";"
      "if [ \"$4\" = ro ]; then mount -o remount,ro \"$3\"; fi; exec \"$1\" \"$3/house.kqv\"";
  struct Case {
    const char* mode;
    const char* cause;
  };
  for (const Case& c : {Case{"full", "the archive could not be written: no space left on the disk"},
                        Case{"ro", "cannot create the archive: Read-only file system"}}) {
    SCOPED_TRACE(c.mode);
    const std::string folder = MakeTempSubdir(std::string("save-") + c.mode);  // ends in '/'
    ProgramRun run(server.DisplayName(), {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", TIRVANE_PROGRAM,
                                          TIRVANE_SAMPLE_SCENE, folder.substr(0, folder.size() - 1), c.mode});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitReady(180s, {"toplevel", "view"})) << run.Errors() << run.Output();
    const unsigned long top = run.ReadyValue("toplevel"), view = run.ReadyValue("view");
    ASSERT_EQ(testing_support::RunProgram({"/usr/bin/env", "DISPLAY=" + server.DisplayName(), "xdotool", "mousemove",
                                           "--window", std::to_string(view), "40", "40", "click", "1", "sleep",
                                           "0.5", "key", "ctrl+s"}),
              0);
    const std::string box = "\n" + folder + "house.kqv\ncould not be saved: " + c.cause + ".";
    EXPECT_TRUE(run.WaitForError(box, 60s)) << run.Errors();
    EXPECT_NE(run.Errors().find(AppString(473) + box), std::string::npos) << run.Errors();
    CloseWindow(display, top);
    EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
  }
}

// Where the driver rasterises in software, both programs draw adaptive
// frames although the scene's "Fast Respons" switch is off: while a key held
// in the view walks, the frames are fast ones, and a full frame follows
// within a second of the release. The switch stays as the scene has it: the
// main program does not mark the scene changed and neither writes it. The
// driver draws with one thread, so that its full frames take longer than
// the tenth of a second after which fast frames are due.
TEST_F(ProgramTest, ASoftwareDriverGivesFastFramesWhileAKeyIsHeldAndAFullOneSoonAfterInBothPrograms) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  const std::string dir = MakeTempSubdir("adaptive-frames");
  const std::string file = dir + "walk.kqv";
  ASSERT_TRUE(SaveSampleWith(file, [](RenderingParam& rp) {
    rp.FastResponse = 0;
    rp.AlwaysUpdate = 0;
  }));
  const std::string saved = ReadFileBytes(file);
  for (const std::string& program : {std::string(TIRVANE_PROGRAM), std::string(TIRVANE_VANTOR)}) {
    SCOPED_TRACE(program);
    const bool viewer = program == TIRVANE_VANTOR;
    const std::string log = dir + (viewer ? "vantor" : "tirvane") + "-frames.txt";
    ProgramRun run(server.DisplayName(), {program, file}, {"TIRVANE_FRAME_LOG=" + log, "LP_NUM_THREADS=1"});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitReady(180s, {"view"})) << run.Errors() << run.Output();
    const unsigned long view = run.ReadyValue("view");
    XWindowAttributes shown{};
    ASSERT_NE(XGetWindowAttributes(display, view, &shown), 0);
    // A middle click into the sky gives the view the keyboard without
    // selecting anything or moving the camera.
    testing_support::MovePointerTo(display, view, shown.width / 2, shown.height / 10);
    testing_support::ClickPointer(display, 2);
    const size_t before = FramesOnceStill(log).size();
    ASSERT_GT(before, 0u) << "no frame after the load in " << log;
    testing_support::HoldKey(display, XK_w, 1500ms);
    const std::vector<frame_log::Frame> frames = FramesOnceStill(log);
    ASSERT_GT(frames.size(), before + 3) << "holding W drew next to nothing: " << log;
    const std::vector<frame_log::Frame> walk(frames.begin() + static_cast<ptrdiff_t>(before), frames.end() - 1);
    for (size_t i = 0; i < walk.size(); ++i) EXPECT_FALSE(walk[i].full) << "frame " << before + i << " of " << log;
    EXPECT_TRUE(frames.back().full) << "the last frame of " << log << " is no full one";
    EXPECT_NE(frames.back().digest, frames[before - 1].digest) << "the walk moved nothing: " << log;
    // The key was let go after the last fast frame.
    EXPECT_LT(frames.back().ms - walk.back().ms, 1000.0) << log;
    if (!viewer) {
      EXPECT_NE(FindWindowByTitle(display, "walk.kqv - "), 0u) << "the scene is marked changed";
    }
    const unsigned long top = FindWindowByTitle(display, viewer ? "Vantor" : "Tirvane");
    ASSERT_NE(top, 0u);
    CloseWindow(display, top);
    EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
    EXPECT_TRUE(ReadFileBytes(file) == saved) << "the scene file was written";
  }
}

// A walking key held in the view and let go with the pointer over the
// function panel beside it (the view keeps the keyboard): the camera stops.
// Once the frame after the stop is drawn, two pictures of the view a second
// apart are the same.
TEST_F(ProgramTest, AWalkingKeyLetGoOverThePanelBesideTheViewStopsTheCamera) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  if (!xdotool_input::Available())
    GTEST_SKIP() << "xdotool is missing";
  MainProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitDrawn(180s, &top, &view)) << run.Errors() << run.Output();
  XWindowAttributes shown{};
  ASSERT_NE(XGetWindowAttributes(display, view, &shown), 0);
  int viewX = 0, viewY = 0, topX = 0, topY = 0;
  Window child = 0;
  const Window root = DefaultRootWindow(display);
  XTranslateCoordinates(display, view, root, 0, 0, &viewX, &viewY, &child);
  XTranslateCoordinates(display, top, root, 0, 0, &topX, &topY, &child);
  // The panel left of the view, inside the main window.
  const int panelX = viewX - 40, panelY = viewY + shown.height / 2;
  ASSERT_GT(panelX, topX) << "no panel left of the view";
  const std::string sky = std::to_string(shown.width / 2), skyY = std::to_string(shown.height / 10);
  // A click into the sky gives the view the keyboard.
  ASSERT_EQ(xdotool_input::Run(server.DisplayName(), {"mousemove", "--window", std::to_string(view), sky, skyY, "sleep",
                                              "0.3", "click", "1", "sleep", "2"}),
            0);
  const testing_support::WindowPicture before = testing_support::ReadWindowPicture(display, view);
  ASSERT_EQ(xdotool_input::Run(server.DisplayName(), {"keydown", "s", "sleep", "1.0", "mousemove", "--sync",
                                              std::to_string(panelX), std::to_string(panelY), "sleep", "0.3",
                                              "keyup", "s"}),
            0);
  // The full frame after the stop may take a while on a busy machine.
  testing_support::WindowPicture last = testing_support::ReadWindowPicture(display, view);
  double still = -1.0;
  for (int i = 0; i < 20 && still != 0.0; ++i) {
    std::this_thread::sleep_for(1s);
    testing_support::WindowPicture next = testing_support::ReadWindowPicture(display, view);
    still = testing_support::MeanPictureDifference(last, next);
    last = std::move(next);
  }
  WindowColours(display, view, run.Dir() + "stopped.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(before, last), 1.0)
      << "holding S walked nothing: see " << run.Dir() << "stopped.ppm";
  EXPECT_EQ(still, 0.0) << "the camera walks on after the key was let go: see " << run.Dir() << "stopped.ppm";
  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

// A walk begins at once in both programs where a full frame is slow (a
// software driver draws it long after its calls returned): the first frame
// begun after a walking key is pressed is a fast one. The scene keeps
// "Always Update" on, so that full frames follow each other while nothing
// moves and the log's times between them give their real cost; where that
// lies near the 0.1 s the loop goes by, either frame is right. The software
// driver draws with one thread here, so that its full frames are slow.
TEST_F(ProgramTest, TheFirstFrameAfterAWalkingKeyIsFastWhereFullFramesAreSlowInBothPrograms) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  if (!xdotool_input::Available())
    GTEST_SKIP() << "xdotool is missing";
  const std::string dir = MakeTempSubdir("walk-start");
  ASSERT_TRUE(SaveSampleWith(dir + "always.kqv", [](RenderingParam& rp) { rp.AlwaysUpdate = 1; }));
  for (const std::string& program : {std::string(TIRVANE_PROGRAM), std::string(TIRVANE_VANTOR)}) {
    SCOPED_TRACE(program);
    const bool viewer = program == TIRVANE_VANTOR;
    const std::string log = dir + (viewer ? "vantor" : "tirvane") + "-frames.txt";
    ProgramRun run(server.DisplayName(), {program, dir + "always.kqv"}, {"TIRVANE_FRAME_LOG=" + log, "LP_NUM_THREADS=1"});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitReady(180s, {"view"})) << run.Errors() << run.Output();
    const unsigned long view = run.ReadyValue("view");
    XWindowAttributes shown{};
    ASSERT_NE(XGetWindowAttributes(display, view, &shown), 0);
    // A middle click into the sky gives the view the keyboard and moves
    // nothing; then a few still full frames.
    ASSERT_EQ(xdotool_input::Run(server.DisplayName(), {"mousemove", "--window", std::to_string(view),
                                                std::to_string(shown.width / 2), std::to_string(shown.height / 10),
                                                "sleep", "0.3", "click", "2"}),
              0);
    const size_t clicked = frame_log::ReadFramesAfterLoad(log).size();
    size_t pressed = clicked;
    for (int i = 0; i < 240 && pressed < clicked + 5; ++i) {
      std::this_thread::sleep_for(250ms);
      pressed = frame_log::ReadFramesAfterLoad(log).size();
    }
    ASSERT_GE(pressed, clicked + 5) << "no still frames in " << log;
    ASSERT_LT(pressed, 48u) << "the log keeps only the first frames after the load: " << log;
    ASSERT_EQ(xdotool_input::Run(server.DisplayName(), {"keydown", "w", "sleep", "1.5", "keyup", "w"}), 0);
    const std::vector<frame_log::Frame> frames = frame_log::ReadFramesAfterLoad(log);
    const unsigned long top = FindWindowByTitle(display, viewer ? "Vantor" : "Tirvane");
    ASSERT_NE(top, 0u);
    CloseWindow(display, top);
    EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
    // The frame drawn as the key went down (logged after the count) may have
    // begun before it; the one after it began after.
    ASSERT_GT(frames.size(), pressed + 1) << "no frames after the key in " << log;
    const double full = (frames[pressed - 1].ms - frames[pressed - 4].ms) / 3000.0;
    std::string kinds;
    for (size_t i = pressed; i < frames.size(); ++i) kinds += frames[i].full ? 'F' : 'f';
    std::printf("%s: still full frames %.3f s apart; frames after the key (F full, f fast): %s\n", program.c_str(),
                full, kinds.c_str());
    if (full > 0.15) {
      EXPECT_FALSE(frames[pressed + 1].full) << "the walk began with a full frame: " << log;
    } else if (full < 0.07) {
      EXPECT_TRUE(frames[pressed + 1].full) << "quick full frames gave way to fast ones: " << log;
    }
  }
}

}  // namespace
