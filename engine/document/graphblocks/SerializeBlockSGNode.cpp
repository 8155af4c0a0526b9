#include "document/graphblocks/SerializeBlockSGNode.h"

#include "document/graphblocks/SceneBlockContext.h"
#include "document/graphblocks/SerializeBlockGeometry.h"
#include "document/graphblocks/SerializeBlockMaterial.h"
#include "document/stream/SerializeBlockAniTrack.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGTreeVisitors.h"
#include "scenegraph/nodes/ShaderAniState.h"

static_assert(FileSerializer::kMaxGroupDepth >= SGNode::kMaxTreeDepth + 32,
              "the file's nesting limit admits the deepest tree");

namespace FileSerializer {

namespace {

constexpr short kTrackBlockId = CSerializeBlockAniTrack::kGroupId;

// The box a save writes; rebuilt from the content when it is dirty. A load
// reads the stored box and drops it: the node rebuilds its box from what it
// holds.
SGBoundingBox BoxForSave(SGNode& node) { return node.GetBoundingBox(); }

// The block another group owns for this id, from the context's factories.
CSerializeBlock* OwnedBlock(SceneBlockContext& context, SGNode& node, short id, bool saving) {
  auto it = context.nodeBlocks.find(id);
  return it == context.nodeBlocks.end() || !it->second ? nullptr : it->second(node, id, saving);
}

CSerializeBlock* TransformLeaf(SGNode& node, short id) {
  return new CSerializeBlockData<MATH_LIB::Matrixd>(node.GetOrCreateTransform(), id);
}

// Saving: the node's track, when it has one. Loading: the node's untimed
// track, made when missing; the scene registers tracks once the whole file
// is read.
CSerializeBlock* TrackBlock(SGNode& node, bool saving) {
  if (saving) return node.GetTrack() ? new CSerializeBlockAniTrack(*node.GetTrack()) : nullptr;
  return new CSerializeBlockAniTrack(*node.GetOrCreateTrack(nullptr, nullptr, false));
}

// The node's shader animation state: its hardness (2226). Loading makes
// the state when the node has none.
class CSerializeBlockShaderAniState : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 54;
  explicit CSerializeBlockShaderAniState(ShaderAniState& state) : CSerializeBlockGroup(kGroupId), m_pState(&state) {}
  void InitSubBlocks(bool) override { AddBlock(m_pState->Hardness, 2226); }

 private:
  ShaderAniState* m_pState;
};

CSerializeBlock* AniStateBlock(SGNode& node, bool saving) {
  if (saving) return node.GetAniState() ? new CSerializeBlockShaderAniState(*node.GetAniState()) : nullptr;
  return new CSerializeBlockShaderAniState(*node.GetOrCreateAniState());
}

}  // namespace

short NodeBlockId(SGNode& node) {
  if (dynamic_cast<SGRefRenderable*>(&node)) return 52;
  if (dynamic_cast<SGRefNode*>(&node)) return 51;
  if (dynamic_cast<SGRenderable*>(&node)) return 50;
  return 19;
}

CSerializeBlock* MakeNodeBlock(SGNode& node, SceneBlockContext& context) {
  switch (NodeBlockId(node)) {
    case 52: return new CSerializeBlockSGRefRenderable(static_cast<SGRefRenderable&>(node), context);
    case 51: return new CSerializeBlockSGRefNode(static_cast<SGRefNode&>(node), context);
    case 50: return new CSerializeBlockSGRenderable(static_cast<SGRenderable&>(node), context);
    default: return new CSerializeBlockSGNode(node, context, 19);
  }
}

// ---- plain node -------------------------------------------------------------------

CSerializeBlockSGNode::CSerializeBlockSGNode(SGNode& node, SceneBlockContext& context, short id)
    : CSerializeBlockGroup(id), m_Node(&node), m_Context(context) {}

void CSerializeBlockSGNode::InitSubBlocks(bool saving) {
  SGNode& n = *m_Node;
  if (saving) {
    const SGBoundingBox box = BoxForSave(n);
    m_BoxMin = box.Min();
    m_BoxMax = box.Max();
    m_MaterialName = m_Context.SavedName(n.Material().get());
  } else {
    m_MaterialName.clear();
    m_bInlineMaterial = false;
  }
  AddBlock(m_BoxMin, 1618);
  AddBlock(m_BoxMax, 1619);
  AddBlock(n.m_Name, 1620, kMaxNameBytes);
  AddBlock(n.m_GUID, 1621);
  AddBlock(m_MaterialName, 1660);
  AddBlock(n.Flags(), 1662);
  AddBlock(n.m_fDepthOffset, 1670);
  if (!saving) return;
  if (MATH_LIB::Matrixd* m = n.GetTransform()) AddBlock(*m, 1659);
  AddBlock(TrackBlock(n, true), kTrackBlockId);
  AddBlock(AniStateBlock(n, true), CSerializeBlockShaderAniState::kGroupId);
  for (const auto& [id, factory] : m_Context.nodeBlocks) {
    AddBlock(OwnedBlock(m_Context, n, id, true), id);
  }
  BindChildren();
}

void CSerializeBlockSGNode::BindChildren() {
  for (const auto& child : m_Node->Children()) {
    if (child) AddBlock(MakeNodeBlock(*child, m_Context), NodeBlockId(*child));
  }
}

