// Sections: the probes; the manager (list, sizing, queries, assignment,
// clearing); scene-file blocks and their registration.

#include "objects/probe/ReflectProbes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "api/IScene.h"
#include "document/stream/SceneDataSubGroups.h"
#include "objects/IObjectScene.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

using TirvaneEngineAPI::IRefProbe;
using TirvaneEngineAPI::RefProbeType;

bool& EnvMapsDirty() {
  static bool dirty = true;
  return dirty;
}

int EnvProbeFaceSize(int level) { return level >= 0 && level <= 3 ? 64 << level : 1; }

// ---- the probes ----------------------------------------------------------------------------

EnvReflectProbe::EnvReflectProbe(float radius)
    : ReflectProbe(TirvaneEngineAPI::REF_PROBE_ENV), m_CubeMap(new CCubeMap()), m_fRadius(radius),
      m_fDstToModel(radius * 0.01f) {}

ref_pointer<Attatchment> EnvReflectProbe::Clone() {
  ref_pointer<EnvReflectProbe> copy = new EnvReflectProbe(m_fRadius);
  copy->m_Position = m_Position;
  copy->m_fDstToModel = m_fDstToModel;
  copy->m_Detail = m_Detail;
  return copy.get();
}

PlaneReflectProbe::PlaneReflectProbe(float size)
    : ReflectProbe(TirvaneEngineAPI::REF_PROBE_PLANE), m_fDstToModel(size * 0.01f), m_fSize(size) {}

ref_pointer<Attatchment> PlaneReflectProbe::Clone() {
  ref_pointer<PlaneReflectProbe> copy = new PlaneReflectProbe(m_fSize);
  copy->m_Position = m_Position;
  copy->m_Plane = m_Plane;  // the copy recomputes the corner indices
  copy->m_fDstToModel = m_fDstToModel;
  copy->m_Detail = m_Detail;
  return copy.get();
}

void PlaneReflectProbe::UpdatePlane() {
  const VERTEX3D n = m_Plane.getNormal();
  m_Plane.set(n.x, n.y, n.z, -(n * m_Position));
}

void PlaneReflectProbe::SetPos(VERTEX3D pos) {
  m_Position = pos;
  UpdatePlane();
}

void PlaneReflectProbe::SetNormal(VERTEX3D n) {
  if (n.length() > 0.0f) n.normalize();
  m_Plane.set(n.x, n.y, n.z, 0.0f);
  UpdatePlane();
}

void PlaneReflectProbe::Transform(MATH_LIB::Matrixd m) {
  m_Position = m_Position * m;
  VERTEX3D n = m_Plane.getNormal();
  VERTEX3D turned = m.transform3x3(n);
  const float w = n.x * m[3] + n.y * m[7] + n.z * m[11] + m[15];
  if (w != 0.0f) turned /= w;
  if (turned.length() > 0.0f) {
    turned.normalize();
    n = turned;
  }
  m_Plane.set(n.x, n.y, n.z, 0.0f);
  UpdatePlane();
}

void PlaneReflectProbe::DeltaTransform(MATH_LIB::Matrixd m) {
  m_Position = m_Position * m;
  UpdatePlane();
}

void PlaneReflectProbe::FreeMem() {
  m_MirrorTexture = nullptr;
  m_bStale = true;
}

SGBoundingBox PlaneReflectProbe::RefPlaneBB() const {
  const VERTEX3D s(m_fSize, m_fSize, m_fSize);
  return SGBoundingBox(m_Position - s, m_Position + s);
}

unsigned PlaneReflectProbe::GetID() const { return m_MirrorTexture ? m_MirrorTexture->GetID() : 0; }

// ---- the manager ---------------------------------------------------------------------------

ReflectProbeManager::ReflectProbeManager(TirvaneEngineAPI::IScene& scene) : m_pScene(&scene) { DirtyEnvMaps(); }

void ReflectProbeManager::CollectRefProbe() {
  for (const auto& inc : m_pScene->CollectAttachmentIncs(ATT_REFLECT_PROBE))
    if (auto* probe = inc ? dynamic_cast<IRefProbe*>(inc->GetAttatchment()) : nullptr) AddProbe(probe);
}

