#pragma once
// Scenes and a bake fixture for the illumination stages' tests.
//
//   Sheet, Box the scenes of bake/BakeTestSupport.h
//   BakeRig    a scene with a pipeline at the lowest lightmap density: add
//              nodes and lights, Prepare, Bake stages to the end, then walk
//              the covered texels
//   StageBake  the same as a test fixture
//   Bilinear   a lightmap looked up as the renderer does
//   SceneLightMaps  the lightmap bytes of a scene's instances

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "TestSupport.h"
#include "bake/BakeTestSupport.h"
#include "bake/BakingProfile.h"
#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "lightmap/input/RadLMGroup.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/TextureMap.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/nodes/SGCollectors.h"

namespace stage_test {

using bake_test::Box;
using bake_test::Sheet;

// A material that emits the colour times the power.
inline ref_pointer<SGAdvanceMaterial> Emitter(PixelFloat colour, float power) {
  ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
  m->m_FeatureMask |= MaterialFeature::kSelfIllumColor;
  m->m_SelfIllumColor[0] = colour.r;
  m->m_SelfIllumColor[1] = colour.g;
  m->m_SelfIllumColor[2] = colour.b;
  m->m_SelfIllumColor[3] = 1.0f;
  m->m_SelfIllumIntensity = power;
  return m;
}

class BakeRig {
 public:
  BakeRig() : scene(bake_test::SceneWith(nullptr)) {
    pipeline = new RavelPipeline::CPipeline(scene.get(), nullptr, nullptr);
    profile = pipeline->CreateProfile();
    // The lowest lightmap density (256² maps) keeps the bakes short.
    profile->SetProfie(profile->GetFastProcessMode(), 0, profile->GetRenderingProfile());
  }

  void Add(const ref_pointer<SGNode>& node) { scene->GetRoot()->AddChild(node); }
  BakingParam& Settings() { return scene->GetBakingParam(); }

  void Prepare() {
    ASSERT_EQ(pipeline->BuildInput(profile.get(), nullptr), 0);
    ASSERT_EQ(pipeline->RunInputStages(profile.get()), 0);
    Settings().FetchStep = 1;  // every texel computed, none interpolated
  }
  // Runs the stages, in order, to the end of the bake in steps of one
  // second (batches large enough to keep every thread busy on a loaded
  // machine); the highest progress the running stages reported between
  // steps.
  // Runs the stages in steps of `seconds` to the end; the highest progress a
  // step left. A step goes on until its budget is used, so a small scene is
  // done in one step of a second; a budget of 0 steps batch by batch.
  float Bake(std::initializer_list<TirvaneEngineAPI::CGenerateStage*> stages, float seconds = 1.0f) {
    pipeline->RemoveGenerateStages(-1);
    for (auto* stage : stages) pipeline->AddGenerateStage(stage);
    float progress = 0.0f;
    if (pipeline->StartAt(0) != 0) return progress;
    for (int guard = 0; guard < 100000; ++guard) {
      if (pipeline->Generate(seconds) == TirvaneEngineAPI::kBakeFinished) break;
      progress = std::max(progress, pipeline->GetStageProgress());
    }
    return progress;
  }
  // f(texel, its record) for every covered texel outside the reserved
  // corner of every lightmap group.
  void ForEachTexel(const std::function<void(const DataRef&, CLightMapInfo&)>& f) {
    for (int i = 0; auto* g = pipeline->GetBakeGroup(i); ++i) {
      auto* lm = dynamic_cast<RavelPipeline::RadLMGroup*>(g);
      if (!lm) continue;
      CLightMapInfo& r = lm->GetRecord();
      CLightMapInfo::LockerList pins;
      r.LockBands(pins, -1);
      for (int row = 0; row < r.m_nHeight; ++row)
        for (int col = 0; col < r.m_nWidth; ++col) {
          const DataRef ref = r.GetDataRef(row, col, nullptr, -1);
          if (!ref.m_pState || *ref.m_pState == 0 || r.IsInReservedCorner(row, col) || !ref.m_pPosition) continue;
          f(ref, r);
        }
    }
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SceneData> scene;
  ref_pointer<RavelPipeline::CPipeline> pipeline;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile;
};

class StageBake : public testing::Test, public BakeRig {};

// Sets every texel of the band (covered or not) in every lightmap group.
inline void FillBand(BakeRig& rig, int band, const PixelFloat& colour) {
  for (int i = 0; auto* g = rig.pipeline->GetBakeGroup(i); ++i)
    if (auto* lm = dynamic_cast<RavelPipeline::RadLMGroup*>(g))
      if (auto* set = dynamic_cast<LightMapData::CLMDataSetColor*>(lm->GetRecord().GetOrCreateBand(band)))
        set->Fill(colour);
}

// Bilinear filtering of the texture's red channel at (u, v), texel centres
// at half steps, clamped at the borders: the renderer's lookup of a
// lightmap.
inline float Bilinear(TextureMap& map, float u, float v) {
  const float x = u * map.Width() - 0.5f, y = v * map.Height() - 0.5f;
  const int c = static_cast<int>(std::floor(x)), r = static_cast<int>(std::floor(y));
  const float fx = x - c, fy = y - r;
  auto at = [&](int row, int col) {
    row = std::clamp(row, 0, map.Height() - 1), col = std::clamp(col, 0, map.Width() - 1);
    return map.GetFloatData(row, col).r;
  };
  return (1 - fy) * ((1 - fx) * at(r, c) + fx * at(r, c + 1)) + fy * ((1 - fx) * at(r + 1, c) + fx * at(r + 1, c + 1));
}

// The lightmap bytes of every lightmapped instance of a scene, in tree order.
inline std::vector<std::vector<unsigned char>> SceneLightMaps(SceneData& scene) {
  SGRenIncCollector collector(4);
  scene.GetRoot()->accept(collector);
  std::vector<std::vector<unsigned char>> out;
  for (auto& instance : collector.m_Instances) {
    BakeInfo* info = instance->GetBakInfo();
    SGTextureImage* image = info ? info->Lightmap().get() : nullptr;
    TextureMap* map = image ? image->GetTextureMap() : nullptr;
    const auto* bytes = map ? static_cast<const unsigned char*>(map->GetData()) : nullptr;
    out.emplace_back(bytes, bytes ? bytes + map->GetSizeInByte() : bytes);
  }
  return out;
}

}  // namespace stage_test
