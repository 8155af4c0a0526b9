#include "exchange/characters/CallodaMeshEditing.h"

#include <cfloat>
#include <cmath>

#include "api/IScene.h"
#include "scenegraph/geometry/LineSegment.h"
#include "scenegraph/nodes/SGNode.h"

CCallodaMeshOpera::CCallodaMeshOpera(CCallodaMesh* mesh, TirvaneEngineAPI::IScene& scene,
                                     TirvaneEngineAPI::IObjectManager& manager)
    : IAttatchmentOpera(mesh, scene, manager), m_Mesh(mesh) {}

float CCallodaMeshOpera::GetRaduis() { return m_Mesh->GetRadius(); }

ref_pointer<TirvaneEngineAPI::OperateableObject> CCallodaMeshOpera::NewType(
    Attatchment* attachment, TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IObjectManager& manager) {
  auto* mesh = dynamic_cast<CCallodaMesh*>(attachment);
  if (!mesh) return nullptr;
  return new CCallodaMeshOpera(mesh, scene, manager);
}

ref_pointer<TirvaneEngineAPI::OperateableObject> CCallodaMesh::CreateOpera(TirvaneEngineAPI::IScene& scene) {
  ref_pointer<TirvaneEngineAPI::IObjectManager> manager = scene.GetObjectManager(ATT_CHARACTER);
  // Without the plug-in's manager the character cannot be edited.
  if (!manager) return nullptr;
  return new CCallodaMeshOpera(this, scene, *manager);
}

void CCallodaMeshPicker::Pick(ref_pointer<TirvaneEngineAPI::OperateableObject>& out, VERTEX3D start, VERTEX3D end,
                              SGNode* node, TirvaneEngineAPI::IScene* scene) {
  out = nullptr;
  if (!node || !scene) return;
  ref_pointer<Attatchment> best;
  float nearest = FLT_MAX;
  const LineSegment segment(start, end);
  for (const ref_pointer<Attatchment>& att : node->GetAttatchs(m_Type)) {
    VERTEX3D entry, exit;
    if (!segment.ClipToBox(att->GetAttBoundingBox(), entry, exit)) continue;
    const VERTEX3D d = entry - start;
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (distance < nearest) {
      nearest = distance;
      best = att;
    }
  }
  if (best) out = best->CreateOpera(*scene);
}
