#include "objects/lights/OperateableLightSource.h"

#include "api/ILightSourceMan.h"
#include "foundation/core/ChangeFlags.h"
#include "objects/lights/LightGizmos.h"
#include "scenegraph/nodes/SGNode.h"

namespace OperaStateMachine {

OperateableLightSource::OperateableLightSource(Local_LightSource* light, TirvaneEngineAPI::IScene* scene)
    : m_pScene(scene), m_Light(light) {}

VERTEX3D OperateableLightSource::GetScale() {
  if (!Ready()) return VERTEX3D();
  const VERTEX3D range = m_Light->GetRange();
  const float tenth = 0.1f * m_pScene->GetRadius();
  return VERTEX3D(range.x / tenth, range.y / tenth, range.z / tenth);
}

void OperateableLightSource::OnAdd(SGNode* group) {
  if (!Ready()) return;
  if (group) group->Attatch(m_Light.get(), m_pScene);
  if (ref_pointer<TirvaneEngineAPI::IObjectManager> lights = m_pScene->GetObjectManager(ATT_LIGHT))
    lights->Add(m_Light.get());
  m_pScene->Notify(SceneChange::kLightAdded);
}

ref_pointer<TirvaneEngineAPI::OperateableObject> OperateableLightSource::Clone(SGNode* group) {
  if (!Ready()) return nullptr;
  ref_pointer<Attatchment> copy = m_Light->Clone();
  auto* light = dynamic_cast<Local_LightSource*>(copy.get());
  if (!light) return nullptr;
  if (TirvaneEngineAPI::ILightSourceMan* lights = m_pScene->GetLightSourceMan()) lights->Add(copy);
  if (group) group->Attatch(copy, m_pScene);
  m_pScene->Notify(SceneChange::kLights);
  return new OperateableLightSource(light, m_pScene);
}

void OperateableLightSource::OnDelete(SGNode* group) {
  if (!Ready()) return;
  if (group) group->Detatch(m_Light.get(), m_pScene);
  if (m_Light->Parents().empty()) {
    if (ref_pointer<TirvaneEngineAPI::IObjectManager> lights = m_pScene->GetObjectManager(ATT_LIGHT))
      lights->Delete(m_Light.get());
  }
  m_pScene->Notify(SceneChange::kLights);
}

void OperateableLightSource::DrawOnSel(VERTEX3D) {
  if (m_Light) DrawLightGizmo(*m_Light);
}

float OperateableLightSource::GetRaduis() { return Ready() ? m_Light->GetRange().x : 0.0f; }

void OperateableLightSource::SetPostion(VERTEX3D position) {
  if (Ready()) m_Light->SetPos(position);
}

VERTEX3D OperateableLightSource::GetPostion() { return Ready() ? m_Light->GetPos() : VERTEX3D(); }

SGBoundingBox OperateableLightSource::GetBoundBox() { return m_Light ? m_Light->GetBoundingBox() : SGBoundingBox(); }

void OperateableLightSource::Scale(VERTEX3D scale) {
  if (!Ready()) return;
  m_Light->SetRange(scale * (0.1f * m_pScene->GetRadius()));
}

bool OperateableLightSource::IsDirNeedIntersect() { return Ready() && m_Light->AutoDirWhenHit(); }

void OperateableLightSource::SetDirection(VERTEX3D direction) {
  if (Ready()) m_Light->SetDirection(direction);
}

VERTEX3D OperateableLightSource::GetDirection() { return Ready() ? m_Light->GetDirection() : VERTEX3D(); }

void OperateableLightSource::SetRoll(float roll) {
  if (Ready()) m_Light->SetRoll(roll);
}
float OperateableLightSource::GetRoll() { return Ready() ? m_Light->GetRoll() : 0.0f; }
void OperateableLightSource::SetPitch(float pitch) {
  if (Ready()) m_Light->SetPitch(pitch);
}
float OperateableLightSource::GetPitch() { return Ready() ? m_Light->GetPitch() : 0.0f; }
void OperateableLightSource::SetYaw(float yaw) {
  if (Ready()) m_Light->SetYaw(yaw);
}
float OperateableLightSource::GetYaw() { return Ready() ? m_Light->GetYaw() : 0.0f; }

void OperateableLightSource::OnCommitChange() {
  if (!m_pScene) return;
  m_pScene->Notify(SceneChange::kLights);
  if (!m_Light) return;
  for (SGNode* parent : m_Light->Parents())
    if (parent) parent->ReBuildBoundBoxByChild();
}

float OperateableLightSource::GetDstToModel() { return Ready() ? m_Light->m_fDstToModel : 0.0f; }

void OperateableLightSource::SetDstToModel(float distance) {
  if (Ready()) m_Light->m_fDstToModel = distance;
}

bool OperateableLightSource::bNeedDrawInfo() { return m_pScene && m_pScene->GetRenderingParam().EditMode != 0; }

}  // namespace OperaStateMachine
