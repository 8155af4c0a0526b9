// The model-import settings dialog under a private X server, answered with
// real clicks: the choices reach the settings on OK, and Cancel writes
// nothing.

#include "app/dialogs/DlgKMZSetting.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "api/iTirvaneEngine.h"
#include "app/XdotoolInput.h"
#include "testing/DesktopTestSupport.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using xdotool_input::Centre;
using xdotool_input::ClickAt;

// Once the dialog is on the screen: a photograph, then clicks on the given
// controls in turn (by id), all in one xdotool run.
class Clicker : public wxTimer {
 public:
  Clicker(wxDialog& dialog, std::vector<int> ids, Display* display, std::string shot)
      : m_Dialog(dialog), m_Ids(std::move(ids)), m_pDisplay(display), m_strShot(std::move(shot)) {
    Start(100);
  }
  void Notify() override {
    if (!m_Dialog.IsShownOnScreen() || ++m_nTicks < 4) return;
    Stop();
    const unsigned long window = testing_support::FindWindowByTitle(m_pDisplay, "kmz Import Setting");
    colours = window ? testing_support::WindowColours(m_pDisplay, window, m_strShot) : 0;
    std::vector<std::string> commands;
    for (int id : m_Ids) {
      const std::vector<std::string> click = ClickAt(Centre(m_Dialog.FindWindow(id)->GetScreenRect()));
      commands.insert(commands.end(), click.begin(), click.end());
      commands.insert(commands.end(), {"sleep", "0.2"});
    }
    m_Child = xdotool_input::Start(commands);
  }
  ~Clicker() override {
    if (m_Child > 0) waitpid(m_Child, nullptr, 0);
  }
  size_t colours = 0;

 private:
  wxDialog& m_Dialog;
  std::vector<int> m_Ids;
  Display* m_pDisplay;
  std::string m_strShot;
  int m_nTicks = 0;
  pid_t m_Child = -1;
};

TEST(DlgKMZSettingTest, OkStoresTheClickedChoicesAndCancelNothing) {
  const std::string why = testing_support::WxTestSession::Claim();
  if (!why.empty()) GTEST_SKIP() << why;
  if (!xdotool_input::Available()) GTEST_SKIP() << "xdotool is not installed";
  testing_support::WxTestSession session;
  wxApp* app = new wxApp();
  ASSERT_TRUE(session.Enter(app, {"tirvane"}, [] {}));
  ASSERT_TRUE(app->CallOnInit());
  Display* display = XOpenDisplay(testing_support::WxTestSession::Server().DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  TirvaneEngineAPI::iTirvaneEngine& engine = *InitGlobalEngineObject(nullptr);
  engine.SetRegInt("SkipKMZSetting", 0);
  engine.SetImportDouble(0);
  const std::string dir = testing_support::MakeTempSubdir("kmzdialog");
  {
    CDlgKMZSetting dialog(nullptr, engine);
    // Shown as stored: single faces, "Always show this" ticked.
    EXPECT_TRUE(static_cast<wxRadioButton*>(dialog.FindWindow(CDlgKMZSetting::kSingleFace))->GetValue());
    EXPECT_TRUE(static_cast<wxCheckBox*>(dialog.FindWindow(CDlgKMZSetting::kAlwaysShow))->GetValue());
    Clicker clicker(dialog, {CDlgKMZSetting::kDoubleFace, CDlgKMZSetting::kAlwaysShow, wxID_OK}, display,
                    dir + "ok.ppm");
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_GT(clicker.colours, 1u) << dir << "ok.ppm";
  }
  EXPECT_EQ(engine.GetImportDouble(), 1);
  EXPECT_EQ(engine.GetRegInt("SkipKMZSetting"), 1);  // the importers skip the dialog from now on
  {
    CDlgKMZSetting dialog(nullptr, engine);
    EXPECT_TRUE(static_cast<wxRadioButton*>(dialog.FindWindow(CDlgKMZSetting::kDoubleFace))->GetValue());
    Clicker clicker(dialog, {CDlgKMZSetting::kSingleFace, CDlgKMZSetting::kAlwaysShow, wxID_CANCEL}, display,
                    dir + "cancel.ppm");
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  }
  EXPECT_EQ(engine.GetImportDouble(), 1);
  EXPECT_EQ(engine.GetRegInt("SkipKMZSetting"), 1);
  XCloseDisplay(display);
  session.Leave();
}

}  // namespace
