// The "Online" dialog in the program, driven with real X input (xdotool):
// the ribbon's "Online" button opens it on the front page of the model
// library that the settings name (a server of the test's own), the page is
// drawn and its title reached; a click on the page's model link does not
// open it: the model is downloaded and inserted into the scene. "Clear
// Resource Cache" then deletes the downloaded model.

#include <gtest/gtest.h>
#include <wx/webview.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "api/iTirvaneEngine.h"
#include "app/ProgramTestFixture.h"
#include "app/online/DlgWebBrowser.h"
#include "app/online/DroppedModelsHost.h"
#include "app/online/TestModelLibrary.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OnlinePageProgramTest : public ProgramTestFixture {
 protected:
  OnlinePageProgramTest() : ProgramTestFixture("online-page-program") {}
  size_t RootChildren() { return app->GetScene()->GetRoot()->Children().size(); }
  std::string Title() {
    CDWebBrowser* page = CurrentOnlinePage();
    return page && page->Browser() ? page->Browser()->GetCurrentTitle().ToStdString(wxConvUTF8) : std::string();
  }
  size_t CachedModels() {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(ModelCacheFolder(), ec)) {
      const std::string ext = entry.path().extension().string();
      n += ext == ".KMZ" || ext == ".CPK";
    }
    return n;
  }
};

TEST_F(OnlinePageProgramTest, TheOnlineButtonShowsTheLibraryPageAndAClickedModelLinkIsDownloadedAndInserted) {
  testing_support::TestModelLibrary library(ReadFile(TIRVANE_SAMPLE_MODEL), 65536);
  TirvaneEngineAPI::iTirvaneEngine* engine = app->GetEngine();
  ASSERT_EQ(engine->SetRegString(kModelLibraryHostSetting, "127.0.0.1"), 0);
  ASSERT_EQ(engine->SetRegDword(kModelLibraryPortSetting, static_cast<DWORD>(library.Port())), 0);
  DeleteCachedModels(ModelCacheFolder());

  ASSERT_TRUE(ClickRibbonButton(Cmd::kOnline, [this] { return CurrentOnlinePage() != nullptr; }));
  CDWebBrowser* page = CurrentOnlinePage();
  ASSERT_NE(page->Browser(), nullptr) << page->StatusText();
  Pump([this] { return Title() == testing_support::TestModelLibrary::kFrontPageTitle; }, 60s);
  EXPECT_EQ(Title(), testing_support::TestModelLibrary::kFrontPageTitle) << page->StatusText();
  EXPECT_EQ(library.CountRequests("GET / "), 1u);

  // The page is drawn: most of the web view shows the link's colour.
  const unsigned long window = testing_support::FindWindowByTitle(display, "Online");
  ASSERT_NE(window, 0u);
  size_t coloured = 0, all = 0;
  Pump([&] {
    const testing_support::WindowPicture picture = testing_support::ReadWindowPicture(display, window);
    all = picture.pixels.size();
    coloured = std::count(picture.pixels.begin(), picture.pixels.end(),
                          testing_support::TestModelLibrary::kFrontPageColour);
    return all > 0 && coloured * 2 > all;
  }, 30s);
  testing_support::WindowColours(display, window, dir + "online.ppm");
  EXPECT_GT(coloured * 2, all) << "the page is not drawn: " << dir << "online.ppm";

  // A click on the model link: downloaded and inserted, the page stays.
  const size_t before = RootChildren();
  const wxPoint link = xdotool_input::Centre(page->Browser()->GetScreenRect());
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(link), [&] { return RootChildren() > before; }));
  EXPECT_EQ(RootChildren(), before + 1) << page->StatusText();
  EXPECT_EQ(page->LastModelLink(), library.PageUrl("house.htm"));
  EXPECT_EQ(library.CountRequests("GET /member/house.htm?member=do&FromApp=Tirvane30 "), 1u);
  EXPECT_EQ(Title(), testing_support::TestModelLibrary::kFrontPageTitle) << "the link did not replace the page";
  EXPECT_EQ(CachedModels(), 1u);

  // "Clear Resource Cache" deletes the downloaded model.
  wxWindow* clear = page->FindWindow(CDWebBrowser::kClearCache);
  ASSERT_NE(clear, nullptr);
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(clear->GetScreenRect())),
                    [&] { return CachedModels() == 0; }));
}

