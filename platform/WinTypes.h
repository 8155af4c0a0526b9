#pragma once
// Neutral stand-ins for the handle, word and result types the engine's
// interfaces speak in. Persisted words are fixed-width: a 32-bit DWORD is
// uint32_t here (unsigned long is 8 bytes on this platform).

#include <cstdint>

using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;
using __int64 = int64_t;

// Operation results: 0 success, negative failure.
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A native window: the X11 display and window id the program hands over.
// The engine never dereferences it outside the GL context layer.
struct NativeWindow {
  void* display = nullptr;  // Display*
  unsigned long window = 0; // X11 Window id
};
using HWND = NativeWindow*;

// Opaque handles whose objects belong to later layers (menus, bitmaps).
struct NativeMenu;
using HMENU = NativeMenu*;
struct NativeBitmap;
using HBITMAP = NativeBitmap*;
struct NativeModule;
using HMODULE = NativeModule*;
using HINSTANCE = NativeModule*;

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
};

struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// A window message in the shape the engine's message routing expects; the
// programs translate their toolkit's events into it.
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp))); }
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(lo))) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}
