#include "app/bake/BakeControl.h"

#include "api/IBakeEngine.h"
#include "api/ILightSourceMan.h"
#include "api/IScene.h"
#include "lightmap/BakeStages.h"
#include "bake/BakingProfile.h"

using TirvaneEngineAPI::BakeFlag;

uint32_t BakeStageFlags(bool gi, bool di, bool ao, bool selfIllumination, int fastProcessMode,
                        unsigned enabledLights, bool emissive) {
  uint32_t flags = 0;
  if (di && enabledLights >= 1) flags |= BakeFlag::kBakeDirectLight | BakeFlag::kBakeEdgeFilter;
  if (selfIllumination && emissive) flags |= BakeFlag::kBakeAreaLight;
  if (gi && fastProcessMode == 4) flags |= BakeFlag::kBakePathTrace | BakeFlag::kBakeSunLight;
  if (gi && fastProcessMode == 5) flags |= BakeFlag::kBakeRadiosity | BakeFlag::kBakeSunLight;
  if (ao) flags |= BakeFlag::kBakeAmbientOcclusion;
  return flags;
}

void ClearBakeGroupSkipFlags(TirvaneEngineAPI::IBakeEngine* engine) {
  if (!engine) return;
  const int count = static_cast<int>(engine->GetLightMapCount());
  for (int i = 0; i < count; ++i) {
    if (TirvaneEngineAPI::IBakeGroup* group = engine->GetBakeGroup(i)) group->Disabled() = false;
  }
}

bool SceneHasLights(TirvaneEngineAPI::IScene* scene) {
  TirvaneEngineAPI::ILightSourceMan* lights = scene ? scene->GetLightSourceMan() : nullptr;
  return lights && lights->GetLightCount() > 0;
}

uint32_t BeginBake(const BakeContext& context, IBakeHost& host, bool gi, bool di, bool ao, bool selfIllumination,
                   int fastProcessMode, int renderingProfile) {
  ClearBakeGroupSkipFlags(context.engine);
  TirvaneEngineAPI::ILightSourceMan* lights = context.scene ? context.scene->GetLightSourceMan() : nullptr;
  const unsigned enabled = lights ? lights->GetEnabledLightCount() : 0;
  const bool emissive = context.scene && context.scene->HasEmissiveMaterial();
  const uint32_t flags = BakeStageFlags(gi, di, ao, selfIllumination, fastProcessMode, enabled, emissive);
  if (flags == 0 || !context.engine) return flags;
  host.HidePanels();
  StartBakeJob(context, host, flags, fastProcessMode, renderingProfile);
  return flags;
}

void StartBakeJob(const BakeContext& context, IBakeHost& host, uint32_t flags, int fastProcessMode,
                  int renderingProfile) {
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile(context.engine->CreateProfile());
  if (!profile) return;
  profile->SetProfie(fastProcessMode, 0, renderingProfile);
  context.engine->Start(profile.get(), flags);
  host.ShowComputeProcess(context.engine, profile.get(), true, true);
}
