#pragma once
// Support for the tests of the desktop programs under a private X server:
// the toolkit running in the test process around one of the programs'
// application objects, a program started as a process of its own, and the
// X requests those tests make of its windows.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/XvfbServer.h"

class wxApp;
class wxEventLoop;
class wxEventLoopActivator;
class wxWindow;
typedef struct _XDisplay Display;

namespace testing_support {

// The toolkit in this process on the shared private X server, with one
// application object. GTK starts once per process (CTest runs every test in
// a process of its own), so only the first session of a process runs.
//
// Order of use: Claim(), make the application object, Enter(), the object's
// CallOnInit(), then Pump() between scripted events; the test closes its
// window before Leave() (or the destructor) ends the toolkit.
class WxTestSession {
 public:
  // One turn of the program's own loop after the toolkit's events.
  using Turn = std::function<void()>;

  WxTestSession() = default;
  ~WxTestSession() { Leave(); }
  WxTestSession(const WxTestSession&) = delete;
  WxTestSession& operator=(const WxTestSession&) = delete;

  // Why no session can run here ("" when one can: the process is then
  // marked used): no X server, or the toolkit ran in this process already.
  static std::string Claim();
  // The X server, made at the first use. It outlives the engine (made
  // later, so gone earlier at exit) and the toolkit's connection to it.
  static XvfbServer& Server();

  // Points the toolkit at the server (X11 back end, message boxes to
  // standard error, no accessibility bus), makes app the application and
  // starts the toolkit with the command line args (args[0] the program's
  // name; the strings are kept for the process). False when the toolkit
  // does not start.
  bool Enter(wxApp* app, const std::vector<std::string>& args, Turn turn);
  // Runs the loop's work (events, pending events, the turn; 5 ms apart)
  // until done() or the turns are used up.
  void Pump(const std::function<bool()>& done, int turns = 3000);
  // Scripted input to a window of the program, handled as the toolkit's own
  // (type: a wx event type). A mouse event moves the pointer to its client
  // point first (the cameras read the pointer's position) and turns the loop
  // before and after.
  void Mouse(wxWindow& window, int type, int x, int y, bool middle, int wheel = 0);
  void Key(wxWindow& window, int type, int code, bool control = false);
  // Lets the loop finish what the closed window left, then ends the
  // application object (OnExit) and the toolkit. Nothing when not entered.
  void Leave();
  wxEventLoop* Loop() { return m_pLoop; }

 private:
  wxApp* m_pApp = nullptr;
  Turn m_Turn;
  bool m_bEntered = false;
  wxEventLoop* m_pLoop = nullptr;
  wxEventLoopActivator* m_pActivator = nullptr;
};

// One run of a program as a process of its own, with its standard output
// and error in files of a fresh folder. The program reports through a ready
// file ("key value" lines: the windows it drew into, its process id).
class ProgramRun {
 public:
  // Starts args[0] with this process's environment plus DISPLAY, the ready
  // file, message boxes to standard error, a private XDG_DATA_HOME and no
  // accessibility bus; entries of extraEnv replace those of the same name.
  ProgramRun(const std::string& display, const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnv = {});
  ~ProgramRun();  // kills the program when it still runs
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool Started() const { return m_Pid > 0; }
  pid_t Pid() const { return m_Pid; }
  // Waits until the ready file names every key with a value. The wait ends
  // early when the program ends, unless it had ended before the call (a
  // launcher, whose started program writes the file).
  bool WaitReady(std::chrono::seconds limit, const std::vector<std::string>& keys);
  // A value of the ready file (0 when missing).
  unsigned long ReadyValue(const std::string& key) const;
  // Waits until the text appears in the program's error output.
  bool WaitForError(const std::string& text, std::chrono::seconds limit);
  // The exit status after the program ended by itself; -1 on time-out or
  // an end by a signal.
  int WaitExit(std::chrono::seconds limit);
  std::string Errors() const;
  std::string Output() const;
  const std::string& Dir() const { return m_Dir; }

