// The frame's command logic without a display: the command id table, the
// bake choices, the command road, the image file names and the page pass of
// the bulk render, the resolution preselection and the package command.

#include <gtest/gtest.h>

#include <filesystem>

#include <set>
#include <string>
#include <vector>

#include "app/bake/BakeCommand.h"
#include "app/frame/BakeChoices.h"
#include "app/frame/CommandIds.h"
#include "app/frame/CommandRouter.h"
#include "app/core/AppStrings.h"
#include "app/frame/GenExe.h"
#include "app/frame/ImageExport.h"
#include "app/frame/ResolutionChoice.h"
#include "document/pages/SceneTabs.h"
#include "platform/ViewerPackage.h"
#include "testing/TestSupport.h"

namespace {

TEST(CommandIds, EveryCommandHasItsOwnWxIdBelowTheToolkitLimit) {
  size_t count = 0;
  const UINT* commands = AllCommands(&count);
  std::set<int> ids;
  for (size_t i = 0; i < count; ++i) {
    const int id = WxIdOfCommand(commands[i]);
    EXPECT_GT(id, 5999) << commands[i];  // clear of the toolkit's stock ids
    EXPECT_LT(id, 32767) << commands[i];
    EXPECT_EQ(CommandOfWxId(id), commands[i]);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), count);
  EXPECT_EQ(WxIdOfCommand(12345), -1);
  EXPECT_EQ(CommandOfWxId(100), 0u);
  // Past the last (highest) command of the table there is none.
  EXPECT_EQ(CommandOfWxId(WxIdOfCommand(commands[count - 1]) + 1), 0u);
  EXPECT_NE(WxIdOfCommand(Cmd::kBake), -1);
}

TEST(BakeChoices, AccuracyCommandsGiveTheProfileLevels) {
  const struct {
    UINT command;
    int init, rendering;
  } cases[] = {{Cmd::kAccuracyLow, 0, 1}, {Cmd::kAccuracyMid, 1, 2}, {Cmd::kAccuracyHigh, 2, 3},
               {Cmd::kAccuracyHighest, 3, 4}};
  for (const auto& c : cases) {
    int init = -1, rendering = -1;
    ASSERT_TRUE(AccuracyProfiles(c.command, &init, &rendering)) << c.command;
    EXPECT_EQ(init, c.init) << c.command;
    EXPECT_EQ(rendering, c.rendering) << c.command;
  }
  int init = -1, rendering = -1;
  EXPECT_FALSE(AccuracyProfiles(Cmd::kAccuracyLow - 1, &init, &rendering));
  EXPECT_FALSE(AccuracyProfiles(Cmd::kAccuracyHighest + 1, &init, &rendering));
}

TEST(BakeChoices, ModeCommandsChooseTheModeAndItsTip) {
  const struct {
    UINT command;
    int mode;
    unsigned tip;
  } cases[] = {{Cmd::kModeExteriorBright, 1, 129}, {Cmd::kModeExteriorHeavy, 2, 129}, {Cmd::kModeInteriorSoft, 3, 129},
               {Cmd::kModeExteriorGI, 4, 130},     {Cmd::kModeInteriorGI, 5, 130}};
  for (const auto& c : cases) {
    EXPECT_EQ(ModeOfCommand(c.command), c.mode);
    EXPECT_EQ(CommandOfMode(c.mode), c.command);
    EXPECT_EQ(TipOfModeCommand(c.command), c.tip) << c.mode;
  }
  // A mode outside 1..5 shows no item as chosen.
  for (int mode : {0, 6, -1}) EXPECT_EQ(CommandOfMode(mode), 0u);
  EXPECT_EQ(ModeOfCommand(Cmd::kBake), 0);
}

// A controller that records what reaches it and claims one id.
class RecordingController : public CCategoryCtrl {
 public:
  RecordingController(UINT claims, std::vector<std::string>& log) : m_Claims(claims), m_Log(log) {}
  void CreateCategory(wxRibbonPage*) override {}
  bool OnCommand(WPARAM wParam, LPARAM) override {
    m_Log.push_back("controller.OnCommand");
    return wParam == m_Claims;
  }
  bool OnCmdMsg(UINT id, int, void*, void*) override {
    m_Log.push_back("controller.OnCmdMsg");
    return id == m_Claims;
  }
  void Refresh() override {}

 private:
  UINT m_Claims;
  std::vector<std::string>& m_Log;
};

