#include "DesktopTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <chrono>
#include <set>
#include <thread>

#include "app/ToolkitLeaks.h"
#include "testing/TestSupport.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

#ifdef TIRVANE_SANITIZED
// Every test binary that runs the toolkit links this file.
extern "C" const char* __lsan_default_suppressions() { return ToolkitLeakSuppressions(); }
#endif

namespace testing_support {

using namespace std::chrono_literals;

// ---- the toolkit in this process ----------------------------------------------------------------

std::string WxTestSession::Claim() {
  static bool s_bUsed = false;
  if (!Server().Running()) return Server().Error();
  if (s_bUsed) return "the toolkit ran in this process already";
  s_bUsed = true;
  return {};
}

XvfbServer& WxTestSession::Server() {
  static XvfbServer server{1280, 900};
  return server;
}

bool WxTestSession::Enter(wxApp* app, const std::vector<std::string>& args, Turn turn) {
#ifdef TIRVANE_SANITIZED
  KeepGLDriverLoaded();
#endif
  setenv("DISPLAY", Server().DisplayName().c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("TIRVANE_MESSAGE_BOXES", "stderr", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // The program's data folder (backups of new scenes, the crash report) is
  // the test's own, never the user's.
  setenv("XDG_DATA_HOME", MakeTempSubdir("data").c_str(), 1);
  m_pApp = app;
  m_Turn = std::move(turn);
  wxApp::SetInstance(app);
  // The toolkit may keep pointers into the command line.
  static std::vector<std::string> s_args;
  static std::vector<char*> s_argv;
  s_args = args;
  s_argv.clear();
  for (std::string& a : s_args) s_argv.push_back(a.data());
  s_argv.push_back(nullptr);
  int argc = static_cast<int>(s_args.size());
  if (!wxEntryStart(argc, s_argv.data())) return false;
  m_bEntered = true;
  m_pLoop = new wxEventLoop();
  m_pActivator = new wxEventLoopActivator(m_pLoop);
  return true;
}

void WxTestSession::Pump(const std::function<bool()>& done, int turns) {
  if (!m_pLoop) return;
  for (int i = 0; i < turns && !done(); ++i) {
    m_pLoop->YieldFor(wxEVT_CATEGORY_ALL);
    m_pApp->ProcessPendingEvents();
    if (m_Turn) m_Turn();
    std::this_thread::sleep_for(5ms);
  }
}

void WxTestSession::Mouse(wxWindow& window, int type, int x, int y, bool middle, int wheel) {
  window.WarpPointer(x, y);
  Pump([] { return false; }, 3);
  wxMouseEvent event(type);
  event.SetEventObject(&window);
  event.SetPosition(wxPoint(x, y));
  event.SetMiddleDown(middle);
  if (event.ButtonDown() || event.ButtonUp()) event.m_clickCount = 1;
  if (wheel != 0) {
    event.m_wheelRotation = wheel;
    event.m_wheelDelta = 120;
    event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
  }
  window.GetEventHandler()->ProcessEvent(event);
  Pump([] { return false; }, 3);
}

void WxTestSession::Key(wxWindow& window, int type, int code, bool control) {
  wxKeyEvent event(type);
  event.SetEventObject(&window);
  event.m_keyCode = code;
  event.m_controlDown = control;
  event.m_isRepeat = false;  // the translation tells repeats itself
  event.m_x = 100;
  event.m_y = 100;
  window.GetEventHandler()->ProcessEvent(event);
}

void WxTestSession::Leave() {
  if (m_pLoop) Pump([] { return false; }, 20);
  delete m_pActivator;
  m_pActivator = nullptr;
  delete m_pLoop;
  m_pLoop = nullptr;
  if (m_bEntered) {
    m_bEntered = false;
    m_pApp->OnExit();
    wxEntryCleanup();
  }
}

// ---- a program of its own -----------------------------------------------------------------------

namespace {

std::string EnvName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

ProgramRun::ProgramRun(const std::string& display, const std::vector<std::string>& args,
                       const std::vector<std::string>& extraEnv)
    : m_Dir(MakeTempSubdir("run")) {
  m_Ready = m_Dir + "ready";
  std::vector<std::string> added{"DISPLAY=" + display, "TIRVANE_READY_FILE=" + m_Ready,
                                 "TIRVANE_MESSAGE_BOXES=stderr", "XDG_DATA_HOME=" + m_Dir + "data", "NO_AT_BRIDGE=1"};
  added.insert(added.end(), extraEnv.begin(), extraEnv.end());
  // The last entry of a name wins; the others keep their place.
  std::map<std::string, std::string> last;
  for (const std::string& entry : added) last[EnvName(entry)] = entry;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!last.count(EnvName(*e))) env.emplace_back(*e);
  }
  for (const std::string& entry : added) {
    if (last[EnvName(entry)] == entry) env.push_back(entry);
  }
  std::vector<std::string> argv(args);
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (m_Dir + "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (m_Dir + "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (argv.empty() || posix_spawn(&m_Pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) m_Pid = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ProgramRun::~ProgramRun() {
  if (m_Pid > 0 && !m_bEnded) {
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, nullptr, 0);
  }
}

bool ProgramRun::HasEnded() {
  if (!m_bEnded && m_Pid > 0 && waitpid(m_Pid, &m_Status, WNOHANG) == m_Pid) m_bEnded = true;
  return m_bEnded || m_Pid <= 0;
}

unsigned long ProgramRun::ReadyValue(const std::string& key) const {
  std::ifstream in(m_Ready);
  std::string name;
  unsigned long value = 0;
  while (in >> name >> value) {
    if (name == key) return value;
  }
  return 0;
}

bool ProgramRun::WaitReady(std::chrono::seconds limit, const std::vector<std::string>& keys) {
  const bool endedBefore = HasEnded();
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    bool all = true;
    for (const std::string& key : keys) all = all && ReadyValue(key) != 0;
    if (all) return true;
    if (!endedBefore && HasEnded()) return false;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool ProgramRun::WaitForError(const std::string& text, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (Errors().find(text) != std::string::npos) return true;
    if (HasEnded()) return false;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

int ProgramRun::WaitExit(std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end && !HasEnded()) std::this_thread::sleep_for(50ms);
  if (!HasEnded()) PrintStacks(m_Pid);
  return m_bEnded && WIFEXITED(m_Status) ? WEXITSTATUS(m_Status) : -1;
}

void PrintStacks(pid_t pid) {
  // A program that does not end is shown where it stands, when a debugger
  // is at hand: the log of a failed run then says what it waited for.
  if (pid <= 0 || std::system("command -v gdb >/dev/null 2>&1") != 0) return;
  const std::string command = "gdb -q -batch -p " + std::to_string(pid) +
                              " -ex 'thread apply all bt 30' </dev/null 2>/dev/null | grep -E '^(Thread|#)' >&2";
  std::fprintf(stderr, "the program (pid %d) has not ended; its threads:\n", static_cast<int>(pid));
  std::fflush(stderr);
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "(no stacks could be read)\n");
}

std::string ProgramRun::Errors() const { return ReadFileBytes(m_Dir + "err"); }

std::string ProgramRun::Output() const { return ReadFileBytes(m_Dir + "out"); }

int WaitChildExit(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got > 0) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (got < 0) return -1;  // no such child
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}

// ---- X requests ---------------------------------------------------------------------------------

void CloseWindow(Display* display, unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

namespace {
int IgnoreVanishedWindow(Display*, XErrorEvent*) { return 0; }
}  // namespace

unsigned long FindWindowByTitle(Display* display, const std::string& text) {
  // A window listed by the tree may be gone by the time its name is asked
  // for (a program closing a window of its own): that one is skipped.
  const XErrorHandler old = XSetErrorHandler(IgnoreVanishedWindow);
  struct Restore {
    XErrorHandler handler;
    ~Restore() { XSetErrorHandler(handler); }
  } restore{old};
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  unsigned long found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (!found && std::string(name).find(text) != std::string::npos) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

unsigned long SettledLargestChild(Display* display, unsigned long top, std::chrono::seconds limit) {
  const XErrorHandler old = XSetErrorHandler(IgnoreVanishedWindow);
  const auto largest = [&] {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    unsigned long best = 0;
    long bestArea = 0;
    if (XQueryTree(display, top, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput)
          continue;
        const long area = static_cast<long>(a.width) * a.height;
        if (area > bestArea) {
          bestArea = area;
          best = children[i];
        }
      }
    }
    if (children) XFree(children);
    return best;
  };
  const auto end = std::chrono::steady_clock::now() + limit;
  unsigned long held = 0;
  auto since = std::chrono::steady_clock::now();
  unsigned long settled = 0;
  while (std::chrono::steady_clock::now() < end) {
    const unsigned long now = largest();
    if (now != held) {
      held = now;
      since = std::chrono::steady_clock::now();
    } else if (now != 0 && std::chrono::steady_clock::now() - since >= std::chrono::seconds(2)) {
      settled = now;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  XSetErrorHandler(old);
  return settled;
}

bool ShowsWindowOf(Display* display, unsigned long owner) {
  if (!owner) return false;
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(IgnoreVanishedWindow);
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  bool shown = false;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !shown; ++i) {
      Window holder = 0;
      XWindowAttributes attributes;
      shown = XGetTransientForHint(display, children[i], &holder) && holder == owner &&
              XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
              !attributes.override_redirect;  // a pop-up (a completion list) is no question
    }
    if (children) XFree(children);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  return shown;
}

namespace {

// Set by the handler below while a picture is read: a window that goes
// away or is not viewable then gives no picture instead of ending the test.
bool g_bPictureFailed = false;
int RecordPictureError(Display*, XErrorEvent*) {
  g_bPictureFailed = true;
  return 0;
}

}  // namespace

namespace {

// One read of the window itself; null when the server refuses it (X gives
// BadMatch while any part of the window lies outside the screen or its
// parent, as it may for a moment while a frame lays itself out).
XImage* GetWindowImage(Display* display, unsigned long window, int x, int y, int width, int height) {
  XSync(display, False);
  g_bPictureFailed = false;
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(RecordPictureError);
  XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (g_bPictureFailed && image) {
    XDestroyImage(image);
    image = nullptr;
  }
  return image;
}

// What the screen shows of the window: its part on the screen read from the
// root window, the rest black.
WindowPicture ScreenPartOfWindow(Display* display, unsigned long window, const XWindowAttributes& attributes) {
  WindowPicture picture;
  int x = 0, y = 0;
  Window child = 0;
  const Window root = DefaultRootWindow(display);
  if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return picture;
  const int screenW = DisplayWidth(display, DefaultScreen(display));
  const int screenH = DisplayHeight(display, DefaultScreen(display));
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + attributes.width, screenW), y1 = std::min(y + attributes.height, screenH);
  if (x1 <= x0 || y1 <= y0) return picture;
  XImage* image = GetWindowImage(display, root, x0, y0, x1 - x0, y1 - y0);
  if (!image) return picture;
  picture.width = attributes.width;
  picture.height = attributes.height;
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0u);
  for (int row = y0; row < y1; ++row) {
    for (int col = x0; col < x1; ++col) {
      picture.pixels[static_cast<size_t>(row - y) * picture.width + (col - x)] =
          XGetPixel(image, col - x0, row - y0) & 0xFFFFFF;
    }
  }
  XDestroyImage(image);
  return picture;
}

}  // namespace

WindowPicture ReadWindowPicture(Display* display, unsigned long window) {
  WindowPicture picture;
  XWindowAttributes attributes;
  // A window reported as drawn may still be on its way to the screen, or
  // reach past its edge for a moment while its frame lays itself out.
  XImage* image = nullptr;
  for (int i = 0; i < 100 && !image; ++i) {
    if (!XGetWindowAttributes(display, window, &attributes)) return picture;
    if (attributes.map_state == IsViewable) image = GetWindowImage(display, window, 0, 0, attributes.width, attributes.height);
    if (!image) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!image) return attributes.map_state == IsViewable ? ScreenPartOfWindow(display, window, attributes) : picture;
  picture.width = image->width;
  picture.height = image->height;
  picture.pixels.reserve(static_cast<size_t>(image->width) * image->height);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) picture.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  }
  XDestroyImage(image);
  return picture;
}

size_t WindowColours(Display* display, unsigned long window, const std::string& path) {
  const WindowPicture picture = ReadWindowPicture(display, window);
  if (picture.pixels.empty()) return 0;
  std::set<uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  for (uint32_t p : picture.pixels) {
    const char rgb[3] = {static_cast<char>((p >> 16) & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                         static_cast<char>(p & 0xFF)};
    out.write(rgb, 3);
  }
  return colours.size();
}

double MeanPictureDifference(const WindowPicture& a, const WindowPicture& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return -1.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      sum += std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF));
    }
  }
  return sum / (3.0 * static_cast<double>(a.pixels.size()));
}

