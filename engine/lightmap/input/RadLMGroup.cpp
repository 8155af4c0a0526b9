// Sections: construction; IBakingMap; preparation; the coverage texture;
// small members.

#include "lightmap/input/RadLMGroup.h"

#include <cfloat>

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "document/SceneData.h"
#include "lightmap/data/LightMapedModel.h"
#include "lightmap/unwrap/ChartPacker.h"
#include "lightmap/unwrap/ModelUnwraper.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureHelpers.h"
#include "scenegraph/materials/TextureMap.h"

namespace RavelPipeline {

namespace {
// Packs tried again from the lower texel density the packer suggests.
constexpr int kPackRetries = 3;
}  // namespace

// ---- construction -----------------------------------------------------------------------

RadLMGroup::RadLMGroup(const InputStageParam& param, InstanceList& instances, SceneData* scene)
    : m_Param(param), m_pScene(scene) {
  m_Instances.swap(instances);
  instances.clear();
  SetName("unnamed");
}

RadLMGroup::~RadLMGroup() {
  m_CornerList.clear();
  m_PackList.clear();
  m_Charts.clear();
  m_Models.clear();
  m_Record.Clear();
  m_Instances.clear();
}

// ---- IBakingMap --------------------------------------------------------------------------

HRESULT RadLMGroup::ClearBand(int band) {
  m_Record.ClearBands(band);
  m_Record.ResetPixelState();
  return 0;
}

std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> RadLMGroup::GetRenderableInstances() {
  return ToIRenInc(m_Instances);
}

HRESULT RadLMGroup::Prepare() {
  PrepareGroup();
  return 0;
}

HRESULT RadLMGroup::PrepareWithSize(int mapSize) {
  m_Param.LightmapSize = mapSize;
  return PrepareGroup();
}

HRESULT RadLMGroup::ApplyData(BakingParam* settings, bool final) {
  return UpdateLightMap(settings, &m_Record, final, 255);
}

// ---- preparation ----------------------------------------------------------------------------

HRESULT RadLMGroup::PrepareGroup() {
  PrepareModels();
  UnwrapAndPack();
  FillRecord();
  return 0;
}

void RadLMGroup::PrepareModels() {
  m_Models.clear();
  std::printf("collecting models\n");
  BuildModels();
}

void RadLMGroup::BuildModels() {
  for (auto& instance : m_Instances) {
    ref_pointer<LightMapedModel_RavelSG> model = LightMapedModel_RavelSG::ForInstance(*instance, true);
    if (!model) continue;
    if (BakeInfo* info = model->GetBakeInfo()) info->m_pBakeGroup = this;
    m_Models.push_back(model.get());
  }
}

void RadLMGroup::UnwrapAndPack() {
  std::printf("unwrapping\n");
  ChartList boxOnly, unrolled, grown, grownOnAxes, smallOnAxes;
  if (UnwrapModels(m_Param, m_Charts, m_Models, &boxOnly, &unrolled, &grown, &grownOnAxes, &smallOnAxes) != 0)
    throw "UnWrap Fail";
  std::printf("Do Filtering\n");
  const bool packed = PackAt(m_Param.LightmapSize);
  if (boxOnly.empty() && unrolled.empty() && grown.empty() && grownOnAxes.empty() && smallOnAxes.empty()) {
    if (!packed) throw "PackAdjGroup Fail";
    return;
  }
  // The charts of several ways (grid charts, box projection alone,
  // unrolled grids, cone charts): the set whose charts cover the most texels
  // is kept (the finest texel alone would favour charts projected at steep
  // angles, which cover fewer texels for their surface). The sets share the
  // charts of models charted alike, so the UVs of the best pack are kept
  // aside and written back when a later set was packed last.
  auto covered = [&] {
    double area = 0.0;
    for (const auto& chart : m_PackList) area += chart->m_fArea;
    return m_fTexelArea > 0.0f ? area / m_fTexelArea : 0.0;
  };
  ChartList best = m_Charts;
  float bestTexel = packed ? m_fTexelArea : FLT_MAX;
  double bestCover = packed ? covered() : -1.0;
  std::vector<std::vector<VERTEX2D>> bestUVs;
  auto keepUVs = [&] {
    bestUVs.resize(best.size());
    for (size_t c = 0; c < best.size(); ++c) bestUVs[c] = best[c]->m_lightmapUVs;
  };
  if (packed) keepUVs();
  bool lastIsBest = packed;
  for (ChartList* other : {&boxOnly, &unrolled, &grown, &grownOnAxes, &smallOnAxes}) {
    if (other->empty()) continue;
    m_Charts.swap(*other);
    lastIsBest = PackAt(m_Param.LightmapSize) && covered() > bestCover;
    if (lastIsBest) {
      best = m_Charts;
      bestTexel = m_fTexelArea;
      bestCover = covered();
      keepUVs();
    }
  }
  if (!(bestTexel < FLT_MAX)) throw "PackAdjGroup Fail";
  m_Charts = best;
  if (lastIsBest) return;
  for (size_t c = 0; c < best.size(); ++c) best[c]->m_lightmapUVs = bestUVs[c];
  RewritePackedUVs(m_Param.LightmapSize, bestTexel);
}

bool RadLMGroup::PackAt(int mapSize) {
  m_strPackFailure.clear();
  if (SortChartsForPacking(m_Param, mapSize, m_Charts, m_PackList, m_CornerList) != 0) {
    m_strPackFailure = "Pack(): a chart has a triangle without model";
    return false;
  }
  float areaPerMap = m_Param.AreaPerLightmap;
  for (int attempt = 0; attempt <= kPackRetries; ++attempt) {
    PackReport report;
    if (PackCharts(m_PackList, mapSize, areaPerMap, m_Param.Padding, &m_fTexelArea, &report, kPackShrinkPasses,
                   m_bThoroughPack) == 0)
      return true;
    m_strPackFailure = std::string(m_szName) + ": " + report.message;
    if (!(report.retryAreaPerMap > areaPerMap)) break;
    areaPerMap = report.retryAreaPerMap;
  }
  return false;
}

void RadLMGroup::RewritePackedUVs(int mapSize, float texelArea) {
  m_strPackFailure.clear();
  // The corner charts' UVs and the pack lists, as the pack made them.
  SortChartsForPacking(m_Param, mapSize, m_Charts, m_PackList, m_CornerList);
  for (const auto& chart : m_PackList) {
    for (size_t k = 0; k < chart->m_triangles.size() && 3 * k + 2 < chart->m_lightmapUVs.size(); ++k) {
      TRIANGLE_INDEX& tri = *chart->m_triangles[k];
      if (tri.m_pmodel)
        tri.m_pmodel->setTriangleUV(tri.m_nIndex, chart->m_lightmapUVs[3 * k], chart->m_lightmapUVs[3 * k + 1],
                                    chart->m_lightmapUVs[3 * k + 2]);
    }
  }
  m_fTexelArea = texelArea;
}

void RadLMGroup::FillRecord() {
  RefillRecord(m_Param.LightmapSize);
  m_bPrepared = true;
}

void RadLMGroup::RefillRecord(int size) {
  m_Record.Clear();
  m_Record.Init(TirvaneEngineAPI::DB_POSITION | TirvaneEngineAPI::DB_NORMAL, size, size);
  ClearColourBands();
  std::printf("filling lightmap data\n");
  m_Record.m_nTexelCount = 0;
  std::vector<LightMapedModel*> models;
  for (auto& model : m_Models) models.push_back(model.get());
  LightMapedModel::FillPosNMAll(models, m_Record, false);
  std::printf("Done..\n");
  m_Record.m_fPackScale = m_fTexelArea;
  m_Record.UseReservedCorner();
}

HRESULT RadLMGroup::FillLightMapData() {
  const int size = m_Record.m_bInited ? m_Record.m_nWidth : m_Param.LightmapSize;
  PackAt(size);
  RefillRecord(size);
  return 0;
}

// ---- the coverage texture -------------------------------------------------------------------------

HRESULT RadLMGroup::CreateLightMapImage() {
  if (m_Instances.empty()) return E_FAIL;
  if (!m_Record.m_bInited) return 0;
  ref_pointer<SGTextureImage> image = new SGTextureImage(true, GL_TEXTURE_2D);
  TextureMap* map = image->GetTextureMap();
  if (map == nullptr ||
      map->Alloc(m_Record.m_nWidth, m_Record.m_nHeight, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, nullptr) != 0)
    return E_FAIL;
  m_Record.FillCoveredTexels(*map, PixelFloat(0.5f, 0.5f, 0.5f, 0.5f));
  m_Record.FillReservedCorner(*map, PixelFloat(1.0f, 0.0f, 0.0f, 1.0f));
  GenLightMapTextureName(image.get());
  for (auto& instance : m_Instances) {
    if (BakeInfo* info = instance->GetBakInfo()) info->Lightmap() = image;
  }
  if (m_pScene) m_pScene->Notify(1);
  return 0;
}

// ---- small members --------------------------------------------------------------------------------

void RadLMGroup::ClearColourBands() {
  for (int band : {TirvaneEngineAPI::DB_DIRECT, TirvaneEngineAPI::DB_INDIRECT}) {
    if (LightMapData::CLMDataSet* set = m_Record.GetBand(band)) {
      set->SetModify(true);
      set->Clear();
    }
  }
}

bool RadLMGroup::ContainsInstance(const SGRenderableInstance& instance) const {
  for (const auto& own : m_Instances)
    if (*own == instance) return true;
  return false;
}

void RadLMGroup::SetName(const std::string& name) {
  std::snprintf(m_szName, sizeof(m_szName), "%s", name.c_str());
}

}  // namespace RavelPipeline
