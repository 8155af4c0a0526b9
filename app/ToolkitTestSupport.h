#pragma once
// The toolkit's own windows (its file chooser, its message dialogs, the
// popup menus) as the program's tests meet them: a dialog answered with
// real X input once it is on the screen, and every dialog and menu taken
// down when a test's input went astray, so that the test fails instead of
// waiting in their loops for ever.
//
// The toolkit's library is loaded with the windowing one; its calls are
// looked up rather than linked (its headers are not installed).

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/XdotoolInput.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace toolkit_windows {

namespace detail {

// The toolkit's list cell.
struct Cell {
  void* data;
  Cell* next;
  Cell* prev;
};

template <typename F>
F Find(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// Whether a toolkit object is of the type the named function returns.
inline bool IsA(void* object, const char* typeFunction) {
  using TypeOf = unsigned long (*)();
  using IsOf = int (*)(void*, unsigned long);
  static const auto isA = Find<IsOf>("g_type_check_instance_is_a");
  const auto type = Find<TypeOf>(typeFunction);
  return object && isA && type && isA(object, type()) != 0;
}

// The toolkit's top-level windows, the popup menus' included.
inline std::vector<void*> TopLevels() {
  using List = Cell* (*)();
  using Free = void (*)(Cell*);
  static const auto list = Find<List>("gtk_window_list_toplevels");
  static const auto free = Find<Free>("g_list_free");
  std::vector<void*> windows;
  if (!list || !free) return windows;
  Cell* head = list();
  for (Cell* cell = head; cell; cell = cell->next) windows.push_back(cell->data);
  free(head);
  return windows;
}

inline bool Mapped(void* widget) {
  using Get = int (*)(void*);
  static const auto mapped = Find<Get>("gtk_widget_get_mapped");
  return mapped && mapped(widget) != 0;
}

}  // namespace detail

// The X window of the toolkit window of this title that is on the screen
// (mapped, and viewable for the X server), or 0.
inline Window ShownWindowTitled(Display* display, const std::string& title) {
  using Title = const char* (*)(void*);
  using GetWindow = void* (*)(void*);
  using Xid = unsigned long (*)(void*);
  static const auto getTitle = detail::Find<Title>("gtk_window_get_title");
  static const auto getWindow = detail::Find<GetWindow>("gtk_widget_get_window");
  static const auto xid = detail::Find<Xid>("gdk_x11_window_get_xid");
  if (!getTitle || !getWindow || !xid) return 0;
  for (void* window : detail::TopLevels()) {
    const char* named = getTitle(window);
    if (!named || title != named || !detail::Mapped(window)) continue;
    void* own = getWindow(window);
    if (!own) continue;
    const Window id = xid(own);
    // The X server may not have shown it yet; a window that went in
    // between is no error.
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes{};
    const bool viewable = XGetWindowAttributes(display, id, &attributes) != 0 && attributes.map_state == IsViewable;
    XSync(display, False);
    XSetErrorHandler(previous);
    if (viewable) return id;
  }
  return 0;
}

// Answers every dialog on the screen with Cancel (the toolkit's own and
// the program's modal ones) and takes every popup menu down; the number
// of windows taken down.
inline int TakeDownDialogsAndMenus() {
  using Respond = void (*)(void*, int);
  using Child = void* (*)(void*);
  using Cancel = void (*)(void*);
  static const auto respond = detail::Find<Respond>("gtk_dialog_response");
  static const auto child = detail::Find<Child>("gtk_bin_get_child");
  static const auto cancel = detail::Find<Cancel>("gtk_menu_shell_cancel");
  constexpr int kResponseCancel = -6;
  int taken = 0;
  // The program's dialogs end as their own code ends them (a file dialog
  // of the program is one of the toolkit's as well: it is not answered
  // twice).
  std::vector<void*> ended;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog && dialog->IsModal()) {
      ended.push_back(dialog->GetHandle());
      dialog->EndModal(wxID_CANCEL);
      ++taken;
    }
  }
  for (void* window : detail::TopLevels()) {
    if (!detail::Mapped(window) || std::find(ended.begin(), ended.end(), window) != ended.end()) continue;
    if (detail::IsA(window, "gtk_dialog_get_type") && respond) {
      respond(window, kResponseCancel);
      ++taken;
    } else if (void* menu = child ? child(window) : nullptr; detail::IsA(menu, "gtk_menu_get_type") && cancel) {
      cancel(menu);
      ++taken;
    }
  }
  return taken;
}

// Answers the dialog of a title with real X input: once it is on the
// screen it gets the keyboard and the keys are sent. A chain the X server
// refused (the window was not yet viewable, or went) is sent again, so
// the keys should leave the dialog as they found it when repeated (select
// a field's text before typing into it). Runs from the program's loop, the
// dialog's own included.
class DialogAnswer : public wxTimer {
 public:
  DialogAnswer(Display* display, std::string title, std::vector<std::string> keys)
      : m_pDisplay(display), m_Title(std::move(title)), m_Keys(std::move(keys)) {
    Start(200);
  }
  ~DialogAnswer() override {
    Stop();
    if (m_Pid > 0) {
      kill(m_Pid, SIGKILL);
      waitpid(m_Pid, nullptr, 0);
    }
  }
  // The keys went through to their end.
  bool Answered() const { return m_bAnswered; }
  int Attempts() const { return m_Attempts; }

  void Notify() override {
    if (m_Pid > 0) {
      int status = 0;
      if (waitpid(m_Pid, &status, WNOHANG) != m_Pid) return;
      m_Pid = -1;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        m_bAnswered = true;
        Stop();
      } else if (m_Attempts >= kAttempts) {
        Stop();
      }
      m_Since = {};
      return;
    }
    const Window window = ShownWindowTitled(m_pDisplay, m_Title);
    const auto now = std::chrono::steady_clock::now();
    if (!window) {
      m_Since = {};
      return;
    }
    // A moment on the screen first: the dialog lays itself out.
    if (m_Since == std::chrono::steady_clock::time_point{}) m_Since = now;
    if (now - m_Since < std::chrono::milliseconds(600)) return;
    std::vector<std::string> chain{"windowfocus", "--sync", std::to_string(window), "sleep", "0.5"};
    chain.insert(chain.end(), m_Keys.begin(), m_Keys.end());
    ++m_Attempts;
    m_Pid = xdotool_input::Start(chain);
  }

 private:
  static constexpr int kAttempts = 4;
  Display* m_pDisplay;
  std::string m_Title;
  std::vector<std::string> m_Keys;
  pid_t m_Pid = -1;
  int m_Attempts = 0;
  bool m_bAnswered = false;
  std::chrono::steady_clock::time_point m_Since{};
};

// Takes the dialogs and menus down once a time has passed, from the
// program's loop (a dialog's or a menu's own included).
class Watchdog : public wxTimer {
 public:
  explicit Watchdog(std::chrono::seconds limit) : m_End(std::chrono::steady_clock::now() + limit) { Start(1000); }
  ~Watchdog() override { Stop(); }
  bool Fired() const { return m_bFired; }
  void Notify() override {
    if (std::chrono::steady_clock::now() < m_End) return;
    m_bFired = TakeDownDialogsAndMenus() > 0 || m_bFired;
  }

 private:
  std::chrono::steady_clock::time_point m_End;
  bool m_bFired = false;
};

}  // namespace toolkit_windows
