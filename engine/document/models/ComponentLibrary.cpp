#include "document/models/ComponentLibrary.h"

#include "scenegraph/nodes/SGTreeVisitors.h"

namespace {

// The node's own attachments leave it, to be hung on the node the component
// is placed under: a node that kept them while they no longer name it as a
// parent would place them once more, and that placement was lost on saving.
AttachmentList TakeAttachments(SGNode& node) {
  AttachmentList out;
  SGNode::AttachMap taken;
  taken.swap(node.Attatches());
  for (const auto& [type, att] : taken) {
    if (!att) continue;
    att->RemoveParent(&node);
    att->ParentGUIDs().clear();
    out.push_back(att);
  }
  return out;
}

}  // namespace

void DropTranslation(SGNode& node) {
  // An identity group around one child (the imported-model processing puts
  // one on top of a placed root) stands for that child: the child's offset
  // is the component's own.
  SGNode* placed = &node;
  for (;;) {
    const MATH_LIB::Matrixd* m = placed->GetTransform();
    if ((m && !m->isIdentity()) || placed->Children().size() != 1 || !placed->Attatches().empty() ||
        dynamic_cast<SGRenderable*>(placed))
      break;
    placed = placed->Children().front().get();
  }
  if (MATH_LIB::Matrixd* m = placed->GetTransform()) {
    (*m)[12] = (*m)[13] = (*m)[14] = 0.0f;
    placed->DirtyBoundBox();
    placed->DirtyParentsBoundBox();
  }
}

ref_pointer<SGNode> LoadComponent(const std::string& path, AttachmentList& out, const ComponentReader& read,
                                  const ComponentProcessor& process) {
  ref_pointer<SGNode> node = read ? read(path) : nullptr;
  if (!node) return nullptr;
  out = TakeAttachments(*node);
  if (node->Children().empty()) return nullptr;
  node->MoveChildToCenter(nullptr);
  SGVertexNormalBulider normals(255, 0.9f, 0.0f);
  node->accept(normals);
  node->m_Name = path;
  if (process) process(node);
  if (!node) return nullptr;
  // Processing may put a new node on top; the library finds the component
  // by the name of the node it holds.
  node->m_Name = path;
  DropTranslation(*node);
  node->DirtyBoundBox();
  return node;
}

ref_pointer<SGNode> GetComponentFromLib(ComponentLib& library, const std::string& path, AttachmentList& out,
                                        const ComponentLoader& load) {
  ref_pointer<SGNode> result;
  for (const auto& node : library) {
    if (node && node->m_Name == path) {
      result = node->CreateRefNode();
      break;
    }
  }
  if (!result && load) result = load(path, out);
  if (!result) return nullptr;
  library.push_back(result);
  DropTranslation(*result);
  result->DirtyBoundBox();
  return result;
}