CSerializeBlock* CSerializeBlockSGNode::CreateChild(short id) {
  SGNode& n = *m_Node;
  switch (id) {
    case 19:
    case 22: {
      ref_pointer<SGNode> child(new SGNode);
      n.AddChild(child);
      return new CSerializeBlockSGNode(*child, m_Context, id);
    }
    case 50: {
      ref_pointer<SGRenderable> child(new SGRenderable);
      n.AddChild(child.get());
      return new CSerializeBlockSGRenderable(*child, m_Context);
    }
    case 51: {
      ref_pointer<SGRefNode> child(new SGRefNode);
      n.AddChild(child.get());
      return new CSerializeBlockSGRefNode(*child, m_Context);
    }
    case 52: {
      ref_pointer<SGRefRenderable> child(new SGRefRenderable);
      n.AddChild(child.get());
      return new CSerializeBlockSGRefRenderable(*child, m_Context);
    }
    case 21: {
      // Older files keep geometry inside the tree.
      ref_pointer<SGGeometryTri> geometry(new SGGeometryTri);
      ref_pointer<SGRenderable> child(new SGRenderable(geometry.get(), new SGAdvanceMaterial));
      n.AddChild(child.get());
      return new CSerializeBlockSGGeometryTri(*geometry, m_Context);
    }
    default:
      return nullptr;
  }
}

CSerializeBlock* CSerializeBlockSGNode::CreateDynamicSubBlock(short id) {
  SGNode& n = *m_Node;
  if (id == 1659 || id == 1628) return TransformLeaf(n, id);
  if (id == kTrackBlockId) return TrackBlock(n, false);
  if (id == CSerializeBlockShaderAniState::kGroupId) return AniStateBlock(n, false);
  if (id == 23) {
    n.Material() = new SGAdvanceMaterial;
    m_bInlineMaterial = true;
    return new CSerializeBlockMaterial(*n.Material(), m_Context.Textures(), &m_Context);
  }
  if (m_Context.nodeBlocks.count(id)) return OwnedBlock(m_Context, n, id, false);
  return CreateChild(id);
}

void CSerializeBlockSGNode::Load(IFile* file) {
  CSerializeBlockGroup::Load(file);
  SGNode& n = *m_Node;
  SGAdvanceMaterial* named = m_Context.FindMaterial(m_MaterialName);
  // An inline material of an older file stays unless the name finds one.
  if (named != nullptr || !m_bInlineMaterial) n.Material() = named;
  n.DirtyBoundBox();
}

// ---- renderable ------------------------------------------------------------------------

CSerializeBlockSGRenderable::CSerializeBlockSGRenderable(SGRenderable& renderable, SceneBlockContext& context)
    : CSerializeBlockSGNode(renderable, context, 50) {}

void CSerializeBlockSGRenderable::InitSubBlocks(bool saving) {
  CSerializeBlockSGNode::InitSubBlocks(saving);
  auto& renderable = static_cast<SGRenderable&>(*m_Node);
  m_GeometryName = saving ? m_Context.SavedName(renderable.Geometry().get()) : std::string();
  AddBlock(m_GeometryName, 1657);
  AddBlock(m_Placeholder, 1663);
}

void CSerializeBlockSGRenderable::Load(IFile* file) {
  CSerializeBlockSGNode::Load(file);
  auto& renderable = static_cast<SGRenderable&>(*m_Node);
  renderable.Geometry() = m_Context.FindGeometryTri(m_GeometryName);
  renderable.DirtyBoundBox();
}

// ---- reference nodes ------------------------------------------------------------------

CSerializeBlockSGRefBase::CSerializeBlockSGRefBase(SGNode& node, SGRefBase& reference, SceneBlockContext& context,
                                                   short id)
    : CSerializeBlockGroup(id), m_Node(&node), m_Reference(reference), m_Context(context) {}

void CSerializeBlockSGRefBase::InitSubBlocks(bool saving) {
  SGNode& n = *m_Node;
  if (saving) {
    const SGBoundingBox box = BoxForSave(n);
    m_BoxMin = box.Min();
    m_BoxMax = box.Max();
    m_OriginalGUID = m_Reference.GetTarget() ? m_Reference.GetTarget()->m_GUID : m_Reference.GetRefGUID();
  }
  AddBlock(m_BoxMin, 1618);
  AddBlock(m_BoxMax, 1619);
  AddBlock(n.m_Name, 1620, kMaxNameBytes);
  AddBlock(n.m_GUID, 1621);
  AddBlock(n.Flags(), 1662);
  AddBlock(m_OriginalGUID, 1665);
  if (!saving) return;
  if (MATH_LIB::Matrixd* m = n.GetTransform()) AddBlock(*m, 1659);
  AddBlock(TrackBlock(n, true), kTrackBlockId);
}

CSerializeBlock* CSerializeBlockSGRefBase::CreateDynamicSubBlock(short id) {
  if (id == 1659) return TransformLeaf(*m_Node, id);
  if (id == kTrackBlockId) return TrackBlock(*m_Node, false);
  return nullptr;
}

void CSerializeBlockSGRefBase::Load(IFile* file) {
  m_OriginalGUID = GUID_NULL;
  CSerializeBlockGroup::Load(file);
  m_Reference.SetRefGUID(m_OriginalGUID);
  m_Node->DirtyBoundBox();
}

// ---- after loading -------------------------------------------------------------------

void LinkLoadedSceneGraph(SceneBlockContext& context, SGNode* root) {
  SGBuildRefNode linker(context.Components());
  for (const auto& component : context.Components()) {
    if (component) component->accept(linker);
  }
  if (root == nullptr) return;
  root->accept(linker);
  SGReMapBakInfo remap(context.Scene());
  root->accept(remap);
}

}  // namespace FileSerializer
