#include "scenegraph/nodes/SGRenderableInstance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "foundation/math/MathHelpers.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

bool IsInstanced(SGNode* n) { return n->IsRefNode() || n->GetOriNode()->AllRefNode().size() > 1; }

}  // namespace

SGRenderableInstance::SGRenderableInstance(const NodePath& path)
    : m_NodePath(path), m_KeepAlive(path.begin(), path.end()), m_Hash(NodePathHash(path)) {
  UpdateStateFromPath();
  UpdateZOffset();
  UpdateTransform();
}

SGRenderableInstance::~SGRenderableInstance() = default;

void SGRenderableInstance::UpdateStateFromPath() {
  for (SGNode* n : m_NodePath) {
    if (n->HasFlag(NodeFlag::kHidden)) m_State |= RenIncStateMask::kHidden;
    if (n->HasFlag(NodeFlag::kFaceCamera)) m_State |= RenIncStateMask::kFaceCamera;
    if (n->HasFlag(NodeFlag::kFaceCameraReverse)) m_State |= RenIncStateMask::kFaceCameraReverse;
    // A node that moves: it carries a track with points, or is marked as moving.
    ANITRACK::CAniTrack* track = n->GetTrack();
    if ((track && !track->m_Points.empty()) || n->HasFlag(NodeFlag::kNotCompFlipNM))
      m_State |= RenIncStateMask::kDynamic;
    if (IsInstanced(n)) m_bMultiInstance = true;
  }
}

// ---- IRenderableInstance ---------------------------------------------------------

MATH_LIB::Matrixd SGRenderableInstance::GetWorldMatrix(const VERTEX3D& camera) {
  const bool billboard = m_State & (RenIncStateMask::kFaceCamera | RenIncStateMask::kFaceCameraReverse);
  if (!billboard || camera.isZero()) return m_World;
  const VERTEX3D pos = m_World.getTrans();
  const VERTEX3D toCamera(camera.x - pos.x, camera.y - pos.y, 0.0f);
  if (toCamera.length() < 1e-6f) return m_World;
  // Rotation about +z that takes local +y to the horizontal camera direction.
  float angle = std::atan2(-toCamera.x, toCamera.y);
  if (m_State & RenIncStateMask::kFaceCameraReverse) angle += kPi;
  return MATH_LIB::Matrixd::scale(m_World.getScale()) * MATH_LIB::Matrixd::rotate(angle, 0, 0, 1) *
         MATH_LIB::Matrixd::translate(pos);
}

SGRenderable* SGRenderableInstance::GetRenderable() {
  return m_NodePath.empty() ? nullptr : dynamic_cast<SGRenderable*>(m_NodePath.back());
}

SGGeometry* SGRenderableInstance::GetGeometry() {
  SGRenderable* r = GetRenderable();
  return r ? r->Geometry().get() : nullptr;
}

SGGeometryTri* SGRenderableInstance::GeometryTri() { return AsGeometryTri(GetGeometry()); }

ref_pointer<SGRenderable> SGRenderableInstance::OriRen() { return GetRenderable(); }

// ---- placement ---------------------------------------------------------------------

void SGRenderableInstance::OnMatrixUpdate(const MATH_LIB::Matrixd& world) {
  m_World = world;
  m_WorldBox.MakeEmpty();
  SGGeometry* g = GetGeometry();
  if (!g) return;
  if (!g->IsBoxValid()) g->ReBuildBoundBox();
  m_WorldBox = g->BoundBox();
  m_WorldBox.Transform(m_World);
  UpdatebNormalFlip();
}

void SGRenderableInstance::UpdateTransform() { OnMatrixUpdate(getTransformMatrix(m_NodePath)); }

void SGRenderableInstance::UpdatebNormalFlip() {
  bool flip = m_World.det3() < 0.0f;
  for (SGNode* n : m_NodePath) {
    if (n->HasFlag(NodeFlag::kNotCompFlipNM)) flip = false;
  }
  SetState(RenIncStateMask::kNormalFlip, flip);
}

// ---- bake ------------------------------------------------------------------------------

BakeInfo* SGRenderableInstance::GetBakInfo() {
  SGGeometry* g = GetGeometry();
  return g ? g->GetBakInfo(m_NodePath) : nullptr;
}

int SGRenderableInstance::GetBakeInfoMode() {
  BakeInfo* info = GetBakInfo();
  return info ? info->m_Mode : BAKE_INFO_NONE;
}

int SGRenderableInstance::BakeMode() const { return SGNode::BakeMode(m_NodePath); }

float SGRenderableInstance::EstArea() {
  SGGeometryTri* g = GeometryTri();
  return g ? ScaledArea(g->Area()) : 0.0f;
}

