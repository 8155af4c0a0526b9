// Sections: the plane; the manager; the clip test; scene-file blocks and
// their registration with the scene-data group.

#include "objects/clipplane/ClipPlane.h"

#include <algorithm>
#include <cmath>

#include "api/IAniTrackMan.h"
#include "api/IScene.h"
#include "document/stream/SceneDataSubGroups.h"
#include "document/stream/SerializeBlockAniTrack.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

void NormaliseIfLong(VERTEX3D& v) {
  if (v.length() > 0.0f) v.normalize();
}

// A normal carried by m: the upper 3x3, divided by the homogeneous term.
VERTEX3D TransformNormal(VERTEX3D n, const MATH_LIB::Matrixd& m) {
  VERTEX3D out = m.transform3x3(n);
  const float w = n.x * m[3] + n.y * m[7] + n.z * m[11] + m[15];
  if (w != 0.0f) out /= w;
  return out;
}

}  // namespace

// ---- the plane ---------------------------------------------------------------------------------

CClipPlane::CClipPlane(VERTEX3D normal, VERTEX3D point, float size) : m_fSize(size) {
  m_SquareBox.MakeEmpty();
  UpdatePlane(normal, point);
}

void CClipPlane::UpdatePlane(VERTEX3D n, VERTEX3D p) {
  VERTEX3D t1 = std::fabs(std::fabs(n.z) - 1.0f) > 0.0001f ? VERTEX3D(n.y, -n.x, 0.0f) : VERTEX3D(-n.z, 0.0f, n.x);
  NormaliseIfLong(t1);
  VERTEX3D t2 = n ^ VERTEX3D(std::fabs(t1.x), std::fabs(t1.y), std::fabs(t1.z));
  NormaliseIfLong(t2);
  VERTEX3D e;
  for (int k = 0; k < 3; ++k) e[k] = m_fSize * (std::fabs(t1[k]) + std::fabs(t2[k]));
  m_SquareBox = SGBoundingBox(p - e, p + e);
  set(-n.x, -n.y, -n.z, p * n);
  m_Point = p;
  m_Normal = n;
}

MATH_LIB::Plane CClipPlane::GetTransformedPlane(const MATH_LIB::Matrixd& m) const {
  VERTEX3D n = TransformNormal(m_Normal, m);
  NormaliseIfLong(n);
  const VERTEX3D p = m_Point * m;
  MATH_LIB::Plane out;
  out.set(-n.x, -n.y, -n.z, n * p);
  return out;
}

void CClipPlane::Transform(MATH_LIB::Matrixd m) {
  VERTEX3D n = TransformNormal(m_Normal, m);
  NormaliseIfLong(n);
  UpdatePlane(n, m_Point * m);
}

float CClipPlane::GetRadius() { return 0.1f * std::sqrt(3.0f) * m_fSize; }

MATH_LIB::Matrixd CClipPlane::GetCompondMatrix() {
  MATH_LIB::Matrixd m;
  m.makeTranslate(m_Point);
  return m;
}

void CClipPlane::SetCompondMatrix(const MATH_LIB::Matrixd& m, TirvaneEngineAPI::IScene*) {
  SetNormal(m_Normal);
  SetPos(VERTEX3D(m[12], m[13], m[14]));
}

SGBoundingBox CClipPlane::GetBoundingBox() {
  const float h = 0.05f * m_fSize;
  return SGBoundingBox(m_Point - VERTEX3D(h, h, h), m_Point + VERTEX3D(h, h, h));
}

ANITRACK::CAniTrack* CClipPlane::GetOrCreateTrack(TirvaneEngineAPI::IAniTrackMan* manager,
                                                   TirvaneEngineAPI::IScene* scene, bool) {
  if (m_Track) return m_Track.get();
  m_Track = new ANITRACK::CAniTrack(this);
  if (scene) m_Track->m_fSpeed = 0.01f * scene->GetRadius();
  if (manager) manager->AddTrack(m_Track.get());
  return m_Track.get();
}

// ---- the manager -------------------------------------------------------------------------------

ref_pointer<TirvaneEngineAPI::IClipPlane> CClipPlaneManager::CreateClipPlane(VERTEX3D point, VERTEX3D normal,
                                                                            SGNode* node) {
  const float across = node ? node->GetBoundingBox().GetDiagonalLength() : m_pScene->GetRadius();
  return new CClipPlane(normal, point, std::max(1.0f, 0.05f * across));
}

void CClipPlaneManager::Add(TirvaneEngineAPI::IClipPlane* plane) {
  auto* clip = dynamic_cast<CClipPlane*>(plane);
  if (plane && !clip) return;  // another implementation is not kept here
  for (const auto& listed : m_Planes)
    if (listed.get() == clip) return;
  m_Planes.push_back(clip);
}

