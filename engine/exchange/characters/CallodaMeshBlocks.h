#pragma once
// The characters in scene files: the data of the character plug-in's
// serializer, one block group -999 holding every character of the scene's
// character manager with its whole model.
//
//   -999 the characters        -998 one character (placement, clip name,
//   -994 one clip              -985 one joint with its keys (-990)
//   -975 one skinned mesh with its triangle lists (-978) and per-vertex blocks
//
// After reading, each character hangs on the nodes whose GUIDs it saved and
// rebuilds what is not stored (merged keys, box, clip span, materials from
// the scene's library). A character whose indices do not fit its own lists
// is dropped with a message; the rest of the file is read.

#include "api/ISerializer.h"
#include "document/stream/SerializeBlockGroup.h"

namespace TirvaneEngineAPI {
class IScene;
}
namespace ANITRACK {
class CAniTrack;
}
class CCallodaMeshMan;

// The block of a path track (group 29) comes from the scene file's own
// blocks, which sit above this room and install its maker when the library
// loads; without a maker a character's track is neither written nor read.
using CharacterTrackBlockMaker = FileSerializer::CSerializeBlock* (*)(ANITRACK::CAniTrack& track);
void SetCharacterTrackBlockMaker(CharacterTrackBlockMaker maker);

namespace FileSerializer {

class CCallodaMeshSerializerBlockGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = -999;
  explicit CCallodaMeshSerializerBlockGroup(CCallodaMeshMan& manager)
      : CSerializeBlockGroup(kGroupId), m_pManager(&manager) {}
  // Saving: the manager collected, one -998 per listed character.
  void InitSubBlocks(bool saving) override;
  // -998: a new character, listed with the manager.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  CCallodaMeshMan* m_pManager;
};

}  // namespace FileSerializer

class CCallodaMeshSerializer : public ISerializer {
 public:
  // {0C2AFA94-78E7-4829-1227-5A8B1ED40000}
  static const _GUID kGuid;
  explicit CCallodaMeshSerializer(TirvaneEngineAPI::IScene* scene);
  void Load(TirvaneEngineAPI::IFile* file) override;
  void Save(TirvaneEngineAPI::IFile* file) override;

 private:
  CCallodaMeshMan* Manager() const;
  TirvaneEngineAPI::IScene* m_pScene;  // not counted: the scene owns the serializer
};
