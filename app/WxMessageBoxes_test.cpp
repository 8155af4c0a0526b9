// How a box of the engine becomes a toolkit dialog and the dialog's button
// the box's answer, and when the boxes go to standard error instead.

#include "app/WxMessageBoxes.h"

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/defs.h>
#include <wx/log.h>

#include <cstdlib>
#include <string>

TEST(WxMessageBoxes, EachBoxTypeGetsItsButtonsAndIcon) {
  const struct {
    UINT type;
    long style;
  } cases[] = {
      {MB_OK, wxCENTRE | wxOK},
      {MB_OKCANCEL, wxCENTRE | wxOK | wxCANCEL},
      {MB_YESNO | MB_ICONQUESTION, wxCENTRE | wxYES_NO | wxICON_QUESTION},
      {MB_YESNOCANCEL | MB_ICONWARNING, wxCENTRE | wxYES_NO | wxCANCEL | wxICON_WARNING},
      {MB_OK | MB_ICONERROR, wxCENTRE | wxOK | wxICON_ERROR},
      {MB_OK | MB_ICONINFORMATION | MB_DEFBUTTON2, wxCENTRE | wxOK | wxICON_INFORMATION},
      {MB_RETRYCANCEL, wxCENTRE | wxOK},  // a type the dialogs do not have: OK alone
  };
  for (const auto& c : cases) EXPECT_EQ(WxStyleOfMessageBox(c.type), c.style) << std::hex << c.type;

  const struct {
    int button, answer;
  } answers[] = {{wxYES, IDYES},       {wxNO, IDNO},       {wxCANCEL, IDCANCEL}, {wxOK, IDOK},
                 {wxID_YES, IDYES},    {wxID_NO, IDNO},    {wxID_CANCEL, IDCANCEL}, {wxID_OK, IDOK}, {-1, IDOK}};
  for (const auto& a : answers) EXPECT_EQ(AnswerOfWxMessageBox(a.button), a.answer) << a.button;
}

TEST(WxMessageBoxes, OnlyTheExactSettingSendsTheBoxesToStandardError) {
  EXPECT_TRUE(MessageBoxesToStandardError("stderr"));
  for (const char* other : {static_cast<const char*>(nullptr), "", "STDERR", "stderr ", "1"}) {
    EXPECT_FALSE(MessageBoxesToStandardError(other)) << (other ? other : "(unset)");
  }
}

// A scripted run has nobody to answer a dialog: the toolkit's own assertion
// reports go to standard error as well.
TEST(WxMessageBoxes, ScriptedRunsPrintTheToolkitsAssertionsInsteadOfOpeningADialog) {
  const wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
  wxSetAssertHandler(previous);
  // The set-up replaces (and deletes) the log target: hand it a stand-in and
  // put the process's own back afterwards.
  wxLog* const log = wxLog::SetActiveTarget(new wxLogStderr());
  setenv("TIRVANE_MESSAGE_BOXES", "stderr", 1);
  InstallProgramMessageBoxes();
  testing::internal::CaptureStderr();
  wxFAIL_MSG("a probe of the assertion route");
  const std::string printed = testing::internal::GetCapturedStderr();
  wxSetAssertHandler(previous);
  delete wxLog::SetActiveTarget(log);
  unsetenv("TIRVANE_MESSAGE_BOXES");
  EXPECT_NE(printed.find("a probe of the assertion route"), std::string::npos) << printed;
}
