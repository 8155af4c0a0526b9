// The image export tools in the program, driven as a user drives them: real
// X input (xdotool, through the X server's test extension) under a private
// X server. "Render" on the ribbon opens the resolution dialog; after Ok the
// view shows the red band of the image's frame; a click into the view opens
// the save dialog, the typed file is rendered and the program asks whether
// to open it. The file is read back: its size, that it is not blank and
// that it shows the framed part of the view. Bad paths and a full disk say
// why, keep the tool for another click and leave a good file as it was.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/ProgramTestFixture.h"
#include "app/TirSoftApp.h"
#include "app/ToolkitTestSupport.h"
#include "app/WxMessageBoxes.h"
#include "app/XdotoolInput.h"
#include "app/frame/CommandIds.h"
#include "app/frame/MainFrame.h"
#include "app/frame/ResSelDialog.h"
#include "document/pages/SceneTabs.h"
#include "scenegraph/images/ImageCodec.h"
#include "testing/DesktopTestSupport.h"
#include "testing/FileSizeLimit.h"
#include "testing/TestSupport.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using testing_support::WindowPicture;
using xdotool_input::Centre;
using xdotool_input::ClickAt;

// What the answerer saw of one box.
struct SeenBox {
  std::string caption, text;
  size_t colours = 0;
};

// Answers the dialogs of the program as they open, one after the other,
// with real clicks: the resolution dialog with Ok, each message box with
// the button its turn names. Every box is photographed first.
class DialogAnswerer : public wxTimer {
 public:
  DialogAnswerer(Display* display, std::string dir) : m_pDisplay(display), m_Dir(std::move(dir)) {}
  // The buttons of the next boxes, in order (wxID_OK, wxID_YES, wxID_NO).
  // With resolutionDialog the resolution dialog comes first (its
  // "Material Channel" box ticked with channel), then the boxes.
  void Expect(std::vector<int> buttons, bool resolutionDialog = false, bool channel = false) {
    m_Buttons = std::move(buttons);
    m_bResolution = resolutionDialog;
    m_bChannel = channel;
    seen.clear();
    m_nTicks = 0;
    Start(100);
  }
  bool Done() const { return m_Buttons.empty() && !m_bResolution && m_Child <= 0; }
  void Notify() override {
    if (m_Child > 0) {
      if (waitpid(m_Child, nullptr, WNOHANG) != m_Child) return;
      m_Child = -1;
    }
    wxWindow* button = nullptr;
    if (m_bResolution) {
      CDlgResSel* dialog = OpenResolutionDialog();
      if (!dialog || ++m_nTicks < 4) return;
      button = dialog->FindWindow(wxID_OK);
      if (m_bChannel) {
        wxCheckBox* box = nullptr;
        for (wxWindow* child : dialog->GetChildren())
          if (auto* check = dynamic_cast<wxCheckBox*>(child); check && check->IsShown()) box = check;
        if (!box || !button) return;
        std::vector<std::string> commands = ClickAt(Centre(box->GetScreenRect()));
        commands.insert(commands.end(), {"sleep", "0.4"});
        const std::vector<std::string> ok = ClickAt(Centre(button->GetScreenRect()));
        commands.insert(commands.end(), ok.begin(), ok.end());
        m_nTicks = 0;
        m_bResolution = false;
        m_Child = xdotool_input::Start(commands);
        return;
      }
      m_bResolution = false;
    } else if (!m_Buttons.empty()) {
      wxDialog* box = InnermostMessageBox();
      if (!box || !box->IsShownOnScreen()) return;
      SeenBox entry;
      entry.caption = box->GetTitle().ToStdString(wxConvUTF8);
      if (auto* message = dynamic_cast<wxGenericMessageDialog*>(box)) entry.text = message->GetMessage().ToStdString(wxConvUTF8);
      // The box answered last may not have taken its click yet.
      const bool sameAsLast = box == m_pLast && entry.caption == m_LastCaption && entry.text == m_LastText;
      if (sameAsLast && std::chrono::steady_clock::now() - m_Answered < 1500ms) return;
      if (++m_nTicks < 4) return;
      m_pLast = box;
      m_LastCaption = entry.caption;
      m_LastText = entry.text;
      m_Answered = std::chrono::steady_clock::now();
      const unsigned long window = testing_support::FindWindowByTitle(m_pDisplay, entry.caption);
      entry.colours = window ? testing_support::WindowColours(m_pDisplay, window, m_Dir + "box" + std::to_string(m_nShots++) + ".ppm") : 0;
      seen.push_back(entry);
      button = box->FindWindow(m_Buttons.front());
      m_Buttons.erase(m_Buttons.begin());
    } else {
      Stop();
      return;
    }
    m_nTicks = 0;
    if (button) m_Child = xdotool_input::Start(ClickAt(Centre(button->GetScreenRect())));
  }
  void Reap() {
    if (m_Child > 0) waitpid(m_Child, nullptr, 0);
    m_Child = -1;
  }
  std::vector<SeenBox> seen;

