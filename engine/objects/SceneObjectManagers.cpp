#include "objects/SceneObjectManagers.h"

#include <cstdio>

// {1F381E91-7FAB-4056-CE4A-3BF9D9DB0000}
CAudioSerializer::CAudioSerializer()
    : ISerializer(_GUID{0x1F381E91, 0x7FAB, 0x4056, {0xCE, 0x4A, 0x3B, 0xF9, 0xD9, 0xDB, 0x00, 0x00}}) {}

void CAudioSerializer::Load(TirvaneEngineAPI::IFile*) {
  std::printf("CAudioSerializer::Load: sound data is not built into the engine yet\n");
}

void CAudioSerializer::Save(TirvaneEngineAPI::IFile*) {
  std::printf("CAudioSerializer::Save: sound data is not built into the engine yet\n");
}
