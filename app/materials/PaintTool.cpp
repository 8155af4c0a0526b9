#include "app/materials/PaintTool.h"

#include <GL/gl.h>

#include "api/IOperaEngine.h"
#include "api/IRenderableInstance.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/materials/MaterialActions.h"
#include "app/materials/MaterialState.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/SGTypes.h"
#include "lightmap/rays/SGIntersector.h"
#include "platform/Messages.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "viewer/editing/Commands.h"

using TirvaneEngineAPI::IRenderableInstance;

OperaStateSetMaterial::OperaStateSetMaterial(TirvaneEngineAPI::ISceneViewer& viewer,
                                             ref_pointer<TirvaneEngineAPI::MaterialTemplate> preset, bool remap,
                                             bool boxProbe, bool planeProbe)
    : OperaState(viewer), m_Template(std::move(preset)), m_nMode(0), m_bRemap(remap), m_bBoxProbe(boxProbe),
      m_bPlaneProbe(planeProbe) {}

OperaStateSetMaterial::OperaStateSetMaterial(TirvaneEngineAPI::ISceneViewer& viewer,
                                             ref_pointer<SGAdvanceMaterial> material)
    : OperaState(viewer), m_Material(std::move(material)), m_nMode(1) {
  MaterialToolMode() = 2;
}

OperaStateSetMaterial::~OperaStateSetMaterial() {
  if (MaterialToolMode() == 2) MaterialToolMode() = 0;
}

IRenderableInstance* OperaStateSetMaterial::Pick(LPARAM lParam) {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  SGHit hit;
  if (!scene || !scene->PickAtScreen(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), &hit, m_pViewer, true, -1.0f)) {
    return nullptr;
  }
  return hit.m_pInstance;
}

int OperaStateSetMaterial::HandleMessages(HWND, UINT message, WPARAM, LPARAM lParam) {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  if (!scene) return 0;
  switch (message) {
    case WM_MOUSEMOVE:
      m_Hovered = Pick(lParam);
      return 0;
    case WM_LBUTTONDOWN: {
      TirvaneEngineAPI::IScene* s = scene;
      SGHit hit;
      if (!s->PickAtScreen(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), &hit, m_pViewer, true, -1.0f)) return 0;
      if (!hit.m_pInstance || !getAdvMat(hit.m_pInstance)) return 1;
      if (!m_Hovered) return 1;
      if (m_nMode == 1) {
        AssignMaterial();
      } else {
        ApplyTemplate();
      }
      return 1;
    }
    case WM_RBUTTONUP:
      if (TirvaneEngineAPI::IOperaEngine* engine = m_pViewer->GetOperaEngine()) engine->ResetState();
      return 0;
    default:
      return 0;
  }
}

void OperaStateSetMaterial::AssignMaterial() {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  SGRenderable* renderable = m_Hovered->GetRenderable();
  TirvaneEngineAPI::IOperaEngine* engine = m_pViewer->GetOperaEngine();
  if (!renderable || !m_Material || !engine) return;
  engine->PushCommand(new CCommandSetMaterial(scene, renderable));
  renderable->Material() = m_Material;
  if (SGGeometry* geometry = renderable->Geometry().get()) geometry->VerifyCoords(m_Material.get());
  auto empty = LocalMaterialLib().find("Empty");
  const bool isEmpty = empty != LocalMaterialLib().end() && empty->second.get() == m_Material.get();
  m_nLastNotified = isEmpty ? SceneChange::kMaterialLibraryChanged : SceneChange::kMaterial;
  scene->Notify(m_nLastNotified);
  TirvaneEngineAPI::RenIncList instances;
  scene->CollectNodeRenIncs(instances, renderable, true);
  scene->AddRenIncs(instances);
}

void OperaStateSetMaterial::ApplyTemplate() {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  TirvaneEngineAPI::IOperaEngine* engine = m_pViewer->GetOperaEngine();
  const MaterialContext context{scene, m_pViewer, engine};
  if (engine && m_Template) {
    SGRenderable* renderable = m_Hovered->GetRenderable();
    if (renderable && renderable->Material()) {
      CurrentMaterial() = renderable->Material();
      m_Template->DoModifyForMaterial(*CurrentMaterial(), scene, engine);
      scene->Notify(SceneChange::kMaterialDetail);
    }
  }
  if (m_bRemap) MaterialActions::Remap(context);
  if (m_bPlaneProbe) MaterialActions::PlaneProbe(context);
  if (m_bBoxProbe) MaterialActions::BoxProbe(context);
  scene->Notify(SceneChange::kMaterial);
}

long OperaStateSetMaterial::DrawInfo() {
  MaterialToolMode() = 2;
  if (!m_Hovered) return 0;
  auto* geometry = AsGeometryTri(m_Hovered->GetGeometry());
  if (!geometry) return 0;
  const MATH_LIB::Matrixd world = m_Hovered->GetWorldMatrix(VERTEX3D(0, 0, 0));
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(world.ptr());
  glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(-1.0f, -1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glEnable(GL_BLEND);
  glBegin(GL_LINES);
  for (int t = 0; t < geometry->PrimitiveCount(); ++t) {
    VERTEX3D a, b, c;
    if (!geometry->Att3DByTri(t, GeoAttr::kPosition, a, b, c)) continue;
    const VERTEX3D corners[3] = {a, b, c};
    for (int e = 0; e < 3; ++e) {
      glVertex3f(corners[e].x, corners[e].y, corners[e].z);
      glVertex3f(corners[(e + 1) % 3].x, corners[(e + 1) % 3].y, corners[(e + 1) % 3].z);
    }
  }
  glEnd();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glDisable(GL_POLYGON_OFFSET_LINE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPopMatrix();
  glDisable(GL_BLEND);
  return 0;
}
