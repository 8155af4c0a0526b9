// Start-up helpers of the application object and the status bar's tips and
// progress, without windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "api/IXContext.h"
#include "app/core/AppStrings.h"
#include "app/core/StatusBarMan.h"
#include "app/TirSoftApp.h"
#include "app/frame/ImageExport.h"
#include "app/UICallBackImp.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::MakeTempSubdir;
using testing_support::MessageBoxRecorder;

class FakeDevice : public TirvaneEngineAPI::IXContext {
 public:
  FakeDevice(bool supported, bool intel) : m_bSupported(supported), m_bIntel(intel) {}
  bool IsHWSupported() override { return m_bSupported; }
  bool IsCreated() override { return true; }
  bool IsIntel() override { return m_bIntel; }

 private:
  bool m_bSupported, m_bIntel;
};

TEST(StartUpTest, ARefusedDeviceShowsEachReasonThenOnePage) {
  const struct {
    bool supported, intel, english;
    size_t boxes;
    const char* page;  // "" for none
  } cases[] = {
      {true, false, true, 0, ""},
      {false, false, true, 1, "/en"},
      {true, true, false, 1, "/cn"},
      {false, true, true, 2, "/en"},
  };
  for (const auto& c : cases) {
    MessageBoxRecorder boxes;
    FakeDevice device(c.supported, c.intel);
    std::vector<std::string> pages;
    const bool accepted = CheckGraphicsDevice(&device, c.english, [&pages](const std::string& url) {
      pages.push_back(url);
    });
    EXPECT_EQ(accepted, c.boxes == 0);
    EXPECT_EQ(boxes.Count(), c.boxes);
    if (c.boxes > 0) {
      ASSERT_EQ(pages.size(), 1u);
      EXPECT_TRUE(pages[0].ends_with(c.page)) << pages[0];
      EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
    } else {
      EXPECT_TRUE(pages.empty());
    }
  }
  MessageBoxRecorder boxes;
  EXPECT_FALSE(CheckGraphicsDevice(nullptr, true, {}));
  EXPECT_EQ(boxes.Boxes().at(0).text, AppString(255));
}

TEST(StartUpTest, SoundFoldersCountOnlyWithTheirBarAndAnEmptyEntryEndsTheList) {
  const struct {
    const char* value;
    std::vector<std::string> folders;
  } cases[] = {
      {"", {}},
      {"/a", {}},
      {"/a|", {"/a"}},
      {"/a|/b", {"/a"}},
      {"/a||/b|", {"/a"}},
      {"/a|/b|", {"/a", "/b"}},
      {"|/a|", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSoundFolders(c.value), c.folders) << c.value;
}

TEST(StartUpTest, SoundFilesAreFoundTwoFoldersDeepByTheirExactExtensionAndOnce) {
  const std::string root = MakeTempSubdir("sounds");
  std::filesystem::create_directories(root + "a/b/c");
  for (const char* name : {"top.wav", "UPPER.WAV", "a/one.wav", "a/b/two.wav", "a/b/c/three.wav", "a/b/note.txt"}) {
    testing_support::WriteFileBytes(root + name, "RIFF");
  }
  std::vector<std::string> files;
  CTirSoftApp::SearchFiles(root.substr(0, root.size() - 1), 0, files, ".wav");
  CTirSoftApp::SearchFiles(root + "a", 0, files, ".wav");  // overlaps the first
  std::vector<std::string> names;
  for (const std::string& f : files) names.push_back(f.substr(root.size()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a/b/c/three.wav", "a/b/two.wav", "a/one.wav", "top.wav"}));
  EXPECT_EQ(files.size(), 4u);
  std::vector<std::string> shallow;
  CTirSoftApp::SearchFiles(root.substr(0, root.size() - 1), 1, shallow, ".wav");
  EXPECT_EQ(shallow.size(), 2u);  // the folder and one level below it
  CTirSoftApp::SearchFiles("", 0, shallow, ".wav");
  EXPECT_EQ(shallow.size(), 2u);
}

TEST(StartUpTest, NamesOfTheProgramAndOfNumberedFiles) {
  EXPECT_EQ(ModuleNameFromPath("/usr/bin/tirvane"), "tirvane");
  EXPECT_EQ(ModuleNameFromPath("C:\\p\\Tirvane.4.exe"), "Tirvane");
  const std::string first = MakeNumberedFileTitle("/p/view.jpg");
  const int n = std::stoi(first.substr(4));
  EXPECT_EQ(first.substr(0, 4), "view");
  EXPECT_EQ(MakeNumberedFileTitle("/p/noext"), "noext" + std::to_string(n + 1));
  EXPECT_EQ(MakeNumberedFileTitle("/p/a.b.png"), "a.b" + std::to_string(n + 2));
}

TEST(StatusBarTest, TipsRotateFromTheListAndProgressTakesOverFromText) {
  ref_pointer<CStatusBarMan> bar = new CStatusBarMan();
  int shown = 0;
  bar->SetTipShownHook([&shown] { ++shown; });
  bar->ShowRandomTip();
  EXPECT_EQ(shown, 0);
  bar->AddTip("only tip");
  for (int i = 0; i < 3; ++i) bar->ShowRandomTip();
  EXPECT_EQ(bar->GetInfoText(), "only tip");
  EXPECT_EQ(shown, 3);
  bar->ClearTips();
  bar->SetInfoText("last");
  bar->ShowRandomTip();
  EXPECT_EQ(bar->GetInfoText(), "last");

  UICallBackImp ui;
  ui.BeginProgress("Loading");
  EXPECT_EQ(bar->GetInfoText(), "Loading");
  ui.SetProgress(0.5f);
  EXPECT_EQ(bar->GetInfoText(), "");
  EXPECT_EQ(bar->GetProgressValue(), 50);
  ui.StepProgress(0.4f);
  ui.StepProgress(0.3f);
  EXPECT_EQ(bar->GetProgressValue(), 120);  // passed on as it is
  bar->AddTip("tip");
  ui.ShowRandomTip();
  EXPECT_EQ(bar->GetInfoText(), "tip");
  ui.EndProgress();
  EXPECT_EQ(bar->GetInfoText(), "");
}

TEST(StatusBarTest, OnlyReportsThatChangeTheGaugeAreDrawn) {
  ref_pointer<CStatusBarMan> bar = new CStatusBarMan();
  std::vector<int> drawn;
  bar->SetProgressShownHook([&drawn](int position) { drawn.push_back(position); });
  UICallBackImp ui;
  for (int i = 0; i <= 1000; ++i) ui.SetProgress(i / 1000.0f);
  EXPECT_EQ(drawn.size(), 100u);  // 1 .. 100
  EXPECT_EQ(drawn.back(), 100);
  drawn.clear();
  ui.BeginProgress("Saving");
  ui.SetProgress(1.0f);  // the caption gives way to the gauge
  ui.SetProgress(std::nanf(""));
  EXPECT_EQ(drawn, (std::vector<int>{100, 0}));
}

TEST(StatusBarTest, AValuePromptKeepsTheValueWhenCancelled) {
  UICallBackImp ui;
  UICallBackImp::SetValuePrompt([](const std::string& prompt, float& value) {
    if (prompt != "Scale") return false;
    value = 2.5f;
    return true;
  });
  float value = 1.0f;
  EXPECT_FALSE(ui.InputValue("Other", value));
  EXPECT_EQ(value, 1.0f);
  EXPECT_TRUE(ui.InputValue("Scale", value));
  EXPECT_EQ(value, 2.5f);
  UICallBackImp::SetValuePrompt({});
}

}  // namespace