 private:
  static CDlgResSel* OpenResolutionDialog() {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<CDlgResSel*>(window);
      if (dialog && dialog->IsShownOnScreen()) return dialog;
    }
    return nullptr;
  }
  Display* m_pDisplay;
  std::string m_Dir;
  std::vector<int> m_Buttons;
  bool m_bResolution = false;
  bool m_bChannel = false;
  int m_nTicks = 0;
  int m_nShots = 0;
  pid_t m_Child = -1;
  wxDialog* m_pLast = nullptr;
  std::string m_LastCaption, m_LastText;
  std::chrono::steady_clock::time_point m_Answered;
};

// A full disk, as a file-size limit on this process.
using FullDisk = testing_support::FileSizeLimit;

// How much redder than green and blue a pixel is.
int Redness(uint32_t c) { return int((c >> 16) & 0xFF) - (int((c >> 8) & 0xFF) + int(c & 0xFF)) / 2; }

// The mean redness gain of each column from one picture to the other.
std::vector<double> ColumnRednessGain(const WindowPicture& before, const WindowPicture& after) {
  std::vector<double> gain(after.width, 0.0);
  if (before.width != after.width || before.height != after.height) return gain;
  for (int x = 0; x < after.width; ++x) {
    double sum = 0.0;
    for (int y = 0; y < after.height; ++y) {
      sum += Redness(after.pixels[size_t(y) * after.width + x]) - Redness(before.pixels[size_t(y) * before.width + x]);
    }
    gain[x] = sum / after.height;
  }
  return gain;
}

// A coarse picture of cells x rows mean colours (0..255 per channel).
struct Coarse {
  int cells = 0, rows = 0;
  std::vector<double> rgb;
};

// The mean colours of a part of a window picture [x0, x1) (all rows).
Coarse CoarseOfWindow(const WindowPicture& p, int x0, int x1, int cells, int rows) {
  Coarse out{cells, rows, std::vector<double>(size_t(cells) * rows * 3, 0.0)};
  std::vector<int> counts(size_t(cells) * rows, 0);
  for (int y = 0; y < p.height; ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x) {
      const int cx = (x - x0) * cells / (x1 - x0), cy = y * rows / p.height;
      const uint32_t c = p.pixels[size_t(y) * p.width + x];
      const size_t i = size_t(cy) * cells + cx;
      out.rgb[i * 3] += (c >> 16) & 0xFF;
      out.rgb[i * 3 + 1] += (c >> 8) & 0xFF;
      out.rgb[i * 3 + 2] += c & 0xFF;
      ++counts[i];
    }
  }
  for (size_t i = 0; i < counts.size(); ++i)
    for (int k = 0; k < 3; ++k) out.rgb[i * 3 + k] /= std::max(counts[i], 1);
  return out;
}

// The same of an image file's picture (rows from the top).
Coarse CoarseOfImage(const RgbaImage& image, int cells, int rows) {
  Coarse out{cells, rows, std::vector<double>(size_t(cells) * rows * 3, 0.0)};
  std::vector<int> counts(size_t(cells) * rows, 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* px = &image.pixels[(size_t(y) * image.width + x) * 4];
      const size_t i = size_t(y * rows / image.height) * cells + x * cells / image.width;
      for (int k = 0; k < 3; ++k) out.rgb[i * 3 + k] += px[k];
      ++counts[i];
    }
  }
  for (size_t i = 0; i < counts.size(); ++i)
    for (int k = 0; k < 3; ++k) out.rgb[i * 3 + k] /= std::max(counts[i], 1);
  return out;
}

double MeanDifference(const Coarse& a, const Coarse& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
  return sum / static_cast<double>(a.rgb.size());
}