// Links a page may hold that must not lead out of the web: a local file, a
// redirect to one, and a model link full of shell syntax (taken as an
// address, downloaded and inserted, never run). Each is clicked in the
// program; the page stays and the status line says what happened.
TEST_F(OnlinePageProgramTest, HostileLinksAreRefusedOrTakenAsPlainAddresses) {
  testing_support::TestModelLibrary library(ReadFile(TIRVANE_SAMPLE_MODEL), 65536);
  TirvaneEngineAPI::iTirvaneEngine* engine = app->GetEngine();
  ASSERT_EQ(engine->SetRegString(kModelLibraryHostSetting, "127.0.0.1"), 0);
  ASSERT_EQ(engine->SetRegDword(kModelLibraryPortSetting, static_cast<DWORD>(library.Port())), 0);
  DeleteCachedModels(ModelCacheFolder());
  const std::string ran = dir + "shell-ran";
  const std::string port = std::to_string(library.Port());
  const std::string shelly = "http://127.0.0.1:" + port + "/member/x.htm?member=do&a=$(touch%20" + ran + ")|`touch%20" +
                             ran + "`;jsessionid=1";
  library.SetLinks({"file:///etc/hostname", "/to-file", shelly});

  ASSERT_TRUE(ClickRibbonButton(Cmd::kOnline, [this] { return CurrentOnlinePage() != nullptr; }));
  CDWebBrowser* page = CurrentOnlinePage();
  ASSERT_NE(page->Browser(), nullptr) << page->StatusText();
  // A load cut short by a newer one is no fault: the status line stays empty.
  Pump([&] { return Title() == testing_support::TestModelLibrary::kFrontPageTitle; }, 60s);
  page->Navigate("http://127.0.0.1:" + port + "/stall");
  Pump([&] { return library.CountRequests("GET /stall ") == 1; }, 30s);
  page->Navigate(library.LinkPageUrl(2));
  Pump([&] { return Title() == "Link 2"; }, 60s);
  ASSERT_EQ(Title(), "Link 2") << page->StatusText();
  EXPECT_EQ(page->StatusText(), "");
  // One that fails on its own says so.
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort()) + "/";
  page->Navigate(closed);
  Pump([&] { return !page->StatusText().empty(); }, 30s);
  EXPECT_EQ(page->StatusText().rfind(closed + ": ", 0), 0u) << page->StatusText();
  for (size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const std::string title = "Link " + std::to_string(n);
    page->Navigate(library.LinkPageUrl(n));
    Pump([&] { return Title() == title; }, 60s);
    ASSERT_EQ(Title(), title) << page->StatusText();
    const size_t before = RootChildren();
    const wxPoint link = xdotool_input::Centre(page->Browser()->GetScreenRect());
    if (n < 2) {
      // The web engine refuses a local file for a web page (a link or a
      // redirect) before the dialog is asked: the dialog then says nothing,
      // and the file is not shown.
      std::vector<std::string> click{"mousemove", "1", "1"};
      const std::vector<std::string> at = xdotool_input::ClickAt(link);
      click.insert(click.end(), at.begin(), at.end());
      ASSERT_TRUE(Drive(click, [&] { return true; }));
      Pump([&] { return !page->StatusText().empty(); }, 5s);
      if (!page->StatusText().empty()) {
        EXPECT_NE(page->StatusText().find("file:///etc/hostname"), std::string::npos) << page->StatusText();
      }
      const std::string shown = page->Browser()->GetCurrentURL().ToStdString(wxConvUTF8);
      EXPECT_EQ(shown.find("file:"), std::string::npos) << shown;
      EXPECT_NE(Title(), "hostname");
      EXPECT_EQ(RootChildren(), before);
      if (n == 1) {
        EXPECT_EQ(library.CountRequests("GET /to-file "), 1u) << "the link was not followed";
      }
    } else {
      std::vector<std::string> click{"mousemove", "1", "1"};
      const std::vector<std::string> at = xdotool_input::ClickAt(link);
      click.insert(click.end(), at.begin(), at.end());
      ASSERT_TRUE(Drive(click, [&] { return RootChildren() > before; })) << page->StatusText();
      EXPECT_NE(page->LastModelLink().find("/member/x.htm?member=do"), std::string::npos) << page->LastModelLink();
      EXPECT_EQ(library.CountRequests("GET /member/x.htm?member=do"), 1u);
      EXPECT_EQ(Title(), title);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(ran));
}

