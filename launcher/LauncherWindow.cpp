#include "launcher/LauncherWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace Launcher {

namespace {

constexpr int kWidth = 420;
constexpr int kLineHeight = 16;
constexpr const char* kBoxTitle = "Tirvane";
constexpr const char* kUnpackTitle = "Tirvane: unpacking";

bool WindowsWanted() {
  const char* boxes = std::getenv("TIRVANE_MESSAGE_BOXES");
  return !(boxes && std::strcmp(boxes, "stderr") == 0);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Long lines are cut into pieces that fit the window.
    while (line.size() > 60) {
      lines.push_back(line.substr(0, 60));
      line.erase(0, 60);
    }
    lines.push_back(line);
  }
  return lines;
}

// One top-level window with a title, closed by its destructor.
struct SimpleWindow {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Atom deleteWindow = 0;

  bool Open(int height, const char* title) {
    if (!WindowsWanted()) return false;
    display = XOpenDisplay(nullptr);
    if (!display) return false;
    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 200, 200, kWidth, height, 1,
                                 BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, title);
    deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = kWidth;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(display, window, &hints);
    XSelectInput(display, window, ExposureMask | KeyPressMask | ButtonPressMask);
    gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, screen));
    XMapRaised(display, window);
    XFlush(display);
    return true;
  }
  ~SimpleWindow() {
    if (!display) return;
    if (gc) XFreeGC(display, gc);
    if (window) XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  void Text(int x, int y, const std::string& text) {
    XDrawString(display, window, gc, x, y, text.c_str(), static_cast<int>(text.size()));
  }
};

}  // namespace

struct UnpackWindow::Impl {
  SimpleWindow window;
  std::string text;
  double fraction = 0.0;

  void Draw() {
    Display* d = window.display;
    XClearWindow(d, window.window);
    window.Text(16, 28, text);
    XDrawRectangle(d, window.window, window.gc, 16, 44, kWidth - 32, 16);
    const int filled = static_cast<int>((kWidth - 34) * std::clamp(fraction, 0.0, 1.0));
    if (filled > 0) XFillRectangle(d, window.window, window.gc, 17, 45, static_cast<unsigned>(filled), 15);
    XFlush(d);
  }
  // Draws whatever the server asks for without waiting.
  void Poll() {
    XEvent event;
    while (XPending(window.display)) XNextEvent(window.display, &event);
    Draw();
  }
};

UnpackWindow::UnpackWindow(std::unique_ptr<Impl> impl) : m_Impl(std::move(impl)) {}
UnpackWindow::~UnpackWindow() = default;

std::unique_ptr<UnpackWindow> UnpackWindow::Open(const std::string& packageName) {
  auto impl = std::make_unique<Impl>();
  if (!impl->window.Open(76, kUnpackTitle)) return nullptr;
  impl->text = "Unpacking " + packageName + " ...";
  impl->Poll();
  return std::unique_ptr<UnpackWindow>(new UnpackWindow(std::move(impl)));
}

void UnpackWindow::SetProgress(double fraction) {
  m_Impl->fraction = fraction;
  m_Impl->Poll();
}

bool ShowFailureBox(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  const int buttonTop = 24 + static_cast<int>(lines.size()) * kLineHeight;
  SimpleWindow box;
  if (!box.Open(buttonTop + 44, kBoxTitle)) return false;
  const int buttonLeft = kWidth / 2 - 36;
  bool done = false;
  while (!done) {
    XEvent event;
    XNextEvent(box.display, &event);
    switch (event.type) {
      case Expose:
        for (size_t i = 0; i < lines.size(); ++i) box.Text(16, 24 + static_cast<int>(i) * kLineHeight, lines[i]);
        XDrawRectangle(box.display, box.window, box.gc, buttonLeft, buttonTop, 72, 24);
        box.Text(buttonLeft + 28, buttonTop + 16, "OK");
        break;
      case KeyPress:
        done = true;
        break;
      case ButtonPress:
        done = event.xbutton.x >= buttonLeft && event.xbutton.x <= buttonLeft + 72 && event.xbutton.y >= buttonTop &&
               event.xbutton.y <= buttonTop + 24;
        break;
      case ClientMessage:
        done = static_cast<Atom>(event.xclient.data.l[0]) == box.deleteWindow;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace Launcher
