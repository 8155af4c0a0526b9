#include "app/frame/BakeChoices.h"

#include "app/frame/CommandIds.h"

namespace {

constexpr UINT kModeCommands[] = {Cmd::kModeExteriorBright, Cmd::kModeExteriorHeavy, Cmd::kModeInteriorSoft,
                                  Cmd::kModeExteriorGI, Cmd::kModeInteriorGI};
constexpr unsigned kAmbientOcclusionTip = 129;
constexpr unsigned kGlobalIlluminationTip = 130;

}  // namespace

std::optional<BakeProfileLevels> ProfileOfAccuracy(UINT accuracyCommand) {
  if (accuracyCommand < Cmd::kAccuracyLow || accuracyCommand > Cmd::kAccuracyHighest) return std::nullopt;
  const int level = static_cast<int>(accuracyCommand - Cmd::kAccuracyLow);
  return BakeProfileLevels{level, level + 1};
}

int ModeOfCommand(UINT modeCommand) {
  for (int i = 0; i < 5; ++i) {
    if (kModeCommands[i] == modeCommand) return i + 1;
  }
  return 0;
}

UINT CommandOfMode(int mode) { return mode >= 1 && mode <= 5 ? kModeCommands[mode - 1] : 0; }

bool IsGlobalIlluminationMode(int mode) { return mode == 4 || mode == 5; }

bool IsAmbientOcclusionMode(int mode) { return mode >= 1 && mode <= 3; }

unsigned TipOfModeCommand(UINT modeCommand) {
  return IsAmbientOcclusionMode(ModeOfCommand(modeCommand)) ? kAmbientOcclusionTip : kGlobalIlluminationTip;
}

std::optional<BakeColours> BakeColoursOfMode(int mode) {
  if (IsGlobalIlluminationMode(mode)) return BakeColours{{0.05f, 0.05f, 0.05f, 1.0f}, {0.3f, 0.3f, 0.3f, 1.0f}};
  if (IsAmbientOcclusionMode(mode)) return BakeColours{{0.7f, 0.7f, 0.7f, 1.0f}, {0.2f, 0.2f, 0.2f, 1.0f}};
  return std::nullopt;
}
