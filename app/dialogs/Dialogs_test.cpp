// The styled dialog base, the owner-drawn buttons and the input dialogs:
// the scrolling's arithmetic as a table, then the windows under a private
// X server answered with real input (xdotool): the wheel over a tall styled
// dialog, the colour chooser behind a swatch, typing into the number and
// name dialogs. Every dialog is photographed and must show more than one
// colour.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "app/XdotoolInput.h"
#include "app/dialogs/InputDialogs.h"
#include "app/dialogs/OwnerDrawnButtons.h"
#include "app/dialogs/SaveFileDialog.h"
#include "app/dialogs/StyledDialog.h"
#include "platform/MessageBox.h"
#include "testing/TestSupport.h"
#include "testing/DesktopTestSupport.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using xdotool_input::Centre;
using xdotool_input::ClickAt;

TEST(SaveFileDialog, TheDefaultExtensionPicksItsFilterAndCompletesABareName) {
  const std::string filter = "JPG Image(.JPG)|*.jpg;*.JPG|PNG Image(.PNG)|*.png;*.PNG|TGA Image(.TGA)|*.tga||";
  EXPECT_EQ(FilterIndexOfExtension(filter, ".PNG"), 1);
  EXPECT_EQ(FilterIndexOfExtension(filter, ".tga"), 2);
  EXPECT_EQ(FilterIndexOfExtension(filter, ".bmp"), 0);
  EXPECT_EQ(FilterIndexOfExtension(filter, ""), 0);
  EXPECT_EQ(FilterIndexOfExtension("Executable (*.exe)|*.exe|", ".exe"), 0);
  EXPECT_EQ(WithDefaultExtension("/a.b/view", ".PNG"), "/a.b/view.PNG");
  EXPECT_EQ(WithDefaultExtension("/a/view.jpg", ".PNG"), "/a/view.jpg");
  EXPECT_EQ(WithDefaultExtension("/a/view", ""), "/a/view");
}

// The extension a name takes under each filter: the default one under its
// own filter, the first pattern's under the others, none under "*".
TEST(SaveFileDialog, EachFilterGivesANameItsOwnExtension) {
  const std::string filter = "JPG Image(.JPG)|*.jpg;*.JPG|PNG Image(.PNG)|*.png;*.PNG|All|*||";
  const struct {
    int index;
    const char* defaultExtension;
    const char* want;
  } cases[] = {{0, ".PNG", ".jpg"}, {1, ".PNG", ".PNG"}, {1, "", ".png"}, {2, ".PNG", ""},
               {7, ".PNG", ""},     {0, ".jpg", ".jpg"}, {1, ".jpg", ".png"}};
  for (const auto& c : cases)
    EXPECT_EQ(ExtensionOfFilter(filter, c.index, c.defaultExtension), c.want) << c.index << " " << c.defaultExtension;
  EXPECT_EQ(ExtensionOfFilter("", 0, ".CPK"), ".CPK");
  EXPECT_EQ(WithExtension("house1", ".PNG"), "house1.PNG");
  EXPECT_EQ(WithExtension("house1.jpg", ".PNG"), "house1.PNG");
  EXPECT_EQ(WithExtension("/a.b/house1", ".png"), "/a.b/house1.png");
  EXPECT_EQ(WithExtension("house1.jpg", ""), "house1.jpg");
}

TEST(StyledScrollTest, StepsOfTenStayInsideTheBar) {
  const ScrollBarState bar{0, 500, 300, 195};
  const struct {
    ScrollCode code;
    int thumb;
    int from;
    int expected;
  } cases[] = {
      {ScrollCode::kLineDown, 0, 0, 10},   {ScrollCode::kLineDown, 0, 195, 200}, {ScrollCode::kLineDown, 0, 200, 200},
      {ScrollCode::kPageDown, 0, 40, 50},  {ScrollCode::kPageUp, 0, 4, 0},       {ScrollCode::kLineUp, 0, 15, 5},
      {ScrollCode::kThumbTrack, 123, 0, 123}, {ScrollCode::kThumbPosition, 123, 123, 123},
      {ScrollCode::kTop, 0, 150, 0},       {ScrollCode::kBottom, 0, 10, 200},    {ScrollCode::kEnd, 0, 77, 77},
  };
  for (const auto& c : cases) {
    ScrollBarState at = bar;
    at.position = c.from;
    EXPECT_EQ(NextScrollPosition(at, c.code, c.thumb), c.expected) << static_cast<int>(c.code) << " from " << c.from;
  }
}

