#include "objects/AttachmentOpera.h"

#include "scenegraph/geometry/LineSegment.h"
#include "scenegraph/nodes/SGNode.h"

// ---- the generic handle -----------------------------------------------------------

IAttatchmentOpera::IAttatchmentOpera(Attatchment* attachment, TirvaneEngineAPI::IScene& scene,
                                     TirvaneEngineAPI::IObjectManager& manager)
    : m_Manager(manager), m_Attachment(attachment), m_Scene(scene) {}

void IAttatchmentOpera::OnAdd(SGNode* group) {
  if (group) group->Attatch(m_Attachment, &m_Scene);
  m_Manager.Add(m_Attachment);
  m_Scene.Notify(m_Attachment->GetAddDelChangeMask());
}

void IAttatchmentOpera::OnDelete(SGNode* group) {
  if (group) group->Detatch(m_Attachment, &m_Scene);
  if (m_Attachment->Parents().empty()) m_Manager.Delete(m_Attachment);
  m_Scene.Notify(m_Attachment->GetAddDelChangeMask());
}

ref_pointer<TirvaneEngineAPI::OperateableObject> IAttatchmentOpera::Clone(SGNode* group) {
  ref_pointer<Attatchment> copy = m_Attachment->Clone();
  if (!copy) return nullptr;
  if (group) group->Attatch(copy, &m_Scene);
  m_Scene.Notify(m_Attachment->GetAddDelChangeMask());
  return NewType(copy.get(), m_Scene, m_Manager);
}

void IAttatchmentOpera::OnCommitChange() { m_Scene.Notify(m_Attachment->GetCommitChangeMask()); }

// ---- the picker -------------------------------------------------------------------

void CAttatchmentPicker::Pick(ref_pointer<TirvaneEngineAPI::OperateableObject>& out, VERTEX3D start, VERTEX3D end,
                              SGNode* group, TirvaneEngineAPI::IScene* scene) {
  out = nullptr;
  if (!group || !scene) return;
  // The nearest cube along the segment wins (among equals the first in the
  // attachment order): a small marker in front of a large one is picked,
  // rather than the one behind it that comes first in the list.
  Attatchment* nearest = nullptr;
  float nearestDistance = 0.0f;
  for (auto& att : group->GetAttatchs(m_Type)) {
    if (!att) continue;
    const VERTEX3D p = att->GetPos();
    const float r = att->GetRadius();
    const SGBoundingBox cube(p - VERTEX3D(r, r, r), p + VERTEX3D(r, r, r));
    VERTEX3D a = start, b = end;
    if (!LineSegment::ClipToBox(a, b, cube)) continue;
    const float distance = (a - start).length();
    if (!nearest || distance < nearestDistance) nearest = att.get(), nearestDistance = distance;
  }
  if (nearest) out = nearest->CreateOpera(*scene);
}