size_t DistinctColours(const RgbaImage& image) {
  std::vector<uint32_t> colours;
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4)
    colours.push_back(image.pixels[i] << 16 | image.pixels[i + 1] << 8 | image.pixels[i + 2]);
  std::sort(colours.begin(), colours.end());
  return static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

class ExportImageProgramTest : public ProgramTestFixture {
 protected:
  ExportImageProgramTest() : ProgramTestFixture("exportimage", 120s) {}
  void SetUp() override {
    ProgramTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetMessageBoxHandler(ShowWxMessageBox);
    // The boxes' photographs go beside the images, not among them.
    std::filesystem::create_directory(dir + "shots");
    answerer = std::make_unique<DialogAnswerer>(display, dir + "shots/");
    view = app->GetViewer()->GetHWND()->window;
  }
  void TearDown() override {
    if (answerer) answerer->Stop();
    SetMessageBoxHandler({});
    ProgramTestFixture::TearDown();
  }
  // Runs xdotool and turns the loop until it ended, the answerer is through
  // and done() holds.
  bool DriveThrough(const std::vector<std::string>& commands, const std::function<bool()>& done) {
    Drive(commands, [&] { return answerer->Done() && done(); });
    answerer->Reap();
    return answerer->Done() && done();
  }
  // A click into the view, the path typed into the save dialog once it is
  // on the screen and Return, turning the loop until the answerer is
  // through and done() holds.
  bool ClickAndSave(const std::string& path, const std::function<bool()>& done) {
    // The name field's text selected first, so that a try the X server
    // refused may be sent again.
    std::vector<std::string> keys{"sleep", "0.3", "key", "ctrl+a"};
    const std::vector<std::string> typed = xdotool_input::TypeKeys(path);
    keys.insert(keys.end(), typed.begin(), typed.end());
    keys.insert(keys.end(), {"sleep", "0.5", "key", "Return"});
    toolkit_windows::DialogAnswer answer(display, kFileDialog, keys);
    const bool driven =
        DriveThrough({"mousemove", "--window", std::to_string(view), "200", "150", "click", "1"}, done);
    EXPECT_TRUE(answer.Answered()) << "the save dialog did not take the typed path " << path << " ("
                                   << answer.Attempts() << " tries)";
    return driven;
  }
  // As ClickAndSave over an existing file: Return answers the save
  // dialog's question (replace it?) once the question is on the screen.
  // The dialog is modal, so this process's loop is inside it: a thread of
  // its own, with a connection of its own, watches the screen.
  bool SaveOverAnExistingFile(const std::string& path, const std::function<bool()>& done,
                              std::chrono::seconds limit = 120s) {
    std::atomic<bool> stop{false};
    std::thread answering([&stop, limit] {
      Display* own = XOpenDisplay(nullptr);
      if (!own) return;
      const auto end = std::chrono::steady_clock::now() + limit;
      while (!stop && std::chrono::steady_clock::now() < end) {
        const unsigned long chooser = testing_support::FindWindowByTitle(own, "Select a file");
        if (testing_support::ShowsWindowOf(own, chooser)) {
          testing_support::RunProgram({"xdotool", "sleep", "0.3", "key", "Return"});
          break;
        }
        std::this_thread::sleep_for(100ms);
      }
      XCloseDisplay(own);
    });
    const bool driven = ClickAndSave(path, done);
    stop = true;
    answering.join();
    return driven;
  }
  bool ToolActive() { return app->GetViewer()->GetOperaEngine()->IsInOperation(); }
  // "Render" (or "Bulk Render") clicked and the resolution dialog confirmed.
  bool StartTool(UINT command, bool channel = false) {
    // The ribbon's categories come with the scene's first frames.
    wxPoint button{-1, -1};
    Pump([&] { return (button = RibbonButton(command)).x >= 0; }, 60s);
    if (button.x < 0) {
      ADD_FAILURE() << "the ribbon button " << command << " is not on the screen";
      return false;
    }
    Pump([] { return false; }, 1s);
    answerer->Expect({}, true, channel);
    const bool started = DriveThrough(ClickAt(button), [this] { return ToolActive(); });
    if (!started) {
      testing_support::WindowColours(display, frame->GetEngineWindow()->window, dir + "shots/frame.ppm");
      ADD_FAILURE() << "the click on " << command << " at " << button.x << "," << button.y
                    << " started no tool; the answerer is " << (answerer->Done() ? "through" : "still waiting")
                    << ": " << dir << "shots/frame.ppm";
    }
    return started;
  }
  WindowPicture SettledView() { return SettledPicture(view); }
  std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  unsigned long view = 0;
  std::unique_ptr<DialogAnswerer> answerer;
};