TEST(ColourValueTest, ChannelsAreTruncatedBytesAndComeBackOverTwoFiftyFive) {
  EXPECT_EQ(ColourValueOfFloats(1.0f, 0.5f, 0.0f), 0x007FFFu);  // red low, 0.5 * 255 = 127.5 -> 127
  EXPECT_EQ(ColourValueOfFloats(0.0f, 0.0f, 1.0f), 0xFF0000u);
  const PixelFloat back = FloatsOfColourValue(0x007FFF);
  EXPECT_FLOAT_EQ(back.r, 1.0f);
  EXPECT_NEAR(back.g, 0.498f, 0.001f);
  EXPECT_FLOAT_EQ(back.b, 0.0f);
  EXPECT_FLOAT_EQ(back.a, 1.0f);
}

// A styled dialog with a column of content 500 pixels tall.
class TallDialog : public CStyledDialog {
 public:
  TallDialog() : CStyledDialog(true, false, nullptr, "Tall styled dialog") {
    marker = new wxStaticText(Content(), wxID_ANY, "marker", wxPoint(20, 100));
    SetClientSize(400, 300);
    OnInitDialog();
  }
  int GetContentHeight() override { return 500; }
  wxStaticText* marker;
};

// Runs a step on the UI thread once a window is shown: the photograph of
// the top-level window titled `title`, then the xdotool commands `input`
// gives back, not waited for.
class Driver : public wxTimer {
 public:
  Driver(Display* display, std::string title, std::string shot, std::function<std::vector<std::string>()> input)
      : m_pDisplay(display), m_strTitle(std::move(title)), m_strShot(std::move(shot)), m_Input(std::move(input)) {
    Start(100);
  }
  ~Driver() override {
    if (m_Child > 0) waitpid(m_Child, nullptr, 0);
  }
  void Notify() override {
    const unsigned long window = testing_support::FindWindowByTitle(m_pDisplay, m_strTitle);
    if (!window || ++m_nTicks < 5) return;
    Stop();
    colours = testing_support::WindowColours(m_pDisplay, window, m_strShot);
    m_Child = xdotool_input::Start(m_Input());
  }
  size_t colours = 0;

 private:
  Display* m_pDisplay;
  std::string m_strTitle, m_strShot;
  std::function<std::vector<std::string>()> m_Input;
  int m_nTicks = 0;
  pid_t m_Child = -1;
};

std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> TypeInto(wxWindow* edit, const std::string& text) {
  return Then(Then(ClickAt(Centre(edit->GetScreenRect())), {"sleep", "0.2", "key", "ctrl+a", "BackSpace"}),
              Then(xdotool_input::TypeKeys(text), {"sleep", "0.2"}));
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = testing_support::WxTestSession::Claim();
    if (!why.empty()) GTEST_SKIP() << why;
    if (!xdotool_input::Available()) GTEST_SKIP() << "xdotool is not installed";
    app = new wxApp();
    ASSERT_TRUE(session.Enter(app, {"tirvane"}, [] {}));
    ASSERT_TRUE(app->CallOnInit());
    display = XOpenDisplay(testing_support::WxTestSession::Server().DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    dir = testing_support::MakeTempSubdir("dialogs");
  }
  void TearDown() override {
    if (display) {
      XCloseDisplay(display);
      session.Leave();
    }
  }
  testing_support::WxTestSession session;
  wxApp* app = nullptr;
  Display* display = nullptr;
  std::string dir;
};

