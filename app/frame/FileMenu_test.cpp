// The file commands as a user drives them: real X input (xdotool, through
// the X server's test extension) on the program's window under a private X
// server. Opened from the command line, changed with the field-of-view
// slider, saved with Ctrl+S, closed from the application menu and opened
// again from its recent list; then changed and closed with the save
// question answered No, and the window closed with Cancel. The settings
// sheet from the same menu keeps the sound folders chosen in it. Every
// question box and window is photographed and must show more than one
// colour.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/dialog.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/spinctrl.h>
#include <wx/slider.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "app/frame/MainFrame.h"
#include "app/TirSoftApp.h"
#include "app/core/SoundFolders.h"
#include "app/core/TirSoftDoc.h"
#include "app/dialogs/SettingSheet.h"
#include "foundation/system/Settings.h"
#include "app/MessageBoxTestSupport.h"
#include "app/ProgramTestFixture.h"
#include "app/ToolkitTestSupport.h"
#include "app/WxMessageBoxes.h"
#include "app/XdotoolInput.h"
#include "app/frame/CommandIds.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using xdotool_input::Centre;
using xdotool_input::ClickAt;

float SavedFieldOfView(const std::string& path) {
  ref_pointer<TirvaneEngineAPI::IScene> scene = InitGlobalEngineObject(nullptr)->CreateScene(nullptr);
  bool noView = false;
  if (scene->LoadFile(path, &noView) < 0) return -1.0f;
  return scene->GetRenderingParam().FieldOfView;
}

// Answers the folder browser with a typed path and Return, then with Return
// again while the browser stays on the screen: the first Return may only
// open the typed folder (or take the completion of its name) instead of
// choosing it. Each answer waits until the browser has been on the screen
// for a moment, so that no Return reaches the window below it once the
// browser has gone.
class FolderBrowserAnswer : public wxTimer {
 public:
  FolderBrowserAnswer(Display* display, std::string title, std::vector<std::string> keys)
      : m_pDisplay(display),
        m_Title(std::move(title)),
        m_pAnswer(std::make_unique<toolkit_windows::DialogAnswer>(m_pDisplay, m_Title, std::move(keys))) {
    Start(200);
  }
  ~FolderBrowserAnswer() override { Stop(); }
  // The typed path went through.
  bool Typed() const { return m_bTyped; }
  void Notify() override {
    if (!m_pAnswer->Answered()) return;
    m_bTyped = true;
    if (m_nReturns >= kReturns) {
      Stop();
      return;
    }
    ++m_nReturns;
    m_pAnswer = std::make_unique<toolkit_windows::DialogAnswer>(m_pDisplay, m_Title, std::vector<std::string>{"key", "Return"});
  }

 private:
  static constexpr int kReturns = 3;
  Display* m_pDisplay;
  std::string m_Title;
  std::unique_ptr<toolkit_windows::DialogAnswer> m_pAnswer;
  bool m_bTyped = false;
  int m_nReturns = 0;
};