double DarkenedShare(const WindowPicture& before, const WindowPicture& after) {
  if (before.width != after.width || before.height != after.height) return -1.0;
  const auto brightest = [](uint32_t c) {
    return std::max({static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)});
  };
  size_t lit = 0, darkened = 0;
  for (size_t i = 0; i < before.pixels.size(); ++i) {
    const int was = brightest(before.pixels[i]);
    if (was < 48) continue;
    ++lit;
    darkened += 2 * brightest(after.pixels[i]) <= was ? 1 : 0;
  }
  return lit == 0 ? -1.0 : static_cast<double>(darkened) / static_cast<double>(lit);
}

bool HasTestInput(Display* display) {
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(display, &event, &error, &major, &minor) != 0;
}

void MovePointerTo(Display* display, unsigned long window, int x, int y) {
  XWarpPointer(display, 0, window, 0, 0, 0, 0, x, y);
  XSync(display, False);
  std::this_thread::sleep_for(30ms);
}

void DragPointer(Display* display, int button, int dx, int dy, int steps) {
  XTestFakeButtonEvent(display, static_cast<unsigned>(button), True, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(50ms);
  for (int i = 1; i <= steps; ++i) {
    XTestFakeRelativeMotionEvent(display, dx / steps, dy / steps, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(20ms);
  }
  // The camera follows the pointer while the button is held: let it see the
  // last position before the release.
  std::this_thread::sleep_for(300ms);
  XTestFakeButtonEvent(display, static_cast<unsigned>(button), False, CurrentTime);
  XSync(display, False);
}

void ClickPointer(Display* display, int button) {
  XTestFakeButtonEvent(display, static_cast<unsigned>(button), True, CurrentTime);
  XTestFakeButtonEvent(display, static_cast<unsigned>(button), False, CurrentTime);
  XSync(display, False);
}

void TypeKeys(Display* display, const std::vector<unsigned long>& keysyms, bool control) {
  const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
  if (control) XTestFakeKeyEvent(display, ctrl, True, CurrentTime);
  for (unsigned long keysym : keysyms) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(20ms);
  }
  if (control) XTestFakeKeyEvent(display, ctrl, False, CurrentTime);
  XSync(display, False);
}

void HoldKey(Display* display, unsigned long keysym, std::chrono::milliseconds time) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(time);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
}

namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// While it lives, X errors (a window of a program that ended) are no reason
// for Xlib to end this process: the requests just fail.
class XErrorsIgnored {
 public:
  XErrorsIgnored() : m_Old(XSetErrorHandler(IgnoreXError)) {}
  ~XErrorsIgnored() { XSetErrorHandler(m_Old); }
  XErrorsIgnored(const XErrorsIgnored&) = delete;
  XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;

 private:
  XErrorHandler m_Old;
};

// A click into the middle of the view, then a pause for the frame after it
// (a full frame of a software driver takes up to a second); false when the
// view cannot be read.
bool ClickIntoView(Display* display, unsigned long view, XWindowAttributes* attributes,
                   std::chrono::milliseconds pause) {
  if (!XGetWindowAttributes(display, view, attributes)) return false;
  MovePointerTo(display, view, attributes->width / 2, attributes->height / 2);
  ClickPointer(display, 1);
  std::this_thread::sleep_for(pause);
  return true;
}

}  // namespace

ViewMotion WalkAndTurnInView(Display* display, unsigned long view, const std::string& folder, int button) {
  XErrorsIgnored ignored;
  ViewMotion motion;
  XWindowAttributes attributes;
  if (!ClickIntoView(display, view, &attributes, 2s)) return motion;
  const WindowPicture start = ReadWindowPicture(display, view);
  WindowColours(display, view, folder + "walk-0.ppm");
  // The drag starts over the sky: in the main program a press on an object
  // selects it rather than turning the view.
  MovePointerTo(display, view, attributes.width / 2 - 100, attributes.height / 10);
  DragPointer(display, button, 200, 0, 10);
  std::this_thread::sleep_for(2s);
  const WindowPicture turned = ReadWindowPicture(display, view);
  WindowColours(display, view, folder + "walk-1.ppm");
  motion.afterDrag = MeanPictureDifference(start, turned);
  HoldKey(display, XK_w, 2000ms);
  std::this_thread::sleep_for(2s);
  const WindowPicture walked = ReadWindowPicture(display, view);
  WindowColours(display, view, folder + "walk-2.ppm");
  motion.afterKey = MeanPictureDifference(turned, walked);
  return motion;
}