float SGRenderableInstance::MaxPloygenArea() {
  SGGeometryTri* g = GeometryTri();
  float largest = 0.0f;
  VERTEX3D a, b, c;
  for (int t = 0; g && t < g->PrimitiveCount(); ++t) {
    if (!g->Att3DByTri(t, GeoAttr::kPosition, a, b, c)) continue;
    largest = std::max(largest, ComputeAreaForTriangle(a * m_World, b * m_World, c * m_World));
  }
  return largest;
}

VERTEX3D SGRenderableInstance::ComputeAverageNMWeightByArea() {
  CIncReflectData* data = GetOrCreateReflectData();
  if (data->m_bNormalValid) return data->m_Normal;
  SGGeometryTri* g = GeometryTri();
  float largest = -1.0f;
  VERTEX3D normal, a, b, c;
  for (int t = 0; g && t < g->PrimitiveCount(); ++t) {
    if (!g->Att3DByTri(t, GeoAttr::kPosition, a, b, c)) continue;
    const VERTEX3D wa = a * m_World, wb = b * m_World, wc = c * m_World;
    const VERTEX3D cross = (wb - wa) ^ (wc - wa);
    if (cross.length() > largest) {
      largest = cross.length();
      normal = cross;
    }
  }
  normal.normalize();
  data->m_Normal = normal;
  data->m_bNormalValid = true;
  return normal;
}

CIncReflectData* SGRenderableInstance::GetOrCreateReflectData() {
  ref_pointer<CIncData>& entry = m_IncData[INC_DATA_REFLECT];
  auto* data = dynamic_cast<CIncReflectData*>(entry.get());
  if (!data) {
    data = new CIncReflectData();
    entry = data;
  }
  return data;
}

void SGRenderableInstance::SetRefProbe(ReflectProbe* probe) { GetOrCreateReflectData()->m_pProbe = probe; }

void SGRenderableInstance::UpdateZOffset() {
  m_fZOffset = 0.0f;
  for (auto it = m_NodePath.rbegin(); it != m_NodePath.rend(); ++it) {
    if ((*it)->m_fDepthOffset > 0.0f) {
      m_fZOffset = (*it)->m_fDepthOffset;
      return;
    }
  }
}

// ---- conversions and helpers ----------------------------------------------------------

IRenIncVector ToIRenInc(const RenIncVector& in) {
  IRenIncVector out;
  out.reserve(in.size());
  for (const auto& i : in) out.emplace_back(i.get());
  return out;
}

std::vector<float> EstAreas(const RenIncVector& instances) {
  std::unordered_map<const SGGeometryTri*, float> areaOf;
  std::vector<float> areas(instances.size(), 0.0f);
  for (size_t i = 0; i < instances.size(); ++i) {
    SGRenderableInstance* inc = instances[i].get();
    const SGGeometryTri* g = getGeometryTri(inc);
    if (!g) continue;
    auto [it, added] = areaOf.emplace(g, 0.0f);
    if (added) it->second = g->Area();
    areas[i] = inc->ScaledArea(it->second);
  }
  return areas;
}

void SortByEstArea(RenIncVector& instances) {
  const std::vector<float> areas = EstAreas(instances);
  std::vector<std::pair<float, size_t>> order(instances.size());
  for (size_t i = 0; i < instances.size(); ++i) {
    float area = areas[i];
    if (std::isnan(area)) area = 0.0f;  // damaged corners or matrix: a strict order still
    if (!instances[i]) area = -std::numeric_limits<float>::infinity();
    order[i] = {area, i};
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  RenIncVector sorted;
  sorted.reserve(instances.size());
  for (const auto& o : order) sorted.push_back(std::move(instances[o.second]));
  instances.swap(sorted);
}

RenIncVector ToSGRenInc(const IRenIncVector& in) {
  RenIncVector out;
  out.reserve(in.size());
  for (const auto& i : in) {
    if (auto* s = dynamic_cast<SGRenderableInstance*>(i.get())) out.emplace_back(s);
  }
  return out;
}

ref_pointer<SGRenderableInstance> MakeRenderableInstance(SGNode* node) {
  if (!node) return nullptr;
  return new SGRenderableInstance(SGRenderableInstance::NodePath{node});
}

SGGeometryTri* getGeometryTri(TirvaneEngineAPI::IRenderableInstance* instance) {
  return instance ? AsGeometryTri(instance->GetGeometry()) : nullptr;
}

SGAdvanceMaterial* getAdvMat(TirvaneEngineAPI::IRenderableInstance* instance) {
  SGRenderable* r = instance ? instance->GetRenderable() : nullptr;
  return r ? r->Material().get() : nullptr;
}