struct RouterFixture {
  explicit RouterFixture(UINT controllerClaims, bool pluginsClaimWndCmd = false) {
    router.Controllers().push_back(new RecordingController(controllerClaims, log));
    router.SetPluginRoutes([this](WPARAM, LPARAM) { log.push_back("plugins.RouteCommand"); },
                           [this, pluginsClaimWndCmd](UINT, int, void*) {
                             log.push_back("plugins.RouteWndCmd");
                             return pluginsClaimWndCmd;
                           });
    router.On(Cmd::kRender, [this] { log.push_back("map"); });
  }
  CCommandRouter router;
  std::vector<std::string> log;
};

TEST(CommandRouter, ControllersThenPluginsThenTheMessageMap) {
  using Log = std::vector<std::string>;
  {
    RouterFixture claimed(Cmd::kRender);
    EXPECT_TRUE(claimed.router.OnCommand(Cmd::kRender, 0));
    EXPECT_EQ(claimed.log, Log{"controller.OnCommand"});
  }
  {
    RouterFixture open(Cmd::kBake);
    EXPECT_TRUE(open.router.OnCommand(Cmd::kRender, 0));
    EXPECT_EQ(open.log, (Log{"controller.OnCommand", "plugins.RouteCommand", "controller.OnCmdMsg",
                             "plugins.RouteWndCmd", "map"}));
  }
  {
    // The plug-ins' window-command entry still claims it before the map.
    RouterFixture plugins(Cmd::kBake, true);
    EXPECT_TRUE(plugins.router.OnCommand(Cmd::kRender, 0));
    EXPECT_EQ(plugins.log.back(), "plugins.RouteWndCmd");
  }
  {
    RouterFixture nobody(Cmd::kBake);
    EXPECT_FALSE(nobody.router.OnCommand(Cmd::kGenExe, 0));
  }
}

TEST(CommandRouter, UpdatePassesTakeTheSameRoad) {
  RouterFixture fixture(Cmd::kBake);
  fixture.router.OnUpdate(Cmd::kAccuracyHigh, [](CCmdUI& ui) { ui.SetRadio(true); });
  fixture.router.On(Cmd::kAccuracyMenu, nullptr);
  CCmdUI high(Cmd::kAccuracyHigh);
  EXPECT_TRUE(fixture.router.OnCmdMsg(Cmd::kAccuracyHigh, CN_UPDATE_COMMAND_UI, &high, nullptr));
  EXPECT_EQ(high.checked, 1);
  CCmdUI claimed(Cmd::kBake);
  EXPECT_TRUE(fixture.router.OnCmdMsg(Cmd::kBake, CN_UPDATE_COMMAND_UI, &claimed, nullptr));
  EXPECT_EQ(claimed.checked, -1);
  // An empty handler (a menu button) still counts as handled.
  EXPECT_TRUE(fixture.router.OnCommand(Cmd::kAccuracyMenu, 0));
}

TEST(ImageExport, FileNamesOfTheChannelAndOfThePages) {
  EXPECT_EQ(ChannelImagePath("/images/Hall3.png"), "/images/Hall3.png.Channel.png");
  EXPECT_EQ(PageImagePath("/images/Hall.png", 3), "/images/Hall3.png");
  EXPECT_EQ(PageImagePath("C:\\Images\\Hall.png", 12), "C:\\Images\\Hall12.png");
}

struct PagePass {
  explicit PagePass(int pageCount) {
    for (int i = 0; i < pageCount; ++i) {
      RenderingParam page;
      page.CameraEye = VERTEX3D{static_cast<float>(i + 1), 0.0f, 0.0f};
      page.FieldOfView = 40.0f + static_cast<float>(i);
      pages.AddScene("page" + std::to_string(i + 1), page);
    }
    scene.CameraEye = VERTEX3D{-5.0f, 0.0f, 0.0f};
    scene.FieldOfView = 30.0f;
  }
  HRESULT Run(bool channel, const std::string& failing = {}) {
    return ExportPageImages(
        pages, scene, [this](const VERTEX3D& eye, const VERTEX3D&, const VERTEX3D&) { cameraEye = eye.x; }, "/out/Hall.png",
        channel, [&](const std::string& path, bool isChannel) -> HRESULT {
          renders.push_back(path + (isChannel ? "+channel" : "") + "@" + std::to_string(static_cast<int>(cameraEye)) +
                            "/" + std::to_string(static_cast<int>(scene.FieldOfView)));
          return path.find(failing) != std::string::npos && !failing.empty() ? E_FAIL : S_OK;
        });
  }
  CSceneTabManager pages;
  RenderingParam scene;
  float cameraEye = 0.0f;
  std::vector<std::string> renders;
};

TEST(ImageExport, BulkRenderShowsEachPageAndReturnsToTheView) {
  PagePass pass(3);
  EXPECT_EQ(pass.Run(false), S_OK);
  EXPECT_EQ(pass.renders,
            (std::vector<std::string>{"/out/Hall1.png@1/40", "/out/Hall2.png@2/41", "/out/Hall3.png@3/42"}));
  EXPECT_EQ(pass.cameraEye, -5.0f);
  EXPECT_EQ(pass.scene.FieldOfView, 30.0f);
}