TEST(OnlinePageAddressTest, OnlyWebPagesAreShown) {
  const struct {
    const char* url;
    bool shown;
  } cases[] = {
      {"http://127.0.0.1:8787/", true},
      {"https://example.org/a?b=c", true},
      {"about:blank", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org/x", false},
      {"http://example.org/a b", false},
      {"http://example.org/\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsShownPageAddress(c.url), c.shown) << c.url;
}

TEST(ModelCacheTest, ClearingDeletesOnlyTheModelFilesWhateverTheirCase) {
  const std::string folder = testing_support::MakeTempSubdir("model-cache");
  for (const char* name : {"a.cpk", "B.KMZ", "c.CPK", "d.kqv", "e.kmz.part"}) std::ofstream(folder + name) << "x";
  std::filesystem::create_directory(folder + "f.KMZ");
  DeleteCachedModels(folder);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"d.kqv", "e.kmz.part", "f.KMZ"}));
}

// The models' folder in a temporary folder others can write into: a link
// or another user's folder under the usual name is not used (so nobody can
// plant a model there, nor have the cache clearing delete files elsewhere).
TEST(ModelCacheTest, AFolderOfSomeoneElseOrALinkIsNotUsed) {
  const std::string before = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  const bool hadBefore = std::getenv("TMPDIR") != nullptr;
  struct Restore {
    std::string value;
    bool had;
    ~Restore() { had ? setenv("TMPDIR", value.c_str(), 1) : unsetenv("TMPDIR"); }
  } restore{before, hadBefore};
  const std::string uid = std::to_string(geteuid());
  const struct {
    const char* name;
    // Spoils the temporary folder; false when the case cannot be made here.
    std::function<bool(const std::string& temp, const std::string& elsewhere)> spoil;
    const char* expected;  // the folder's name below temp ("" for a new one of the process)
  } cases[] = {
      {"none yet", [](const std::string&, const std::string&) { return true; }, "tirvane-models/"},
      {"a link to a folder of the user's",
       [](const std::string& temp, const std::string& elsewhere) {
         std::filesystem::create_directory_symlink(elsewhere, temp + "tirvane-models");
         return true;
       },
       "tirvane-models-<uid>/"},
      {"a folder others may write into",
       [](const std::string& temp, const std::string&) {
         std::filesystem::create_directory(temp + "tirvane-models");
         return chmod((temp + "tirvane-models").c_str(), 0777) == 0;
       },
       "tirvane-models-<uid>/"},
      {"both names are another user's",
       [uid](const std::string& temp, const std::string&) {
         if (geteuid() != 0) return false;
         for (const std::string& name : {std::string("tirvane-models"), "tirvane-models-" + uid}) {
           std::filesystem::create_directory(temp + name);
           if (chown((temp + name).c_str(), 65534, 65534) != 0) return false;
         }
         return true;
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string temp = testing_support::MakeTempSubdir("model-cache-temp");
    const std::string elsewhere = testing_support::MakeTempSubdir("model-cache-elsewhere");
    std::ofstream(elsewhere + "mine.KMZ") << "the user's own model";
    if (!c.spoil(temp, elsewhere)) continue;
    setenv("TMPDIR", temp.c_str(), 1);
    const std::string folder = ModelCacheFolder();
    std::string expected = c.expected;
    if (const size_t at = expected.find("<uid>"); at != std::string::npos) expected.replace(at, 5, uid);
    if (expected.empty()) {
      EXPECT_EQ(folder.rfind(temp + "tirvane-models-", 0), 0u) << folder;
      EXPECT_NE(folder, temp + "tirvane-models-" + uid + "/");
      EXPECT_EQ(ModelCacheFolder(), folder) << "the process keeps its folder";
    } else {
      EXPECT_EQ(folder, temp + expected);
    }
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 077, 0u);
    DeleteCachedModels(ModelCacheFolder());
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "mine.KMZ"));
  }
}

}  // namespace
