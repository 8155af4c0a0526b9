#include "document/SceneTabs.h"

#include <cstdio>

// {70E2B6E1-2B3D-49A6-3D0F-38A56C9D0000}
CSceneTabSerializer::CSceneTabSerializer(CSceneTabManager* manager)
    : ISerializer(_GUID{0x70E2B6E1, 0x2B3D, 0x49A6, {0x3D, 0x0F, 0x38, 0xA5, 0x6C, 0x9D, 0x00, 0x00}}),
      m_Manager(manager) {}

void CSceneTabSerializer::Load(TirvaneEngineAPI::IFile*) {
  std::printf("CSceneTabSerializer::Load: page data is not built into the engine yet\n");
}

void CSceneTabSerializer::Save(TirvaneEngineAPI::IFile*) {
  std::printf("CSceneTabSerializer::Save: page data is not built into the engine yet\n");
}
