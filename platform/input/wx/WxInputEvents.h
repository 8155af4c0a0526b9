#pragma once
// The wx side of the input translation: fills the neutral InputEvent from a
// wx mouse or key event and turns it into the engine's message record. The
// main program and the stand-alone viewer both hand their 3D view's input to
// the engine through here, so the two see the same messages.
//
// Threads: the UI thread (wx events).

#include <wx/event.h>

#include "platform/input/InputMessages.h"

class wxWindow;

// The neutral event of a wx mouse event on the window (client point from the
// event, screen point through the window). False for mouse events that have
// no message (enter, leave, capture changes, a wheel event of another axis).
bool InputEventFromWx(const wxMouseEvent& event, const wxWindow& window, InputEvent* out);

// The neutral event of a wx key-down or key-up event. False for keys without
// a virtual key of the engine's table.
bool InputEventFromWx(const wxKeyEvent& event, const wxWindow& window, InputEvent* out);

// The virtual key of a wx key code (WXK_* or a character); 0 when it has none.
UINT VirtualKeyFromWxKeyCode(int keyCode);

// Both steps at once: the message record of a wx event for the window handle
// the engine knows the window by; false when the event has no message.
bool WxEventToMessage(const wxMouseEvent& event, const wxWindow& window, HWND handle, MSG* out);
bool WxEventToMessage(const wxKeyEvent& event, const wxWindow& window, HWND handle, MSG* out);

// Mouse events and key presses and releases: the input the programs offer to
// the engine side before wx handles it.
bool IsRoutedInput(const wxEvent& event);

// Routed input as a message of the 3D view (known to the engine as
// viewHandle). Events of other windows are addressed to otherHandle, with
// their position in the view's client space; a button press in the view
// gives it the focus. *controlHeld: Ctrl was down with a key. False when the
// event makes no message.
bool ViewInputMessage(const wxEvent& event, wxWindow& view, HWND viewHandle, HWND otherHandle, MSG* msg,
                      bool* controlHeld);