TEST(ImageExport, BulkRenderStopsAtAFailedPageButNotAtAFailedChannel) {
  PagePass failingPage(3);
  EXPECT_LT(failingPage.Run(false, "Hall2.png"), 0);
  EXPECT_EQ(failingPage.renders.size(), 2u);
  EXPECT_EQ(failingPage.cameraEye, 2.0f);  // the failed page's view stays

  PagePass failingChannel(2);
  EXPECT_EQ(failingChannel.Run(true, "Channel"), S_OK);
  EXPECT_EQ(failingChannel.renders.size(), 4u);
  EXPECT_EQ(failingChannel.renders[1], "/out/Hall1.png.Channel.png+channel@1/40");
}

TEST(ImageExport, NoPagesRenderNothing) {
  PagePass none(0);
  EXPECT_EQ(none.Run(true), S_OK);
  EXPECT_TRUE(none.renders.empty());
}

TEST(ResolutionChoice, PreselectionFromTheRememberedSize) {
  const std::vector<std::string> entries = ImageResolutionEntries("Custom");
  ASSERT_EQ(entries.size(), 12u);
  auto textOf = [&](DWORD w, DWORD h) { return entries[PreselectedResolution(entries, w, h)]; };
  EXPECT_EQ(textOf(0, 0), "1920*1080");
  EXPECT_EQ(textOf(1920, 0), "1920*1080");
  EXPECT_EQ(textOf(1280, 720), "1280*720");
  EXPECT_EQ(textOf(12296, 8192), "12296*8192");  // the first entry, found by wrapping
  EXPECT_EQ(textOf(1000, 500), "Custom");
  EXPECT_EQ(textOf(4096, 409), "4096*4096");     // a text that begins a preset
}

TEST(ResolutionChoice, VideosHaveTheirOwnPresetsAndSettings) {
  const std::vector<std::string> entries = VideoResolutionEntries("Custom");
  EXPECT_EQ(entries, (std::vector<std::string>{"1920*1080", "1280*720", "640*480", "320*240", "Custom"}));
  EXPECT_EQ(ResolutionEntries(false, "Custom"), entries);
  EXPECT_EQ(ResolutionEntries(true, "Custom"), ImageResolutionEntries("Custom"));
  auto textOf = [&](DWORD w, DWORD h) { return entries[PreselectedResolution(entries, w, h)]; };
  EXPECT_EQ(textOf(0, 0), "1920*1080");
  EXPECT_EQ(textOf(320, 240), "320*240");
  EXPECT_EQ(textOf(1920, 1080), "1920*1080");  // the first entry, found by wrapping
  EXPECT_EQ(textOf(4096, 4096), "Custom");     // an image preset is no video preset
  EXPECT_STREQ(ResolutionSettingNames(true).width, "ExportResW");
  EXPECT_STREQ(ResolutionSettingNames(true).height, "ExportResH");
  EXPECT_STREQ(ResolutionSettingNames(false).width, "VideoResW");
  EXPECT_STREQ(ResolutionSettingNames(false).height, "VideoResH");
  EXPECT_EQ(FrameRateEntries(), (std::vector<std::string>{"4", "8", "12", "16", "20", "24", "28", "32", "36", "40"}));
  EXPECT_EQ(AntiAliasEntries(), (std::vector<std::string>{"8", "4", "2", "1"}));
}

TEST(ResolutionChoice, SizesOfEntries) {
  const auto size = SizeOfEntry("7360*4912");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 7360);
  EXPECT_EQ(size->height, 4912);
  EXPECT_FALSE(SizeOfEntry("Custom"));
  EXPECT_FALSE(SizeOfEntry("12*"));
  EXPECT_TRUE(IsExportSize(240));
  EXPECT_TRUE(IsExportSize(20000));
  EXPECT_FALSE(IsExportSize(239));
  EXPECT_FALSE(IsExportSize(20001));
}

TEST(GenExe, BaseNameOfTheScene) {
  const struct {
    const char* file;
    const char* base;
  } cases[] = {{"UnNamed.UnNamed", "UnNamed"},
               {"/home/a/House.kqv", "House"},
               {"C:\\Models\\Villa.v2.kqv", "Villa.v2"},
               {"/home/a/noextension", ""}};
  for (const auto& c : cases) EXPECT_EQ(PackageBaseName(c.file), c.base) << c.file;
}

