#pragma once
// The programs' message boxes: the engine's boxes shown as toolkit dialogs
// owned by the top window. A scripted run, with no one to answer them, sets
// TIRVANE_MESSAGE_BOXES=stderr: the boxes then go to standard error with
// their default button, and the toolkit's own messages go there too.
//
// Threads: the UI thread.

#include <string>

#include "platform/MessageBox.h"

// Sends the toolkit's assertion reports and its log to standard error. A
// program calls it first thing in main, before the toolkit starts: a
// toolkit that fails to start reports why there, instead of in a native
// dialog that cannot open without it.
void RouteToolkitReportsToStandardError();

// Installs the boxes the environment asks for (routes the toolkit's reports
// as above, and says so on standard error when the X display is lost); a
// program calls it once at start-up, after the toolkit started.
void InstallProgramMessageBoxes();
// Asked by a program's main before the toolkit starts: once it started, a
// lost X display ends the program with a line on standard error that says
// so (a test process does not ask).
void EndOnALostDisplayOnceStarted();

// Installs the toolkit's file-open dialog as the engine's (a plug-in's
// file request); with nobody to answer (no running loop) the request is
// refused as a cancelled dialog.
void InstallProgramFileDialogs();

// True when the setting sends the boxes to standard error.
bool MessageBoxesToStandardError(const char* setting);

// The dialog style of a box type (buttons and icon), and the box's answer
// of the button the dialog returns.
long WxStyleOfMessageBox(UINT type);
int AnswerOfWxMessageBox(int button);

// Boxes are made only while a loop of the toolkit runs (a box then has one
// to run in) and the program is not ending; otherwise they go to standard
// error with their default button.
bool ToolkitCanShowBoxes();
// The program ends (a signal): boxes on the screen close with their
// default answer, and no new box opens.
void CloseMessageBoxesForExit();
bool ProgramIsEnding();
// The boxes on the screen (tests look at them).
size_t OpenMessageBoxCount();
class wxDialog;
wxDialog* InnermostMessageBox();

int ShowWxMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);
