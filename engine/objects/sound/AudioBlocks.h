#pragma once
// The sounds in scene and component files: the data of one plug-in
// serializer in the plug-in data group, two block groups.
//
//   1700 the sounds, one 1701 per sound
//   1800 the distinct buffers with their PCM bytes, one 1801 per buffer
//
// A sound names its buffer by path (1710); loading gives each sound the
// buffer of that path from the file, else one read from the sound file on
// disk, and hangs it on the nodes whose GUIDs it lists (1724).

#include <vector>

#include "api/ISerializer.h"
#include "document/stream/SerializeBlockGroup.h"

namespace TirvaneEngineAPI {
class IScene;
}
class CAudio;
class CAudioBuf;
class CSoundManager;

namespace FileSerializer {

class CAudioObjGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 1701;
  static constexpr short kParentId = 1724;
  explicit CAudioObjGroup(CAudio& sound) : CSerializeBlockGroup(kGroupId), m_pSound(&sound) {}
  void InitSubBlocks(bool saving) override;
  // 1724: one more parent GUID.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  CAudio* m_pSound;
};

class CAudioSerializeBlockGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 1700;
  explicit CAudioSerializeBlockGroup(CSoundManager& sounds) : CSerializeBlockGroup(kGroupId), m_pSounds(&sounds) {}
  // Saving: the manager recollected, one 1701 per sound.
  void InitSubBlocks(bool saving) override;
  // 1701: a new sound, listed with the manager.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  CSoundManager* m_pSounds;
};

class CBufObjGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 1801;
  static constexpr short kDataId = 1813;
  explicit CBufObjGroup(CAudioBuf& buffer) : CSerializeBlockGroup(kGroupId), m_pBuffer(&buffer) {}
  void InitSubBlocks(bool saving) override;
  // Keeps the PCM bytes actually read, whatever size 1804 claimed.
  void Load(IFile* file) override;

 private:
  CAudioBuf* m_pBuffer;
  void* m_pLoaded = nullptr;  // the bytes of 1813 while loading
};

class CBufSerializeBlockGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 1800;
  explicit CBufSerializeBlockGroup(CSoundManager& sounds) : CSerializeBlockGroup(kGroupId), m_pSounds(&sounds) {}
  // Saving: one 1801 per distinct buffer of the listed sounds.
  void InitSubBlocks(bool saving) override;
  // 1801: a new empty buffer, kept in Loaded().
  CSerializeBlock* CreateDynamicSubBlock(short id) override;
  std::vector<ref_pointer<CAudioBuf>>& Loaded() { return m_Loaded; }

 private:
  CSoundManager* m_pSounds;
  std::vector<ref_pointer<CAudioBuf>> m_Loaded;
};

}  // namespace FileSerializer

class CAudioSerializer : public ISerializer {
 public:
  // {1F381E91-7FAB-4056-CE4A-3BF9D9DB0000}
  static const _GUID kGuid;
  explicit CAudioSerializer(TirvaneEngineAPI::IScene* scene);
  void Load(TirvaneEngineAPI::IFile* file) override;
  void Save(TirvaneEngineAPI::IFile* file) override;

 private:
  CSoundManager* Sounds() const;
  TirvaneEngineAPI::IScene* m_pScene;  // not counted: the scene owns the serializer
};
