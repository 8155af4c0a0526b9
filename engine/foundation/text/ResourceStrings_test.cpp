#include "foundation/text/ResourceStrings.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/system/Settings.h"

namespace {

// Sets the "Language" setting for a scope and restores an empty one.
class LanguageSetting {
 public:
  explicit LanguageSetting(const std::string& value) {
    CSettingsStore::Instance().SetRegString(SettingNames::kLanguage, value);
  }
  ~LanguageSetting() { CSettingsStore::Instance().SetRegString(SettingNames::kLanguage, ""); }
};

TEST(ResourceStrings, LanguageFollowsTheSetting) {
  const struct {
    const char* setting;
    const char* failed;
  } cases[] = {{"Chinese", "失败"}, {"English", "Failed"}, {"", "Failed"}, {"chinese", "Failed"}};
  for (const auto& c : cases) {
    LanguageSetting language(c.setting);
    EXPECT_EQ(GetResourceStr(125, kEngineModuleName), c.failed) << c.setting;
  }
  LanguageSetting chinese("Chinese");
  SetUILanguage(kLangEnglish);
  EXPECT_EQ(GetResourceStr(128, kEngineModuleName), "Notice") << "a fixed language wins";
  SetUILanguage(0);
  EXPECT_EQ(GetResourceStr(128, kEngineModuleName), "提示");
}

TEST(ResourceStrings, FallsBackToTheOtherLanguage) {
  SetUILanguage(kLangEnglish);
  EXPECT_EQ(GetResourceStr(173, kEngineModuleName), "初始化声音设备失败，是否安装驱动包");
  SetUILanguage(kLangChinese);
  EXPECT_EQ(GetResourceStr(167, kEngineModuleName), "Registry access fail.");
  SetUILanguage(0);
}

TEST(ResourceStrings, UnknownIdsModulesAndEmptyEntries) {
  SetUILanguage(kLangEnglish);
  EXPECT_EQ(GetResourceStr(9999, kEngineModuleName), "");
  EXPECT_EQ(GetResourceStr(125, "Other.dll"), "");
  EXPECT_EQ(GetResourceStr(125, "corvex.DLL"), "Failed") << "module keys ignore case";
  EXPECT_EQ(GetResourceStr(142, kEngineModuleName), "");
  EXPECT_EQ(GetResourceStr(146, kEngineModuleName), "\nYour current version is:");
  SetUILanguage(0);
}

TEST(ResourceStrings, LongTextsAreCutTo255Characters) {
  std::string chinese;
  for (int i = 0; i < 300; ++i) chinese += "字";
  const std::string table1033 = "1\t" + std::string(300, 'a') + "\n2\tshort\\tand\\\\\n";
  const std::string table2052 = "1\t" + chinese + "\n";
  ASSERT_TRUE(RegisterStringTable("Cut.exe", kLangEnglish, table1033));
  ASSERT_TRUE(RegisterStringTable("Cut.exe", kLangChinese, table2052));
  SetUILanguage(kLangEnglish);
  EXPECT_EQ(GetResourceStr(1, "Cut.exe"), std::string(255, 'a'));
  EXPECT_EQ(GetResourceStr(2, "Cut.exe"), "short\tand\\");
  SetUILanguage(kLangChinese);
  EXPECT_EQ(GetResourceStr(1, "Cut.exe"), chinese.substr(0, 255 * 3));
  SetUILanguage(0);
}

TEST(ResourceStrings, MalformedLinesAreReportedAndSkipped) {
  EXPECT_FALSE(RegisterStringTable("Bad.exe", kLangEnglish, "7\tkept\nno tab here\nx1\ttext\r\n8\tcr\r\n"));
  SetUILanguage(kLangEnglish);
  EXPECT_EQ(GetResourceStr(7, "Bad.exe"), "kept");
  EXPECT_EQ(GetResourceStr(8, "Bad.exe"), "cr");
  SetUILanguage(0);
}

}  // namespace