TEST_F(ExportImageProgramTest, TheBandFramesTheImageAndTheClickWritesTheFramedPart) {
  // A square image remembered from before: the dialog comes up with it.
  app->GetEngine()->SetRegDword("ExportResW", 480);
  app->GetEngine()->SetRegDword("ExportResH", 480);
  const WindowPicture before = SettledView();
  ASSERT_GT(before.width, 300);
  ASSERT_TRUE(StartTool(Cmd::kRender)) << "Render or the resolution dialog took no click";
  const WindowPicture framed = SettledView();
  testing_support::WindowColours(display, view, dir + "shots/band.ppm");
  // The band: the middle of the view, as wide as a square of its height.
  const std::vector<double> gain = ColumnRednessGain(before, framed);
  const int left = before.width / 2 - before.height / 2, right = before.width / 2 + before.height / 2;
  for (int x : {left + 4, before.width / 2, right - 5}) EXPECT_GT(gain[x], 30.0) << "column " << x << ": " << dir << "shots/band.ppm";
  // It is translucent: the scene shows through it.
  const Coarse under = CoarseOfWindow(before, left, right, 16, 16), through = CoarseOfWindow(framed, left, right, 16, 16);
  double spreadUnder = 0.0, spreadThrough = 0.0;
  for (size_t i = 1; i < under.rgb.size() / 3; ++i) {
    spreadUnder += std::abs(under.rgb[i * 3 + 1] - under.rgb[1]);
    spreadThrough += std::abs(through.rgb[i * 3 + 1] - through.rgb[1]);
  }
  EXPECT_GT(spreadThrough, spreadUnder * 0.3) << "the band hides the scene: " << dir << "shots/band.ppm";
  for (int x : {left - 5, right + 4, 2, before.width - 3}) EXPECT_LT(std::abs(gain[x]), 8.0) << "column " << x << ": " << dir << "shots/band.ppm";

  // The click, the file typed without its extension: the image is written
  // as PNG, the question answered No, and the tool ends.
  answerer->Expect({wxID_NO});
  ASSERT_TRUE(ClickAndSave(dir + "view", [this] { return !ToolActive(); }))
      << "the file was not written or the tool stayed: " << dir;
  ASSERT_EQ(answerer->seen.size(), 1u);
  EXPECT_EQ(answerer->seen[0].caption, "Open the image");
  EXPECT_EQ(answerer->seen[0].text, "Would you like to open the file?");
  EXPECT_GT(answerer->seen[0].colours, 1u) << dir << "shots/box0.ppm";
  const std::vector<std::string> files = FilesIn(dir);
  ASSERT_TRUE(std::count(files.begin(), files.end(), "view.PNG") == 1) << ::testing::PrintToString(files);

  RgbaImage image;
  ASSERT_EQ(image_codec::DecodeFile(dir + "view.PNG", image), S_OK);
  EXPECT_EQ(image.width, 480);
  EXPECT_EQ(image.height, 480);
  EXPECT_GT(DistinctColours(image), 500u) << "the image looks blank";

  // The band is gone, and the image shows what the band framed: the middle
  // of the view, not its left part nor the whole view squeezed.
  const WindowPicture after = SettledView();
  const std::vector<double> gone = ColumnRednessGain(before, after);
  EXPECT_LT(std::abs(gone[before.width / 2]), 8.0);
  const Coarse file = CoarseOfImage(image, 16, 16);
  const double framedPart = MeanDifference(file, CoarseOfWindow(after, left, right, 16, 16));
  const double leftPart = MeanDifference(file, CoarseOfWindow(after, 0, right - left, 16, 16));
  const double whole = MeanDifference(file, CoarseOfWindow(after, 0, after.width, 16, 16));
  EXPECT_LT(framedPart, 20.0);
  EXPECT_LT(framedPart * 1.5, leftPart);
  EXPECT_LT(framedPart * 1.5, whole);
  // No red band in the file.
  double redness = 0.0;
  for (size_t i = 0; i < image.pixels.size(); i += 4)
    redness += int(image.pixels[i]) - (int(image.pixels[i + 1]) + int(image.pixels[i + 2])) / 2;
  EXPECT_LT(redness / (image.pixels.size() / 4), 25.0);
}

