#include "app/frame/CommandIds.h"

#include <algorithm>
#include <array>
#include <functional>

#include "app/ribbon/AdvancedEnvironmentCategory.h"
#include "app/ribbon/EffectsCategories.h"
#include "app/ribbon/EnvironmentCategory.h"
#include "app/ribbon/StageSetCategory.h"
#include "app/ribbon/SunSystemCategory.h"

namespace {

using Env = CEnvCategoryCtrl;
using EnvAdv = CEnvAdvCategoryCtrl;
using Env2 = CEnv2CategoryCtrl;
using FX = CFXCategoryCtrl;
using FX2 = CFXCategoryCtrl2;
using Paint = CPaintCategoryCtrl;

// Sorted ascending; a command's wx id is kFirstWxId plus its index.
constexpr auto kCommands = std::to_array<UINT>({
    Cmd::kViewMenu, Cmd::kProjection, Cmd::kImport,
    Cmd::kMenuDelete, Cmd::kHide, Cmd::kLock,
    Cmd::kEditGroup, Cmd::kExplode, Cmd::kSmoothModel,
    Cmd::kAddPage, Cmd::kCreateGroup,
    Env::kShadowRes1, Env::kShadowRes2, Env::kShadowRes3, Env::kShadowRes4,
    Env::kShadowRes5, Env::kShadowRes6, Env::kShadowRes7, Env::kShadowRes8,
    Cmd::kUndo,
    Cmd::kRedo, Cmd::kAccuracyLow, Cmd::kAccuracyMid,
    Cmd::kAccuracyHigh, Cmd::kAccuracyHighest,
    Env::kShadowLevel1, Env::kShadowLevel2, Env::kShadowLevel3, Env::kShadowLevel4,
    Cmd::kModeExteriorBright,
    Cmd::kModeExteriorHeavy, Cmd::kModeInteriorGI, Cmd::kModeInteriorSoft,
    Cmd::kModeExteriorGI, Cmd::kBirdsEye, Cmd::kFirstPerson, Cmd::kUnHideLast,
    Cmd::kUnHideAll, Cmd::kUnlockLast, Cmd::kUnlockAll,
    Cmd::kExport, Cmd::kImportAsComponent, Cmd::kClearPlaneProbes,
    Cmd::kClearBoxProbes, Cmd::kParallelProjection, Cmd::kPerspectiveProjection,
    Cmd::kViewTop, Cmd::kViewBottom, Cmd::kViewFront,
    Cmd::kViewBack, Cmd::kViewLeft, Cmd::kViewRight,
    Cmd::kViewStandard, Cmd::kResetCamera, Cmd::kPutViewPoint,
    Cmd::kMoveSpeed,
    Env::kSunShadow, Env::kCloudShadow, Env::kWindPower, Env::kShadowSmooth,
    Cmd::kPagesPanel, Cmd::kFuncPanel,
    Cmd::kMaterialPanel, Cmd::kMaterialPanelItem, Cmd::kEditMode,
    Cmd::kAlwaysUpdate, Cmd::kFastRespons, Cmd::kRenderWithBake,
    Cmd::kCompatibleMode, Cmd::kLockAllClipPlanes, Cmd::kUpdateBoxProbe, Cmd::kDeletePage,
    Cmd::kQuitToRoot, Cmd::kMenuCopy, Cmd::kMenuCut,
    Cmd::kMenuPaste, Cmd::kFaceCamera, Cmd::kDisableFaceCamera,
    Cmd::kDisableAllFaceCamera, Cmd::kFaceCameraFlipped, Cmd::kSelectSameMaterial,
    Cmd::kSelectSameShape, Cmd::kFlipModel, Cmd::kRestartTracks,
    Cmd::kExportSelection, Cmd::kOptimizeSelection,
    Env::kEnvironmentDisable,
    Cmd::kSwayWithWind,
    Cmd::kCloseSway, Cmd::kExportPage, Cmd::kImportPage, Cmd::kRenderParam, Cmd::kAutoBackup,
    Cmd::kPanelStates, Cmd::kUpdatePage, Cmd::kFlipDirection, Cmd::kAntiLeakPolygons,
    Cmd::kAntiLeakReset, Cmd::kAntiLeakTriangles, Cmd::kAdjustToCenter,
    Cmd::kOptimizeDynamics, Cmd::kClearSelection, Cmd::kDirectSelect,
    Cmd::kGrayNoEdit, Cmd::kModelInfo, Cmd::kModelInfoSelection,
    Cmd::kMarkAllObjs, Cmd::kSimpleEnv, Cmd::kPresetStone,
    Cmd::kPresetPlastic, Cmd::kPresetGlass, Cmd::kPresetWindows,
    Cmd::kPresetMetal, Cmd::kPresetWater, Cmd::kBake,
    Cmd::kAddOmni, Cmd::kAddSpot, Cmd::kAddBoxProbe,
    Cmd::kAddPlaneProbe, Cmd::kAddCliper, Cmd::kAccuracyMenu,
    Cmd::kOptions, Cmd::kMove, Cmd::kSelect,
    Cmd::kCopy, Cmd::kCut, Cmd::kDelete,
    Cmd::kPaste, Cmd::kRender, Cmd::kGenExe,
    Cmd::kBulkRender, Cmd::kAnimation, Cmd::kOnline,
    Cmd::kModeMenu, Cmd::kFullScreen, Cmd::kCamera,
    Cmd::kFovSlider, Cmd::kResetMenu, Cmd::kAddIes,
    Cmd::kHotSpot, Cmd::kPanoramaGenerate, Cmd::kPanoramaClear,
    Cmd::kPanoramaManage, Cmd::kAddArea, Cmd::kPresetChina,
    Cmd::kPresetTimberFloor, Cmd::kVideoExport, Cmd::kNew, Cmd::kOpen,
    Cmd::kClose, Cmd::kSave, Cmd::kSaveAs,
    Cmd::kExit,
    // The parameter categories of the ribbon.
    Paint::kLinearMark, Paint::kPutObjects, Paint::kClearMarks, Paint::kAdjustCenter,
    Paint::kRangeMark, Paint::kObjectCount, Paint::kMinScale, Paint::kMaxScale,
    Paint::kRangeSize, Paint::kRandomScale, Paint::kRandomPosition, Paint::kRandomDirection,
    Paint::kPutOnGround,
    FX::kHDROn, FX::kSSAOOn, FX::kEdgeOn, FX2::kDOFOn,
    FX::kGlareOn, FX::kGlareType, FX::kBrightMiddle, FX::kBrightLimit,
    FX::kBrightOffset, FX::kBlur, FX::kBloom1, FX::kBloom2,
    FX::kGlareIntensity, FX::kGlareFilter, FX2::kDOFBlur, FX2::kFocalDist,
    FX2::kFocalRange, FX::kSSAOPower, FX::kSSAOLimit, FX::kSSAORange,
    FX2::kEyeDist, FX2::kStereoOn, FX2::kLeftColor, FX2::kRightColor,
    FX2::kStereoReset, FX2::kGreyOn, FX2::kGreyColor,
    // The status bar's.
    Cmd::kCancelDownloads,
    Env::kTime, Env::kHAngle, Env::kGray, Env::kEnvironmentMenu,
    Env::kShadowLevelMenu, Env::kShadowResMenu, Env::kGroundHeight, Env::kInputGroundHeight,
    Env::kSkyBackground, Env::kClearBackground, Env::kWindSpeed, Env::kCloudSpeed,
    Env::kCloudDensity, Env::kFogDensity, Env::kFogColor, Env::kWindHorizontal,
    Env::kWindVertical,
    EnvAdv::kShadowRange, EnvAdv::kShadowOffset, EnvAdv::kShadowPriority, EnvAdv::kShadowDark,
    EnvAdv::kSkyLight, EnvAdv::kSunBright, EnvAdv::kOverallBright, EnvAdv::kSunLightColor,
    EnvAdv::kSkyColor, EnvAdv::kAmbientColor, EnvAdv::kColorH, EnvAdv::kColorS,
    EnvAdv::kColorL, EnvAdv::kWaterRange, EnvAdv::kWave, EnvAdv::kStillWater,
    EnvAdv::kWaterDetail, EnvAdv::kWaterMode, EnvAdv::kSurfaceStyle, EnvAdv::kWavePower,
    Env2::kSunset, Env2::kSunglow1, Env2::kSunglow2, Env2::kSunPow1,
    Env2::kSunPow2, Env2::kTimingSpeed, Env2::kNearFarRatio, Env2::kTextureDetail,
    Env2::kFullScreenRes, Env2::kUnbakedColor, Env2::kInvertUnbaked, Env2::kFSAA,
});

// Above the toolkit's own ids (which end below 6000) and far below 32767.
constexpr int kFirstWxId = 20000;
static_assert(std::adjacent_find(kCommands.begin(), kCommands.end(), std::greater_equal<UINT>()) == kCommands.end(),
              "the command table is strictly ascending");
static_assert(kFirstWxId + kCommands.size() < 32767);

}  // namespace

int WxIdOfCommand(UINT command) {
  const auto* at = std::lower_bound(kCommands.begin(), kCommands.end(), command);
  return at != kCommands.end() && *at == command ? kFirstWxId + static_cast<int>(at - kCommands.begin()) : -1;
}

UINT CommandOfWxId(int wxId) {
  const int index = wxId - kFirstWxId;
  return index >= 0 && index < static_cast<int>(kCommands.size()) ? kCommands[static_cast<size_t>(index)] : 0;
}

const UINT* AllCommands(size_t* count) {
  *count = kCommands.size();
  return kCommands.data();
}