void ReflectProbeManager::OnChange(DWORD flags) {
  if (flags)
    for (const auto& inc : m_pScene->CollectAttachmentIncs(ATT_REFLECT_PROBE))
      if (auto* plane = inc ? dynamic_cast<PlaneReflectProbe*>(inc->GetAttatchment()) : nullptr) plane->m_bStale = true;
  if (!(flags & (0x20 | 0x10000))) return;
  if (flags & 0x10000) UpdateSceneAttachment();
  DirtyEnvMaps();
}

void ReflectProbeManager::DeleteProbe(IRefProbe* probe) {
  if (!probe) return;
  ref_pointer<IRefProbe> keep = probe;  // the list may hold the last reference
  auto it = std::find(m_Probes.begin(), m_Probes.end(), keep);
  if (it != m_Probes.end()) m_Probes.erase(it);
  probe->FreeMem();
}

void ReflectProbeManager::AddProbe(IRefProbe* probe) {
  // Compared as plain pointers: a probe fresh from CreateProbe carries no
  // reference yet, and a passing ref_pointer would release it.
  const auto same = [probe](const ref_pointer<IRefProbe>& listed) { return listed.get() == probe; };
  if (std::none_of(m_Probes.begin(), m_Probes.end(), same)) m_Probes.push_back(probe);
}

IRefProbe* ReflectProbeManager::QueryProble(int index) {
  if (index < 0 || index >= CountProbes()) return nullptr;
  return m_Probes[static_cast<size_t>(index)].get();
}

IRefProbe* ReflectProbeManager::CreateProbe(RefProbeType kind, SGNode* node) {
  float size = m_pScene->GetRadius() * 0.005f;
  if (!(size > 0.1f)) size = 0.1f;
  if (node) size = static_cast<float>(double{node->GetBoundingBox().GetDiagonalLength()} * 0.005);
  if (kind == TirvaneEngineAPI::REF_PROBE_PLANE) return new PlaneReflectProbe(size);
  if (kind == TirvaneEngineAPI::REF_PROBE_ENV) return new EnvReflectProbe(size);
  return nullptr;
}

void ReflectProbeManager::UpdateSceneAttachment() {
  if (auto* scene = dynamic_cast<IObjectScene*>(m_pScene)) scene->ReassignRefProbes();
}

ref_pointer<EnvReflectProbe> ReflectProbeManager::GetNearestEnvReflectProbe(VERTEX3D point, REF_TEX_DETAIL) {
  float best = FLT_MAX;
  ref_pointer<EnvReflectProbe> result;
  for (const auto& inc : m_pScene->CollectAttachmentIncs(ATT_REFLECT_PROBE)) {
    auto* probe = inc ? dynamic_cast<EnvReflectProbe*>(inc->GetAttatchment()) : nullptr;
    if (!probe) continue;
    const float distance = (probe->m_Position * inc->GetMatrix() - point).length();
    if (distance < best) best = distance, result = probe;
  }
  return result;
}

ref_pointer<PlaneReflectProbe> ReflectProbeManager::GetNearestPlaneReflectProbe(VERTEX3D,
                                                                               const MATH_LIB::Plane& query) {
  float best = FLT_MAX;
  ref_pointer<PlaneReflectProbe> result;
  for (const auto& inc : m_pScene->CollectAttachmentIncs(ATT_REFLECT_PROBE)) {
    auto* probe = inc ? dynamic_cast<PlaneReflectProbe*>(inc->GetAttatchment()) : nullptr;
    if (!probe) continue;
    MATH_LIB::Plane world = probe->m_Plane;
    world.transform(inc->GetMatrix());
    const float t = std::fabs(world.getNormal() * query.getNormal());
    const float score =
        t > 0.001f ? static_cast<float>(std::fabs(std::fabs(double{world.d}) - std::fabs(double{query.d})) / t) : FLT_MAX;
    if (best >= score) best = score, result = probe;
  }
  return result;
}

