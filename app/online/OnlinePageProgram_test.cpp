// The "Online" dialog in the program, driven with real X input (xdotool):
// the ribbon's "Online" button opens it on the front page of the model
// library that the settings name (a server of the test's own), the page is
// drawn and its title reached; a click on the page's model link does not
// open it: the model is downloaded and inserted into the scene. "Clear
// Resource Cache" then deletes the downloaded model.

#include <gtest/gtest.h>
#include <wx/webview.h>

#include <filesystem>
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

}  // namespace
