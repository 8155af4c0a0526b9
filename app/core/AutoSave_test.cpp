// The auto-save's backup names, its skip rules and its one failure report.

#include "app/core/AutoSave.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "api/SceneViewerStub.h"
#include "api/iTirvaneEngine.h"
#include "app/core/StatusBarMan.h"
#include "document/stream/ZipedFile.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::MakeTempSubdir;

TEST(AutoSaveNameTest, BackupsLieBesideTheSceneAndNeverSavedScenesInTheDataFolder) {
  const struct {
    const char* scene;
    const char* backup;
  } cases[] = {
      {"/p/house.kqv", "/p/house.kqv.Back"},
      {"/p/HOUSE.KQV", "/p/HOUSE.KQV.Back"},
      {"/m/tree.dae", "/m/tree.dae.kqv.Back"},
      {"/m/tree", "/m/tree.kqv.Back"},
      {"/m.d/tree", "/m.d/tree.kqv.Back"},
      {"", "/data/untitle.kqv.Back"},
  };
  for (const auto& c : cases) EXPECT_EQ(AutoSaveBackupName(c.scene, "/data"), c.backup) << c.scene;
}

TEST(AutoSaveNameTest, TheDataFolderFollowsTheDesktopRules) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  setenv("XDG_DATA_HOME", "/x/share", 1);
  EXPECT_EQ(AutoSaveDataFolder(), "/x/share/NorvikSoft/Tirvane4");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(AutoSaveDataFolder(), std::string(std::getenv("HOME")) + "/.local/share/NorvikSoft/Tirvane4");
  if (saved) setenv("XDG_DATA_HOME", saved, 1);
}

TEST(AutoSaveTest, TheIntervalIsFiveMinutesUnlessAPositiveOneIsSet) {
  TirvaneEngineAPI::iTirvaneEngine* engine = InitGlobalEngineObject(nullptr);
  for (int stored : {0, -3}) {
    engine->SetRegDword("AutoSaveTimeMins", static_cast<DWORD>(stored));
    EXPECT_EQ(AutoSaveMinutes(*engine), 5) << stored;
    DWORD now = 0;
    EXPECT_TRUE(engine->GetRegDword("AutoSaveTimeMins", &now));
    EXPECT_EQ(now, 5u);
  }
  engine->SetRegDword("AutoSaveTimeMins", 12);
  EXPECT_EQ(AutoSaveMinutes(*engine), 12);
}

class FullScreenViewer : public SceneViewerStub {
 public:
  bool IsFullScreen() override { return fullScreen; }
  bool fullScreen = false;
};

class AutoSaveRunTest : public ::testing::Test {
 protected:
  AutoSaveRunTest() : dir(MakeTempSubdir("autosave")) {
    engine = InitGlobalEngineObject(nullptr);
    scene = engine->CreateScene(nullptr);
    bool noView = false;
    EXPECT_GE(scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView), 0);
    scene->SetFilePath(dir + "house.kqv");
    engine->SetRegInt("AutoSave", 1);
    context.engine = engine;
    context.scene = scene.get();
    context.viewer = &viewer;
    context.modified = true;
    context.dataFolder = dir + "data";
  }
  std::string dir;
  TirvaneEngineAPI::iTirvaneEngine* engine = nullptr;
  ref_pointer<TirvaneEngineAPI::IScene> scene;
  FullScreenViewer viewer;
  AutoSaveContext context;
};

TEST_F(AutoSaveRunTest, AModifiedSceneIsBackedUpUnlessSomethingSaysNo) {
  std::string path;
  EXPECT_EQ(RunAutoSave(context, &path), AutoSaveResult::kWritten);
  EXPECT_EQ(path, dir + "house.kqv.Back");
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(scene->GetFilePath(), dir + "house.kqv");

  ref_pointer<TirvaneEngineAPI::IBakeEngine> bake = engine->CreateBakeEngine(scene.get(), nullptr);
  const struct {
    const char* what;
    std::function<void(AutoSaveContext&)> change;
    AutoSaveResult result;
  } skips[] = {
      {"no changes", [](AutoSaveContext& c) { c.modified = false; }, AutoSaveResult::kNotModified},
      {"no scene", [](AutoSaveContext& c) { c.scene = nullptr; }, AutoSaveResult::kNoScene},
      {"full screen", [this](AutoSaveContext&) { viewer.fullScreen = true; }, AutoSaveResult::kBusy},
      {"an image being rendered", [this](AutoSaveContext&) { viewer.m_bRenderToImage = true; },
       AutoSaveResult::kBusy},
      {"switched off", [this](AutoSaveContext&) { engine->SetRegInt("AutoSave", 0); },
       AutoSaveResult::kSwitchedOff},
      {"a bake started (running or paused)",
       [&bake](AutoSaveContext& c) {
         c.bake = bake.get();
         bake->Started() = true;
       },
       AutoSaveResult::kBusy},
  };
  for (const auto& skip : skips) {
    std::filesystem::remove(path);
    AutoSaveContext c = context;
    viewer.fullScreen = false;
    viewer.m_bRenderToImage = false;
    engine->SetRegInt("AutoSave", 1);
    skip.change(c);
    EXPECT_EQ(RunAutoSave(c, nullptr), skip.result) << skip.what;
    EXPECT_FALSE(std::filesystem::exists(path)) << skip.what;
  }
  ref_pointer<TirvaneEngineAPI::IScene> empty = engine->CreateScene(nullptr);
  context.scene = empty.get();
  EXPECT_EQ(RunAutoSave(context, nullptr), AutoSaveResult::kNoScene);
}

TEST_F(AutoSaveRunTest, ABackupThatCannotBeWrittenLeavesThePreviousOneWhole) {
  std::string path;
  ASSERT_EQ(RunAutoSave(context, &path), AutoSaveResult::kWritten);
  const std::string good = testing_support::ReadFileBytes(path);
  // The disk fills up part-way through the next backup.
  FileSerializer::ZipedFileWriter::InjectWriteFailureAfter(static_cast<int64_t>(good.size() / 2));
  const AutoSaveResult result = RunAutoSave(context, &path);
  FileSerializer::ZipedFileWriter::InjectWriteFailureAfter(-1);
  EXPECT_EQ(result, AutoSaveResult::kFailed);
  EXPECT_EQ(testing_support::ReadFileBytes(path), good);
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1u);  // no temporary file left beside it
}

TEST_F(AutoSaveRunTest, ANeverSavedSceneGoesToTheDataFolderAndAFailureIsReportedOnce) {
  scene->SetFilePath("");
  std::string path;
  EXPECT_EQ(RunAutoSave(context, &path), AutoSaveResult::kWritten);
  EXPECT_EQ(path, dir + "data/untitle.kqv.Back");
  EXPECT_TRUE(std::filesystem::exists(path));

  ref_pointer<CStatusBarMan> bar = new CStatusBarMan();
  CAutoSaveReporter reporter;
  scene->SetFilePath(dir + "gone/house.kqv");
  EXPECT_EQ(RunAutoSave(context, &path), AutoSaveResult::kFailed);
  reporter.Report(AutoSaveResult::kFailed, path);
  const std::string shown = bar->GetInfoText();
  EXPECT_NE(shown.find(path), std::string::npos);
  bar->SetInfoText("tip");
  reporter.Report(AutoSaveResult::kFailed, path);
  EXPECT_EQ(bar->GetInfoText(), "tip");
  reporter.Report(AutoSaveResult::kWritten, path);
  reporter.Report(AutoSaveResult::kFailed, path);
  EXPECT_EQ(bar->GetInfoText(), shown);
}

}  // namespace
