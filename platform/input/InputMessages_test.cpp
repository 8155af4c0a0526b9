#include "platform/input/InputMessages.h"

#include <gtest/gtest.h>

namespace {

NativeWindow g_window{nullptr, 42};

InputEvent Mouse(InputEventKind kind, InputButton button, InputModifiers held, int x, int y) {
  InputEvent e;
  e.kind = kind;
  e.button = button;
  e.held = held;
  e.client = POINT{x, y};
  e.screen = POINT{x + 100, y + 200};
  return e;
}

}  // namespace

TEST(InputMessages, MouseEventsCarryTheirButtonsAndTheClientPoint) {
  using K = InputEventKind;
  using B = InputButton;
  const InputModifiers none, left{true}, shiftMiddle{false, true, false, true}, ctrlRight{false, false, true, false, true};
  const struct {
    InputEvent event;
    UINT message;
    WPARAM wParam;
  } cases[] = {
      {Mouse(K::kMouseMove, B::kNone, none, 5, 6), WM_MOUSEMOVE, 0},
      {Mouse(K::kButtonDown, B::kLeft, left, 5, 6), WM_LBUTTONDOWN, MK_LBUTTON},
      {Mouse(K::kButtonUp, B::kLeft, none, 5, 6), WM_LBUTTONUP, 0},
      {Mouse(K::kButtonDoubleClick, B::kLeft, left, 5, 6), WM_LBUTTONDBLCLK, MK_LBUTTON},
      {Mouse(K::kButtonDown, B::kMiddle, shiftMiddle, 5, 6), WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT},
      {Mouse(K::kMouseMove, B::kNone, shiftMiddle, 5, 6), WM_MOUSEMOVE, MK_MBUTTON | MK_SHIFT},
      {Mouse(K::kButtonUp, B::kMiddle, none, 5, 6), WM_MBUTTONUP, 0},
      {Mouse(K::kButtonDoubleClick, B::kMiddle, shiftMiddle, 5, 6), WM_MBUTTONDBLCLK, MK_MBUTTON | MK_SHIFT},
      {Mouse(K::kButtonDown, B::kRight, ctrlRight, 5, 6), WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL},
      {Mouse(K::kButtonUp, B::kRight, none, 5, 6), WM_RBUTTONUP, 0},
      {Mouse(K::kButtonDoubleClick, B::kRight, ctrlRight, 5, 6), WM_RBUTTONDBLCLK, MK_RBUTTON | MK_CONTROL},
  };
  for (const auto& c : cases) {
    MSG msg;
    ASSERT_TRUE(TranslateInputEvent(c.event, &g_window, &msg)) << c.message;
    EXPECT_EQ(msg.hwnd, &g_window);
    EXPECT_EQ(msg.message, c.message);
    EXPECT_EQ(msg.wParam, c.wParam) << c.message;
    EXPECT_EQ(GET_X_LPARAM(msg.lParam), 5);
    EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 6);
    EXPECT_EQ(msg.pt.x, 105);
  }
}

TEST(InputMessages, PointsLeftOfOrAboveTheWindowStaySigned) {
  MSG msg;
  ASSERT_TRUE(TranslateInputEvent(Mouse(InputEventKind::kMouseMove, InputButton::kNone, {}, -3, -700), &g_window, &msg));
  EXPECT_EQ(GET_X_LPARAM(msg.lParam), -3);
  EXPECT_EQ(GET_Y_LPARAM(msg.lParam), -700);
}

TEST(InputMessages, WheelCarriesNotchesOf120AndTheScreenPoint) {
  const struct {
    int rotation, delta;
    int units;  // 0: no message
  } cases[] = {
      {120, 120, 120}, {-240, 120, -240}, {1, 1, 120}, {-3, 1, -360}, {60, 120, 60}, {0, 120, 0},
      {120, 0, 120},  // a toolkit without a notch size counts 120
      {1000, 1, 32767}, {-1000, 1, -32768},
  };
  for (const auto& c : cases) {
    InputEvent e = Mouse(InputEventKind::kWheel, InputButton::kNone, InputModifiers{false, false, false, true}, 1, 2);
    e.wheelRotation = c.rotation;
    e.wheelDelta = c.delta;
    MSG msg;
    const bool made = TranslateInputEvent(e, &g_window, &msg);
    EXPECT_EQ(made, c.units != 0) << c.rotation << "/" << c.delta;
    if (!made) continue;
    EXPECT_EQ(msg.message, WM_MOUSEWHEEL);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(msg.wParam)), c.units) << c.rotation << "/" << c.delta;
    EXPECT_EQ(LOWORD(msg.wParam), MK_SHIFT);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(msg.lParam)), 101);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(msg.lParam)), 202);
  }
}

TEST(InputMessages, KeysCarryTheVirtualKeyAndThePressState) {
  const struct {
    InputEventKind kind;
    bool repeat;
    UINT message;
    uint32_t lParam;
  } cases[] = {
      {InputEventKind::kKeyDown, false, WM_KEYDOWN, 1u},
      {InputEventKind::kKeyDown, true, WM_KEYDOWN, 1u | (1u << 30)},
      {InputEventKind::kKeyUp, false, WM_KEYUP, 1u | (1u << 30) | (1u << 31)},
  };
  for (const auto& c : cases) {
    InputEvent e;
    e.kind = c.kind;
    e.virtualKey = VK_LEFT;
    e.keyRepeat = c.repeat;
    e.time = 77;
    MSG msg;
    ASSERT_TRUE(TranslateInputEvent(e, &g_window, &msg));
    EXPECT_EQ(msg.message, c.message);
    EXPECT_EQ(msg.wParam, VK_LEFT);
    EXPECT_EQ(static_cast<uint32_t>(msg.lParam), c.lParam);
    EXPECT_EQ(msg.time, 77u);
  }
}

TEST(InputMessages, EventsWithoutAMessageLeaveTheRecordAlone) {
  InputEvent noButton = Mouse(InputEventKind::kButtonDown, InputButton::kNone, {}, 1, 1);
  InputEvent noKey;
  noKey.kind = InputEventKind::kKeyDown;
  InputEvent bigKey = noKey;
  bigKey.virtualKey = 0x1234;
  for (const InputEvent& e : {noButton, noKey, bigKey}) {
    MSG msg;
    msg.message = WM_USER;
    EXPECT_FALSE(TranslateInputEvent(e, &g_window, &msg));
    EXPECT_EQ(msg.message, WM_USER);
  }
  EXPECT_FALSE(TranslateInputEvent(noButton, &g_window, nullptr));
}

TEST(InputMessages, LettersAndDigitsGiveTheirVirtualKeys) {
  const struct {
    int character;
    UINT key;
  } cases[] = {{'w', 'W'}, {'W', 'W'}, {'a', 'A'}, {'z', 'Z'}, {'0', '0'}, {'9', '9'}, {'-', 0}, {' ', 0}, {0x4E2D, 0}};
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromCharacter(c.character), c.key) << c.character;
}
