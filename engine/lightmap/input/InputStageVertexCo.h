#pragma once
// Bake input of geometry baked into vertex colours instead of a lightmap.
//
//   VertexSample         one vertex's sample: position, normal and the same
//                        values as a lightmap texel
//   CVertexBakeData      a bake group of about ten thousand vertices
//   CInputStageVertexCo  the input stage (type 0xF00) that makes the groups
//
// The fetch schedule hands the samples to the bake stages as DataRef
// records (one sample per thread); ApplyData writes the combined light into
// the vertex colours of the instances' bake records.
//
// Ownership: a group holds its instances, geometries and bake records; the
// stage holds its groups; the scene is not owned. Threads: the UI thread,
// except the stages' writes into samples.

#include <vector>

#include "foundation/math/PixelTypes.h"
#include "foundation/math/VertexTypes.h"
#include "foundation/params/BakingParam.h"
#include "lightmap/BakeStages.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

class SceneData;

namespace RavelPipeline {

class ILightMapPipeline;

struct VertexSample {
  VERTEX3D position;             // pushed out along the normal
  VERTEX3D_SignedChar normal;    // world normal × 127
  PixelFloat_RGBLogLuv direct;   // band 1
  PixelFloat_RGBLogLuv indirect; // band 2
  PixelFloat_RGBLogLuv directGI; // band 128
  FloatByte alpha;               // band 64
  FloatByte ao;                  // band 32
  signed char state = 0;         // 2 once a stage computed it
};

class CVertexBakeData : public TirvaneEngineAPI::IBakeGroup {
 public:
  using InstanceList = std::vector<ref_pointer<SGRenderableInstance>>;

  struct Entry {
    ref_pointer<SGRenderableInstance> instance;
    std::vector<VertexSample> samples;  // vertex 0 .. count - 1
    ref_pointer<SGGeometry> geometry;
    ref_pointer<BakeInfo> bakeInfo;     // vertex-colour mode
  };

  // Builds one sample per vertex of every instance (the geometries become
  // indexed, and get their vertex maps); scene may be null.
  CVertexBakeData(const InstanceList& instances, SceneData* scene);

  // ---- IBakeGroup -------------------------------------------------------------
  bool& Disabled() override { return m_bSkip; }
  // Band 1, 2 or 128 back to black in every sample; E_FAIL for another band
  // (with at least one sample). States are kept.
  HRESULT ClearBand(int band) override;
  std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> GetRenderableInstances() override;

  // The light of the mask's bands (1 × DI power, 2 and 128 × GI power) into
  // every vertex colour, alpha from the occlusion (bit 32); then the
  // instances are handed to the scene again, its light-map switch on. 0.
  HRESULT ApplyData(int bandMask, BakingParam* settings);

  std::vector<Entry>& Entries() { return m_Entries; }
  size_t SampleCount() const;

 private:
  InstanceList m_Instances;
  std::vector<Entry> m_Entries;
  bool m_bSkip = false;
  SceneData* m_pScene;  // not owned
};

class CInputStageVertexCo : public TirvaneEngineAPI::CInputStage {
 public:
  // A group closes once its vertex count reaches this.
  static constexpr int kGroupVertices = 10000;

  CInputStageVertexCo(InputStageParam* param, TirvaneEngineAPI::IBakeEngine* engine);
  ~CInputStageVertexCo() override;

  // Collects the vertex-coloured instances and groups them; 0.
  HRESULT Run(int typeMask) override;
  int GetType() override { return TirvaneEngineAPI::kInputVertexColour; }
  size_t GetGroupCount() override { return m_Groups.size(); }
  TirvaneEngineAPI::IBakeGroup* GetGroup(int index) override;
  // Samples of every group, disabled ones included.
  unsigned GetWorkCount() override;

  CVertexBakeData* GetVertexGroup(int index) { return m_Groups[index].get(); }

 private:
  SceneData* Scene() const;

  ILightMapPipeline* m_pPipeline;     // not owned; null for an engine of another kind
  InputStageParam* m_pParam;  // not owned; kept
  std::vector<ref_pointer<CVertexBakeData>> m_Groups;
};

}  // namespace RavelPipeline