// A program folder with the launcher, the viewer and the two libraries.
struct PackageFolders {
  PackageFolders() : program(testing_support::MakeTempSubdir("program")), temp(testing_support::MakeTempSubdir("temp")) {
    for (const char* name : {ViewerPackage::kLauncherName, ViewerPackage::kViewerName,
                             ViewerPackage::kEngineLibraryName, ViewerPackage::kTipsLibraryName}) {
      testing_support::WriteFileBytes(program + name, std::string("bytes of ") + name);
    }
    output = testing_support::MakeTempSubdir("out") + "House.exe";
  }
  GenExeSteps Steps(HRESULT saveResult) {
    GenExeSteps steps;
    steps.sceneFileName = "UnNamed.UnNamed";
    steps.programFolder = program;
    steps.tempFolder = temp;
    steps.choosePath = [this](const std::string& initial) {
      initialName = initial;
      return std::optional<std::string>(output);
    };
    steps.saveScene = [this, saveResult](const std::string& path) {
      savedTo = path;
      if (saveResult == 0) testing_support::WriteFileBytes(path, "scene");
      return saveResult;
    };
    steps.notice = [this](const std::string& text) { notices.push_back(text); };
    steps.ask = [this](const std::string& text) {
      questions.push_back(text);
      return runIt;
    };
    steps.run = [this](const std::string& path) { ran.push_back(path); };
    return steps;
  }
  std::string program, temp, output, initialName, savedTo;
  std::vector<std::string> notices, questions, ran;
  bool runIt = false;
};

TEST(GenExe, PacksTheSavedSceneUnderItsBaseName) {
  PackageFolders folders;
  EXPECT_EQ(RunGenExe(folders.Steps(0)), GenExeResult::kWritten);
  EXPECT_EQ(folders.initialName, "UnNamed.exe");
  EXPECT_EQ(folders.savedTo, folders.temp + "UnNamed.kqv");
  ViewerPackage::PackageIndex index;
  std::string error;
  ASSERT_TRUE(ViewerPackage::ReadPackageIndex(folders.output, index, error)) << error;
  EXPECT_EQ(index.Scene().name, "UnNamed.kqv");
  EXPECT_TRUE(folders.notices.empty());
  // The written package is reported, with the offer to run it.
  ASSERT_EQ(folders.questions.size(), 1u);
  EXPECT_NE(folders.questions[0].find(AppString(57349)), std::string::npos);
  EXPECT_NE(folders.questions[0].find(AppString(449)), std::string::npos);
  EXPECT_TRUE(folders.ran.empty());
  // A scene never saved has no file name: it packs as "UnNamed" too, and
  // Yes runs the package.
  GenExeSteps steps = folders.Steps(0);
  steps.sceneFileName.clear();
  folders.runIt = true;
  EXPECT_EQ(RunGenExe(steps), GenExeResult::kWritten);
  EXPECT_EQ(folders.initialName, "UnNamed.exe");
  EXPECT_EQ(folders.ran, std::vector<std::string>{folders.output});
}

TEST(GenExe, AFailedSaveOrAMissingEntryLeavesTheOutputAlone) {
  {
    PackageFolders folders;
    testing_support::WriteFileBytes(folders.output, "an older program");
    EXPECT_EQ(RunGenExe(folders.Steps(E_FAIL)), GenExeResult::kSaveFailed);
    EXPECT_EQ(testing_support::ReadFileBytes(folders.output), "an older program");
    EXPECT_EQ(folders.notices, std::vector<std::string>{"Saving failed."});
  }
  {
    PackageFolders folders;
    std::remove((folders.program + ViewerPackage::kViewerName).c_str());
    EXPECT_EQ(RunGenExe(folders.Steps(0)), GenExeResult::kEntryMissing);
    EXPECT_EQ(testing_support::ReadFileBytes(folders.output), "");
    ASSERT_EQ(folders.notices.size(), 1u);
    EXPECT_NE(folders.notices[0].find(ViewerPackage::kViewerName), std::string::npos);
  }
  {
    PackageFolders folders;
    GenExeSteps steps = folders.Steps(0);
    steps.choosePath = [](const std::string&) { return std::optional<std::string>(); };
    EXPECT_EQ(RunGenExe(steps), GenExeResult::kCancelled);
    EXPECT_TRUE(folders.savedTo.empty());
  }
}

TEST(GenExe, ATargetThatCannotBeWrittenSaysWhy) {
  PackageFolders folders;
  const std::string missingFolder = folders.output + ".missing/";
  folders.output = missingFolder + "House.exe";
  EXPECT_EQ(RunGenExe(folders.Steps(0)), GenExeResult::kWriteFailed);
  ASSERT_EQ(folders.notices.size(), 1u);
  EXPECT_NE(folders.notices[0].find(folders.output), std::string::npos) << folders.notices[0];
  EXPECT_FALSE(std::filesystem::exists(missingFolder));
}

}  // namespace
