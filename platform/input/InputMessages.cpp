#include "platform/input/InputMessages.h"

namespace {

constexpr int kWheelDelta = 120;

UINT ButtonMessage(InputEventKind kind, InputButton button) {
  static const UINT kMessages[3][3] = {
      {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN},
      {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP},
      {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK},
  };
  const int row = kind == InputEventKind::kButtonDown ? 0 : kind == InputEventKind::kButtonUp ? 1 : 2;
  const int column = button == InputButton::kLeft ? 0 : button == InputButton::kMiddle ? 1 : 2;
  return kMessages[row][column];
}

// The rotation in units of 120 per notch, clamped to the signed 16 bits the
// message carries.
int WheelUnits(const InputEvent& event) {
  const int perNotch = event.wheelDelta > 0 ? event.wheelDelta : kWheelDelta;
  long long units = static_cast<long long>(event.wheelRotation) * kWheelDelta / perNotch;
  if (units > 32767) units = 32767;
  if (units < -32768) units = -32768;
  return static_cast<int>(units);
}

LPARAM KeyBits(bool down, bool repeat) {
  uint32_t bits = 1;  // repeat count
  if (!down || repeat) bits |= 1u << 30;  // the key was down before
  if (!down) bits |= 1u << 31;
  return static_cast<LPARAM>(bits);
}

}  // namespace

WPARAM MouseKeyBits(const InputModifiers& held) {
  WPARAM bits = 0;
  if (held.left) bits |= MK_LBUTTON;
  if (held.right) bits |= MK_RBUTTON;
  if (held.shift) bits |= MK_SHIFT;
  if (held.control) bits |= MK_CONTROL;
  if (held.middle) bits |= MK_MBUTTON;
  return bits;
}

UINT VirtualKeyFromCharacter(int character) {
  if (character >= 'a' && character <= 'z') return static_cast<UINT>(character - 'a' + 'A');
  if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9'))
    return static_cast<UINT>(character);
  return 0;
}

bool TranslateInputEvent(const InputEvent& event, HWND window, MSG* out) {
  if (!out) return false;
  MSG msg;
  msg.hwnd = window;
  msg.time = event.time;
  msg.pt = event.screen;
  switch (event.kind) {
    case InputEventKind::kMouseMove:
      msg.message = WM_MOUSEMOVE;
      break;
    case InputEventKind::kButtonDown:
    case InputEventKind::kButtonUp:
    case InputEventKind::kButtonDoubleClick:
      if (event.button == InputButton::kNone) return false;
      msg.message = ButtonMessage(event.kind, event.button);
      break;
    case InputEventKind::kWheel: {
      const int units = WheelUnits(event);
      if (units == 0) return false;
      msg.message = WM_MOUSEWHEEL;
      msg.wParam = (static_cast<WPARAM>(static_cast<uint16_t>(units)) << 16) | MouseKeyBits(event.held);
      msg.lParam = MAKELPARAM(event.screen.x, event.screen.y);
      *out = msg;
      return true;
    }
    case InputEventKind::kKeyDown:
    case InputEventKind::kKeyUp: {
      if (event.virtualKey == 0 || event.virtualKey > 0xFE) return false;
      const bool down = event.kind == InputEventKind::kKeyDown;
      msg.message = down ? WM_KEYDOWN : WM_KEYUP;
      msg.wParam = event.virtualKey;
      msg.lParam = KeyBits(down, event.keyRepeat);
      *out = msg;
      return true;
    }
  }
  msg.wParam = MouseKeyBits(event.held);
  msg.lParam = MAKELPARAM(event.client.x, event.client.y);
  *out = msg;
  return true;
}
