#include "document/stream/SceneDataSubGroups.h"

#include <map>
#include <mutex>

namespace FileSerializer {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<short, SceneSubGroupBinder> bound;
  std::map<short, SceneSubGroupBinder> dynamic;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

SceneSubGroupBinder FindBinder(std::map<short, SceneSubGroupBinder> Registry::*table, short id) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = (registry.*table).find(id);
  return it == (registry.*table).end() ? SceneSubGroupBinder() : it->second;
}

void SetBinder(std::map<short, SceneSubGroupBinder> Registry::*table, short id, SceneSubGroupBinder binder) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (binder) {
    (registry.*table)[id] = std::move(binder);
  } else {
    (registry.*table).erase(id);
  }
}

}  // namespace

void CSceneDataSubGroups::RegisterSubGroup(short id, SceneSubGroupBinder binder) {
  SetBinder(&Registry::bound, id, std::move(binder));
}

void CSceneDataSubGroups::RegisterDynamicSubBlock(short id, SceneSubGroupBinder creator) {
  SetBinder(&Registry::dynamic, id, std::move(creator));
}

SceneSubGroupBinder CSceneDataSubGroups::FindSubGroup(short id) { return FindBinder(&Registry::bound, id); }

SceneSubGroupBinder CSceneDataSubGroups::FindDynamicSubBlock(short id) { return FindBinder(&Registry::dynamic, id); }

}  // namespace FileSerializer
