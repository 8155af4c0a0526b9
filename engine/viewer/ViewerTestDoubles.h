#pragma once
// Test doubles of the viewer's tests and benchmarks: a window system whose
// cursor and window the test moves, a scene whose pick the test scripts, a
// viewer of such a scene with a scripted pick ray, and small triangle scenes
// (walls, ramps, floors) in a real scene for the walk camera's ray probes.

#include <vector>

#include "api/SceneViewerStub.h"
#include "document/SceneData.h"
#include "lightmap/rays/SGIntersector.h"
#include "platform/WindowSystem.h"
// FakeScene needs the complete node, geometry and texture types first.
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/FakeScene.h"

namespace viewer_testing {

// The window sits at `origin` on the screen with the size of `client`.
class ScriptedWindowSystem : public IWindowSystem {
 public:
  ScriptedWindowSystem() : m_previous(SetWindowSystem(this)) {}
  ~ScriptedWindowSystem() override { SetWindowSystem(m_previous); }
  ScriptedWindowSystem(const ScriptedWindowSystem&) = delete;
  ScriptedWindowSystem& operator=(const ScriptedWindowSystem&) = delete;

  bool GetCursorPos(POINT* p) override {
    *p = cursor;
    return true;
  }
  bool SetCursorPos(int x, int y) override {
    cursor = POINT{x, y};
    ++warps;
    return true;
  }
  bool GetClientRect(HWND, RECT* r) override {
    *r = client;
    return true;
  }
  bool GetWindowRect(HWND, RECT* r) override {
    *r = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return true;
  }
  bool ScreenToClient(HWND, POINT* p) override {
    p->x -= origin.x;
    p->y -= origin.y;
    return true;
  }
  bool GetDesktopRect(RECT* r) override {
    *r = desktop;
    return true;
  }
  HWND SetCapture(HWND w) override {
    ++captures;
    HWND previous = capture;
    capture = w;
    return previous;
  }
  bool ReleaseCapture() override {
    ++releases;
    capture = nullptr;
    return true;
  }
  HWND GetCapture() override { return capture; }

  POINT cursor{500, 400};
  RECT client{0, 0, 800, 600};
  POINT origin{100, 50};
  RECT desktop{0, 0, 1920, 1080};
  HWND capture = nullptr;
  int captures = 0, releases = 0, warps = 0;

 private:
  IWindowSystem* m_previous;
};

// A scene of a given radius and centre whose pick under a window point the
// test scripts; it records the distance bounds it was asked with.
class PickScene : public FakeScene {
 public:
  bool PickAtScreen(int x, int y, SGHit* out, ISceneViewer*, bool, float bound) override {
    picks.push_back(POINT{x, y});
    bounds.push_back(bound);
    if (!hit) return false;
    out->m_vPos = hitPos;
    out->m_fDistance = hitDistance;
    return true;
  }
  VERTEX3D GetCenter() override { return center; }
  void GetStartView(bool, VERTEX3D* eye, VERTEX3D* target, VERTEX3D* up) override {
    *eye = startEye;
    *target = startTarget;
    *up = startUp;
  }
  void RenderLMCover(const IShaderState&) override { ++coverageFrames; }

  bool hit = false;
  VERTEX3D hitPos;
  float hitDistance = 0.0f;
  VERTEX3D center;
  std::vector<POINT> picks;
  std::vector<float> bounds;
  VERTEX3D startEye, startTarget, startUp;
  int coverageFrames = 0;
};

// A viewer of one window and scene; its pick ray is scripted and the camera
// it hands out is the one under test.
class CameraTestViewer : public SceneViewerStub {
 public:
  HWND GetHWND() override { return &window; }
  IScene* GetScene() override { return scene; }
  TirvaneEngineAPI::ICameraControl* GetCameraControl() override { return camera; }
  void GetPickRay(int, int, VERTEX3D* n, VERTEX3D* f) override {
    *n = rayNear;
    *f = rayFar;
  }

  NativeWindow window{nullptr, 7};
  IScene* scene = nullptr;
  TirvaneEngineAPI::ICameraControl* camera = nullptr;
  VERTEX3D rayNear, rayFar;
};

// ---- triangle scenes ------------------------------------------------------------

// The parallelogram p, p + du, p + du + dv, p + dv as one renderable.
inline ref_pointer<SGRenderable> Quad(VERTEX3D p, VERTEX3D du, VERTEX3D dv) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (VERTEX3D v : {p, p + du, p + du + dv, p + dv}) g->Vertices().push_back(v);
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) g->Indices().push_back(i);
  g->ReBuildBoundBox();
  return new SGRenderable(g.get(), nullptr);
}

// A real scene (with its picking intersector) holding the given quads.
inline ref_pointer<SceneData> QuadScene(const std::vector<ref_pointer<SGRenderable>>& quads) {
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  for (const auto& q : quads) scene->GetRoot()->AddChild(q.get());
  return scene;
}

}  // namespace viewer_testing
