#include "viewer/VantorCommands.h"

#include "foundation/text/ResourceStrings.h"

namespace vantor {

namespace {
// The fixed commands from 32768 on are carried as command - kHighShift
// (2771 .. 2838), below the page items' range.
constexpr int kHighCommands = 32768;
constexpr int kHighShift = 30000;
}  // namespace

const DisplayMode* FindDisplayMode(int command) {
  if (command < kCmdDisplayModeFirst || command > kCmdDisplayModeLast) return nullptr;
  return &kDisplayModes[command - kCmdDisplayModeFirst];
}

const StandardView* FindStandardView(int command) {
  if (command < kCmdViewStandard || command > kCmdViewBottom) return nullptr;
  return &kStandardViews[command - kCmdViewStandard];
}

int WxMenuId(int command) { return command >= kHighCommands ? command - kHighShift : command; }

int CommandOfWxMenuId(int id) {
  return id >= kHighCommands - kHighShift && id < kPageCommandBase ? id + kHighShift : id;
}

unsigned UILanguageOf(const std::string& setting) { return setting == "Chinese" ? kLangChinese : kLangEnglish; }

}  // namespace vantor