std::vector<double> HoldKeysInView(Display* display, unsigned long view, const std::vector<unsigned long>& keysyms,
                                   std::chrono::milliseconds hold, const std::string& folder) {
  XErrorsIgnored ignored;
  std::vector<double> moved(keysyms.size(), -1.0);
  XWindowAttributes attributes;
  // The click lands over the sky: in the main program a click on an object
  // selects it.
  if (!XGetWindowAttributes(display, view, &attributes)) return moved;
  MovePointerTo(display, view, attributes.width / 2, attributes.height / 10);
  ClickPointer(display, 1);
  std::this_thread::sleep_for(2s);
  WindowPicture before = ReadWindowPicture(display, view);
  WindowColours(display, view, folder + "hold-0.ppm");
  for (size_t i = 0; i < keysyms.size(); ++i) {
    // A program still settling its windows after the first frame may take
    // the focus back from the view: a key that moved nothing is tried once
    // more after another click, as a user would.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (attempt > 0) {
        MovePointerTo(display, view, attributes.width / 2, attributes.height / 10);
        ClickPointer(display, 1);
        std::this_thread::sleep_for(2s);
        before = ReadWindowPicture(display, view);
      }
      HoldKey(display, keysyms[i], hold);
      std::this_thread::sleep_for(2s);
      WindowPicture after = ReadWindowPicture(display, view);
      WindowColours(display, view, folder + "hold-" + std::to_string(i + 1) + ".ppm");
      moved[i] = MeanPictureDifference(before, after);
      before = std::move(after);
      if (moved[i] > 1.0) break;
    }
  }
  return moved;
}

