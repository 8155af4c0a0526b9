#pragma once
// The scene's pages (saved views) and the serializer that carries them in the
// scene file. The pages themselves come with page switching.

#include "api/ISerializer.h"
#include "foundation/Refobj.h"

class CSceneTabManager : public Refobj {};

class CSceneTabSerializer : public TirvaneEngineAPI::ISerializer {
 public:
  explicit CSceneTabSerializer(CSceneTabManager* manager) : m_Manager(manager) {}
  _GUID GetGUID() override;
  CSceneTabManager* GetManager() const { return m_Manager.get(); }

 private:
  ref_pointer<CSceneTabManager> m_Manager;
};
