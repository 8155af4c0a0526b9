#include "tips/Tips.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "foundation/text/ResourceStrings.h"
#include "foundation/system/Settings.h"

namespace {

// Fixes the user-interface language for a scope.
class UILanguage {
 public:
  explicit UILanguage(unsigned language) { SetUILanguage(language); }
  ~UILanguage() { SetUILanguage(0); }
};

std::string TipIn(unsigned language, unsigned id) {
  UILanguage fixed(language);
  return GetTip(id);
}

size_t Characters(const std::string& text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// True when the text holds a CJK ideograph (U+4E00..U+9FFF, lead bytes E4..E9).
bool HasIdeograph(const std::string& text) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0xE4 && byte <= 0xE9) return true;
  }
  return false;
}

TEST(Tips, EveryTipHasItsTextInBothLanguages) {
  for (unsigned id = 103; id <= 150; ++id) {
    const std::string english = TipIn(kLangEnglish, id);
    const std::string chinese = TipIn(kLangChinese, id);
    EXPECT_FALSE(english.empty()) << id;
    EXPECT_FALSE(HasIdeograph(english)) << id << ": " << english;
    EXPECT_TRUE(HasIdeograph(chinese)) << id << ": " << chinese;
    EXPECT_LE(Characters(english), 224u) << id;
    EXPECT_LE(Characters(chinese), 224u) << id;
  }
}

TEST(Tips, TextsAsWritten) {
  const struct {
    unsigned id;
    const char* english;
    const char* chinese;
  } cases[] = {
      {103, "Tirvane supports DAE, KMZ files exported from SketchUp and 3dsMax.",
       "Tirvane可以导入从Sketch Up导出的KMZ文件、DAE文件，还可以导入3dsMax导出的DAE文件(使用OpenCollada插件)."},
      {105, "Access \"Option -> SU plug-in\" to install a export plug-in for SketchUp. ",
       "在选项- SU插件栏目中可以生成一个Sketch Up插件，直接将模型导入Tirvane."},
      {112, "Tick the “grey none edit”to highlight the object being edited.",
       "勾选“灰掉未编辑”可以突出显示当前正在编辑的物体."},
      {114, "Optimizing dynamic object can increase the performance for moving models.",
       "优化动态物体，可以提高运动中模型的运行速度."},
      {146, "Click “update” and you can see the effect immediately.", "点击更新可以立即看到效果变化。"},
      {150, "Close \"edit mode\" to hide helper objects.", "关闭编辑模式可以隐藏所有辅助物体"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TipIn(kLangEnglish, c.id), c.english) << c.id;
    EXPECT_EQ(TipIn(kLangChinese, c.id), c.chinese) << c.id;
  }
  const std::string longest = TipIn(kLangEnglish, 120);
  EXPECT_EQ(Characters(longest), 224u) << "the longest tip is not cut";
  EXPECT_TRUE(longest.ends_with("it is with little performance cost.")) << longest;
}

TEST(Tips, IdsWithoutATipGiveEmptyText) {
  const unsigned ids[] = {0, 1, 102, 151, 0xFFFF, 0x10000 + 103, UINT_MAX};
  for (const unsigned language : {kLangEnglish, kLangChinese}) {
    for (const unsigned id : ids) EXPECT_EQ(TipIn(language, id), "") << language << " " << id;
  }
}

TEST(Tips, FollowTheLanguageSetting) {
  const struct {
    const char* setting;
    const char* tip125;
  } cases[] = {{"Chinese", "开启编辑模式后可以选择编辑物体."},
               {"English", "Open the edit mode to choose the objects to be edited."},
               {"", "Open the edit mode to choose the objects to be edited."}};
  for (const auto& c : cases) {
    CSettingsStore::Instance().SetRegString(SettingNames::kLanguage, c.setting);
    EXPECT_EQ(GetTip(125), c.tip125) << c.setting;
  }
  CSettingsStore::Instance().SetRegString(SettingNames::kLanguage, "Chinese");
  EXPECT_EQ(TipIn(kLangEnglish, 125), cases[1].tip125) << "a fixed language wins";
  CSettingsStore::Instance().SetRegString(SettingNames::kLanguage, "");
}

TEST(Tips, AreATableOfTheirOwn) {
  UILanguage english(kLangEnglish);
  EXPECT_EQ(GetTip(125), "Open the edit mode to choose the objects to be edited.");
  EXPECT_EQ(EngineString(125), "Failed") << "the engine's string of the same id is untouched";
}

}  // namespace