TEST_F(DialogsTest, ScrollingSwatchesAndInputAsAUserDrivesThem) {
  {
    // The wheel over a tall dialog: the bar moves in its range and the
    // content by exactly as much.
    TallDialog dialog;
    const ScrollBarState start = dialog.Bar(wxVERTICAL);
    EXPECT_EQ(start.maximum, 500);
    EXPECT_EQ(start.page, dialog.Content()->GetClientSize().y);
    EXPECT_EQ(start.position, 0);
    const int top = dialog.marker->GetPosition().y;
    for (int i = 0; i < 5; ++i) dialog.OnScroll(wxVERTICAL, ScrollCode::kLineDown, 0);
    EXPECT_EQ(dialog.Bar(wxVERTICAL).position, 50);
    EXPECT_EQ(dialog.marker->GetPosition().y, top - 50);
    dialog.OnScroll(wxVERTICAL, ScrollCode::kTop, 0);
    EXPECT_EQ(dialog.marker->GetPosition().y, top);
    int wheeled = -1, moved = -1;
    Driver driver(display, "Tall styled dialog", dir + "tall.ppm", [&] {
      return Then(Then(ClickAt(Centre(dialog.Content()->GetScreenRect())), {"click", "--repeat", "3", "5"}),
                  {"sleep", "0.5", "key", "Escape"});
    });
    dialog.Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent&) {
      wheeled = dialog.Bar(wxVERTICAL).position;
      moved = top - dialog.marker->GetPosition().y;
      dialog.EndModal(wxID_CANCEL);
    });
    dialog.ShowModal();
    EXPECT_GT(driver.colours, 1u) << dir << "tall.ppm";
    EXPECT_GT(wheeled, 0);
    EXPECT_LE(wheeled, 500 - start.page);
    EXPECT_EQ(moved, wheeled);
    // A resize brings the content back to the top before the bar is remade.
    dialog.SetClientSize(400, 320);
    session.Pump([] { return false; }, 20);
    EXPECT_EQ(dialog.marker->GetPosition().y, top);
    EXPECT_EQ(dialog.Bar(wxVERTICAL).position, 0);
  }
  {
    // The swatch's chooser starts on the button's colour and OK keeps it.
    CStyledDialog dialog(false, false, nullptr, "Swatch dialog");
    auto* swatch = new CColorButton(dialog.Content(), wxID_ANY, wxSize(60, 30));
    auto* picture = new CPictureButton(dialog.Content(), wxID_ANY, wxSize(60, 30));
    picture->SetPosition(wxPoint(80, 0));
    dialog.SetClientSize(200, 80);
    dialog.OnInitDialog();
    PixelFloat picked(0, 0, 0, 0);
    swatch->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
      picked = swatch->PickColor(1.0f, 0.5f, 0.0f);
      dialog.EndModal(wxID_OK);
    });
    Driver chooser(display, "Please choose a colour", dir + "chooser.ppm", [] {
      return std::vector<std::string>{"key", "Return"};
    });
    chooser.Stop();
    Driver driver(display, "Swatch dialog", dir + "swatch.ppm", [&] {
      chooser.Start(100);
      return ClickAt(Centre(swatch->GetScreenRect()));
    });
    dialog.ShowModal();
    EXPECT_GT(driver.colours, 1u) << dir << "swatch.ppm";
    EXPECT_GT(chooser.colours, 1u) << dir << "chooser.ppm";
    EXPECT_FLOAT_EQ(picked.r, 1.0f);
    EXPECT_NEAR(picked.g, 127.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(picked.b, 0.0f);
    EXPECT_EQ(swatch->ColourValue(), 0x007FFFu);
    // A picture is kept at 32 x 32.
    wxBitmap big(64, 64);
    picture->SetBitmap(big);
    EXPECT_EQ(picture->Picture().GetWidth(), 32);
    EXPECT_EQ(picture->Picture().GetHeight(), 32);
  }
  {
    testing_support::MessageBoxRecorder boxes(IDOK);
    // A number: the start value snapped to the slider's grid; 10.5 typed
    // passes the check and leaves the slider at its end, and OK gives 10.
    CDlgInput dialog(0.1f, 10.0f, 0.55f, "Scale", nullptr);
    dialog.SetTitle("Number dialog");
    auto* edit = static_cast<wxTextCtrl*>(dialog.FindWindow(CDlgInput::kEdit));
    auto* slider = static_cast<wxSlider*>(dialog.FindWindow(CDlgInput::kSlider));
    EXPECT_NEAR(dialog.Step(), 0.00099f, 1e-7f);
    EXPECT_EQ(slider->GetValue(), 454);
    EXPECT_EQ(edit->GetValue(), "0.54946");
    Driver driver(display, "Number dialog", dir + "number.ppm", [&] {
      return Then(Then(TypeInto(edit, "abc"), ClickAt(Centre(dialog.FindWindow(wxID_OK)->GetScreenRect()))),
                  Then(Then(TypeInto(edit, "10.5"), {"key", "Tab", "sleep", "0.3"}),
                       ClickAt(Centre(dialog.FindWindow(wxID_OK)->GetScreenRect()))));
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_GT(driver.colours, 1u) << dir << "number.ppm";
    ASSERT_EQ(boxes.Count(), 1u);  // "abc" was refused and the dialog stayed
    EXPECT_EQ(slider->GetValue(), CDlgInput::kSliderRange);
    EXPECT_FLOAT_EQ(dialog.Value(), 10.0f);
  }
  {
    // A name: empty is refused with a message, then a typed one is taken.
    testing_support::MessageBoxRecorder boxes(IDOK);
    CInputName dialog(nullptr);
    dialog.SetTitle("Name dialog");
    wxWindow* edit = dialog.FindWindow(CInputName::kName);
    Driver driver(display, "Name dialog", dir + "name.ppm", [&] {
      const std::vector<std::string> ok = ClickAt(Centre(dialog.FindWindow(wxID_OK)->GetScreenRect()));
      return Then(Then(Then(ok, {"sleep", "0.3"}), TypeInto(edit, "Hall")), ok);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_GT(driver.colours, 1u) << dir << "name.ppm";
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "The text must not be empty.");
    EXPECT_EQ(dialog.Name(), "Hall");
  }
  {
    // Text mode: no slider, the text as typed; Cancel keeps the old one.
    CDlgInput dialog("Label", "old", nullptr);
    dialog.SetTitle("Text dialog");
    EXPECT_FALSE(dialog.FindWindow(CDlgInput::kSlider)->IsShown());
    wxWindow* edit = dialog.FindWindow(CDlgInput::kEdit);
    Driver driver(display, "Text dialog", dir + "text.ppm", [&] {
      return Then(TypeInto(edit, "new words"), ClickAt(Centre(dialog.FindWindow(wxID_OK)->GetScreenRect())));
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.Text(), "new words");
  }
  {
    // The model report: without a scene it says so; with the sample scene
    // the counts are the scene's, and an empty selection counts nothing.
    EXPECT_EQ(CDlgModelInfo::Report(nullptr, nullptr, false), "No scene is loaded.");
    TirvaneEngineAPI::iTirvaneEngine& engine = *InitGlobalEngineObject(nullptr);
    ref_pointer<TirvaneEngineAPI::IScene> scene = engine.CreateScene(nullptr);
    bool noView = false;
    ASSERT_GE(scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView), 0);
    const std::string report = CDlgModelInfo::Report(scene.get(), nullptr, false);
    EXPECT_EQ(report.rfind("Total Faces:" + std::to_string(scene->CountFaces(nullptr)) + " \n", 0), 0u) << report;
    EXPECT_GT(scene->CountFaces(nullptr), 0);
    EXPECT_EQ(CDlgModelInfo::Report(scene.get(), nullptr, true),
              "Total Faces:0 \nNumber Nodes:0\nNumber textures:0 \n");
    CDlgModelInfo dialog(nullptr, scene.get(), nullptr, false);
    Driver driver(display, "Model info", dir + "info.ppm", [] { return std::vector<std::string>{"key", "Escape"}; });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_GT(driver.colours, 1u) << dir << "info.ppm";
  }
}

}  // namespace
