#pragma once
// The scene objects' managers that a scene owns, with the data the scene
// uses: the attachment managers registered by type (hot spots, lights,
// sounds), the probe and clip-plane managers and the road network. Each
// kind's own behaviour comes with that kind; the light manager is in
// objects/lights, the probes in objects/probe, the clip planes in
// objects/clipplane, the sounds and their serializer in objects/sound, the
// hot spots in objects/hotspots.

#include "api/IObjectManager.h"
#include "api/ISerializer.h"
#include "foundation/core/Observer.h"
#include "objects/clipplane/ClipPlane.h"
#include "objects/hotspots/HotSpots.h"
#include "objects/lights/LightSourceControl.h"
#include "objects/probe/ReflectProbes.h"
#include "objects/sound/Audio.h"
#include "objects/sound/AudioBlocks.h"
#include "objects/traffic/Traffic.h"
#include "scenegraph/nodes/Attatchment.h"

namespace TirvaneEngineAPI {
class IScene;
}

// A manager of one attachment type whose notices change nothing: the base
// list behaviour alone. Kinds with per-frame or change work derive from
// TirvaneEngineAPI::IObjectManager themselves.
class CObjectManagerBase : public TirvaneEngineAPI::IObjectManager {
 public:
  CObjectManagerBase(TirvaneEngineAPI::IScene& scene, Attatch_Type type) : IObjectManager(scene, type) {}
  void OnChange(DWORD) override {}
  void OnFrameMove(TirvaneEngineAPI::IOperaEngine*) override {}
  void OnAdd(ref_pointer<Attatchment>) override {}
  void OnDel(ref_pointer<Attatchment>) override {}
};


