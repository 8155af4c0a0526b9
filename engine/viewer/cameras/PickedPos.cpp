#include "viewer/cameras/PickedPos.h"

#include <algorithm>

#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "foundation/system/Timer.h"
#include "lightmap/rays/SGIntersector.h"
#include "platform/WindowSystem.h"
#include "viewer/cameras/CameraControler.h"

namespace {

constexpr const char* kTimerLabel = "GetMsgPickedPos";

// Distance of the camera eye the scene keeps from the scene's centre.
float EyeToSceneCentre(TirvaneEngineAPI::IScene& scene) {
  return (scene.GetRenderingParam().CameraEye - scene.GetCenter()).length();
}

}  // namespace

PickedPos GetMsgPickedPos(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::ISceneViewer& viewer, LPARAM lParam) {
  CTimeCounter timer(kTimerLabel);
  VERTEX3D eye;
  if (TirvaneEngineAPI::ICameraControl* camera = viewer.GetCameraControl()) camera->GetView(&eye, nullptr, nullptr);
  const float bound = std::max(scene.GetRadius() * 0.5f, EyeToSceneCentre(scene));
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  PickedPos result;
  SGHit hit;
  if (scene.PickAtScreen(x, y, &hit, &viewer, true, bound)) {
    result.point = hit.m_vPos;
    result.distance = hit.m_fDistance;
  } else {
    VERTEX3D p1, p2;
    viewer.GetPickRay(x, y, &p1, &p2);
    result.distance = std::min(bound, ((p1 + p2) * 0.5f - eye).length());
    result.point = p1 + UnitOrSelf(p2 - p1) * result.distance;
  }
  return result;
}

PickedPos GetMsgPickedPosWheel(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::ISceneViewer& viewer,
                               LPARAM lParam) {
  CTimeCounter timer(kTimerLabel);
  const float bound = EyeToSceneCentre(scene);
  RECT frame;
  GetWindowRect(viewer.GetHWND(), &frame);
  const int x = LOWORD(static_cast<uintptr_t>(lParam)) - frame.left;
  const int y = HIWORD(static_cast<uintptr_t>(lParam)) - frame.top;
  PickedPos result;
  SGHit hit;
  if (scene.PickAtScreen(x, y, &hit, &viewer, true, -1.0f)) {
    result.point = hit.m_vPos;
    result.distance = std::min(bound, hit.m_fDistance);
  } else {
    VERTEX3D p1, p2;
    viewer.GetPickRay(x, y, &p1, &p2);
    result.distance = std::min(bound, (p2 - p1).length());
    result.point = p1 + UnitOrSelf(p2 - p1) * result.distance;
  }
  return result;
}
