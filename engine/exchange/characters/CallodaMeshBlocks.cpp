// The character groups of the scene file and the plug-in's serializer.
//
// Sections: leaves; the groups from the innermost out; checking what was
// read; the serializer.

#include "exchange/characters/CallodaMeshBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "api/IScene.h"
#include "exchange/DaeLoaderInternal.h"
#include "exchange/characters/CallodaMesh.h"
#include "exchange/characters/CallodaMeshEditing.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"

namespace FileSerializer {

// Four floats (a vertex's weights) and four int32 (its joint indices): the
// id, then the components as they lie, 18 bytes.
using CSerializeBlockVERTE4D = CSerializeBlockData<std::array<float, 4>>;
using CSerializeBlockINDEX4D = CSerializeBlockData<std::array<int32_t, 4>>;

namespace {

CharacterTrackBlockMaker g_trackBlockMaker = nullptr;
constexpr short kTrackId = 29;

// ---- leaves -------------------------------------------------------------------------

// A key's values: int32 byte count, then the floats; read into a new shared
// array.
class CKeyValuesBlock : public CSerializeBlock {
 public:
  CKeyValuesBlock(CallodaKey& key, short id) : CSerializeBlock(id), m_pKey(&key) {}
  void Load(IFile* file) override {
    const int32_t bytes = ReadValue<int32_t>(file);
    if (bytes < 0 || bytes % 4 != 0) ThrowFormatError(file, "a key's values are no whole number of floats");
    RequireBytesLeft(file, static_cast<uint64_t>(bytes), "a key's values exceed the data");
    auto values = std::make_shared<std::vector<float>>(static_cast<size_t>(bytes / 4));
    ReadBytes(file, values->data(), static_cast<uint64_t>(bytes));
    m_pKey->values = std::move(values);
  }
  void Save(IFile* file) override {
    SaveID(file);
    const size_t count = m_pKey->values ? m_pKey->values->size() : 0;
    WriteValue<int32_t>(file, static_cast<int32_t>(count * 4));
    if (count) WriteBytes(file, m_pKey->values->data(), count * 4);
  }

 private:
  CallodaKey* m_pKey;
};

// Repeated leaves: one block per element when saving; when reading each
// occurrence appends an element (made by fresh) and fills it.
template <class T>
void AddEach(CSerializeBlockGroup& group, std::vector<T>& list, short id) {
  for (T& item : list) group.AddBlock(new CSerializeBlockData<T>(item, id), id);
}
template <class T>
CSerializeBlock* AppendOne(std::vector<T>& list, short id, T fresh = T()) {
  list.push_back(fresh);
  return new CSerializeBlockData<T>(list.back(), id);
}

// ---- the groups -----------------------------------------------------------------------

class CAnikindObjGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = -994;
  explicit CAnikindObjGroup(Anikind& clip) : CSerializeBlockGroup(kGroupId), m_pClip(&clip) {}
  void InitSubBlocks(bool) override {
    AddBlock(m_pClip->name, -993, kMaxNameBytes);
    AddBlock(m_pClip->start, -992);
    AddBlock(m_pClip->end, -991);
  }

 private:
  Anikind* m_pClip;
};

class CCallodaKeyObjGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = -990;
  explicit CCallodaKeyObjGroup(CallodaKey& key) : CSerializeBlockGroup(kGroupId), m_pKey(&key) {}
  void InitSubBlocks(bool) override {
    AddBlock(m_pKey->time, -989);
    AddBlock(new CKeyValuesBlock(*m_pKey, -988), -988);
    AddBlock(m_pKey->jointIndex, -987);
    AddBlock(m_pKey->valueCount, -986);
  }

 private:
  CallodaKey* m_pKey;
};

class CCalJointObjGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = -985;
  explicit CCalJointObjGroup(Joint& joint) : CSerializeBlockGroup(kGroupId), m_pJoint(&joint) {}
  void InitSubBlocks(bool saving) override {
    Joint& j = *m_pJoint;
    if (saving)
      for (CallodaKey& key : j.keys) AddBlock(new CCallodaKeyObjGroup(key), CCallodaKeyObjGroup::kGroupId);
    AddBlock(j.sid, -984, kMaxNameBytes);
    AddBlock(j.name, -982, kMaxNameBytes);
    AddBlock(j.localMatrix, -981);
    AddBlock(j.parentIndex, -980);
  }
  CSerializeBlock* CreateDynamicSubBlock(short id) override {
    if (id != CCallodaKeyObjGroup::kGroupId) return nullptr;
    m_pJoint->keys.emplace_back();
    return new CCallodaKeyObjGroup(m_pJoint->keys.back());
  }

 private:
  Joint* m_pJoint;
};

class CCallodaTriangleObjGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = -978;
  explicit CCallodaTriangleObjGroup(CCallodaTriangle& list) : CSerializeBlockGroup(kGroupId), m_pList(&list) {}
  void InitSubBlocks(bool saving) override {
    CCallodaTriangle& t = *m_pList;
    if (saving) {
      AddEach(*this, t.indices, -977);
      if (t.material) AddBlock(t.material->m_Name, -976, kMaxNameBytes);
      return;
    }
    t.material = new SGAdvanceMaterial();
    AddBlock(t.material->m_Name, -976, kMaxNameBytes);
  }
  CSerializeBlock* CreateDynamicSubBlock(short id) override {
    return id == -977 ? AppendOne(m_pList->indices, id) : nullptr;
  }

 private:
  CCallodaTriangle* m_pList;
};

class CCalSkinnedObjGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = -975;
  explicit CCalSkinnedObjGroup(SkinnedMesh& mesh) : CSerializeBlockGroup(kGroupId), m_pMesh(&mesh) {}
  void InitSubBlocks(bool saving) override {
    SkinnedMesh& m = *m_pMesh;
    AddBlock(m.nodeMatrix, -974);
    AddBlock(m.bindShapeMatrix, -973);
    AddBlock(m.jointMap, -972);
    if (!saving) return;
    for (CCallodaTriangle& list : m.triangles)
      AddBlock(new CCallodaTriangleObjGroup(list), CCallodaTriangleObjGroup::kGroupId);
    AddEach(*this, m.inverseBindMatrices, -971);
    AddEach(*this, m.positions, -970);
    AddEach(*this, m.texCoords, -969);
    AddEach(*this, m.normals, -968);
    for (auto& w : m.weights) AddBlock(new CSerializeBlockVERTE4D(w, -967), -967);
    for (auto& j : m.jointIndices) AddBlock(new CSerializeBlockINDEX4D(j, -966), -966);
  }
  CSerializeBlock* CreateDynamicSubBlock(short id) override {
    SkinnedMesh& m = *m_pMesh;
    switch (id) {
      case CCallodaTriangleObjGroup::kGroupId:
        m.triangles.emplace_back();
        return new CCallodaTriangleObjGroup(m.triangles.back());
      case -971: return AppendOne(m.inverseBindMatrices, id);
      case -970: return AppendOne(m.positions, id);
      case -969: return AppendOne(m.texCoords, id);
      case -968: return AppendOne(m.normals, id);
      case -967: return AppendOne(m.weights, id, {0.0f, 0.0f, 0.0f, 0.0f});
      case -966: return AppendOne(m.jointIndices, id, {0, 0, 0, 0});
      default: return nullptr;
    }
  }

 private:
  SkinnedMesh* m_pMesh;
};

class CCallodaObjGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = -998;
  static constexpr short kParentId = -1000;
  explicit CCallodaObjGroup(CCallodaMesh& mesh) : CSerializeBlockGroup(kGroupId), m_pMesh(&mesh) {}
  void InitSubBlocks(bool saving) override {
    CCallodaMesh& c = *m_pMesh;
    AddBlock(c.position, -997);
    AddBlock(c.ancestorCount, -996);
    AddBlock(c.currentClip.name, -995, kMaxNameBytes);
    AddBlock(c.direction, -965);
    AddBlock(c.scale, -964);
    if (!saving) return;
    for (SGNode* parent : c.Parents())
      if (parent) AddBlock(parent->m_GUID, kParentId);
    for (Anikind& clip : c.clips) AddBlock(new CAnikindObjGroup(clip), CAnikindObjGroup::kGroupId);
    for (Joint& joint : c.joints) AddBlock(new CCalJointObjGroup(joint), CCalJointObjGroup::kGroupId);
    for (auto& mesh : c.skinnedMeshes) AddBlock(new CCalSkinnedObjGroup(*mesh), CCalSkinnedObjGroup::kGroupId);
    if (c.track && g_trackBlockMaker) AddBlock(g_trackBlockMaker(*c.track), kTrackId);
  }
  CSerializeBlock* CreateDynamicSubBlock(short id) override {
    CCallodaMesh& c = *m_pMesh;
    switch (id) {
      case kParentId: return AppendOne(c.ParentGUIDs(), id);
      case CAnikindObjGroup::kGroupId:
        c.clips.emplace_back();
        return new CAnikindObjGroup(c.clips.back());
      case CCalJointObjGroup::kGroupId:
        c.joints.emplace_back();
        return new CCalJointObjGroup(c.joints.back());
      case CCalSkinnedObjGroup::kGroupId:
        c.skinnedMeshes.push_back(new SkinnedMesh());
        return new CCalSkinnedObjGroup(*c.skinnedMeshes.back());
      case kTrackId:
        return g_trackBlockMaker ? g_trackBlockMaker(*c.GetOrCreateTrack(nullptr, nullptr, false)) : nullptr;
      default: return nullptr;
    }
  }

 private:
  CCallodaMesh* m_pMesh;
};

}  // namespace

void CCallodaMeshSerializerBlockGroup::InitSubBlocks(bool saving) {
  if (!saving) return;
  m_pManager->Collect();
  for (const auto& att : m_pManager->GetAttachments())
    if (auto* mesh = dynamic_cast<CCallodaMesh*>(att.get())) AddBlock(new CCallodaObjGroup(*mesh), CCallodaObjGroup::kGroupId);
}

