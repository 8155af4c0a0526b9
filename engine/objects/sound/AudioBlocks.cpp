#include "objects/sound/AudioBlocks.h"

#include <cstdio>
#include <set>

#include "api/IScene.h"
#include "foundation/text/ResourceStrings.h"
#include "platform/MessageBox.h"
#include "document/stream/SerializeBlockAttatchment.h"
#include "objects/sound/Audio.h"
#include "scenegraph/nodes/SGNode.h"

namespace FileSerializer {

namespace {

// Values of ids that files may hold but that no sound field keeps: read
// and dropped.
struct DroppedSoundFields {
  int32_t i1711 = 0;
  VERTEX3D v1712, v1715, v1716, v1717, v1718;
};

}  // namespace

void CAudioObjGroup::InitSubBlocks(bool saving) {
  CAudio& s = *m_pSound;
  if (saving) s.m_FileName = s.m_Buffer ? s.m_Buffer->m_Path : std::string();
  AddBlock(s.m_Position, 1703);
  AddBlock(s.m_bPlay, 1704);
  AddBlock(s.m_fSize, 1705);
  AddBlock(s.m_fGain, 1706);
  AddBlock(s.m_fConeInnerAngle, 1707);
  AddBlock(s.m_fConeOuterAngle, 1708);
  AddBlock(s.m_fConeOuterGain, 1709);
  AddBlock(s.m_FileName, 1710);
  if (!saving) {
    thread_local DroppedSoundFields dropped;
    AddBlock(dropped.i1711, 1711);
    AddBlock(dropped.v1712, 1712);
    AddBlock(dropped.v1715, 1715);
    AddBlock(dropped.v1716, 1716);
    AddBlock(dropped.v1717, 1717);
    AddBlock(dropped.v1718, 1718);
  }
  AddBlock(s.m_SecondVector, 1713);
  AddBlock(s.m_Direction, 1714);
  AddBlock(s.m_bFollowListener, 1719);
  AddBlock(s.m_bRangeTest, 1720);
  AddBlock(s.m_bLooping, 1721);
  AddBlock(s.m_fRange, 1722);
  if (saving)
    for (SGNode* parent : s.Parents())
      if (parent) AddBlock(parent->m_GUID, kParentId);
}

CSerializeBlock* CAudioObjGroup::CreateDynamicSubBlock(short id) {
  return id == kParentId ? new CAppendGuidLeaf(id, m_pSound->ParentGUIDs()) : nullptr;
}

void CAudioSerializeBlockGroup::InitSubBlocks(bool saving) {
  if (!saving) return;
  m_pSounds->ReCollect();
  for (const auto& att : m_pSounds->GetAttachments())
    if (auto* sound = dynamic_cast<CAudio*>(att.get())) AddBlock(new CAudioObjGroup(*sound), CAudioObjGroup::kGroupId);
}

CSerializeBlock* CAudioSerializeBlockGroup::CreateDynamicSubBlock(short id) {
  if (id != CAudioObjGroup::kGroupId) return nullptr;
  ref_pointer<CAudio> sound = new CAudio();
  // A sound just made cannot be listed yet: appended without the search of
  // Add, which would make opening a file quadratic in its sounds.
  m_pSounds->GetAttachments().push_back(sound.get());
  m_pSounds->OnAdd(sound.get());
  return new CAudioObjGroup(*sound);
}

void CBufObjGroup::InitSubBlocks(bool saving) {
  CAudioBuf& b = *m_pBuffer;
  AddBlock(b.m_nSize, 1804);
  AddBlock(b.m_nFormat, 1805);
  AddBlock(b.m_nFrequency, 1806);
  AddBlock(b.m_Title, 1809);
  AddBlock(b.m_Path, 1810);
  if (saving) {
    void* data = b.GetData();
    AddBlock(new CSerializeBlockBinaryData(b.m_pData, data ? b.m_nSize : 0, kDataId), kDataId);
  } else {
    AddBlock(new CSerializeBlockBinaryData(m_pLoaded, 0, kDataId), kDataId);
  }
}

void CBufObjGroup::Load(IFile* file) {
  m_pLoaded = nullptr;
  try {
    CSerializeBlockGroup::Load(file, false);
  } catch (...) {
    ReleaseSubBlocks();
    delete[] static_cast<unsigned char*>(m_pLoaded);
    m_pLoaded = nullptr;
    throw;
  }
  auto* data = static_cast<CSerializeBlockBinaryData*>(GetSubBlock(kDataId));
  const int32_t read = (data && m_pLoaded) ? data->GetSize() : 0;
  ReleaseSubBlocks();
  // The byte count of the data decides; a size field that disagrees with it
  // would make OpenAL read past the bytes.
  if (m_pLoaded) {
    m_pBuffer->AdoptData(m_pLoaded, read);
    m_pLoaded = nullptr;
  } else {
    m_pBuffer->AdoptData(nullptr, 0);
  }
}

void CBufSerializeBlockGroup::InitSubBlocks(bool saving) {
  if (!saving) return;
  std::set<CAudioBuf*> written;
  for (const auto& att : m_pSounds->GetAttachments()) {
    auto* sound = dynamic_cast<CAudio*>(att.get());
    CAudioBuf* buffer = sound ? sound->m_Buffer.get() : nullptr;
    // A buffer whose file could not be read carries nothing: without it in
    // the file, opening reads the sound file again.
    if (!buffer || buffer->m_nSize <= 0) continue;
    if (written.insert(buffer).second) AddBlock(new CBufObjGroup(*buffer), CBufObjGroup::kGroupId);
  }
}

CSerializeBlock* CBufSerializeBlockGroup::CreateDynamicSubBlock(short id) {
  if (id != CBufObjGroup::kGroupId) return nullptr;
  ref_pointer<CAudioBuf> buffer = new CAudioBuf(m_pSounds->GetEngine());
  m_Loaded.push_back(buffer);
  return new CBufObjGroup(*buffer);
}

}  // namespace FileSerializer

