// Sections: the samples of one instance; CVertexBakeData; the input stage.

#include "lightmap/input/InputStageVertexCo.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "document/SceneData.h"
#include "lightmap/LightMapPipeline.h"
#include "lightmap/data/DataRef.h"
#include "lightmap/input/BakedLightSwitch.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace RavelPipeline {

// ---- the samples of one instance ------------------------------------------------------------

namespace {

// A direction through the 3 × 3 part, divided by the point's w term.
VERTEX3D TransformDir(const MATH_LIB::Matrixd& m, const VERTEX3D& v) {
  const float w = v.x * m(0, 3) + v.y * m(1, 3) + v.z * m(2, 3) + m(3, 3);
  return m.transform3x3(v) / w;
}

// Vertices whose normal points away from one of their triangles (in world
// space): their samples go to the other side.
std::vector<char> FlipMarks(SGGeometryTri& geometry, const MATH_LIB::Matrixd& m) {
  std::vector<char> marks(static_cast<size_t>(geometry.VertexCount()), 0);
  const VERTEX3D* positions = geometry.VertexBuffer();
  const VERTEX3D* normals = geometry.NormalBuffer();
  const int vertices = geometry.VertexCount();
  if (positions == nullptr || normals == nullptr) return marks;
  const SGGeometry::VertexTriangles& byVertex = geometry.GetOrCreateVTMap();
  const int marked = std::min(vertices, geometry.NormalCount());
  for (int v = 0; v < marked; ++v) {
    const VERTEX3D n = TransformDir(m, normals[v]);
    const uint32_t* triangles = byVertex.Of(static_cast<uint32_t>(v));
    for (size_t k = 0; k < byVertex.Count(static_cast<uint32_t>(v)); ++k) {
      const unsigned t = triangles[k];
      VERTEX3D p[3];
      if (!geometry.Att3DByTri(static_cast<int>(t), GeoAttr::kPosition, p[0], p[1], p[2])) continue;
      for (VERTEX3D& q : p) q = m.preMult(q);
      VERTEX3D face = (p[1] - p[0]) ^ (p[2] - p[0]);
      face.normalize();
      if (face * n < 0.0f) {
        marks[v] = 1;
        break;
      }
    }
  }
  return marks;
}

// The smallest world extent of the geometry's box.
float SmallestExtent(SGGeometryTri& geometry, const MATH_LIB::Matrixd& m) {
  if (!geometry.IsBoxValid()) geometry.ReBuildBoundBox();
  SGBoundingBox box = geometry.BoundBox();
  box.Transform(m);
  const VERTEX3D size = box.Max() - box.Min();
  return std::min({size.x, size.y, size.z});
}

std::vector<VertexSample> BuildSamples(SGGeometryTri& geometry, const MATH_LIB::Matrixd& m) {
  const std::vector<char> marks = FlipMarks(geometry, m);
  const float push = SmallestExtent(geometry, m) * 0.1f;
  const std::vector<VERTEX3D>& sampleMap = geometry.GetOrCreateSampleMap();
  const VERTEX3D* normals = geometry.NormalBuffer();
  const int vertices = geometry.VertexCount();
  std::vector<VertexSample> samples(static_cast<size_t>(vertices));
  for (int i = 0; i < vertices; ++i) {
    VertexSample& s = samples[i];
    // A vertex without sample position samples at the origin.
    const VERTEX3D p = m.preMult(static_cast<size_t>(i) < sampleMap.size() ? sampleMap[i] : VERTEX3D());
    VERTEX3D n = normals && i < geometry.NormalCount() ? normals[i] : VERTEX3D();
    if (marks[i]) n = -n;
    VERTEX3D world = TransformDir(m, n);
    if (world.length() > 0.0f) world.normalize();
    if (world.isZero()) world = VERTEX3D(0, 0, 1);
    s.position = p + world * push;
    s.normal = VERTEX3D_SignedChar(world);
    s.direct = s.indirect = s.directGI = g_LogLuvBlack;
    s.alpha.b = 255;
    s.ao.b = 0;
    s.state = 0;
  }
  return samples;
}

}  // namespace

// ---- CVertexBakeData ------------------------------------------------------------------------------

CVertexBakeData::CVertexBakeData(const InstanceList& instances, SceneData* scene)
    : m_Instances(instances), m_pScene(scene) {
  for (const auto& instance : m_Instances) {
    SGGeometryTri* geometry = getGeometryTri(instance.get());
    if (geometry == nullptr) continue;
    Entry entry;
    entry.instance = instance;
    entry.geometry = geometry;
    // Indexed once: a geometry shared by many instances is not taken apart
    // and merged again for each of them (the stage indexes all of them
    // before its groups are made).
    if (!geometry->bIndexed()) geometry->ConvertToIndexed();
    entry.bakeInfo = geometry->GetOrCreateBakInfo(instance->GetNodePath(), BAKE_INFO_VERTEX_COLOR);
    entry.samples = BuildSamples(*geometry, instance->GetWorldMatrix(VERTEX3D()));
    m_Entries.push_back(std::move(entry));
  }
}

size_t CVertexBakeData::SampleCount() const {
  size_t total = 0;
  for (const Entry& e : m_Entries) total += e.samples.size();
  return total;
}

