#include "objects/sound/AudioOpera.h"

#include "objects/sound/Audio.h"
#include "scenegraph/geometry/LineSegment.h"
#include "scenegraph/nodes/SGNode.h"

CAudioObject::CAudioObject(CAudio* sound, TirvaneEngineAPI::IScene* scene, CSoundManager* manager)
    : m_Sound(sound), m_pManager(manager), m_Scene(scene) {}

CAudioObject::~CAudioObject() = default;

float CAudioObject::GetZDeltaWhenPutToScene() {
  const SGBoundingBox box = GetBoundBox();
  return 0.5f * (box.Max().z - box.Min().z);
}

VERTEX3D CAudioObject::GetScale() {
  const float unit = m_Scene ? 0.1f * m_Scene->GetRadius() : 0.0f;
  const float s = (m_Sound && unit != 0.0f) ? m_Sound->m_fSize / unit : 1.0f;
  return VERTEX3D(s, s, s);
}

void CAudioObject::Scale(VERTEX3D v) {
  if (m_Sound && m_Scene) m_Sound->m_fSize = 0.1f * m_Scene->GetRadius() * v.x;
}

Attatchment* CAudioObject::GetAttatchment() { return m_Sound.get(); }
void* CAudioObject::GetOriObject() { return m_Sound.get(); }

void CAudioObject::OnAdd(SGNode* group) {
  if (!group || !m_Sound) return;
  group->Attatch(m_Sound.get(), m_Scene.get());
  if (m_pManager) m_pManager->Add(m_Sound.get());
}

ref_pointer<TirvaneEngineAPI::OperateableObject> CAudioObject::Clone(SGNode* group) {
  if (!group || !m_Sound) return nullptr;
  ref_pointer<Attatchment> copy = m_Sound->Clone();
  auto* sound = static_cast<CAudio*>(copy.get());
  group->Attatch(copy, m_Scene.get());
  if (m_pManager) m_pManager->Add(copy);
  return new CAudioObject(sound, m_Scene.get(), m_pManager);
}

void CAudioObject::OnDelete(SGNode* group) {
  if (!m_Scene || !m_Sound) return;
  if (group) group->Detatch(m_Sound.get(), m_Scene.get());
  if (m_Sound->Parents().empty() && m_pManager) m_pManager->Delete(m_Sound.get());
}

void CAudioObject::DrawOnSel(VERTEX3D) {
  if (!m_Sound) return;
  const MATH_LIB::Matrixd identity;
  m_Sound->DrawIcon(identity);
  if (m_Sound->m_bRangeTest) m_Sound->DrawRange(m_Scene.get(), identity);
}

float CAudioObject::GetRaduis() { return m_Sound ? m_Sound->m_fSize : 0.0f; }
float CAudioObject::GetDstToModel() { return m_Sound ? 0.1f * m_Sound->m_fSize : 0.0f; }

void CAudioObject::SetPostion(VERTEX3D position) {
  if (m_Sound) m_Sound->m_Position = position;
}

VERTEX3D CAudioObject::GetPostion() { return m_Sound ? m_Sound->m_Position : VERTEX3D(); }

SGBoundingBox CAudioObject::GetBoundBox() { return m_Sound ? m_Sound->GetAttBoundingBox() : SGBoundingBox(); }

void CAudioObject::SetDirection(VERTEX3D direction) {
  if (m_Sound) m_Sound->m_Direction = direction;
}

VERTEX3D CAudioObject::GetDirection() { return m_Sound ? m_Sound->m_Direction : VERTEX3D(0.0f, 0.0f, 1.0f); }

void CAudioObject::OnCommitChange() {
  if (!m_Sound) return;
  for (SGNode* parent : m_Sound->Parents())
    if (parent) parent->DirtyBoundBox();
}

void CAudioPicker::Pick(ref_pointer<TirvaneEngineAPI::OperateableObject>& out, VERTEX3D start, VERTEX3D end,
                        SGNode* node, TirvaneEngineAPI::IScene* scene) {
  out = nullptr;
  if (!node) return;
  const LineSegment segment(start, end);
  for (auto& att : node->GetAttatchs(ATT_SOUND)) {
    auto* sound = dynamic_cast<CAudio*>(att.get());
    if (!sound || !segment.IntersectBox(sound->GetAttBoundingBox())) continue;
    auto* manager = scene ? dynamic_cast<CSoundManager*>(scene->GetObjectManager(ATT_SOUND).get()) : nullptr;
    out = new CAudioObject(sound, scene, manager);
    return;
  }
}
