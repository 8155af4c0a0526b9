#include "document/stream/SerializeBlockAttatchment.h"

#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/nodes/SGNode.h"

namespace FileSerializer {

void CSerializeBlockAttatchment::InitSubBlocks(bool saving) {
  if (!saving) return;
  for (SGNode* parent : m_pAttachment->Parents())
    if (parent) AddBlock(parent->m_GUID, kParentId);
}

CSerializeBlock* CSerializeBlockAttatchment::CreateDynamicSubBlock(short id) {
  return id == kParentId ? new CAppendGuidLeaf(id, m_pAttachment->ParentGUIDs()) : nullptr;
}

}  // namespace FileSerializer