namespace {
constexpr unsigned kNoticeCaption = 128;  // "Notice"
}  // namespace

const _GUID CAudioSerializer::kGuid{0x1F381E91, 0x7FAB, 0x4056, {0xCE, 0x4A, 0x3B, 0xF9, 0xD9, 0xDB, 0x00, 0x00}};

CAudioSerializer::CAudioSerializer(TirvaneEngineAPI::IScene* scene) : ISerializer(kGuid), m_pScene(scene) {}

CSoundManager* CAudioSerializer::Sounds() const {
  return m_pScene ? dynamic_cast<CSoundManager*>(m_pScene->GetObjectManager(ATT_SOUND).get()) : nullptr;
}

void CAudioSerializer::Save(TirvaneEngineAPI::IFile* file) {
  CSoundManager* sounds = Sounds();
  if (!sounds) throw "the scene has no sound manager";
  const int64_t start = file->Tell();
  FileSerializer::CAudioSerializeBlockGroup list(*sounds);
  list.Save(file);
  FileSerializer::CBufSerializeBlockGroup buffers(*sounds);
  buffers.Save(file);
  std::printf("SaveData Data :%d", static_cast<int>(file->Tell() - start));
}

void CAudioSerializer::Load(TirvaneEngineAPI::IFile* file) {
  CSoundManager* sounds = Sounds();
  if (!sounds) throw "the scene has no sound manager";
  const int64_t start = file->Tell();
  // Files written before the sounds had their data hold an empty frame: its
  // closing GUID follows at once.
  _GUID next{};
  const bool empty = file->Read(&next, sizeof next, 1) == 1 && next == kGuid;
  if (!file->Seek(start)) throw "the sound data cannot be read again";
  if (empty) return;
  using FileSerializer::ReadValue;
  // The sounds this file adds (a component joins a scene that has sounds).
  const size_t before = sounds->GetAttachments().size();
  if (ReadValue<int16_t>(file) == FileSerializer::CAudioSerializeBlockGroup::kGroupId) {
    FileSerializer::CAudioSerializeBlockGroup list(*sounds);
    list.Load(file);
  }
  FileSerializer::CBufSerializeBlockGroup buffers(*sounds);
  if (ReadValue<int16_t>(file) == FileSerializer::CBufSerializeBlockGroup::kGroupId) buffers.Load(file);
  for (auto& buffer : buffers.Loaded()) {
    buffer->LoadMemory();
    sounds->GetBuffers()[buffer->m_Path] = buffer;
  }
  std::vector<const CAudioBuf*> silent;
  std::set<const CAudioBuf*> seen;
  auto tell = [&](const CAudioBuf* buffer) {
    if (buffer && !buffer->m_Problem.empty() && seen.insert(buffer).second) silent.push_back(buffer);
  };
  for (size_t i = 0; i < sounds->GetAttachments().size(); ++i) {
    const ref_pointer<Attatchment> att = sounds->GetAttachments()[i];
    auto* sound = dynamic_cast<CAudio*>(att.get());
    if (!sound) continue;
    sound->m_Buffer = sounds->GetOrCreateBuffer(sound->m_FileName);
    if (i >= before) tell(sound->m_Buffer.get());
    // The GUIDs are consumed here, so the scene's own relinking does not
    // hang the sound a second time.
    const std::vector<_GUID> guids = std::move(sound->ParentGUIDs());
    sound->ParentGUIDs().clear();
    for (const _GUID& guid : guids)
      if (SGNode* node = m_pScene->FindNodeByGUID(guid)) node->Attatch(att, m_pScene);
  }
  std::printf("Load Data :%d", static_cast<int>(file->Tell() - start));
  // The scene opens all the same; the user learns which sounds are silent.
  const std::string message = SilentSoundsMessage(silent, FileSerializer::NameOfFileBeingRead());
  if (!message.empty()) {
    std::printf("\n%s\n", message.c_str());
    MessageBoxA(nullptr, message.c_str(), EngineString(kNoticeCaption).c_str(), MB_OK | MB_ICONWARNING);
  }
}
