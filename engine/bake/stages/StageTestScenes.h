#pragma once
// Scenes and a bake fixture for the illumination stages' tests.
//
//   Sheet      a flat parallelogram of cells facing along u x v
//   Box        the six faces of an axis-aligned box, facing in or out
//   BakeRig    a scene with a pipeline at the lowest lightmap density: add
//              nodes and lights, Prepare, Bake stages to the end, then walk
//              the covered texels
//   StageBake  the same as a test fixture

#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "bake/BakeTestSupport.h"
#include "bake/BakingProfile.h"
#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "lightmap/input/RadLMGroup.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace stage_test {

// columns x rows cells over origin + s u + t v (s, t in [0, 1]), vertex
// normals along u x v.
inline ref_pointer<SGNode> Sheet(VERTEX3D origin, VERTEX3D u, VERTEX3D v, int columns, int rows,
                                 SGAdvanceMaterial* material = nullptr) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  VERTEX3D n = u ^ v;
  n.normalize();
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      g->Vertices().push_back(origin + u * (static_cast<float>(c) / columns) + v * (static_cast<float>(r) / rows));
      g->Normals().push_back(n);
    }
  const auto at = [columns](int c, int r) { return static_cast<uint32_t>(r * (columns + 1) + c); };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      for (uint32_t i : {at(c, r), at(c + 1, r), at(c + 1, r + 1), at(c, r), at(c + 1, r + 1), at(c, r + 1)})
        g->Indices().push_back(i);
  g->ReBuildBoundBox();
  return ref_pointer<SGNode>(new SGRenderable(g.get(), material));
}

// The six faces of the box from lo to hi, each a sheet of its own.
inline ref_pointer<SGNode> Box(VERTEX3D lo, VERTEX3D hi, bool inward, SGAdvanceMaterial* material = nullptr) {
  ref_pointer<SGNode> box = new SGNode();
  const VERTEX3D e = hi - lo;
  const VERTEX3D x(e.x, 0, 0), y(0, e.y, 0), z(0, 0, e.z);
  // Outward: origin, u, v with u x v pointing out of the box.
  struct Face {
    VERTEX3D origin, u, v;
  };
  const Face faces[6] = {{lo, y, x},     {lo + z, x, y}, {lo, x, z},
                         {lo + y, z, x}, {lo, z, y},     {lo + x, y, z}};
  for (const Face& f : faces)
    box->AddChild(inward ? Sheet(f.origin, f.v, f.u, 4, 4, material) : Sheet(f.origin, f.u, f.v, 4, 4, material));
  return box;
}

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
  float Bake(std::initializer_list<TirvaneEngineAPI::CGenerateStage*> stages) {
    pipeline->RemoveGenerateStages(-1);
    for (auto* stage : stages) pipeline->AddGenerateStage(stage);
    float progress = 0.0f;
    if (pipeline->StartAt(0) != 0) return progress;
    for (int guard = 0; guard < 100000; ++guard) {
      if (pipeline->Generate(1.0f) == TirvaneEngineAPI::kBakeFinished) break;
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

}  // namespace stage_test
