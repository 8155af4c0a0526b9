#include "foundation/system/Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/TestSupport.h"

namespace {

using testing_support::MakeTempSubdir;
using testing_support::MessageBoxRecorder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() : m_folder(MakeTempSubdir("settings")), m_store(m_folder + "settings.ini") {}
  ~SettingsTest() override { CSettingsStore::SetDisplayModeProvider(nullptr); }
  std::string m_folder;
  CSettingsStore m_store;
};

TEST_F(SettingsTest, MissingValuesFollowTheirRules) {
  const char* names[] = {SettingNames::kLanguage,       SettingNames::kInstallDir,
                         SettingNames::kCompabilityMode, SettingNames::kImportDouble,
                         SettingNames::kSkipKMZSetting,  SettingNames::kAutoSave,
                         SettingNames::kAutoSaveTimeMins, SettingNames::kExportResW,
                         SettingNames::kExportResH,      SettingNames::kVideoResW,
                         SettingNames::kVideoResH,       SettingNames::kAudioFilePath};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(m_store.GetRegInt(name), 0);
    DWORD untouched = 77;
    EXPECT_FALSE(m_store.GetRegDword(name, &untouched));
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(m_store.GetRegString(name), "");
  }
  EXPECT_FALSE(m_store.IsEnglish()) << "a missing language is not \"English\"";
  EXPECT_EQ(m_store.GetCompabilityMode(), 0);
  EXPECT_EQ(m_store.GetImportDouble(), 0);
  EXPECT_EQ(m_store.GetUserInstallDir(), "");
  EXPECT_FALSE(std::filesystem::exists(m_store.GetFilePath())) << "reading creates nothing";
}

TEST_F(SettingsTest, FullScreenSizeFallsBackToDisplayModeValueByValue) {
  int width = -1, height = -1;
  m_store.GetFullScreenSetting(&width, &height);
  EXPECT_EQ(width, CSettingsStore::kFallbackDisplayMode.width);
  EXPECT_EQ(height, CSettingsStore::kFallbackDisplayMode.height);

  CSettingsStore::SetDisplayModeProvider([] { return DisplayMode{1920, 1200}; });
  m_store.GetFullScreenSetting(&width, &height);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1200);

  ASSERT_TRUE(m_store.WriteDword(SettingsHive::kMachine,
                                 std::string(kEngineSettingsKey) + "\\FullScreenSetting", "WIDTH", 800));
  m_store.GetFullScreenSetting(&width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 1200);

  ASSERT_EQ(m_store.SetFullScreenSetting(1280, 720), 0);
  m_store.GetFullScreenSetting(&width, nullptr);
  m_store.GetFullScreenSetting(nullptr, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
}

TEST_F(SettingsTest, ValuesRoundTripThroughTheFileWithTheirTypes) {
  ASSERT_EQ(m_store.SetRegInt(SettingNames::kAutoSave, -1), 0);
  ASSERT_EQ(m_store.SetRegDword(SettingNames::kAutoSaveTimeMins, 12), 0);
  const std::string awkward = "C:\\a=b|%41\n[x]\t中文 ";
  ASSERT_EQ(m_store.SetRegString(SettingNames::kAudioFilePath, awkward), 0);
  ASSERT_EQ(m_store.SetCompabilityMode(true), 0);
  ASSERT_EQ(m_store.SetImportDouble(3), 0);
  ASSERT_EQ(m_store.SetUserInstallDir("/opt/tirvane"), 0);
  ASSERT_EQ(m_store.SetRegString(SettingNames::kLanguage, "English"), 0);

  CSettingsStore reader(m_store.GetFilePath());  // as another process would
  EXPECT_EQ(reader.GetRegInt(SettingNames::kAutoSave), -1);
  DWORD minutes = 0;
  EXPECT_TRUE(reader.GetRegDword("autosavetimemins", &minutes)) << "names ignore case";
  EXPECT_EQ(minutes, 12u);
  EXPECT_EQ(reader.GetRegString(SettingNames::kAudioFilePath), awkward);
  EXPECT_EQ(reader.GetCompabilityMode(), 1);
  EXPECT_EQ(reader.GetImportDouble(), 3);
  EXPECT_EQ(reader.GetUserInstallDir(), "/opt/tirvane");
  EXPECT_EQ(reader.GetRegString(SettingNames::kInstallDir), "") << "the user value is apart";
  EXPECT_TRUE(reader.IsEnglish());

  // A value of the other type reads as missing.
  EXPECT_EQ(reader.GetRegString(SettingNames::kAutoSave), "");
  EXPECT_EQ(reader.GetRegInt(SettingNames::kLanguage), 0);
  DWORD untouched = 5;
  EXPECT_FALSE(reader.GetRegDword(SettingNames::kLanguage, &untouched));
  EXPECT_EQ(untouched, 5u);

  // A change made through one store is seen by the other.
  ASSERT_EQ(reader.SetRegString(SettingNames::kLanguage, "Chinese"), 0);
  EXPECT_FALSE(m_store.IsEnglish());

  for (const auto& entry : std::filesystem::directory_iterator(m_folder))
    EXPECT_EQ(entry.path().filename(), "settings.ini") << "no temporary file is left";
}

