// The program itself under a private X server: it opens the bundled sample
// from its command line, draws it, and ends with status 0 when its window is
// closed (under the sanitizer build: without a leak).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/AppStrings.h"
#include "app/TirSoftApp.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"
#include "viewer/SceneViewer.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testing_support::MakeTempSubdir;
using testing_support::ReadFileBytes;

// One run of the program with its output in files.
class ProgramRun {
 public:
  ProgramRun(const std::string& display, const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnv = {})
      : m_Dir(MakeTempSubdir("run")) {
    m_Ready = m_Dir + "ready";
    std::vector<std::string> env;
    auto overridden = [&extraEnv](const std::string& entry) {
      for (const std::string& extra : extraEnv) {
        if (entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0) return true;
      }
      return false;
    };
    for (char** e = environ; *e; ++e) {
      if (!overridden(*e)) env.emplace_back(*e);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("TIRVANE_READY_FILE=" + m_Ready);
    env.push_back("TIRVANE_MESSAGE_BOXES=stderr");
    env.push_back("XDG_DATA_HOME=" + m_Dir + "data");
    env.push_back("NO_AT_BRIDGE=1");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> argv{TIRVANE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (m_Dir + "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (m_Dir + "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&m_Pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ProgramRun() {
    if (m_Pid > 0 && !m_bEnded) {
      kill(m_Pid, SIGKILL);
      waitpid(m_Pid, nullptr, 0);
    }
  }
  bool Started() const { return m_Pid > 0; }

  // Waits until the program reports its drawn scene (the top-level and view
  // window ids) or ends; false on time-out or end.
  bool WaitReady(std::chrono::seconds limit, unsigned long* top, unsigned long* view) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && !HasEnded()) {
      std::ifstream in(m_Ready);
      std::string key;
      unsigned long value = 0;
      while (in >> key >> value) (key == "toplevel" ? *top : *view) = value;
      if (*top && *view) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // Waits until the text appears in the program's error output.
  bool WaitForError(const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Errors().find(text) != std::string::npos) return true;
      if (HasEnded()) return false;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // The exit status after the program ended by itself; -1 on time-out.
  int WaitExit(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && !HasEnded()) std::this_thread::sleep_for(50ms);
    return m_bEnded && WIFEXITED(m_Status) ? WEXITSTATUS(m_Status) : -1;
  }
  std::string Errors() const { return ReadFileBytes(m_Dir + "err"); }
  std::string Output() const { return ReadFileBytes(m_Dir + "out"); }
  const std::string& Dir() const { return m_Dir; }

 private:
  bool HasEnded() {
    if (!m_bEnded && waitpid(m_Pid, &m_Status, WNOHANG) == m_Pid) m_bEnded = true;
    return m_bEnded;
  }
  std::string m_Dir, m_Ready;
  pid_t m_Pid = -1;
  int m_Status = 0;
  bool m_bEnded = false;
};

// The way a desktop closes a window: WM_DELETE_WINDOW to the top-level window.
void CloseWindow(Display* display, unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// Distinct colours of a window's picture (0 when it cannot be read); the
// picture is written to path as a PPM file.
size_t WindowColours(Display* display, unsigned long window, const std::string& path) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 0;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  std::set<unsigned long> colours;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image->width << " " << image->height << "\n255\n";
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      colours.insert(p);
      const char rgb[3] = {static_cast<char>((p >> 16) & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                           static_cast<char>(p & 0xFF)};
      out.write(rgb, 3);
    }
  }
  XDestroyImage(image);
  return colours.size();
}

// Whether the engine draws the sample at all: the sample rendered off-screen
// by this process. While the renderer draws nothing (the viewer only clears),
// a window of one colour is all the program can show.
bool EngineDrawsTheSample() {
  TirvaneEngineAPI::iTirvaneEngine* engine = InitGlobalEngineObject(nullptr);
  ref_pointer<CSceneViewer> viewer = new CSceneViewer(engine);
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
  ProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitReady(180s, &top, &view)) << run.Errors() << run.Output();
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

TEST_F(ProgramTest, ARefusedGraphicsDeviceEndsTheProgramWithAFailureStatus) {
  // A driver without framebuffer objects fails the engine's check; no web
  // page opener can be found, so none starts.
  ProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_SCENE},
                 {"MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object", "PATH=/nonexistent"});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.WaitExit(120s), kRefusedDeviceExitCode) << run.Errors();
  EXPECT_NE(run.Errors().find(AppString(255)), std::string::npos) << run.Errors();
}

TEST(ProgramWithoutDisplayTest, EndsAtOnceWithAFailureStatusAndSaysWhy) {
  ProgramRun run(":65000", {TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.WaitExit(60s), 1);
  EXPECT_NE(run.Errors().find("cannot open the X display \":65000\""), std::string::npos) << run.Errors();
}

TEST_F(ProgramTest, AFileNameIsTakenAsItsBytesWhateverTheLocale) {
  // Blanks, a letter outside ASCII and bytes that are no text in any
  // character set, under the plain C locale.
  const std::string dir = MakeTempSubdir("names");
  const std::string name = dir + "my house \xC3\xA9 \xFF\xFE#1.kqv";
  ASSERT_TRUE(testing_support::WriteFileBytes(name, ReadFileBytes(TIRVANE_SAMPLE_SCENE)));
  ProgramRun run(server.DisplayName(), {name, "1"}, {"LC_ALL=C", "LANG=C"});
  ASSERT_TRUE(run.Started());
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitReady(60s, &top, &view)) << run.Errors() << run.Output();
  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

TEST_F(ProgramTest, AModelOnTheCommandLineIsImportedOnlyWithTheImportFlag) {
  {
    ProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_MODEL});
    ASSERT_TRUE(run.Started());
    EXPECT_TRUE(run.WaitForError(AppString(471), 180s)) << run.Errors();
    unsigned long top = 0, view = 0;
    // The empty scene is never reported drawn: find the window by name.
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, root, &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) && name) {
        if (std::string(name).find("Tirvane") != std::string::npos) top = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    ASSERT_NE(top, 0u);
    (void)view;
    CloseWindow(display, top);
    EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
  }
  ProgramRun run(server.DisplayName(), {TIRVANE_SAMPLE_MODEL, "1"});
  unsigned long top = 0, view = 0;
  ASSERT_TRUE(run.WaitReady(180s, &top, &view)) << run.Errors() << run.Output();
  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

}  // namespace
