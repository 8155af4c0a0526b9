#pragma once
// The scene objects' managers that a scene owns, with the data the scene
// uses: the attachment managers registered by type (hot spots, lights,
// sounds), the probe and clip-plane managers, the road network and the
// sound serializer. Each kind's own behaviour comes with that kind; the
// light manager is in objects/lights.

#include "api/IObjectManager.h"
#include "api/ISerializer.h"
#include "foundation/core/Observer.h"
#include "objects/lights/LightSourceControl.h"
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

// The hot spots of a scene, drawn in yellow.
class C360HotSpotManager : public CObjectManagerBase {
 public:
  explicit C360HotSpotManager(TirvaneEngineAPI::IScene& scene) : CObjectManagerBase(scene, ATT_HOT_SPOT) {
    SetColor(PixelFloat(1.0f, 1.0f, 0.0f, 1.0f));
  }
};

// The sounds of a scene; playback comes with the sounds.
class CSoundManager : public CObjectManagerBase {
 public:
  explicit CSoundManager(TirvaneEngineAPI::IScene& scene) : CObjectManagerBase(scene, ATT_SOUND) {}
};

// Reflection probes of a scene; observes the scene.
class ReflectProbeManager : public Refobj, public CObserver {
 public:
  void OnChange(DWORD) override {}
};

class CClipPlaneManager : public Refobj {};

// The road network read from a road-network file.
class RoadNetwork {
 public:
  virtual ~RoadNetwork() = default;
};

// The sounds' data in the scene file's plug-in data group. Its data format
// comes with the sounds; until then it writes and reads nothing and says so.
class CAudioSerializer : public ISerializer {
 public:
  CAudioSerializer();
  void Load(TirvaneEngineAPI::IFile* file) override;
  void Save(TirvaneEngineAPI::IFile* file) override;
};