class FileMenuTest : public ProgramTestFixture {
 protected:
  FileMenuTest() : ProgramTestFixture("filemenu") {}
  void SetUp() override {
    ProgramTestFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    scene = dir + "house.kqv";
    // The boxes as a user sees them, not on standard error.
    SetMessageBoxHandler(ShowWxMessageBox);
    answerer = std::make_unique<BoxAnswerer>(display);
  }
  void TearDown() override {
    if (answerer) answerer->Stop();
    SetMessageBoxHandler({});
    ProgramTestFixture::TearDown();
  }
  // Runs xdotool and turns the loop until it ended and done() holds; the
  // click of a box answered meanwhile is waited for.
  bool Drive(const std::vector<std::string>& commands, const std::function<bool()>& done) {
    const bool driven = ProgramTestFixture::Drive(commands, done);
    if (answerer) answerer->Reap();
    return driven;
  }
  // The window takes the keyboard, then the keys go in.
  std::vector<std::string> Keys(std::vector<std::string> keys) {
    std::vector<std::string> commands{"windowfocus", "--sync", std::to_string(frame->GetEngineWindow()->window),
                                      "sleep", "0.3", "key", "--delay", "120"};
    commands.insert(commands.end(), keys.begin(), keys.end());
    return commands;
  }
  // The application button clicked, then the keys through its menu.
  std::vector<std::string> ThroughAppMenu(std::vector<std::string> keys) {
    wxWindow* button = frame->GetTopArea()->FindWindow("ApplicationButton");
    std::vector<std::string> commands = ClickAt(Centre(button->GetScreenRect()));
    commands.insert(commands.end(), {"sleep", "0.8", "key", "--delay", "150"});
    commands.insert(commands.end(), keys.begin(), keys.end());
    return commands;
  }
  // "Setting" from the application menu: the item after the recent list
  // and Online.
  bool OpenSettingSheet() {
    const bool shown = Drive(ThroughAppMenu({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
                                             "Down", "Down", "Return"}),
                             [this] { return frame->GetSettingSheet() && frame->GetSettingSheet()->IsShownOnScreen(); });
    Pump([] { return false; }, std::chrono::seconds(1));
    return shown;
  }
  // The field-of-view slider takes the keyboard with a click and moves a
  // step with an arrow key (a click on its trough alone does not move it).
  bool ChangeFieldOfView(const std::string& key) {
    Pump([] { return false; }, std::chrono::seconds(1));
    wxSlider* slider = frame->GetFovSlider();
    if (!slider || !slider->IsShownOnScreen()) {
      testing_support::WindowColours(display, frame->GetEngineWindow()->window, dir + "frame.ppm");
      return false;
    }
    std::vector<std::string> commands = ClickAt(Centre(slider->GetScreenRect()));
    commands.insert(commands.end(), {"sleep", "0.3", "key", key});
    CTirSoftDoc* doc = app->GetDocument();
    const bool changed = Drive(commands, [doc] { return doc->IsModified(); });
    Pump([] { return false; }, std::chrono::seconds(1));
    return changed;
  }
  float FieldOfView() { return app->GetScene()->GetRenderingParam().FieldOfView; }
  std::string Title() { return frame->GetTitle().ToStdString(); }

  std::unique_ptr<BoxAnswerer> answerer;
  std::string scene;
};

TEST_F(FileMenuTest, ChangesAreSavedDroppedOrKeptAsTheUserAnswers) {
  CTirSoftDoc* doc = app->GetDocument();
  EXPECT_EQ(Title(), "house.kqv - Tirvane 4.2");
  // The scene named on the command line heads the recent list.
  ASSERT_FALSE(doc->RecentFiles().empty());
  EXPECT_EQ(doc->RecentFiles().front(), scene);
  const float original = SavedFieldOfView(scene);

  // Change, Ctrl+S: saved, no question.
  ASSERT_TRUE(ChangeFieldOfView("Right")) << "the slider is hidden or took no click: " << dir << "frame.ppm";
  EXPECT_EQ(Title(), "house.kqv* - Tirvane 4.2");
  const float changed = FieldOfView();
  ASSERT_NE(changed, original);
  ASSERT_TRUE(Drive(Keys({"ctrl+s"}), [doc] { return !doc->IsModified(); }));
  EXPECT_NEAR(SavedFieldOfView(scene), changed, 1e-4f);
  EXPECT_EQ(Title(), "house.kqv - Tirvane 4.2");

  // Close from the application menu (its eighth item): an empty scene.
  ASSERT_TRUE(Drive(ThroughAppMenu({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}),
                    [doc] { return doc->GetPathName().empty(); }));
  EXPECT_FALSE(app->GetScene()->HasRenderables());
  // Open again from the recent list (the item after Close, its first entry).
  ASSERT_EQ(doc->RecentFiles().front(), scene);
  ASSERT_TRUE(Drive(ThroughAppMenu({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Right",
                                    "Return"}),
                    [doc, this] { return doc->GetPathName() == scene && app->GetScene()->HasRenderables(); }));
  EXPECT_NEAR(FieldOfView(), changed, 1e-4f);

  // Change, Close, answer No: the file stays as saved.
  ASSERT_TRUE(ChangeFieldOfView("Left"));
  answerer->Answer(wxID_NO, dir + "question-no.ppm");
  ASSERT_TRUE(Drive(ThroughAppMenu({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}),
                    [doc] { return doc->GetPathName().empty(); }));
  EXPECT_TRUE(answerer->answered);
  EXPECT_GT(answerer->colours, 1u) << "the question box looks blank: " << dir << "question-no.ppm";
  EXPECT_NEAR(SavedFieldOfView(scene), changed, 1e-4f);
  EXPECT_FALSE(doc->IsModified());

  // Open, change, close the window, answer Cancel: still open, changed.
  ASSERT_TRUE(doc->OpenFile(scene));
  ASSERT_TRUE(ChangeFieldOfView("Right"));
  const float kept = FieldOfView();
  answerer->Answer(wxID_CANCEL, dir + "question-cancel.ppm");
  testing_support::CloseWindow(display, frame->GetEngineWindow()->window);
  Pump([this] { return answerer->answered && !InnermostMessageBox(); });
  answerer->Reap();
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_TRUE(answerer->answered);
  EXPECT_GT(answerer->colours, 1u) << dir << "question-cancel.ppm";
  ASSERT_NE(app->GetMainFrame(), nullptr);
  EXPECT_TRUE(app->IsStarted());
  EXPECT_TRUE(doc->IsModified());
  EXPECT_NEAR(FieldOfView(), kept, 1e-4f);
  EXPECT_NEAR(SavedFieldOfView(scene), changed, 1e-4f);
}

}  // namespace

