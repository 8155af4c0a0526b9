#include "bake/LMPostProcess.h"

#include <unordered_set>

#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "foundation/params/BakingParam.h"
#include "foundation/system/UICallBack.h"
#include "lightmap/input/InputStageVertexCo.h"
#include "lightmap/input/RadLMGroup.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace RavelPipeline {

using LightMapData::CLMDataSetColor;
using LightMapData::CLMDataSetFloat_BYTE;

namespace {

// Vertex colours from bands 1, 2 and 32.
constexpr int kVertexBands = 35;

// copy := band, then `small` 3 x 3 filter passes and `large` blur passes,
// each through the work set and copied back.
template <class Set>
ref_pointer<Set> Smoothed(Set& band, Set& work, int small, int large, CLightMapInfo::LockerList& lockers,
                          const LightMapData::CTexelSurfaces& surfaces) {
  UpdateLockers(&lockers, &band);
  ref_pointer<Set> copy = new Set(band.Width(), band.Height(), band.GetPixelStateSet(), false);
  copy->CopyFrom(band);
  for (int i = 0; i < small; ++i) {
    copy->Filter(work, &surfaces);
    copy->CopyFrom(work);
  }
  for (int i = 0; i < large; ++i) {
    copy->Blur(work, &surfaces);
    copy->CopyFrom(work);
  }
  return copy;
}

}  // namespace

void CLMPostProcess::ProcessGroup(BakingParam* settings, RadLMGroup* group) {
  if (!group || !settings) return;
  CLightMapInfo& record = group->GetRecord();
  if (!record.m_pPixelState) return;
  const int w = record.m_nWidth, h = record.m_nHeight;
  CLightMapInfo::LockerList lockers;
  UpdateLockers(&lockers, record.m_pPixelState.get());
  ref_pointer<CLMDataSetColor> work = new CLMDataSetColor(w, h, record.m_pPixelState.get(), false);
  ref_pointer<CLMDataSetColor> c1, c2;
  ref_pointer<CLMDataSetFloat_BYTE> c32;
  // Passes smooth within a surface only: charts side by side in the map
  // do not bleed into each other.
  const LightMapData::CTexelSurfaces surfaces = record.Surfaces();
  if (auto* band = dynamic_cast<CLMDataSetColor*>(record.GetBand(TirvaneEngineAPI::DB_DIRECT)))
    c1 = Smoothed(*band, *work, settings->DISmallBlurPasses, settings->DILargeBlurPasses, lockers, surfaces);
  if (auto* band = dynamic_cast<CLMDataSetColor*>(record.GetBand(TirvaneEngineAPI::DB_INDIRECT)))
    c2 = Smoothed(*band, *work, settings->GISmallBlurPasses, settings->GILargeBlurPasses, lockers, surfaces);
  if (auto* band = dynamic_cast<CLMDataSetFloat_BYTE*>(record.GetBand(TirvaneEngineAPI::DB_AO))) {
    ref_pointer<CLMDataSetFloat_BYTE> scratch = new CLMDataSetFloat_BYTE(w, h, record.m_pPixelState.get(), false);
    scratch->CopyFrom(*band);
    c32 = Smoothed(*band, *scratch, settings->AOSmallBlurPasses, settings->AOLargeBlurPasses, lockers, surfaces);
  }
  group->RebuildLightMap(settings, &record, c1.get(), c2.get(), c32.get());
}

HRESULT CLMPostProcess::PostProcess(BakingParam* settings, UICallBack* ui) {
  if (ui) ui->SetProgress(0.0f);
  for (const auto& input : m_pOwner->InputStages()) {
    if (!input) continue;
    const size_t count = input->GetGroupCount();
    for (size_t i = 0; i < count; ++i) {
      TirvaneEngineAPI::IBakeGroup* group = input->GetGroup(static_cast<int>(i));
      if (input->GetType() == TirvaneEngineAPI::kInputLightMap) {
        ProcessGroup(settings, dynamic_cast<RadLMGroup*>(group));
      } else if (auto* vertex = dynamic_cast<CVertexBakeData*>(group)) {
        vertex->ApplyData(kVertexBands, settings);
      } else {
        continue;
      }
      if (ui) ui->StepProgress(1.0f / static_cast<float>(count));
    }
  }
  NotifyScene();
  return 0;
}

HRESULT CLMPostProcess::PostProcessSelection(BakingParam* settings, UICallBack* ui,
                                             const std::vector<SGRenderableInstance*>& selection) {
  std::vector<ref_pointer<RadLMGroup>> groups;
  std::unordered_set<const RadLMGroup*> seen;
  for (TirvaneEngineAPI::IBakeGroup* found : m_pOwner->FindBakeGroups(selection)) {
    auto* group = dynamic_cast<RadLMGroup*>(found);
    if (group && seen.insert(group).second) groups.emplace_back(group);
  }
  for (auto& group : groups) {
    ProcessGroup(settings, group.get());
    if (ui) ui->StepProgress(1.0f / static_cast<float>(groups.size()));
  }
  NotifyScene();
  return 0;
}

void CLMPostProcess::NotifyScene() {
  if (SceneData* scene = m_pOwner->GetSceneData()) scene->Notify(5);
}

namespace {
const bool g_bPostProcessRegistered = [] {
  RegisterBakeParts([](BakeParts& parts) {
    parts.createPostProcess = [](CPipeline* owner) { return new CLMPostProcess(owner); };
  });
  return true;
}();
}  // namespace

}  // namespace RavelPipeline