TEST_F(ExportImageProgramTest, BadPathsAndAFullDiskSayWhyAndKeepTheGoodFile) {
  app->GetEngine()->SetRegDword("ExportResW", 320);
  app->GetEngine()->SetRegDword("ExportResH", 240);
  ASSERT_TRUE(StartTool(Cmd::kRender));
  answerer->Expect({wxID_NO});
  ASSERT_TRUE(ClickAndSave(dir + "good.png", [this] { return !ToolActive(); }));
  const std::string good = testing_support::ReadFileBytes(dir + "good.png");
  ASSERT_GT(good.size(), 1000u);

  ASSERT_TRUE(StartTool(Cmd::kRender));
  const struct {
    const char* what;
    std::string path;
    std::string reason;  // the viewer's box says this
    bool fullDisk;
  } cases[] = {
      {"a folder no one may write", "/proc/view.png", "/proc/view.png: cannot create a file beside it (", false},
      {"a type no writer has", dir + "view.xyz", "File type not supported.", false},
      {"a full disk over the good file", dir + "good.png", dir + "good.png: cannot write the file (File too large)", true},
  };
  for (const auto& c : cases) {
    // The viewer's box, then "Process failed"; the tool stays for another
    // click. Over an existing file the save dialog asks first (Return
    // replaces it).
    answerer->Expect({wxID_OK, wxID_NO});
    std::unique_ptr<FullDisk> full;
    if (c.fullDisk) full = std::make_unique<FullDisk>(2000);
    if (c.fullDisk) {
      EXPECT_TRUE(SaveOverAnExistingFile(c.path, [this] { return answerer->seen.size() == 2; })) << c.what;
    } else {
      EXPECT_TRUE(ClickAndSave(c.path, [this] { return answerer->seen.size() == 2; })) << c.what;
    }
    full.reset();
    ASSERT_EQ(answerer->seen.size(), 2u) << c.what;
    EXPECT_EQ(answerer->seen[0].caption, "Notice") << c.what;
    EXPECT_EQ(answerer->seen[0].text.rfind(c.reason, 0), 0u) << c.what << ": " << answerer->seen[0].text;
    EXPECT_GT(answerer->seen[0].colours, 1u) << c.what;
    EXPECT_EQ(answerer->seen[1].caption, "Process failed") << c.what;
    EXPECT_EQ(answerer->seen[1].text, "Process failed") << c.what;
    EXPECT_TRUE(ToolActive()) << c.what;
  }
  EXPECT_EQ(testing_support::ReadFileBytes(dir + "good.png"), good);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"good.png", "house.kqv", "shots"}));

  // A release of the right button in the view leaves the tool.
  ASSERT_TRUE(DriveThrough({"mousemove", "--window", std::to_string(view), "200", "150", "click", "3"},
                    [this] { return !ToolActive(); }));
}

// The name the save dialog offers is taken as it stands, only the folder
// typed before it: it carries the extension of the filter shown with it
// (PNG), and the file written is a PNG.
TEST_F(ExportImageProgramTest, TheOfferedNameIsOfTheShownFilterAndTheFileOfItsType) {
  app->GetEngine()->SetRegDword("ExportResW", 320);
  app->GetEngine()->SetRegDword("ExportResH", 240);
  ASSERT_TRUE(StartTool(Cmd::kRender));
  answerer->Expect({wxID_NO});
  std::vector<std::string> keys{"sleep", "0.5", "key", "Home"};
  const std::vector<std::string> typed = xdotool_input::TypeKeys(dir);
  keys.insert(keys.end(), typed.begin(), typed.end());
  keys.insert(keys.end(), {"sleep", "0.5", "key", "Return"});
  toolkit_windows::DialogAnswer answer(display, kFileDialog, keys);
  ASSERT_TRUE(DriveThrough({"mousemove", "--window", std::to_string(view), "200", "150", "click", "1"},
                           [this] { return !ToolActive(); }));
  EXPECT_TRUE(answer.Answered());
  std::vector<std::string> images;
  for (const std::string& name : FilesIn(dir))
    if (name.rfind("house", 0) == 0 && name != "house.kqv") images.push_back(name);
  ASSERT_EQ(images.size(), 1u) << ::testing::PrintToString(FilesIn(dir));
  const std::string& name = images[0];
  EXPECT_TRUE(name.size() > 4 && (name.substr(name.size() - 4) == ".PNG" || name.substr(name.size() - 4) == ".png"))
      << name;
  const std::string bytes = testing_support::ReadFileBytes(dir + name);
  EXPECT_EQ(bytes.substr(0, 4), "\x89PNG") << name << " is not a PNG file";
}

