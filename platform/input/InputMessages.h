#pragma once
// Turns the mouse and key events of a program's user-interface toolkit into
// the engine's message records, so that the main program and the stand-alone
// viewer hand their 3D view's input to the engine in one way.
//
// The toolkit adapter fills an InputEvent from its own event (the pointer in
// window and screen coordinates, the buttons and modifier keys held, the
// wheel rotation, the key as a virtual-key number) and calls
// TranslateInputEvent. The records follow the conventions the engine's input
// code reads:
// - mouse messages: wParam holds the MK_ bits of the buttons and modifier
//   keys held after the event, lParam the client point (signed 16-bit x low,
//   y high);
// - WM_MOUSEWHEEL: the high word of wParam holds the signed rotation in units
//   of 120 per notch, the low word the MK_ bits, lParam the screen point;
// - WM_KEYDOWN / WM_KEYUP: wParam holds the virtual key, lParam the repeat
//   count in bits 0..15, bit 30 set for a repeated press, bit 31 for a
//   release.
//
// No toolkit type appears here; the library depends on nothing but the
// platform's message and type definitions. Threads: any.

#include "platform/Messages.h"
#include "platform/WinTypes.h"

enum class InputEventKind {
  kMouseMove,
  kButtonDown,
  kButtonUp,
  kButtonDoubleClick,
  kWheel,
  kKeyDown,
  kKeyUp,
};

enum class InputButton { kNone, kLeft, kMiddle, kRight };

// Buttons and modifier keys held, as the toolkit reports them with the event
// (for a press, the pressed button already counts as held; for a release it
// no longer does).
struct InputModifiers {
  bool left = false;
  bool middle = false;
  bool right = false;
  bool shift = false;
  bool control = false;
};

struct InputEvent {
  InputEventKind kind = InputEventKind::kMouseMove;
  InputButton button = InputButton::kNone;  // button events only
  InputModifiers held;
  POINT client;             // pointer in the window's drawing area
  POINT screen;             // pointer on the screen
  int wheelRotation = 0;    // wheel events: the toolkit's rotation ...
  int wheelDelta = 120;     // ... and its amount per notch (120 when 0 or less)
  UINT virtualKey = 0;      // key events: VK_ code, or 'A'..'Z' / '0'..'9'
  bool keyRepeat = false;   // key-down events repeated by holding the key
  DWORD time = 0;           // milliseconds, the toolkit's time stamp
};

// Fills out for the window and returns true; false (out untouched) for an
// event that has no message (a button event without a button, a key event
// without a key, a wheel event that turned by nothing).
bool TranslateInputEvent(const InputEvent& event, HWND window, MSG* out);

// The MK_ bits of the held buttons and modifier keys.
WPARAM MouseKeyBits(const InputModifiers& held);

// The virtual key of a character the toolkit reports for a letter or digit
// key (letters either case give 'A'..'Z'); 0 for any other character.
UINT VirtualKeyFromCharacter(int character);
