#include "app/frame/BakeChoices.h"

#include "app/frame/CommandIds.h"

namespace {

constexpr UINT kModeCommands[] = {Cmd::kModeExteriorBright, Cmd::kModeExteriorHeavy, Cmd::kModeInteriorSoft,
                                  Cmd::kModeExteriorGI, Cmd::kModeInteriorGI};
constexpr unsigned kAmbientOcclusionTip = 129;
constexpr unsigned kGlobalIlluminationTip = 130;

}  // namespace

int ModeOfCommand(UINT modeCommand) {
  for (int i = 0; i < 5; ++i) {
    if (kModeCommands[i] == modeCommand) return i + 1;
  }
  return 0;
}

UINT CommandOfMode(int mode) { return mode >= 1 && mode <= 5 ? kModeCommands[mode - 1] : 0; }

unsigned TipOfModeCommand(UINT modeCommand) {
  const int mode = ModeOfCommand(modeCommand);
  return mode >= 1 && mode <= 3 ? kAmbientOcclusionTip : kGlobalIlluminationTip;
}
