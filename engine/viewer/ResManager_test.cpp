// The process's display modes for the full-screen view, on a private X
// server of a known size and without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "XvfbServer.h"
#include "foundation/system/Settings.h"
#include "viewer/ResManager.h"

namespace {

struct DisplayScope {
  explicit DisplayScope(const char* display) {
    if (const char* was = std::getenv("DISPLAY")) saved = was, had = true;
    if (display) {
      setenv("DISPLAY", display, 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  ~DisplayScope() {
    if (had) {
      setenv("DISPLAY", saved.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
    CSettingsStore::SetDisplayModeProvider(nullptr);
  }
  std::string saved;
  bool had = false;
};

TEST(ResManagerTest, SwitchesOnlyToListedModesAndTellsTheSettingsTheScreenSize) {
  testing_support::XvfbServer server(640, 480);
  ASSERT_TRUE(server.Running()) << server.Error();
  DisplayScope display(server.DisplayName().c_str());
  ResManager manager;
  ASSERT_FALSE(manager.GetModes().empty());
  EXPECT_FALSE(manager.ChangeRes(1234, 567, 24)) << "no such mode: nothing changes";
  EXPECT_FALSE(manager.ChangeRes(640, 480, 16)) << "no such depth";
  EXPECT_TRUE(manager.ChangeRes(640, 480, 24));
  EXPECT_EQ(manager.GetCurrentMode().width, 640);
  manager.RestoreResolution();
  InstallDisplayModeProvider();
  const DisplayMode mode = CSettingsStore::CurrentDisplayMode();
  EXPECT_EQ(mode.width, 640);
  EXPECT_EQ(mode.height, 480);
}

TEST(ResManagerTest, WithoutAnXServerTheFallbackStays) {
  DisplayScope display(nullptr);
  ResManager manager;
  EXPECT_TRUE(manager.GetModes().empty());
  EXPECT_FALSE(manager.ChangeRes(1024, 768, 24));
  InstallDisplayModeProvider();
  const DisplayMode mode = CSettingsStore::CurrentDisplayMode();
  EXPECT_EQ(mode.width, CSettingsStore::kFallbackDisplayMode.width);
  EXPECT_EQ(mode.height, CSettingsStore::kFallbackDisplayMode.height);
}

}  // namespace