 private:
  bool HasEnded();
  std::string m_Dir, m_Ready;
  pid_t m_Pid = -1;
  int m_Status = 0;
  bool m_bEnded = false;
};

// Prints the stacks of a running process's threads to standard error
// (through gdb, when installed).
void PrintStacks(pid_t pid);

// The exit status of a child (pid -1: any child) that ends within the
// limit; 128 + the signal of one killed; -1 on time-out.
int WaitChildExit(pid_t pid, std::chrono::seconds limit);

// Closes a top-level window the way a desktop does (WM_DELETE_WINDOW).
void CloseWindow(Display* display, unsigned long window);
// The top-level window whose title contains the text (0 when none).
unsigned long FindWindowByTitle(Display* display, const std::string& text);

// The largest viewable child of a program's top-level window once it has
// stayed the largest for two seconds (0 if none within the limit): a
// toolkit may give its 3D view another window after the first frame.
unsigned long SettledLargestChild(Display* display, unsigned long top, std::chrono::seconds limit);
// Whether a top-level window that the given one holds (a question it asks,
// marked transient for it; pop-ups such as completion lists do not count)
// is on the screen.
bool ShowsWindowOf(Display* display, unsigned long owner);
// The distinct colours of a window's picture, which is written to path as a
// PPM file; 0 when it cannot be read.
size_t WindowColours(Display* display, unsigned long window, const std::string& path);

// A window's picture as 0xRRGGBB pixels, rows from the top (empty when it
// cannot be read).
struct WindowPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
WindowPicture ReadWindowPicture(Display* display, unsigned long window);
// The mean absolute difference of the two pictures over all channels, in
// units of 0..255; -1 when their sizes differ.
double MeanPictureDifference(const WindowPicture& a, const WindowPicture& b);
// Of the pixels of before that are not dark (brightest channel 48 or more),
// the share whose brightest channel in after is at most half of it; -1 when
// the sizes differ or before has no such pixel.
double DarkenedShare(const WindowPicture& before, const WindowPicture& after);

// Input through the X server's test extension, as a user's keyboard and
// mouse make it: the server delivers it to whichever client and window it
// would deliver real input to. False when the server lacks the extension.
bool HasTestInput(Display* display);
// Moves the pointer to a point of the window (window coordinates).
void MovePointerTo(Display* display, unsigned long window, int x, int y);
// Presses a mouse button (1 left, 2 middle, 3 right) at the pointer, drags
// it by (dx, dy) in steps, 20 ms apart, and lets it go.
void DragPointer(Display* display, int button, int dx, int dy, int steps);
// A click of the button at the pointer.
void ClickPointer(Display* display, int button);
// Holds the key of the keysym (XK_w, XK_Up...) down for the time, then lets
// it go.
void HoldKey(Display* display, unsigned long keysym, std::chrono::milliseconds time);
// Types the keysyms one after another (with Control held when asked), as
// key presses and releases.
void TypeKeys(Display* display, const std::vector<unsigned long>& keysyms, bool control = false);

// What a user's first steps in a program's 3D view change: a click into the
// view, a left drag of 200 pixels to the right, then W held for 2 s, each
// followed by a pause for the frame after the motion. The mean picture
// differences (units of 0..255) before and after the drag and the key; -1
// where the view could not be read. The pictures go to folder + "walk-N.ppm"
// (0 at the start, 1 after the drag, 2 after the key).
struct ViewMotion {
  double afterKey = -1.0;
  double afterDrag = -1.0;
};
// The drag is made with the given button (the main program selects with a
// left drag over empty space and turns the view with the middle button).
ViewMotion WalkAndTurnInView(Display* display, unsigned long view, const std::string& folder, int button = 1);

// Keys a user holds one after the other in a program's 3D view, after a
// click into it: each is held for the time given and followed by a pause
// for the full frame after it. The result holds, for each key, the mean
// difference (units of 0..255) between the view before and after its hold;
// -1 where the view could not be read. The pictures go to folder +
// "hold-N.ppm" (0 at the start, N after the N-th key). A key that took the
// focus out of the view shows as the keys after it moving nothing.
std::vector<double> HoldKeysInView(Display* display, unsigned long view, const std::vector<unsigned long>& keysyms,
                                   std::chrono::milliseconds hold, const std::string& folder);

// How many new frames a program draws while nothing moves, as a user sees
// it: a click into the view and F3 show the frame-time display, and once it
// shows and the frames then due are drawn (the corner stays the same for
// 4 s; at most 20 s are waited), the display's corner of w by h pixels is read every
// quarter second for the time given; the result is the number of readings
// that differ from the one before (each frame shows the time of the frame
// before it, which varies from frame to frame). The click and F3 are made
// a second time when the display did not show within 15 s; -1 when the
// view could not be read or the display did not show. The last reading goes to folder +
// "frame-time.ppm". enough, when above 0, ends the watch once that many
// changes have been seen.
int FrameTimeChangesInView(Display* display, unsigned long view, int w, int h, std::chrono::seconds watch,
                           const std::string& folder, int enough = 0);

// A key a user presses twice in a program's 3D view, after a click into it,
// each press followed by a pause for the frame after it: the mean
// differences (units of 0..255) of the view's top-left corner of w by h
// pixels between the start and after the first press, and between the
// start and after the second; -1 where the view could not be read. The
// pictures go to folder + "key-N.ppm" (0 at the start, 1 and 2 after each
// press).
struct KeyToggle {
  double afterFirst = -1.0;
  double afterSecond = -1.0;
};
KeyToggle PressKeyTwiceInView(Display* display, unsigned long view, unsigned long keysym, int w, int h,
                              const std::string& folder);

// Full screen as a user takes it in a program's 3D view: a click into the
// view, Ctrl+Enter, and once the program's full-screen window (a top-level
// window whose title contains title) is shown, Escape. Each step waits for
// its condition up to the limit. The screen's picture while in full screen
// goes to folder + "full-screen.ppm", the view's after to folder +
// "after-full-screen.ppm".
struct FullScreenRound {
  bool shown = false;         // the window came, viewable
  bool coversScreen = false;  // at (0, 0), at least as large as the screen
  size_t screenColours = 0;   // distinct colours of the screen in full screen
  bool gone = false;          // after Escape it is no longer viewable
  size_t viewColours = 0;     // distinct colours of the view after
};
FullScreenRound ToggleFullScreenInView(Display* display, unsigned long view, const std::string& title,
                                       const std::string& folder, std::chrono::seconds limit);

}  // namespace testing_support