namespace {

WindowPicture Corner(const WindowPicture& picture, int w, int h) {
  WindowPicture corner;
  corner.width = std::min(w, picture.width);
  corner.height = std::min(h, picture.height);
  for (int y = 0; y < corner.height; ++y) {
    const auto row = picture.pixels.begin() + static_cast<ptrdiff_t>(y) * picture.width;
    corner.pixels.insert(corner.pixels.end(), row, row + corner.width);
  }
  return corner;
}

}  // namespace

int FrameTimeChangesInView(Display* display, unsigned long view, int w, int h, std::chrono::seconds watch,
                           const std::string& folder, int enough) {
  XErrorsIgnored ignored;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, view, &attributes)) return -1;
  MovePointerTo(display, view, attributes.width / 2, attributes.height / 10);
  const WindowPicture hidden = Corner(ReadWindowPicture(display, view), w, h);
  if (hidden.pixels.empty()) return -1;
  // The frame that shows the display, then the pause for what follows it. A
  // program still settling its windows after the first frame may take the
  // focus back from the view once: the user clicks and presses again.
  WindowPicture last = hidden;
  // F3, then the corner until it shows the display or the time is up.
  const auto pressUntilShown = [&](std::chrono::seconds limit) {
    HoldKey(display, XK_F3, 100ms);
    const auto shownBy = std::chrono::steady_clock::now() + limit;
    do {
      std::this_thread::sleep_for(100ms);
      last = Corner(ReadWindowPicture(display, view), w, h);
    } while (last.pixels == hidden.pixels && std::chrono::steady_clock::now() < shownBy);
    return last.pixels != hidden.pixels;
  };
  for (int attempt = 0; attempt < 2 && last.pixels == hidden.pixels; ++attempt) {
    ClickPointer(display, 1);
    std::this_thread::sleep_for(3s);
    pressUntilShown(15s);
  }
  if (last.pixels == hidden.pixels) return -1;
  // The frames already due (those of the click, the press and the window's
  // last layout) may take several seconds each on a busy machine: the
  // watch starts once the corner has stayed the same for a while, or after
  // a limit, since a loop that keeps drawing never lets it stay.
  const auto settle = [&] {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < limit && std::chrono::steady_clock::now() - since < 4s) {
      std::this_thread::sleep_for(250ms);
      WindowPicture next = Corner(ReadWindowPicture(display, view), w, h);
      if (next.pixels != last.pixels) since = std::chrono::steady_clock::now();
      last = std::move(next);
    }
  };
  settle();
  // A frame of a busy machine may come after the second press: the first
  // press showed the display and the second one hides it again. One more
  // press shows it.
  if (last.pixels == hidden.pixels) {
    if (!pressUntilShown(30s)) return -1;
    settle();
  }
  int changes = 0;
  const auto end = std::chrono::steady_clock::now() + watch;
  while (std::chrono::steady_clock::now() < end && (enough <= 0 || changes < enough)) {
    std::this_thread::sleep_for(250ms);
    WindowPicture next = Corner(ReadWindowPicture(display, view), w, h);
    if (next.pixels != last.pixels) ++changes;
    last = std::move(next);
  }
  WindowColours(display, view, folder + "frame-time.ppm");
  return changes;
}

