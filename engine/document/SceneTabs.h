#pragma once
// The scene's pages (saved views) and the serializer that carries them in the
// scene file. The pages themselves come with page switching.

#include "api/ISerializer.h"
#include "foundation/Refobj.h"

class CSceneTabManager : public Refobj {};

// The pages' data in the scene file's plug-in data group. Its data format
// comes with the pages; until then it writes and reads nothing and says so.
class CSceneTabSerializer : public ISerializer {
 public:
  explicit CSceneTabSerializer(CSceneTabManager* manager);
  void Load(TirvaneEngineAPI::IFile* file) override;
  void Save(TirvaneEngineAPI::IFile* file) override;
  CSceneTabManager* GetManager() const { return m_Manager.get(); }

 private:
  ref_pointer<CSceneTabManager> m_Manager;
};
