#include <cstdio>

#include "lightmap/data/LightMapedModel.h"
#include "lightmap/input/RadLMGroup.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace RavelPipeline {

namespace {
RadLMGroup::InstanceList g_noInstances;  // always empty: moved from, never filled
}  // namespace

RadIlluminGroup::RadIlluminGroup(const InputStageParam& param, InstanceList& emitters)
    : RadLMGroup(param, g_noInstances, nullptr) {
  m_Emitters.swap(emitters);
  emitters.clear();
}

RadIlluminGroup::~RadIlluminGroup() {
  m_Models.clear();
  m_OwnRecords.clear();
  m_Emitters.clear();
}

void RadIlluminGroup::BuildModels() {
  for (auto& emitter : m_Emitters) {
    ref_pointer<SGRenderable> renderable = emitter->OriRen();
    auto* geometry = renderable ? dynamic_cast<SGGeometryTri*>(renderable->Geometry().get()) : nullptr;
    if (!geometry) continue;
    geometry->ConvertToArrays();
    ref_pointer<BakeInfo> own = new BakeInfo(emitter->GetNodePath(), geometry->VertexCount(), BAKE_INFO_LIGHTMAP);
    m_OwnRecords.push_back(own);
    m_Models.push_back(new LightMapedModel_RavelSG(geometry, own.get(), emitter->GetWorldMatrix(VERTEX3D()),
                                                   renderable->Material().get(), emitter->bNormalFlip()));
  }
}

HRESULT RadIlluminGroup::PrepareGroup() {
  m_Models.clear();
  m_OwnRecords.clear();
  std::printf("collecting models\n");
  BuildModels();
  UnwrapAndPack();
  const int size = m_Param.LightmapSize;
  m_Record.Clear();
  m_Record.Init(TirvaneEngineAPI::DB_DIRECT | TirvaneEngineAPI::DB_POSITION | TirvaneEngineAPI::DB_NORMAL |
                    TirvaneEngineAPI::DB_ALPHA,
                size, size);
  if (LightMapData::CLMDataSet* emission = m_Record.GetBand(TirvaneEngineAPI::DB_DIRECT)) {
    emission->SetModify(true);
    emission->Clear();
  }
  std::printf("filling lightmap data\n");
  m_Record.m_nTexelCount = 0;
  std::vector<LightMapedModel*> models;
  for (auto& model : m_Models) models.push_back(model.get());
  LightMapedModel::FillPosNMAll(models, m_Record, true);
  std::printf("Done..\n");
  m_Record.m_fPackScale = m_fTexelArea;
  m_Record.UseReservedCorner();
  m_bPrepared = true;
  return 0;
}

}  // namespace RavelPipeline
