#include "platform/input/wx/WxInputEvents.h"

#include <wx/window.h>
#include <wx/utils.h>

#include <bitset>

namespace {

InputModifiers HeldOf(const wxMouseState& state) {
  InputModifiers held;
  held.left = state.LeftIsDown();
  held.middle = state.MiddleIsDown();
  held.right = state.RightIsDown();
  held.shift = state.ShiftDown();
  held.control = state.ControlDown();
  return held;
}

InputButton ButtonOf(int wxButton) {
  switch (wxButton) {
    case wxMOUSE_BTN_LEFT:
      return InputButton::kLeft;
    case wxMOUSE_BTN_MIDDLE:
      return InputButton::kMiddle;
    case wxMOUSE_BTN_RIGHT:
      return InputButton::kRight;
    default:
      return InputButton::kNone;
  }
}

// The kind of a mouse event; false for events without a message.
bool MouseKindOf(const wxMouseEvent& event, InputEventKind* kind) {
  const wxEventType type = event.GetEventType();
  bool known = true;
  if (type == wxEVT_MOTION) {
    *kind = InputEventKind::kMouseMove;
  } else if (event.ButtonDClick()) {
    *kind = InputEventKind::kButtonDoubleClick;
  } else if (event.ButtonDown()) {
    *kind = InputEventKind::kButtonDown;
  } else if (event.ButtonUp()) {
    *kind = InputEventKind::kButtonUp;
  } else if (type == wxEVT_MOUSEWHEEL && event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL) {
    *kind = InputEventKind::kWheel;
  } else {
    known = false;
  }
  return known;
}

// wx on GTK leaves its key events' auto-repeat flag unset (reading it is
// undefined behaviour), so the repeats are told here: a press of a key that
// is already down repeats it. UI thread only.
bool KeyRepeats(UINT vk, bool down) {
  static std::bitset<256> held;
  const size_t k = vk & 0xFF;
  const bool repeat = down && held[k];
  held[k] = down;
  return repeat;
}

POINT ToPoint(const wxPoint& p) {
  POINT out;
  out.x = p.x;
  out.y = p.y;
  return out;
}

}  // namespace

bool InputEventFromWx(const wxMouseEvent& event, const wxWindow& window, InputEvent* out) {
  InputEventKind kind;
  if (!MouseKindOf(event, &kind)) return false;
  InputEvent e;
  e.kind = kind;
  e.held = HeldOf(event);
  const wxPoint client = event.GetPosition();
  e.client = ToPoint(client);
  e.screen = ToPoint(window.ClientToScreen(client));
  if (kind == InputEventKind::kButtonDown || kind == InputEventKind::kButtonUp ||
      kind == InputEventKind::kButtonDoubleClick) {
    e.button = ButtonOf(event.GetButton());
  }
  if (kind == InputEventKind::kWheel) {
    e.wheelRotation = event.GetWheelRotation();
    e.wheelDelta = event.GetWheelDelta();
  }
  e.time = static_cast<DWORD>(event.GetTimestamp());
  *out = e;
  return true;
}

UINT VirtualKeyFromWxKeyCode(int keyCode) {
  struct Entry {
    int wx;
    UINT vk;
  };
  static constexpr Entry kTable[] = {
      {WXK_BACK, VK_BACK},         {WXK_TAB, VK_TAB},           {WXK_RETURN, VK_RETURN},
      {WXK_NUMPAD_ENTER, VK_RETURN}, {WXK_ESCAPE, VK_ESCAPE},   {WXK_SPACE, VK_SPACE},
      {WXK_DELETE, VK_DELETE},     {WXK_SHIFT, VK_SHIFT},       {WXK_CONTROL, VK_CONTROL},
      {WXK_ALT, VK_MENU},          {WXK_PAGEUP, VK_PRIOR},      {WXK_PAGEDOWN, VK_NEXT},
      {WXK_END, VK_END},           {WXK_HOME, VK_HOME},         {WXK_LEFT, VK_LEFT},
      {WXK_UP, VK_UP},             {WXK_RIGHT, VK_RIGHT},       {WXK_DOWN, VK_DOWN},
      {WXK_NUMPAD_LEFT, VK_LEFT},  {WXK_NUMPAD_UP, VK_UP},      {WXK_NUMPAD_RIGHT, VK_RIGHT},
      {WXK_NUMPAD_DOWN, VK_DOWN},  {WXK_NUMPAD_PAGEUP, VK_PRIOR}, {WXK_NUMPAD_PAGEDOWN, VK_NEXT},
      {WXK_NUMPAD_HOME, VK_HOME},  {WXK_NUMPAD_END, VK_END},    {WXK_NUMPAD_DELETE, VK_DELETE},
  };
  UINT vk = 0;
  if (keyCode >= WXK_NUMPAD0 && keyCode <= WXK_NUMPAD9) {
    vk = VK_NUMPAD0 + static_cast<UINT>(keyCode - WXK_NUMPAD0);
  } else if (keyCode >= WXK_F1 && keyCode <= WXK_F12) {
    vk = VK_F1 + static_cast<UINT>(keyCode - WXK_F1);
  } else {
    for (const Entry& entry : kTable) {
      if (entry.wx == keyCode) vk = entry.vk;
    }
    if (vk == 0 && keyCode > 0 && keyCode < 128) vk = VirtualKeyFromCharacter(keyCode);
  }
  return vk;
}