void CClipPlaneManager::Remove(TirvaneEngineAPI::IClipPlane* plane) {
  auto it = std::find_if(m_Planes.begin(), m_Planes.end(),
                         [plane](const ref_pointer<CClipPlane>& p) { return static_cast<TirvaneEngineAPI::IClipPlane*>(p.get()) == plane; });
  if (it != m_Planes.end()) m_Planes.erase(it);
}

TirvaneEngineAPI::IClipPlane* CClipPlaneManager::Get(int index) {
  if (index < 0 || index >= Size()) return nullptr;
  return m_Planes[static_cast<size_t>(index)].get();
}

void CClipPlaneManager::CollectClipPlanes() {
  for (const auto& inc : m_pScene->CollectAttachmentIncs(ATT_CLIP_PLANE))
    if (auto* plane = inc ? dynamic_cast<CClipPlane*>(inc->GetAttatchment()) : nullptr) Add(plane);
}

// ---- the clip test -----------------------------------------------------------------------------

bool IsClippedByClipPlanes(VERTEX3D point, const std::vector<SGNode*>& path) {
  std::vector<SGNode*> prefix;
  prefix.reserve(path.size());
  for (SGNode* node : path)
    if (node && node->HasFlag(NodeFlag::kNoClip)) return false;
  // The planes the drawing honours: the first kMaxClipPlanes along the
  // path, root first (a file may hang more; what is drawn is what is hit).
  int seen = 0;
  for (SGNode* node : path) {
    prefix.push_back(node);
    if (!node) continue;
    auto range = node->Attatches().equal_range(ATT_CLIP_PLANE);
    if (range.first == range.second) continue;
    const VERTEX3D local = point * MATH_LIB::Matrixd::inverse(getTransformMatrix(prefix));
    for (auto it = range.first; it != range.second; ++it) {
      auto* plane = dynamic_cast<CClipPlane*>(it->second.get());
      if (!plane) continue;
      if (plane->Cuts(local)) return true;
      if (++seen >= kMaxClipPlanes) return false;
    }
  }
  return false;
}

// ---- scene-file blocks -------------------------------------------------------------------------

namespace FileSerializer {

namespace {
constexpr short kTrackId = CSerializeBlockAniTrack::kGroupId;
}

void CSerializeBlockClipPlane::InitSubBlocks(bool saving) {
  CSerializeBlockAttatchment::InitSubBlocks(saving);
  AddBlock(m_pPlane->m_Normal, 2022);
  AddBlock(m_pPlane->m_Point, 2023);
  AddBlock(m_pPlane->m_SquareBox, 2024);
  AddBlock(m_pPlane->m_fDstToModel, 2025);
  if (saving && m_pPlane->GetTrack()) AddBlock(new CSerializeBlockAniTrack(*m_pPlane->GetTrack()), kTrackId);
}

CSerializeBlock* CSerializeBlockClipPlane::CreateDynamicSubBlock(short id) {
  if (id == kTrackId) return new CSerializeBlockAniTrack(*m_pPlane->GetOrCreateTrack(nullptr, nullptr, false));
  return CSerializeBlockAttatchment::CreateDynamicSubBlock(id);
}

void CSerializeBlockClipPlane::Load(IFile* file) {
  CSerializeBlockAttatchment::Load(file);
  m_pPlane->UpdatePlane(m_pPlane->m_Normal, m_pPlane->m_Point);
}

void CSerializeBlockClipMan::InitSubBlocks(bool saving) {
  if (!saving) return;
  m_pManager->CollectClipPlanes();
  for (const auto& plane : m_pManager->Planes())
    if (plane) AddBlock(new CSerializeBlockClipPlane(*plane), CSerializeBlockClipPlane::kGroupId);
}

CSerializeBlock* CSerializeBlockClipMan::CreateDynamicSubBlock(short id) {
  if (id != CSerializeBlockClipPlane::kGroupId) return nullptr;
  ref_pointer<CClipPlane> plane = new CClipPlane(VERTEX3D(), VERTEX3D(), 10.0f);
  // A plane just made cannot be listed yet: appended without the search.
  m_pManager->Planes().push_back(plane);
  return new CSerializeBlockClipPlane(*plane);
}

namespace {

const bool g_bClipGroupRegistered = [] {
  CSceneDataSubGroups::RegisterSubGroup(
      CSceneDataSubGroups::kClipManId, [](const SceneDataBinding& binding) -> CSerializeBlock* {
        TirvaneEngineAPI::IScene* scene = binding.scene;
        auto* planes = scene ? dynamic_cast<CClipPlaneManager*>(scene->GetClipPlaneManager()) : nullptr;
        return planes ? new CSerializeBlockClipMan(*planes) : nullptr;
      });
  return true;
}();

}  // namespace

}  // namespace FileSerializer
