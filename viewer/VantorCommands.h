#pragma once
// The viewer's commands: the ids of its main menu, the resolutions of the
// display-mode items, the seven standard views, and the id ranges of the
// page and animation items that are built from the open scene.
//
// wx takes menu ids below 32767 only; WxMenuId and CommandOfWxMenuId map
// the command ids to the ids the menus carry and back.

#include <string>

#include "foundation/math/VertexTypes.h"

namespace vantor {

enum Command : int {
  kCmdAbout = 104,
  kCmdExit = 105,
  kCmdOpenScene = 32771,
  kCmdBirdsEye = 32772,
  kCmdResetView = 32775,
  kCmdFullScreen = 32776,
  kCmdDisplayModeFirst = 32791,  // "1400*900@60"
  kCmdDisplayModeLast = 32802,   // "640*480@60"
  kCmdStopAnimation = 32807,
  kCmdNoPages = 32811,           // the page popup's placeholder; handled by nobody
  kCmdPutEye = 32813,
  kCmdPerspective = 32818,
  kCmdParallel = 32819,
  kCmdViewStandard = 32821,      // "Stanrand"
  kCmdViewTop = 32822,
  kCmdViewFront = 32823,
  kCmdViewLeft = 32824,
  kCmdViewRight = 32825,
  kCmdViewBack = 32826,
  kCmdViewBottom = 32827,
  kCmdEditMode = 32829,
  kCmdRestartTracks = 32831,
  kCmdSpeed1 = 32833,
  kCmdSpeed2 = 32834,
  kCmdSpeed5 = 32836,
  kCmdSpeed10 = 32838,
};

// Page item i carries kPageCommandBase + i, animation item i
// kAnimationCommandBase + i. The ranges are disjoint and each holds
// kMaxSceneMenuItems items, so no scene's pages reach its animations' ids
// and neither reaches the fixed commands.
inline constexpr int kPageCommandBase = 10000;
inline constexpr int kAnimationCommandBase = 20000;
inline constexpr int kMaxSceneMenuItems = 10000;

struct DisplayMode {
  int command;
  const char* text;
  int width;
  int height;
};
inline constexpr DisplayMode kDisplayModes[] = {
    {32791, "1400*900@60", 1400, 900},  {32792, "1360*1024@60", 1360, 1024}, {32793, "1360*768@60", 1360, 768},
    {32794, "1280*1064@60", 1280, 1064}, {32795, "1280*960@60", 1280, 960},  {32796, "1280*720@60", 1280, 720},
    {32797, "1024*768@60", 1024, 768},  {32798, "848*480@60", 848, 480},    {32799, "800*600@60", 800, 600},
    {32800, "720*576@60", 720, 576},    {32801, "720*480@60", 720, 480},    {32802, "640*480@60", 640, 480},
};

// A standard view: the new eye is the current centre plus direction times
// the eye's distance to it (for "Stanrand": the scene's centre plus the
// direction times the scene's radius); the new up as given.
struct StandardView {
  int command;
  const char* text;
  VERTEX3D direction;
  VERTEX3D up;
  bool fromSceneCentre;
};
inline const StandardView kStandardViews[] = {
    {kCmdViewStandard, "Stanrand", VERTEX3D(1, 1, 1), VERTEX3D(0, 0, 1), true},
    {kCmdViewTop, "Top View", VERTEX3D(0, 0, 1), VERTEX3D(0, 1, 0), false},
    {kCmdViewFront, "Front View", VERTEX3D(0, 1, 0), VERTEX3D(0, 0, 1), false},
    {kCmdViewLeft, "Left View", VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 1), false},
    {kCmdViewRight, "Right View", VERTEX3D(-1, 0, 0), VERTEX3D(0, 0, 1), false},
    {kCmdViewBack, "Back View", VERTEX3D(0, -1, 0), VERTEX3D(0, 0, 1), false},
    {kCmdViewBottom, "Bottom View", VERTEX3D(0, 0, -1), VERTEX3D(0, -1, 0), false},
};

const DisplayMode* FindDisplayMode(int command);
const StandardView* FindStandardView(int command);

// The menu id of a command and the command of a menu id.
int WxMenuId(int command);
int CommandOfWxMenuId(int id);

// The interface language of a "Language" setting: exactly "Chinese" is
// 2052, anything else 1033.
unsigned UILanguageOf(const std::string& setting);

}  // namespace vantor
