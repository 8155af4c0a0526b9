#pragma once
// The main program's command ids and the table that maps them to window ids
// of the toolkit, whose ids must stay below 32767. Every ribbon element and
// menu item carries the wx id of its command; handlers translate back.

#include <cstddef>

#include "platform/WinTypes.h"

namespace Cmd {
// Application menu, quick-access toolbar and the document's commands.
inline constexpr UINT kNew = 57600, kOpen = 57601, kClose = 57602, kSave = 57603, kSaveAs = 57604, kExit = 57665;
inline constexpr UINT kImport = 32773, kImportAsComponent = 32850, kExport = 32849;
inline constexpr UINT kOnline = 50214, kOptions = 50203;
inline constexpr UINT kUndo = 32818, kRedo = 32819;
// "Basic": editing.
inline constexpr UINT kMove = 50204, kSelect = 50205, kCopy = 50206, kCut = 50207, kDelete = 50208, kPaste = 50209;
// Camera.
inline constexpr UINT kCamera = 50217, kResetMenu = 50219, kFovSlider = 50218, kProjection = 267, kViewMenu = 266;
// Bake.
inline constexpr UINT kAccuracyMenu = 50202, kModeMenu = 50215, kBake = 50195;
inline constexpr UINT kAccuracyLow = 32820, kAccuracyMid = 32821, kAccuracyHigh = 32822, kAccuracyHighest = 32823;
inline constexpr UINT kModeExteriorBright = 32832, kModeExteriorHeavy = 32833, kModeInteriorGI = 32834,
                      kModeInteriorSoft = 32835, kModeExteriorGI = 32836;
// Materials.
inline constexpr UINT kMaterialPanel = 32895, kPresetWindows = 50192, kPresetGlass = 50191, kPresetMetal = 50193,
                      kPresetPlastic = 50190, kPresetStone = 50189, kPresetWater = 50194, kPresetChina = 50226,
                      kPresetTimberFloor = 50227;
// Add.
inline constexpr UINT kAddOmni = 50196, kAddSpot = 50197, kAddIes = 50220, kAddArea = 50225, kAddBoxProbe = 50198,
                      kAddPlaneProbe = 50199, kAddCliper = 50200;
// View and output.
inline constexpr UINT kEditMode = 32898, kAnimation = 50213, kGenExe = 50211, kRender = 50210, kBulkRender = 50212;
inline constexpr UINT kHotSpot = 50221, kPanoramaGenerate = 50222, kPanoramaClear = 50223, kPanoramaManage = 50224;
inline constexpr UINT kFullScreen = 50216;
// The animation video window ("Export Avi", "Bulk Avi").
inline constexpr UINT kVideoExport = 50228;
// The status bar's command: every dropped-model download is cancelled.
inline constexpr UINT kCancelDownloads = 60601;
// The first-person camera (no element carries it).
inline constexpr UINT kFirstPerson = 32840;
// Menu items of the menu buttons.
inline constexpr UINT kBirdsEye = 32838, kPutViewPoint = 32877, kMoveSpeed = 32878;
inline constexpr UINT kResetCamera = 32874, kRenderParam = 32961, kPanelStates = 32977;
inline constexpr UINT kParallelProjection = 32856, kPerspectiveProjection = 32858;
inline constexpr UINT kViewStandard = 32872, kViewTop = 32860, kViewFront = 32864, kViewLeft = 32868,
                      kViewRight = 32870, kViewBack = 32866, kViewBottom = 32862;
// The page caption bar's context menu.
inline constexpr UINT kAddPage = 32794, kDeletePage = 32913, kExportPage = 32956, kImportPage = 32957,
                      kUpdatePage = 32979;
inline constexpr UINT kPagesPanel = 32892, kFuncPanel = 32893, kMaterialPanelItem = 32896;
inline constexpr UINT kAlwaysUpdate = 32900, kFastRespons = 32902, kRenderWithBake = 32904, kCompatibleMode = 32906,
                      kMarkAllObjs = 33020, kLockAllClipPlanes = 32908, kAutoBackup = 32963, kDirectSelect = 33011,
                      kGrayNoEdit = 33013, kUpdateBoxProbe = 32909, kSimpleEnv = 33022;
// The 3D view's context menu (menu 206) and the frame's editing, scene-object
// and model rows.
inline constexpr UINT kMenuDelete = 32782, kHide = 32783, kLock = 32785, kEditGroup = 32787, kExplode = 32790,
                      kSmoothModel = 32791, kCreateGroup = 32796, kUnHideLast = 32845,
                      kUnHideAll = 32846, kUnlockLast = 32847, kUnlockAll = 32848, kClearPlaneProbes = 32853,
                      kClearBoxProbes = 32854, kQuitToRoot = 32915, kMenuCopy = 32919, kMenuCut = 32920,
                      kMenuPaste = 32921, kFaceCamera = 32923, kDisableFaceCamera = 32927,
                      kDisableAllFaceCamera = 32929, kFaceCameraFlipped = 32931, kSelectSameMaterial = 32935,
                      kSelectSameShape = 32936, kFlipModel = 32939, kRestartTracks = 32941,
                      kExportSelection = 32943, kOptimizeSelection = 32946, kSwayWithWind = 32951,
                      kCloseSway = 32953, kFlipDirection = 32981, kAntiLeakPolygons = 32985, kAntiLeakReset = 32987,
                      kAntiLeakTriangles = 32996, kAdjustToCenter = 33001, kOptimizeDynamics = 33007,
                      kClearSelection = 33009, kModelInfo = 33015, kModelInfoSelection = 33016;
}  // namespace Cmd

// The wx id of a command, or -1 for a command the table does not hold.
int WxIdOfCommand(UINT command);
// The command of a wx id, or 0 for an id that is no command's.
UINT CommandOfWxId(int wxId);
// Every command of the table, in ascending order.
const UINT* AllCommands(size_t* count);