CSerializeBlock* CCallodaMeshSerializerBlockGroup::CreateDynamicSubBlock(short id) {
  if (id != CCallodaObjGroup::kGroupId) return nullptr;
  ref_pointer<CCallodaMesh> mesh = new CCallodaMesh(VERTEX3D(0.0f, 0.0f, 0.0f));
  // A character just made cannot be listed yet: appended without the search
  // of Add, so that reading stays linear in the characters.
  m_pManager->GetAttachments().push_back(mesh.get());
  m_pManager->OnAdd(mesh.get());
  return new CCallodaObjGroup(*mesh);
}

}  // namespace FileSerializer

void SetCharacterTrackBlockMaker(CharacterTrackBlockMaker maker) { FileSerializer::g_trackBlockMaker = maker; }

// ---- checking what was read ---------------------------------------------------------------

std::string CheckCharacter(const CCallodaMesh& c) {
  const size_t n = c.joints.size();
  for (size_t j = 0; j < n; ++j) {
    const int32_t parent = c.joints[j].parentIndex;
    if (j > 0 && (parent < 0 || static_cast<size_t>(parent) >= j)) return "a joint's parent does not precede it";
    if (!dae_loader::Finite(c.joints[j].localMatrix.ptr(), 16)) return "a joint's rest matrix holds a number that is not finite";
    for (const CallodaKey& key : c.joints[j].keys) {
      if (key.jointIndex < 0 || static_cast<size_t>(key.jointIndex) >= n) return "a key names a missing joint";
      if (key.valueCount != 16 || !key.values || key.values->size() != 16) return "a key holds no 4x4 matrix";
      if (!std::isfinite(key.time) || !dae_loader::Finite(key.values->data(), 16)) {
        return "a key holds a number that is not finite";
      }
    }
  }
  if (c.ancestorCount > n) return "more prefix joints than joints";
  if (!dae_loader::Finite(c.position) || !dae_loader::Finite(c.direction) || !dae_loader::Finite(c.scale)) {
    return "the placement holds a number that is not finite";
  }
  for (const auto& mesh : c.skinnedMeshes) {
    const std::string fault = mesh->Check(n);
    if (!fault.empty()) return fault;
  }
  return {};
}

// ---- the serializer --------------------------------------------------------------------------

const _GUID CCallodaMeshSerializer::kGuid{0x0C2AFA94, 0x78E7, 0x4829, {0x12, 0x27, 0x5A, 0x8B, 0x1E, 0xD4, 0x00, 0x00}};

CCallodaMeshSerializer::CCallodaMeshSerializer(TirvaneEngineAPI::IScene* scene) : ISerializer(kGuid), m_pScene(scene) {}

CCallodaMeshMan* CCallodaMeshSerializer::Manager() const {
  return m_pScene ? dynamic_cast<CCallodaMeshMan*>(m_pScene->GetObjectManager(ATT_CHARACTER).get()) : nullptr;
}

void CCallodaMeshSerializer::Save(TirvaneEngineAPI::IFile* file) {
  CCallodaMeshMan* manager = Manager();
  if (!manager) throw "the scene has no character manager";
  FileSerializer::CCallodaMeshSerializerBlockGroup group(*manager);
  group.Save(file);
}

void CCallodaMeshSerializer::Load(TirvaneEngineAPI::IFile* file) {
  CCallodaMeshMan* manager = Manager();
  if (!manager) throw "the scene has no character manager";
  if (FileSerializer::ReadValue<int16_t>(file) == FileSerializer::CCallodaMeshSerializerBlockGroup::kGroupId) {
    FileSerializer::CCallodaMeshSerializerBlockGroup group(*manager);
    group.Load(file);
  }
  // Drop what cannot be drawn safely (in one pass over the list), hang the
  // rest on its nodes.
  auto& list = manager->GetAttachments();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const ref_pointer<Attatchment>& att) {
                              auto* mesh = dynamic_cast<CCallodaMesh*>(att.get());
                              const std::string fault = mesh ? CheckCharacter(*mesh) : std::string();
                              if (fault.empty()) return false;
                              std::printf("A character of the scene file is left out: %s\n", fault.c_str());
                              return true;
                            }),
             list.end());
  for (const auto& att : std::vector<ref_pointer<Attatchment>>(list)) {
    // The GUIDs are consumed here, so the scene's own relinking does not
    // hang the character a second time.
    const std::vector<_GUID> guids = std::move(att->ParentGUIDs());
    att->ParentGUIDs().clear();
    for (const _GUID& guid : guids)
      if (SGNode* node = m_pScene->FindNodeByGUID(guid)) node->Attatch(att, m_pScene);
  }
  manager->Collect();
  for (const auto& att : std::vector<ref_pointer<Attatchment>>(manager->GetAttachments()))
    if (auto* mesh = dynamic_cast<CCallodaMesh*>(att.get())) mesh->RebuildAfterLoad(*m_pScene);
}