// "Bulk Render" on a scene with two pages: one image per page into the
// chosen folder, each with its page's view, and the view shown before comes
// back.
TEST_F(ExportImageProgramTest, TheBulkRenderWritesOneImagePerPageAndComesBackToTheView) {
  app->GetEngine()->SetRegDword("ExportResW", 320);
  app->GetEngine()->SetRegDword("ExportResH", 240);
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  CSceneTabManager* pages = scene->GetSceneTabManager();
  ASSERT_NE(pages, nullptr);
  RenderingParam first = scene->GetRenderingParam(), second = first;
  second.CameraEye = first.CameraCenter + (first.CameraEye - first.CameraCenter) * 2.0f;
  pages->AddScene("near", first);
  pages->AddScene("far", second);
  const VERTEX3D eye = scene->GetRenderingParam().CameraEye;

  // With the "Material Channel" box ticked in the resolution dialog.
  ASSERT_TRUE(StartTool(Cmd::kBulkRender, true));
  answerer->Expect({wxID_NO});
  ASSERT_TRUE(ClickAndSave(dir + "Hall.png", [this] { return !ToolActive(); }));
  ASSERT_EQ(answerer->seen.size(), 1u);
  EXPECT_EQ(answerer->seen[0].text, "Would you like to open the file?");
  RgbaImage near, far;
  ASSERT_EQ(image_codec::DecodeFile(dir + "Hall1.png", near), S_OK);
  ASSERT_EQ(image_codec::DecodeFile(dir + "Hall2.png", far), S_OK);
  EXPECT_EQ(near.width, 320);
  EXPECT_EQ(far.height, 240);
  EXPECT_GT(DistinctColours(near), 300u);
  EXPECT_GT(MeanDifference(CoarseOfImage(near, 16, 16), CoarseOfImage(far, 16, 16)), 5.0)
      << "the two pages gave the same picture";
  EXPECT_LT((scene->GetRenderingParam().CameraEye - eye).length(), 1e-3f);
  // Beside each image its material-channel image, of the same size and
  // not the same picture.
  for (const auto& [name, picture] : {std::pair{"Hall1.png", &near}, std::pair{"Hall2.png", &far}}) {
    RgbaImage channel;
    ASSERT_EQ(image_codec::DecodeFile(dir + name + ".Channel.png", channel), S_OK) << name;
    EXPECT_EQ(channel.width, 320) << name;
    EXPECT_EQ(channel.height, 240) << name;
    EXPECT_GT(DistinctColours(channel), 1u) << name;
    EXPECT_GT(MeanDifference(CoarseOfImage(channel, 16, 16), CoarseOfImage(*picture, 16, 16)), 5.0) << name;
  }
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"Hall1.png", "Hall1.png.Channel.png", "Hall2.png",
                                                    "Hall2.png.Channel.png", "house.kqv", "shots"}));
}

// A scene at grey level 0 is exported at the lowest gamma, 0.1: each channel
// is raised to the 10th power, so any channel below 222 of 255 at gamma 1
// comes out below 64, and most of the image file is dark.
TEST_F(ExportImageProgramTest, AtGreyLevelZeroTheExportedImageIsDark) {
  app->GetEngine()->SetRegDword("ExportResW", 320);
  app->GetEngine()->SetRegDword("ExportResH", 240);
  app->GetScene()->GetRenderingParam().AnimationSpeed = 0.0f;
  app->GetScene()->GetRenderingParam().GrayLevel = 0.0f;
  ASSERT_TRUE(StartTool(Cmd::kRender)) << "Render or the resolution dialog took no click";
  answerer->Expect({wxID_NO});
  ASSERT_TRUE(ClickAndSave(dir + "dark", [this] { return !ToolActive(); })) << dir;
  RgbaImage image;
  ASSERT_EQ(image_codec::DecodeFile(dir + "dark.PNG", image), S_OK);
  EXPECT_GT(DistinctColours(image), 50u) << "the image looks blank";
  size_t dark = 0;
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4)
    dark += std::max({image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]}) < 64 ? 1 : 0;
  EXPECT_GT(static_cast<double>(dark) / static_cast<double>(image.pixels.size() / 4), 0.6)
      << "the exported image is not dark: " << dir << "dark.PNG";
}

}  // namespace