TEST_F(SettingsTest, LongStringsAreCutToTheBuffer) {
  ASSERT_EQ(m_store.SetRegString("Long", std::string(3000, 'a')), 0);
  EXPECT_EQ(m_store.GetRegString("Long"), std::string(2047, 'a'));
  // A three-byte character across the limit is left out whole.
  ASSERT_EQ(m_store.SetRegString("Long", std::string(2046, 'a') + "中b"), 0);
  EXPECT_EQ(m_store.GetRegString("Long"), std::string(2046, 'a'));
}

TEST_F(SettingsTest, UnwritableFolderShowsBoxAndFails) {
  ASSERT_TRUE(WriteFileBytes(m_folder + "plain-file", "x"));
  CSettingsStore blocked(m_folder + "plain-file/sub/settings.ini");
  MessageBoxRecorder boxes;
  EXPECT_EQ(blocked.SetRegString(SettingNames::kLanguage, "English"), E_FAIL);
  EXPECT_EQ(blocked.SetRegInt(SettingNames::kAutoSave, 1), E_FAIL);
  EXPECT_EQ(blocked.SetRegDword(SettingNames::kExportResW, 640), E_FAIL);
  EXPECT_EQ(blocked.SetFullScreenSetting(640, 480), E_FAIL);
  ASSERT_EQ(boxes.Count(), 4u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Registry access fail.");
  EXPECT_EQ(boxes.Boxes()[0].caption, "Notice");
  EXPECT_EQ(blocked.GetRegString(SettingNames::kLanguage), "") << "a failed write changes nothing";
  EXPECT_EQ(blocked.GetRegInt(SettingNames::kAutoSave), 0);
}

TEST_F(SettingsTest, WritesGoToTheLinkedFileAndClearTemporariesOfKilledWrites) {
  namespace fs = std::filesystem;
  fs::create_directories(m_folder + "real");
  ASSERT_TRUE(WriteFileBytes(m_folder + "real/settings.ini", ""));
  fs::create_symlink("real/settings.ini", m_folder + "link.ini");
  ASSERT_TRUE(WriteFileBytes(m_folder + "real/settings.ini.saving-AbC123", "left by a killed write"));
  CSettingsStore linked(m_folder + "link.ini");
  ASSERT_EQ(linked.SetRegString(SettingNames::kLanguage, "English"), 0);
  EXPECT_TRUE(fs::is_symlink(m_folder + "link.ini"));
  EXPECT_NE(ReadFileBytes(m_folder + "real/settings.ini").find("English"), std::string::npos);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(m_folder + "real")) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(CSettingsStore(m_folder + "link.ini").GetRegString(SettingNames::kLanguage), "English");
}

