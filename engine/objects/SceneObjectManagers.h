#pragma once
// The scene objects' managers that a scene owns, with the data the scene
// uses: the attachment managers registered by type (hot spots, lights,
// sounds), the probe and clip-plane managers, the road network and the
// sound serializer. Each kind's own behaviour comes with that kind.

#include <vector>

#include "api/ISceneObjectManager.h"
#include "api/ISerializer.h"
#include "foundation/Observer.h"
#include "scenegraph/Attatchment.h"

namespace TirvaneEngineAPI {
class IScene;
}

// A manager of one attachment type with its plain list.
class CObjectManagerBase : public TirvaneEngineAPI::ISceneObjectManager {
 public:
  explicit CObjectManagerBase(Attatch_Type type) : m_Type(type) {}
  Attatch_Type GetType() override { return m_Type; }
  std::vector<ref_pointer<Attatchment>>& GetAttachments() override { return m_Attachments; }

 private:
  Attatch_Type m_Type;
  std::vector<ref_pointer<Attatchment>> m_Attachments;
};

class C360HotSpotManager : public CObjectManagerBase {
 public:
  C360HotSpotManager() : CObjectManagerBase(ATT_HOT_SPOT) {}
};

class CLightSourceControl : public CObjectManagerBase {
 public:
  CLightSourceControl() : CObjectManagerBase(ATT_LIGHT) {}
};

class CSoundManager : public CObjectManagerBase {
 public:
  CSoundManager() : CObjectManagerBase(ATT_SOUND) {}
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