bool ReflectProbeManager::UpdateRefProbeAssignMent(SGRenderableInstance* instance) {
  if (!instance) return false;
  const SGBoundingBox& box = instance->GetWorldBox();
  const VERTEX3D centre = (box.Min() + box.Max()) * 0.5f;
  SGAdvanceMaterial* material = getAdvMat(instance);
  if (!material) {
    instance->SetRefProbe(nullptr);
    return false;
  }
  if (material->m_FeatureMask & MaterialFeature::kEnvReflection) {
    instance->SetRefProbe(GetNearestEnvReflectProbe(centre, REF_TEX_LOW).get());
    return false;
  }
  if (material->m_FeatureMask & MaterialFeature::kPlaneReflection) {
    const VERTEX3D n = instance->ComputeAverageNMWeightByArea();
    const MATH_LIB::Plane plane(n.x, n.y, n.z, -(n * centre));
    ref_pointer<PlaneReflectProbe> probe = GetNearestPlaneReflectProbe(centre, plane);
    instance->SetRefProbe(probe.get());
    return probe.get() != nullptr;
  }
  instance->SetRefProbe(nullptr);
  return false;
}

void ReflectProbeManager::ClearAll(RefProbeType kind) {
  for (const auto& inc : m_pScene->CollectAttachmentIncs(ATT_REFLECT_PROBE)) {
    auto* probe = inc ? dynamic_cast<IRefProbe*>(inc->GetAttatchment()) : nullptr;
    if (!probe || probe->GetProbeType() != kind) continue;
    ref_pointer<IRefProbe> keep = probe;
    const Attatchment::ParentList parents = probe->Parents();
    for (SGNode* node : parents)
      if (node) node->Detatch(probe, m_pScene);
  }
}

// ---- scene-file blocks ---------------------------------------------------------------------