bool InputEventFromWx(const wxKeyEvent& event, const wxWindow& window, InputEvent* out) {
  const wxEventType type = event.GetEventType();
  if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP) return false;
  const UINT vk = VirtualKeyFromWxKeyCode(event.GetKeyCode());
  if (vk == 0) return false;
  InputEvent e;
  e.kind = type == wxEVT_KEY_DOWN ? InputEventKind::kKeyDown : InputEventKind::kKeyUp;
  e.virtualKey = vk;
  e.keyRepeat = KeyRepeats(vk, e.kind == InputEventKind::kKeyDown);
  e.held.shift = event.ShiftDown();
  e.held.control = event.ControlDown();
  const wxPoint client = event.GetPosition();
  e.client = ToPoint(client);
  e.screen = ToPoint(window.ClientToScreen(client));
  e.time = static_cast<DWORD>(event.GetTimestamp());
  *out = e;
  return true;
}

bool WxEventToMessage(const wxMouseEvent& event, const wxWindow& window, HWND handle, MSG* out) {
  InputEvent e;
  return InputEventFromWx(event, window, &e) && TranslateInputEvent(e, handle, out);
}

bool WxEventToMessage(const wxKeyEvent& event, const wxWindow& window, HWND handle, MSG* out) {
  InputEvent e;
  return InputEventFromWx(event, window, &e) && TranslateInputEvent(e, handle, out);
}

namespace {

bool IsMouseEventType(wxEventType t) {
  return t == wxEVT_MOTION || t == wxEVT_MOUSEWHEEL || t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_UP ||
         t == wxEVT_LEFT_DCLICK || t == wxEVT_MIDDLE_DOWN || t == wxEVT_MIDDLE_UP || t == wxEVT_MIDDLE_DCLICK ||
         t == wxEVT_RIGHT_DOWN || t == wxEVT_RIGHT_UP || t == wxEVT_RIGHT_DCLICK;
}

}  // namespace

bool IsRoutedInput(const wxEvent& event) {
  const wxEventType type = event.GetEventType();
  return IsMouseEventType(type) || type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP;
}

bool ViewInputMessage(const wxEvent& event, wxWindow& view, HWND viewHandle, HWND otherHandle, MSG* msg,
                      bool* controlHeld) {
  auto* source = wxDynamicCast(event.GetEventObject(), wxWindow);
  if (!source || !IsRoutedInput(event)) return false;
  HWND handle = source == &view ? viewHandle : otherHandle;
  *controlHeld = false;
  if (IsMouseEventType(event.GetEventType())) {
    wxMouseEvent mouse(static_cast<const wxMouseEvent&>(event));
    if (source != &view) mouse.SetPosition(view.ScreenToClient(source->ClientToScreen(mouse.GetPosition())));
    if (source == &view && mouse.ButtonDown()) view.SetFocus();
    return WxEventToMessage(mouse, view, handle, msg);
  }
  wxKeyEvent key(static_cast<const wxKeyEvent&>(event));
  *controlHeld = key.ControlDown();
  if (source != &view) {
    // The position the toolkit gives a key event of another control is not
    // that control's own (on X a key event is the top window's): the
    // pointer's place is where the key was pressed.
    const wxPoint at = view.ScreenToClient(wxGetMousePosition());
    key.m_x = at.x;
    key.m_y = at.y;
  }
  return WxEventToMessage(key, view, handle, msg);
}
