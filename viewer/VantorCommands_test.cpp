// The command ids as the menus carry them, and the interface language of the
// "Language" setting.

#include <gtest/gtest.h>

#include <set>

#include "foundation/text/ResourceStrings.h"
#include "viewer/VantorCommands.h"

namespace vantor {
namespace {

TEST(VantorCommandsTest, EveryCommandHasItsOwnMenuIdInTheToolkitsRange) {
  std::vector<int> commands = {kCmdAbout,      kCmdExit,          kCmdOpenScene, kCmdBirdsEye, kCmdResetView,
                               kCmdFullScreen, kCmdStopAnimation, kCmdNoPages,   kCmdPutEye,   kCmdPerspective,
                               kCmdParallel,   kCmdEditMode,      kCmdRestartTracks, kCmdSpeed1, kCmdSpeed2,
                               kCmdSpeed5,     kCmdSpeed10};
  for (const DisplayMode& mode : kDisplayModes) commands.push_back(mode.command);
  for (const StandardView& view : kStandardViews) commands.push_back(view.command);
  for (int i : {0, 1, kMaxSceneMenuItems - 1}) {
    commands.push_back(kPageCommandBase + i);
    commands.push_back(kAnimationCommandBase + i);
  }
  std::set<int> ids;
  for (int command : commands) {
    const int id = WxMenuId(command);
    EXPECT_GT(id, 0) << command;
    EXPECT_LT(id, 32767) << command;
    EXPECT_EQ(CommandOfWxMenuId(id), command);
    EXPECT_TRUE(ids.insert(id).second) << "shared id " << id;
  }
  // The last page item stays below the first animation item.
  EXPECT_LT(kPageCommandBase + kMaxSceneMenuItems - 1, kAnimationCommandBase);
}

TEST(VantorCommandsTest, OnlyExactlyChineseSelectsTheChineseInterface) {
  const struct {
    const char* setting;
    unsigned language;
  } cases[] = {{"Chinese", kLangChinese}, {"chinese", kLangEnglish}, {"Chinese ", kLangEnglish},
               {"", kLangEnglish},        {"English", kLangEnglish}};
  for (const auto& c : cases) EXPECT_EQ(UILanguageOf(c.setting), c.language) << "'" << c.setting << "'";
}

}  // namespace
}  // namespace vantor
