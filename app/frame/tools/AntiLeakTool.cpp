#include "app/frame/tools/AntiLeakTool.h"

#include <GL/gl.h>

#include <utility>

#include "api/ICameraControl.h"
#include "api/IOperaEngine.h"
#include "api/IRenderableInstance.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "lightmap/rays/SGIntersector.h"
#include "platform/Messages.h"
#include "scenegraph/geometry/SGGeometry.h"

using TirvaneEngineAPI::IOperaEngine;
using TirvaneEngineAPI::IScene;
using TirvaneEngineAPI::ISceneViewer;

namespace {

constexpr WPARAM kEscapeKey = 27;

}  // namespace

// What one pick found: the pick's triangles in the object space of the
// picked geometry (empty for a geometry that is not a triangle mesh), the
// instance's world matrix and the hit's world normal.
struct COperaStateAnitiLeak::Pick {
  std::vector<VERTEX3D> corners;
  MATH_LIB::Matrixd world;
  VERTEX3D normal;
  bool triangles = false;
};

COperaStateAnitiLeak::COperaStateAnitiLeak(ISceneViewer& viewer, int mode) : OperaState(viewer), m_nMode(mode) {}

bool COperaStateAnitiLeak::PickAt(LPARAM lParam, Pick& pick) const {
  IScene* scene = m_pViewer->GetScene();
  SGHit hit;
  if (!scene || !scene->PickAtScreen(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), &hit, m_pViewer, true, -1.0f)) {
    return false;
  }
  if (!hit.m_pInstance) return true;
  const SGGeometryTri* geometry = AsGeometryTri(hit.m_pInstance->GetGeometry());
  if (!geometry) return true;
  pick.triangles = true;
  pick.world = hit.m_pInstance->GetWorldMatrix(VERTEX3D(0, 0, 0));
  pick.normal = hit.m_vNormal;
  if (m_nMode == 0) {
    pick.corners = geometry->GetFacesOnSamePlane(hit.m_nTriangle);
  } else {
    VERTEX3D a, b, c;
    if (geometry->Att3DByTri(hit.m_nTriangle, GeoAttr::kPosition, a, b, c)) pick.corners = {a, b, c};
  }
  return true;
}

std::vector<VERTEX3D> COperaStateAnitiLeak::Blocker(const std::vector<VERTEX3D>& corners,
                                                    const MATH_LIB::Matrixd& world, const VERTEX3D& normal,
                                                    float distance, int mode) {
  // Without corners there is no centroid to scale about.
  if (corners.empty()) return {};
  std::vector<VERTEX3D> out = corners;
  VERTEX3D centre(0, 0, 0);
  for (VERTEX3D& v : out) {
    v = v * world;
    v = v - normal * distance;
    centre = centre + v;
  }
  centre = centre * (1.0f / static_cast<float>(out.size()));
  const float s = EnlargementOf(mode);
  MATH_LIB::Matrixd m = MATH_LIB::Matrixd::translate(-centre.x, -centre.y, -centre.z);
  m *= MATH_LIB::Matrixd::scale(s, s, s);
  m *= MATH_LIB::Matrixd::translate(centre);
  for (VERTEX3D& v : out) v = v * m;
  return out;
}

int COperaStateAnitiLeak::HandleMessages(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  IScene* scene = m_pViewer->GetScene();
  if (!scene) return 0;
  IOperaEngine* engine = m_pViewer->GetOperaEngine();
  switch (message) {
    case WM_KEYDOWN:
      if (wParam != kEscapeKey) return 0;
      if (engine) engine->ResetState();
      return 1;
    case WM_MOUSEMOVE: {
      Pick pick;
      if (!PickAt(lParam, pick)) {
        m_Highlight.clear();
      } else if (pick.triangles) {
        m_Highlight = pick.corners;
        for (VERTEX3D& v : m_Highlight) v = v * pick.world;
      }
      return 0;  // the camera sees the move as well
    }
    case WM_LBUTTONDOWN: {
      Pick pick;
      if (!PickAt(lParam, pick) || !pick.triangles) return 1;
      const std::vector<VERTEX3D> blocker =
          Blocker(pick.corners, pick.world, pick.normal, PushBackOf(scene->GetRadius()), m_nMode);
      AddLinePointsUndoable(*m_pViewer, *scene, blocker);
      return 1;
    }
    case WM_RBUTTONUP:
      // The camera saw the press: the release it will not see ends its drag.
      if (TirvaneEngineAPI::ICameraControl* camera = m_pViewer->GetCameraControl()) camera->ResetInput();
      if (engine) engine->ResetState();
      return 1;
    default:
      return 0;
  }
}

long COperaStateAnitiLeak::DrawInfo() {
  IScene* scene = m_pViewer->GetScene();
  if (!scene) return E_FAIL;
  scene->DrawLinePoints(false);
  glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(-1.0f, 1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glBegin(GL_TRIANGLES);
  const size_t count = m_Highlight.size() - m_Highlight.size() % 3;
  for (size_t i = 0; i < count; ++i) glVertex3f(m_Highlight[i].x, m_Highlight[i].y, m_Highlight[i].z);
  glEnd();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_POLYGON_OFFSET_LINE);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  return 0;
}

// ---- the list's history ----------------------------------------------------------------

CCommandLinePoints::CCommandLinePoints(ISceneViewer& viewer, IScene& scene, std::vector<VERTEX3D> before)
    : m_pViewer(&viewer), m_pScene(&scene), m_Points(std::move(before)) {}

bool CCommandLinePoints::IsValid() { return m_pViewer->GetScene() == m_pScene; }

void CCommandLinePoints::ReverseCommand() {
  std::vector<VERTEX3D> now = m_pScene->GetLinePoints();
  m_pScene->ClearLinePoints();
  m_pScene->AddLinePoints(m_Points);
  m_Points = std::move(now);
}

namespace {

void Record(ISceneViewer& viewer, IScene& scene, std::vector<VERTEX3D> before) {
  if (IOperaEngine* engine = viewer.GetOperaEngine()) engine->PushCommand(new CCommandLinePoints(viewer, scene, std::move(before)));
}

}  // namespace

void AddLinePointsUndoable(ISceneViewer& viewer, IScene& scene, const std::vector<VERTEX3D>& points) {
  if (points.empty()) return;
  std::vector<VERTEX3D> before = scene.GetLinePoints();
  scene.AddLinePoints(points);
  Record(viewer, scene, std::move(before));
}

void ClearLinePointsUndoable(ISceneViewer& viewer, IScene& scene) {
  if (scene.GetLinePoints().empty()) return;
  std::vector<VERTEX3D> before = scene.GetLinePoints();
  scene.ClearLinePoints();
  Record(viewer, scene, std::move(before));
}
