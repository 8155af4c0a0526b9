#pragma once
// User-facing message boxes and the fatal exit.
//
// The engine reports user-facing failures through MessageBoxA. A program
// installs a handler that shows a real dialog; without one the text goes to
// standard error and the default button is returned. Tests install a recorder.

#include <functional>
#include <string>

#include "WinTypes.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFMASK = 0xF00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

using MessageBoxHandler = std::function<int(HWND owner, const std::string& text,
                                            const std::string& caption, UINT type)>;

// Installs the handler that shows boxes (an empty function restores the
// default); returns the previous one. Safe to call from any thread.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a box and returns the button pressed.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// The button a box of this type answers when nobody can press one.
int DefaultMessageBoxButton(UINT type);

// Shows the box, then ends the process at once: for conditions after which
// the engine cannot go on. Never returns.
[[noreturn]] void FatalExit(const std::string& text, const std::string& caption);

// The exit code of FatalExit, for death tests.
constexpr int kFatalExitCode = 3;
