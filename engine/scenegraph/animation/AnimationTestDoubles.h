#pragma once
// Test doubles for the animation tests: a camera that records its views, a
// viewer around it and a track manager that records what it is told (hand it
// to FakeScene::trackMan).

#include <string>
#include <utility>
#include <vector>

#include "api/IAniTrackMan.h"
#include "api/SceneViewerStub.h"
// FakeScene needs the complete node, geometry and texture types first.
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/FakeScene.h"

namespace animation_testing {

class FakeCamera : public CameraControlStub {
 public:
  void SetView(VERTEX3D* e, VERTEX3D* c, VERTEX3D* u) override {
    if (!e || !c) return;
    eye = *e;
    centre = *c;
    if (u) up = *u;
    ++views;
  }
  void GetView(VERTEX3D* e, VERTEX3D* t, VERTEX3D* u) override {
    if (e) *e = eye;
    if (t) *t = centre;
    if (u) *u = up;
  }
  VERTEX3D eye, centre, up;
  int views = 0;
};

class FakeViewer : public SceneViewerStub {
 public:
  FakeViewer() : camera(new FakeCamera) {}
  TirvaneEngineAPI::ICameraControl* GetCameraControl() override { return camera.get(); }
  TirvaneEngineAPI::IScene* GetScene() override { return scene; }

  ref_pointer<FakeCamera> camera;
  TirvaneEngineAPI::IScene* scene = nullptr;
};

class RecordingTrackMan : public TirvaneEngineAPI::IAniTrackMan {
 public:
  void SetAnimation(float time, std::string name) override { calls.emplace_back(time, name); }
  void AdvanceTrackAni(float, std::string) override {}
  void ResetTracks() override {}
  void AddTrack(ANITRACK::CAniTrack*) override {}
  ANITRACK::CAniTrack* GetTrack(int) override { return nullptr; }
  int GetTrackCount() override { return 0; }
  void RemoveTrack(ANITRACK::CAniTrack*) override {}
  void RemoveNodeTracks(SGNode*) override {}
  void AddNodeTracks(SGNode*) override {}
  std::vector<ANITRACK::CAniTrack*> GetNodeTracks(SGNode*) override { return {}; }

  std::vector<std::pair<float, std::string>> calls;  // SetAnimation: time, name
};

}  // namespace animation_testing