KeyToggle PressKeyTwiceInView(Display* display, unsigned long view, unsigned long keysym, int w, int h,
                              const std::string& folder) {
  XErrorsIgnored ignored;
  KeyToggle toggle;
  XWindowAttributes attributes;
  if (!ClickIntoView(display, view, &attributes, 3s)) return toggle;
  const WindowPicture start = Corner(ReadWindowPicture(display, view), w, h);
  WindowColours(display, view, folder + "key-0.ppm");
  double* after[2] = {&toggle.afterFirst, &toggle.afterSecond};
  for (int press = 0; press < 2; ++press) {
    HoldKey(display, keysym, 100ms);
    std::this_thread::sleep_for(3s);
    *after[press] = MeanPictureDifference(start, Corner(ReadWindowPicture(display, view), w, h));
    WindowColours(display, view, folder + "key-" + std::to_string(press + 1) + ".ppm");
  }
  return toggle;
}

namespace {

// Polls the condition every 100 ms until it holds or the limit passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

bool IsViewableWindow(Display* display, unsigned long window, XWindowAttributes* attributes) {
  return window && XGetWindowAttributes(display, window, attributes) && attributes->map_state == IsViewable;
}

void PressKeyWithControl(Display* display, unsigned long keysym) {
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(50ms);
  HoldKey(display, keysym, 100ms);
  XTestFakeKeyEvent(display, control, False, CurrentTime);
  XSync(display, False);
}

}  // namespace

FullScreenRound ToggleFullScreenInView(Display* display, unsigned long view, const std::string& title,
                                       const std::string& folder, std::chrono::seconds limit) {
  XErrorsIgnored ignored;
  FullScreenRound round;
  XWindowAttributes attributes;
  if (!ClickIntoView(display, view, &attributes, 2s)) return round;
  PressKeyWithControl(display, XK_Return);
  unsigned long screen = 0;
  XWindowAttributes shown;
  round.shown = WaitFor(
      [&] {
        screen = FindWindowByTitle(display, title);
        return IsViewableWindow(display, screen, &shown);
      },
      limit);
  if (!round.shown) return round;
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  // The window may be placed and sized after it is mapped.
  WaitFor(
      [&] {
        XGetWindowAttributes(display, screen, &shown);
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(display, screen, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        round.coversScreen = x <= 0 && y <= 0 && x + shown.width >= width && y + shown.height >= height;
        return round.coversScreen;
      },
      limit);
  // The first frame in the new window takes a moment on a software driver.
  WaitFor(
      [&] {
        round.screenColours = WindowColours(display, DefaultRootWindow(display), folder + "full-screen.ppm");
        return round.screenColours > 8;
      },
      limit);
  HoldKey(display, XK_Escape, 100ms);
  round.gone = WaitFor([&] { return !IsViewableWindow(display, FindWindowByTitle(display, title), &shown); }, limit);
  WaitFor(
      [&] {
        round.viewColours = WindowColours(display, view, folder + "after-full-screen.ppm");
        return round.viewColours > 8;
      },
      limit);
  return round;
}

}  // namespace testing_support