namespace {

size_t FilesOf(const std::vector<std::string>& library, const std::string& folder) {
  size_t count = 0;
  for (const std::string& file : library) count += file.rfind(folder, 0) == 0 ? 1 : 0;
  return count;
}

// "Setting" from the application menu: the sheet shows the stored sound
// folders; a folder chosen in the browser is listed, its sounds join the
// library and the setting is written; Exclude drops the selected folder
// and its sounds.
TEST_F(FileMenuTest, TheSettingSheetKeepsTheSoundFoldersTheUserChooses) {
  const std::string first = dir + "sounds-a", second = dir + "sounds-b";
  // The first folder keeps a sound in a subfolder (the library takes the
  // whole tree); the second has none, so the browser's second Return
  // cannot pick a subfolder in place of the typed one.
  std::filesystem::create_directories(first + "/more");
  for (const char* name : {"/one.wav", "/more/two.wav", "/notes.txt"}) std::ofstream(first + name) << "RIFF";
  std::filesystem::create_directories(second);
  for (const char* name : {"/one.wav", "/two.wav", "/notes.txt"}) std::ofstream(second + name) << "RIFF";
  TirvaneEngineAPI::iTirvaneEngine* engine = app->GetEngine();
  engine->SetRegString("AudioFilePath", first + "|");
  app->SoundLibraryFiles.clear();
  app->AddSoundFolder(first);
  ASSERT_EQ(FilesOf(app->SoundLibraryFiles, first), 2u);

  ASSERT_TRUE(OpenSettingSheet());
  CSettingPropertySheet* sheet = frame->GetSettingSheet();
  const unsigned long window = testing_support::FindWindowByTitle(display, "Setting");
  ASSERT_NE(window, 0u);
  EXPECT_GT(testing_support::WindowColours(display, window, dir + "setting.ppm"), 1u) << dir << "setting.ppm";
  CSettingSoundPath* page = sheet->SoundPage();
  EXPECT_EQ(page->Folders(), std::vector<std::string>{first});

  // Include: the folder browser takes a typed path.
  wxWindow* include = page->FindWindow(CSettingSoundPath::kInclude);
  {
    FolderBrowserAnswer answer(display, "Please choose the path to pack to:",
                               FileDialogKeys(second, {"sleep", "0.8", "key", "Return", "sleep", "0.5"}));
    EXPECT_TRUE(Drive(ClickAt(Centre(include->GetScreenRect())), [page] { return page->Folders().size() == 2; }))
        << "the folder browser took no path (the path was typed: " << answer.Typed() << ")";
  }
  EXPECT_EQ(engine->GetRegString("AudioFilePath"), JoinSoundFolders(page->Folders()));
  EXPECT_EQ(FilesOf(app->SoundLibraryFiles, second), 2u);

  // Exclude the first folder: its sounds leave the library.
  wxWindow* list = page->FindWindow(CSettingSoundPath::kList);
  const wxRect rows = list->GetScreenRect();
  std::vector<std::string> commands = ClickAt({rows.x + 20, rows.y + 8});
  commands.insert(commands.end(), {"sleep", "0.3"});
  const std::vector<std::string> exclude = ClickAt(Centre(page->FindWindow(CSettingSoundPath::kExclude)->GetScreenRect()));
  commands.insert(commands.end(), exclude.begin(), exclude.end());
  EXPECT_TRUE(Drive(commands, [page] { return page->Folders().size() == 1; }));
  ASSERT_EQ(page->Folders().size(), 1u);
  const std::string kept = page->Folders().front();
  EXPECT_EQ(engine->GetRegString("AudioFilePath"), kept + "|");
  EXPECT_EQ(FilesOf(app->SoundLibraryFiles, first), kept == first ? 2u : 0u);
  EXPECT_EQ(app->SoundLibraryFiles.size(), 2u);
  sheet->Close();
}

// The sheet's "Bake" page: the ray tree's triangle budget shows the limit
// while the setting holds none, a number typed into it is written at once,
// and numbers outside 1 .. the limit are taken as the nearest end.
TEST_F(FileMenuTest, TheSettingSheetsBakePageKeepsTheRayTreeBudgetWithinItsRange) {
  TirvaneEngineAPI::iTirvaneEngine* engine = app->GetEngine();
  engine->SetRegDword(SettingNames::kRayTreeTriangles, 0);
  ASSERT_TRUE(OpenSettingSheet());
  CSettingPropertySheet* sheet = frame->GetSettingSheet();
  auto* book = dynamic_cast<wxListbook*>(sheet->GetBookCtrl());
  ASSERT_NE(book, nullptr);
  int page = -1;
  for (size_t i = 0; i < book->GetPageCount(); ++i)
    if (book->GetPage(i) == sheet->BakePage()) page = static_cast<int>(i);
  ASSERT_GE(page, 0) << "no Bake page";
  wxListView* list = book->GetListView();
  wxRect item;
  ASSERT_TRUE(list->GetItemRect(page, item));
  item.SetPosition(list->ClientToScreen(item.GetPosition()));
  ASSERT_TRUE(Drive(ClickAt(Centre(item)), [&] { return book->GetSelection() == page; })) << "the Bake page was not chosen";
  wxSpinCtrl* field = sheet->BakePage()->RayTriangles();
  const wxRect rect = SettledScreenRect(field);
  ASSERT_FALSE(rect.IsEmpty()) << "the budget is not on the screen";
  EXPECT_EQ(field->GetValue(), 16777216) << "the default is the tree's limit";
  const unsigned long window = testing_support::FindWindowByTitle(display, "Setting");
  EXPECT_GT(testing_support::WindowColours(display, window, dir + "setting-bake.ppm"), 1u) << dir << "setting-bake.ppm";

  const struct {
    const char* typed;
    DWORD stored;
  } cases[] = {{"250000", 250000}, {"0", 1}, {"99999999", 16777216}, {"1200", 1200}};
  for (const auto& c : cases) {
    // The field takes the keys with a click; its text is replaced and Return
    // commits it.
    std::vector<std::string> chain = ClickAt({rect.x + rect.width / 3, rect.y + rect.height / 2});
    chain.insert(chain.end(), {"sleep", "0.3", "key", "ctrl+a", "sleep", "0.2"});
    const std::vector<std::string> typed = xdotool_input::TypeKeys(c.typed);
    chain.insert(chain.end(), typed.begin(), typed.end());
    chain.insert(chain.end(), {"sleep", "0.2", "key", "Return"});
    DWORD value = 0;
    EXPECT_TRUE(Drive(chain, [&] {
      return engine->GetRegDword(SettingNames::kRayTreeTriangles, &value) && value == c.stored;
    })) << "typed " << c.typed << ", stored " << value;
    EXPECT_EQ(field->GetValue(), static_cast<int>(c.stored)) << "typed " << c.typed;
  }
  sheet->Close();
  engine->SetRegDword(SettingNames::kRayTreeTriangles, 0);
}

}  // namespace