namespace FileSerializer {

void CSerializeBlockEnvRefProbe::InitSubBlocks(bool saving) {
  CSerializeBlockAttatchment::InitSubBlocks(saving);
  AddBlock(m_pProbe->m_fDstToModel, 1820);
  AddBlock(m_pProbe->m_fRadius, 1821);
  AddBlock(m_pProbe->GetDetailLevel(), 1822);
  AddBlock(m_pProbe->m_Position, 1823);
}

void CSerializeBlockPlaneRefProbe::InitSubBlocks(bool saving) {
  CSerializeBlockAttatchment::InitSubBlocks(saving);
  AddBlock(m_pProbe->m_fDstToModel, 1820);
  AddBlock(m_pProbe->m_fSize, 1821);
  AddBlock(m_pProbe->GetDetailLevel(), 1822);
  AddBlock(m_pProbe->m_Position, 1823);
  AddBlock(m_pProbe->m_Plane.a, 1824);
  AddBlock(m_pProbe->m_Plane.b, 1825);
  AddBlock(m_pProbe->m_Plane.c, 1826);
  AddBlock(m_pProbe->m_Plane.d, 1827);
}

namespace {

bool Finite(VERTEX3D v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What a damaged file may hold in the fields every probe has: a size or
// radius that is not a positive number becomes the smallest size a new probe
// gets, a distance to the model that is not a number at or above 0 becomes
// a hundredth of the size, a position that is not a point the origin.
void KeepUsable(const char* kind, float& size, float& distance, VERTEX3D& position) {
  constexpr float kSmallest = 0.1f;
  if (!(std::isfinite(size) && size > 0.0f)) {
    ReportLoadCorrection(std::string(kind) + " with size " + std::to_string(size) + ": " +
                         std::to_string(kSmallest) + " is used");
    size = kSmallest;
  }
  if (!(std::isfinite(distance) && distance >= 0.0f)) {
    ReportLoadCorrection(std::string(kind) + " with distance to the model " + std::to_string(distance) + ": " +
                         std::to_string(size * 0.01f) + " is used");
    distance = size * 0.01f;
  }
  if (!Finite(position)) {
    ReportLoadCorrection(std::string(kind) + " whose position is not a point: the origin is used");
    position = VERTEX3D();
  }
}

}  // namespace

void CSerializeBlockEnvRefProbe::Load(IFile* file) {
  CSerializeBlockAttatchment::Load(file);
  KeepUsable("a box probe", m_pProbe->m_fRadius, m_pProbe->m_fDstToModel, m_pProbe->m_Position);
}

void CSerializeBlockPlaneRefProbe::Load(IFile* file) {
  CSerializeBlockAttatchment::Load(file);
  const VERTEX3D stored = m_pProbe->m_Position;
  KeepUsable("a plane probe", m_pProbe->m_fSize, m_pProbe->m_fDstToModel, m_pProbe->m_Position);
  MATH_LIB::Plane& p = m_pProbe->m_Plane;
  VERTEX3D n(p.a, p.b, p.c);
  const bool directed = Finite(n) && n.length() > 0.0f && std::isfinite(n.length());
  if (!directed) {
    ReportLoadCorrection("a plane probe whose plane has no direction: it faces up (0, 0, 1)");
    n = VERTEX3D(0.0f, 0.0f, 1.0f);
  }
  // A replaced normal or position, or a d that is no number, gives d from
  // the normal and the position, as every change keeps it.
  const bool moved = !(stored == m_pProbe->m_Position);
  p.set(n.x, n.y, n.z, directed && !moved && std::isfinite(p.d) ? p.d : -(n * m_pProbe->m_Position));
}

void CSerializeBlockRefMan::InitSubBlocks(bool saving) {
  if (!saving) return;
  m_pManager->CollectRefProbe();
  for (const auto& probe : m_pManager->Probes())
    if (auto* plane = dynamic_cast<PlaneReflectProbe*>(probe.get()))
      AddBlock(new CSerializeBlockPlaneRefProbe(*plane), CSerializeBlockPlaneRefProbe::kGroupId);
  for (const auto& probe : m_pManager->Probes())
    if (auto* env = dynamic_cast<EnvReflectProbe*>(probe.get()))
      AddBlock(new CSerializeBlockEnvRefProbe(*env), CSerializeBlockEnvRefProbe::kGroupId);
}

CSerializeBlock* CSerializeBlockRefMan::CreateDynamicSubBlock(short id) {
  if (id != CSerializeBlockPlaneRefProbe::kGroupId && id != CSerializeBlockEnvRefProbe::kGroupId) return nullptr;
  if (++m_read > kMaxProbesRead) {
    if (m_read == kMaxProbesRead + 1)
      ReportLoadCorrection("more than " + std::to_string(kMaxProbesRead) +
                           " reflection probes: the first are read, the others skipped");
    return nullptr;  // the group passes over the block
  }
  // A probe just made cannot be listed yet: appended without the search.
  if (id == CSerializeBlockPlaneRefProbe::kGroupId) {
    ref_pointer<PlaneReflectProbe> probe = new PlaneReflectProbe(1.0f);
    m_pManager->Probes().push_back(probe.get());
    return new CSerializeBlockPlaneRefProbe(*probe);
  }
  if (id == CSerializeBlockEnvRefProbe::kGroupId) {
    ref_pointer<EnvReflectProbe> probe = new EnvReflectProbe(1.0f);
    m_pManager->Probes().push_back(probe.get());
    return new CSerializeBlockEnvRefProbe(*probe);
  }
  return nullptr;
}

namespace {

const bool g_bProbeGroupRegistered = [] {
  CSceneDataSubGroups::RegisterSubGroup(
      CSceneDataSubGroups::kRefProbeManId, [](const SceneDataBinding& binding) -> CSerializeBlock* {
        TirvaneEngineAPI::IScene* scene = binding.scene;
        auto* probes = scene ? dynamic_cast<ReflectProbeManager*>(scene->GetRefProbeManager()) : nullptr;
        return probes ? new CSerializeBlockRefMan(*probes) : nullptr;
      });
  return true;
}();

}  // namespace

}  // namespace FileSerializer