TEST_F(SettingsTest, LinesThatCannotBeReadAreKept) {
  const std::string file =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NorvikSoft\\Tirvane4\\Language]\n"
      "@=string:Chinese\n"
      "line without sense\n"
      "Broken=dword:12x\n"
      "# a note\n";
  ASSERT_TRUE(WriteFileBytes(m_store.GetFilePath(), file));
  EXPECT_EQ(m_store.GetRegString(SettingNames::kLanguage), "Chinese");
  EXPECT_EQ(m_store.ReadDword(SettingsHive::kMachine,
                              std::string(kEngineSettingsKey) + "\\Language", "Broken"),
            std::nullopt);
  ASSERT_EQ(m_store.SetRegInt(SettingNames::kAutoSave, 1), 0);
  const std::string rewritten = ReadFileBytes(m_store.GetFilePath());
  for (const char* kept : {"line without sense\n", "Broken=dword:12x\n", "# a note\n"})
    EXPECT_NE(rewritten.find(kept), std::string::npos) << kept;
  EXPECT_EQ(m_store.GetRegString(SettingNames::kLanguage), "Chinese");
  EXPECT_EQ(m_store.GetRegInt(SettingNames::kAutoSave), 1);
}

TEST_F(SettingsTest, ConcurrentReadersSeeWholeValues) {
  ASSERT_EQ(m_store.SetRegString(SettingNames::kLanguage, "English"), 0);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!done.load()) {
        const std::string value = m_store.GetRegString(SettingNames::kLanguage);
        if (value != "English" && value != "Chinese") ++bad;
      }
    });
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(m_store.SetRegString(SettingNames::kLanguage, i % 2 ? "English" : "Chinese"), 0);
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(SettingsPath, ConfigFolderThenXdgThenHome) {
  const std::string saved = std::getenv("TIRVANE_CONFIG_DIR");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = xdg ? xdg : "";
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";

  setenv("TIRVANE_CONFIG_DIR", "/cfg", 1);
  EXPECT_EQ(CSettingsStore::DefaultSettingsPath(), "/cfg/settings.ini");
  unsetenv("TIRVANE_CONFIG_DIR");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(CSettingsStore::DefaultSettingsPath(), "/xdg/NorvikSoft/Tirvane4/settings.ini");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(CSettingsStore::DefaultSettingsPath(), "/home/u/.config/NorvikSoft/Tirvane4/settings.ini");

  setenv("TIRVANE_CONFIG_DIR", saved.c_str(), 1);
  if (xdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (home) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

TEST(SettingsPath, CacheFolderThenXdgThenHome) {
  const std::string saved = std::getenv("TIRVANE_CACHE_DIR");
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const std::string savedXdg = xdg ? xdg : "";
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";

  setenv("TIRVANE_CACHE_DIR", "/cache", 1);
  EXPECT_EQ(UserCacheFolder(), "/cache/");
  unsetenv("TIRVANE_CACHE_DIR");
  setenv("XDG_CACHE_HOME", "/xdg", 1);
  EXPECT_EQ(UserCacheFolder(), "/xdg/NorvikSoft/Tirvane4/");
  // A relative XDG folder is ignored, as the base directory rules say.
  setenv("XDG_CACHE_HOME", "relative", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(UserCacheFolder(), "/home/u/.cache/NorvikSoft/Tirvane4/");
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(UserCacheFolder(), "/home/u/.cache/NorvikSoft/Tirvane4/");

  setenv("TIRVANE_CACHE_DIR", saved.c_str(), 1);
  if (xdg) setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1);
  if (home) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

TEST(SettingsPath, ProcessStoreIsUsableWithoutEngine) {
  CSettingsStore& store = CSettingsStore::Instance();
  EXPECT_EQ(store.GetFilePath(), CSettingsStore::DefaultSettingsPath());
  ASSERT_EQ(store.SetRegString("TestOnlySetting", "value"), 0);
  EXPECT_EQ(GetTirvaneRegValueString_S("TestOnlySetting", nullptr), "value");
  EXPECT_EQ(GetTirvaneRegValueString_S("NoSuchSetting"), "");
}

}  // namespace