HRESULT CVertexBakeData::ClearBand(int band) {
  for (Entry& e : m_Entries) {
    for (VertexSample& s : e.samples) {
      switch (band) {
        case TirvaneEngineAPI::DB_DIRECT: s.direct = g_LogLuvBlack; break;
        case TirvaneEngineAPI::DB_INDIRECT: s.indirect = g_LogLuvBlack; break;
        case TirvaneEngineAPI::DB_DIRECT_GI: s.directGI = g_LogLuvBlack; break;
        default: return E_FAIL;
      }
    }
  }
  return 0;
}

std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> CVertexBakeData::GetRenderableInstances() {
  return ToIRenInc(m_Instances);
}

HRESULT CVertexBakeData::ApplyData(int bandMask, BakingParam* settings) {
  const float di = settings ? settings->DIPower : 1.0f, gi = settings ? settings->GIPower : 1.0f;
  const float thickness = settings ? settings->ShadowThickness : 1.0f;
  auto add = [](PixelFloat& c, const PixelFloat_RGBLogLuv& band, float weight) {
    const PixelFloat v = band.Get();
    c.r += v.r * weight, c.g += v.g * weight, c.b += v.b * weight, c.a += v.a * weight;
  };
  for (Entry& e : m_Entries) {
    PixelFloat* colours = e.bakeInfo ? e.bakeInfo->VtCoPointer() : nullptr;
    if (colours == nullptr) continue;
    const size_t count = std::min(e.samples.size(), static_cast<size_t>(e.bakeInfo->VertexColorCount()));
    for (size_t k = 0; k < count; ++k) {
      const VertexSample& s = e.samples[k];
      PixelFloat c(0.0f, 0.0f, 0.0f, 0.0f);
      if (bandMask & TirvaneEngineAPI::DB_DIRECT) add(c, s.direct, di);
      if (bandMask & TirvaneEngineAPI::DB_DIRECT_GI) add(c, s.directGI, gi);
      if (bandMask & TirvaneEngineAPI::DB_INDIRECT) add(c, s.indirect, gi);
      float alpha = 1.0f;
      if (bandMask & TirvaneEngineAPI::DB_AO) {
        float a = s.ao.b / 255.0f;
        if (thickness < 1.0f) a *= thickness;
        alpha = 1.0f - a;
      }
      c.a = alpha;
      colours[k] = c;
    }
  }
  if (m_pScene && !m_Instances.empty()) {
    if (const uint32_t flags = SwitchOnBakedLight(*m_pScene)) m_pScene->Notify(flags);
    m_pScene->AddRenIncs(ToIRenInc(m_Instances));
  }
  return 0;
}

// ---- the input stage ------------------------------------------------------------------------------------

CInputStageVertexCo::CInputStageVertexCo(InputStageParam* param, TirvaneEngineAPI::IBakeEngine* engine)
    : CInputStage(engine), m_pPipeline(dynamic_cast<ILightMapPipeline*>(engine)), m_pParam(param) {}

CInputStageVertexCo::~CInputStageVertexCo() { m_Groups.clear(); }

SceneData* CInputStageVertexCo::Scene() const {
  if (m_pPipeline) return m_pPipeline->GetSceneData();
  return m_pEngine ? dynamic_cast<SceneData*>(m_pEngine->GetScene()) : nullptr;
}

TirvaneEngineAPI::IBakeGroup* CInputStageVertexCo::GetGroup(int index) {
  return index >= 0 && static_cast<size_t>(index) < m_Groups.size() ? m_Groups[index].get() : nullptr;
}

unsigned CInputStageVertexCo::GetWorkCount() {
  size_t total = 0;
  for (auto& group : m_Groups) total += group->SampleCount();
  return static_cast<unsigned>(total);
}

HRESULT CInputStageVertexCo::Run(int) {
  SceneData* scene = Scene();
  SGRenIncCollector collector(6);
  if (scene && scene->GetRoot()) scene->GetRoot()->accept(collector);
  m_Groups.clear();
  // Every geometry becomes indexed once, however many instances share it.
  std::unordered_set<SGGeometryTri*> indexed;
  for (const auto& instance : collector.m_Instances) {
    SGGeometryTri* geometry = getGeometryTri(instance.get());
    if (geometry && indexed.insert(geometry).second) geometry->ConvertToIndexed();
  }
  CVertexBakeData::InstanceList batch;
  int vertices = 0;
  for (const auto& instance : collector.m_Instances) {
    batch.push_back(instance);
    if (const SGGeometryTri* geometry = getGeometryTri(instance.get())) vertices += geometry->VertexCount();
    if (vertices >= kGroupVertices) {
      m_Groups.push_back(new CVertexBakeData(batch, scene));
      batch.clear();
      vertices = 0;
    }
  }
  if (!batch.empty()) m_Groups.push_back(new CVertexBakeData(batch, scene));
  // The groups hold their samples; the maps they were built from go.
  for (const auto& instance : collector.m_Instances) {
    if (SGGeometry* geometry = instance->GetGeometry()) {
      geometry->ClearVTMap();
      geometry->ClearSampleMap();
    }
  }
  return 0;
}

}  // namespace RavelPipeline
