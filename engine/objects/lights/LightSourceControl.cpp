#include "objects/lights/LightSourceControl.h"

#include "api/IOperaEngine.h"
#include "api/ISceneViewer.h"
#include "api/IScene.h"
#include "objects/ies/IesLuminaire.h"
#include "objects/lights/OperateableLightSource.h"
#include "scenegraph/geometry/LineSegment.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

Local_LightSource* AsLight(const ref_pointer<Attatchment>& att) { return dynamic_cast<Local_LightSource*>(att.get()); }

}  // namespace

int CLightSourceControl::GetLightCount() { return static_cast<int>(GetAttachments().size()); }

unsigned int CLightSourceControl::GetEnabledLightCount() {
  unsigned int count = 0;
  for (const auto& att : GetAttachments()) {
    const Local_LightSource* light = AsLight(att);
    if (light && light->m_bParticipateInBake) ++count;
  }
  return count;
}

Local_LightSource* CLightSourceControl::GetLight(int index) {
  const auto i = static_cast<unsigned int>(index);
  return i < GetAttachments().size() ? AsLight(GetAttachments()[i]) : nullptr;
}

bool CLightSourceControl::HasIESLight() {
  CollectLights();
  for (const auto& att : GetAttachments())
    if (dynamic_cast<LightSource_IES*>(att.get())) return true;
  return false;
}

Local_LightSource* CLightSourceControl::OperaToLightSource(OperateableObject* opera) {
  auto* handle = dynamic_cast<OperaStateMachine::OperateableLightSource*>(opera);
  return handle ? handle->GetLight() : nullptr;
}

void CLightSourceControl::CollectLights() {
  std::vector<Attatchment*> lights;
  for (const auto& inc : GetScene().CollectAttachmentIncs(ATT_LIGHT)) {
    Attatchment* att = inc ? inc->GetAttatchment() : nullptr;
    if (dynamic_cast<Local_LightSource*>(att)) lights.push_back(att);
  }
  AddAll(lights);
}

ref_pointer<CCubeMap> CLightSourceControl::GetOrCreateIesCubeMap(IesLuminaire* luminaire) {
  if (!luminaire) return nullptr;
  ref_pointer<CCubeMap>& entry = m_IesCubeMaps[luminaire->GetPath()];
  if (!entry) entry = luminaire->BuildCubeMap();
  return entry;
}

std::vector<ref_pointer<TirvaneEngineAPI::OperateableObject>>& CLightSourceControl::GetNodeLightOperas(
    std::vector<ref_pointer<OperateableObject>>& out, TirvaneEngineAPI::IOperaEngine* engine) {
  SGNode* node = engine ? engine->GetEdittingNode() : nullptr;
  if (!node) return out;
  for (const auto& att : node->GetAttatchs(ATT_LIGHT)) {
    if (Local_LightSource* light = AsLight(att))
      out.push_back(new OperaStateMachine::OperateableLightSource(light, &GetScene()));
  }
  return out;
}

ref_pointer<Local_LightSource> CLightSourceControl::PickLight(int x, int y, TirvaneEngineAPI::ISceneViewer* viewer) {
  TirvaneEngineAPI::IOperaEngine* engine = viewer ? viewer->GetOperaEngine() : nullptr;
  if (!viewer || !viewer->GetScene() || !engine) return nullptr;
  VERTEX3D start, end;
  viewer->GetPickRay(x, y, &start, &end);
  std::vector<SGNode*> path = engine->GetEdittingPath();
  return PickNodeLight(start, end, engine->GetEdittingNode(), path);
}

ref_pointer<Local_LightSource> CLightSourceControl::PickNodeLight(VERTEX3D start, VERTEX3D end, SGNode* node,
                                                                  std::vector<SGNode*>& pathIn) {
  std::vector<SGNode*> path;
  path.swap(pathIn);
  if (!node) return nullptr;
  // The segment and the eye in the node's frame, where the boxes are drawn.
  const MATH_LIB::Matrixd toNode = MATH_LIB::Matrixd::inverse(getTransformMatrix(path));
  const LineSegment segment(start * toNode, end * toNode);
  const VERTEX3D eye = GetScene().GetRenderingParam().CameraEye * toNode;
  for (const auto& att : node->GetAttatchs(ATT_LIGHT)) {
    Local_LightSource* light = AsLight(att);
    if (light && segment.IntersectBox(GetObjBoxHelper(light->GetPos(), light->GetRadius(), eye))) return light;
  }
  return nullptr;
}

void CLightSourceControl::NormalizeDirections() {
  for (const auto& att : GetAttachments()) {
    Local_LightSource* light = AsLight(att);
    if (!light) continue;
    VERTEX3D d = light->GetDirection();
    if (d.length() > 0.0f) d.normalize();
    light->SetDirection(d);
  }
}
