#pragma once
// The base of every attachment's block (lights, clip planes, probes): one
// GUID leaf 1621 per parent node, in the order of the parent list, written
// only when saving. A load appends each 1621 to the attachment's parent GUID
// list, which the scene resolves once the whole file is read
// (SceneData::RelinkAfterLoad).

#include <vector>

#include "document/stream/SerializeBlockGroup.h"
#include "platform/Guid.h"

class Attatchment;

namespace FileSerializer {

// Each occurrence of the id appends one GUID to the list; writes nothing.
class CAppendGuidLeaf : public CSerializeBlock {
 public:
  CAppendGuidLeaf(short id, std::vector<_GUID>& list) : CSerializeBlock(id), m_pList(&list) {}
  void Load(IFile* file) override { m_pList->push_back(ReadValue<_GUID>(file)); }
  void Save(IFile*) override {}

 private:
  std::vector<_GUID>* m_pList;
};

class CSerializeBlockAttatchment : public CSerializeBlockGroup {
 public:
  static constexpr short kParentId = 1621;

  // The attachment must outlive the transfer.
  CSerializeBlockAttatchment(short id, Attatchment& attachment) : CSerializeBlockGroup(id), m_pAttachment(&attachment) {}

  // Saving: one 1621 per parent node. Derived blocks call it first.
  void InitSubBlocks(bool saving) override;
  // 1621: a GUID appended to the parent GUIDs.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 protected:
  Attatchment* m_pAttachment;
};

}  // namespace FileSerializer
