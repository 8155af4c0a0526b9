#include "app/bake/BakeCommand.h"

#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "app/core/AppStrings.h"
#include "bake/BakingProfile.h"
#include "platform/MessageBox.h"

namespace {

constexpr unsigned kStrImportFirst = 400;

}  // namespace

bool AccuracyProfiles(UINT accuracyCommand, int* initProfile, int* renderingProfile) {
  if (accuracyCommand < kAccuracyLow || accuracyCommand > kAccuracyHighest) return false;
  *initProfile = static_cast<int>(accuracyCommand - kAccuracyLow);
  *renderingProfile = *initProfile + 1;
  return true;
}

BakeCommandResult RunBakeSequence(const BakeContext& context, IBakeHost& host, UINT accuracyCommand) {
  TirvaneEngineAPI::IScene* scene = context.scene;
  if (!scene) return BakeCommandResult::kNoScene;
  int initProfile = 1, renderingProfile = 2;
  if (!AccuracyProfiles(accuracyCommand, &initProfile, &renderingProfile)) {
    AccuracyProfiles(kAccuracyLow + 1, &initProfile, &renderingProfile);
  }
  scene->GetRenderingParam().ShowBakeRate = 0;
  host.TurnOffBakeRate();
  if (!context.engine) {
    MessageBoxA(nullptr, AppString(kStrImportFirst).c_str(), NoticeCaption().c_str(), MB_OK);
    return BakeCommandResult::kNoEngine;
  }
  const int mode = context.choices.fastProcessMode ? *context.choices.fastProcessMode : 0;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile(context.engine->CreateProfile());
  profile->SetProfie(mode, initProfile, renderingProfile);
  if (context.engine->BuildInput(profile.get(), context.root) < 0) return BakeCommandResult::kInputFailed;
  const bool gi = mode == 4 || mode == 5;
  const bool ao = mode >= 1 && mode <= 3;
  const bool lights = SceneHasLights(scene);
  BakingParam& param = scene->GetBakingParam();
  param.OutputMask = static_cast<uint32_t>(profile->ChooseLightMapFormat(scene));
  profile->EstimateBakingParam(param, scene->GetBoundBox());
  if (!host.ShowBakePrepare(context.engine, param)) return BakeCommandResult::kCancelled;
  RenderingParam& rendering = scene->GetRenderingParam();
  if (gi) {
    rendering.AmbientColor = PixelFloat{0.05f, 0.05f, 0.05f, 1.0f};
    rendering.UnbakedColor = PixelFloat{0.3f, 0.3f, 0.3f, 1.0f};
  } else if (ao) {
    rendering.AmbientColor = PixelFloat{0.7f, 0.7f, 0.7f, 1.0f};
    rendering.UnbakedColor = PixelFloat{0.2f, 0.2f, 0.2f, 1.0f};
  }
  // A bake on input that failed to build would run on stale lightmap data.
  if (context.engine->RunInputStages(profile.get()) < 0) return BakeCommandResult::kInputFailed;
  BeginBake(context, host, gi, lights, ao, true, mode, renderingProfile);
  return BakeCommandResult::kStarted;
}

void RunBakeCommand(CMainFrame&, UINT accuracyCommand) {
  RunBakeSequence(CurrentBakeContext(), FrameBakeHost(), accuracyCommand);
}
