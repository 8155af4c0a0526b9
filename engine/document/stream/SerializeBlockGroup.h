#pragma once
// Group blocks: an id, the child blocks in ascending signed id order, then the
// trailer int16 30000, int64 length of the children, int16 -1.
//
// A group binds its children to the live fields of its object anew before
// each load and each save (InitSubBlocks) and releases them afterwards.
// Loading accepts children in any order, keeps absent fields as they were,
// skips unknown sub-groups, and creates list elements through
// CreateDynamicSubBlock. Damaged data leaves by one of the character-string
// exceptions of SerializeBlock.h.

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "document/stream/SerializeLeaves.h"

namespace FileSerializer {

class CSerializeBlockGroup : public CSerializeBlock {
 public:
  explicit CSerializeBlockGroup(short id) : CSerializeBlock(id) {}
  // Copies share the bound child blocks.
  CSerializeBlockGroup(const CSerializeBlockGroup& other);
  CSerializeBlockGroup& operator=(const CSerializeBlockGroup& other);
  ~CSerializeBlockGroup() override;

  // Reads the children of a group whose id the caller has just read, and
  // releases the bindings at the end marker.
  void Load(IFile* file) override { Load(file, true); }
  // Writes the whole group, id first.
  void Save(IFile* file) override;
  // Binds every child for one transfer (AddBlock calls).
  virtual void InitSubBlocks(bool saving) = 0;
  // A new block for an id that InitSubBlocks did not bind, or null (the data
  // is then skipped as an unknown group). The block is held only while its
  // own load runs.
  virtual CSerializeBlock* CreateDynamicSubBlock(short id) { return nullptr; }
  virtual void BeginSave(IFile* file) { SaveID(file); }
  virtual void EndSave(IFile* file) { WriteValue<int16_t>(file, kEndMarkerId); }

  // With release false the bindings stay after the load, for a derived group
  // that uses the loaded blocks and then calls ReleaseSubBlocks itself.
  void Load(IFile* file, bool release);
  // The block of the first entry with that id, or null.
  CSerializeBlock* GetSubBlock(short id) const;
  void ReleaseSubBlocks() { m_subBlocks.clear(); }
  // Length of the children as written by the last save or read by the last load.
  int64_t GetChildrenLength() const { return m_childrenLength; }

  // Enters a ready block or sub-group under id; null is ignored. An id added
  // twice is saved twice, and a load hands every occurrence to the first.
  void AddBlock(CSerializeBlock* block, short id);
  void AddBlock(CSerializeBlockGroup* group, short id) {
    AddBlock(static_cast<CSerializeBlock*>(group), id);
  }
  // A fixed-size leaf bound to the field (numbers, vectors of the math
  // library, colours, matrices, GUIDs, char[128], enumerations as int32).
  template <class T>
    requires kIsFixedSizeValue<T>
  void AddBlock(T& field, short id) {
    AddBlock(new CSerializeBlockData<T>(field, id), id);
  }
  void AddBlock(SGBoundingBox& box, short id) { AddBlock(new CSerializeBlockData<SGBoundingBox>(box, id), id); }
  template <class T>
  void AddBlock(std::vector<T>& field, short id) {
    AddBlock(new CSerializeBlockVector<T>(field, id), id);
  }
  void AddBlock(std::string& field, short id, uint32_t limit = kMaxStringBytes) {
    AddBlock(new CSerializeBlockString(field, id, limit), id);
  }
  // A byte array of size bytes that a load replaces by a buffer of its own.
  void AddBlock(void** buffer, unsigned int size, short id) {
    AddBlock(new CSerializeBlockBinaryData(*buffer, static_cast<int32_t>(size), id), id);
  }

 private:
  void LoadChildren(IFile* file, int64_t start);
  void LoadChild(IFile* file, short id);
  void CheckTrailer(IFile* file, int64_t childrenEnd, int64_t start) const;

  int64_t m_childrenLength = 0;
  std::multimap<short, ref_pointer<CSerializeBlock>> m_subBlocks;
};

// Skips the rest of an unknown group whose id has just been read: scans for
// the trailer whose length matches the bytes passed. Throws kUnexpectedEnd
// when the data ends first.
void SkipUnknownGroup(IFile* file);

// Groups may nest at most this deep in the data: the deepest node tree
// (SGNode::kMaxTreeDepth, one group per node) and room for the groups of
// the file around it, so that every tree that saves loads again.
inline constexpr int kMaxGroupDepth = 1000 + 64;

}  // namespace FileSerializer
