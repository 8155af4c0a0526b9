// The structural edits of the operation engine: grouping the selected nodes
// under a new group node, exploding selected groups into their parents, and
// the paste check that keeps a node out of its own subtree.
//
// Both edits empty the undo history first and record nothing (they cannot
// be undone). Each is linear in the nodes it touches: children leave their
// parents in one pass per parent, never by a search of the child list per
// node. World positions are kept exactly: a node taken from another parent
// than the group's takes that parent's world matrix into its own, and an
// exploded group's children go where the group stood. Shared content (the
// children and attachments of a component instanced elsewhere) is never
// changed: the exploded children are new reference nodes and the
// attachments are copies.

#include <unordered_map>
#include <unordered_set>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "document/SceneData.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/editing/OperaStateDef.h"
#include "viewer/editing/OperationEngine.h"
#include "viewer/editing/Operables.h"
#include "viewer/editing/ParentPathVisitors.h"
#include "viewer/editing/SelectionSet.h"

namespace OperaStateMachine {

namespace {

constexpr const char* kNewGroupName = "New Created Compeont";
constexpr const char* kNoUndoNotice = "Undo history cleared: grouping and exploding cannot be undone.";

// The world matrix of a node's frame along its parents (the node's own
// matrix included).
MATH_LIB::Matrixd WorldOf(SGNode* node) {
  std::vector<SGNode*> path;
  for (SGNode* n = node; n; n = n->Parent()) path.push_back(n);
  return getTransformMatrix(std::vector<SGNode*>(path.rbegin(), path.rend()));
}

// Takes the nodes out of their parents, one pass over each parent's list.
void RemoveFromParents(const std::vector<SGNode*>& nodes) {
  std::unordered_map<SGNode*, std::unordered_set<SGNode*>> byParent;
  for (SGNode* n : nodes)
    if (n->Parent()) byParent[n->Parent()].insert(n);
  std::unordered_set<SGNode*> dirtied;
  for (auto& entry : byParent) {
    const std::unordered_set<SGNode*>& taken = entry.second;
    entry.first->RemoveChildrenIf([&taken](SGNode& child) { return taken.count(&child) != 0; }, &dirtied);
  }
}

// Adds the nodes under the parent through the scene (registered as new
// nodes) when it is a scene document, else directly.
void AddUnder(TirvaneEngineAPI::IScene* scene, SGNode* parent, const std::vector<SGNode*>& nodes) {
  if (auto* data = dynamic_cast<SceneData*>(scene)) {
    data->AddChildNodes(parent, nodes);
    return;
  }
  for (SGNode* n : nodes) parent->AddChild(n);
}

// The members of the selection, a single one as a list of one.
std::vector<ref_pointer<OperateableObject>> Members(ref_pointer<OperateableObject> selection) {
  if (auto* multi = dynamic_cast<OperatableMulObj*>(selection.get())) return multi->GetMembers();
  if (selection) return {selection};
  return {};
}

}  // namespace

bool COperationEngine::CanPasteInto(SGNode* group, SGNode* copied) {
  if (!group || !copied) return true;
  CollectAllParentNode above;
  group->accept(above);
  SGChildNodeCol below;
  copied->accept(below);
  // Also the content the copied node shows: a reference's copy shows it.
  if (copied->GetOriNode() != copied) copied->GetOriNode()->accept(below);
  for (auto& [node, from] : above.m_Visited)
    if (below.m_Collected.count(node)) return false;
  return true;
}

long COperationEngine::MakeComponent() {
  ref_pointer<OperateableObject> selection = GetSelection();
  IScene* scene = Scene();
  ClearHistory(kNoUndoNotice);
  Reset();
  if (!scene) return E_FAIL;
  SGNode* group = GetEdittingNode();
  if (!group) return E_FAIL;

  // The nodes to group (not the ground, not the group or what holds it) and
  // the attachments to move, each once.
  std::vector<SGNode*> nodes;
  std::vector<ref_pointer<Attatchment>> attachments;
  std::unordered_set<void*> seen;
  for (auto& member : Members(selection)) {
    if (!member || !seen.insert(member->GetOriObject()).second) continue;
    auto* handle = dynamic_cast<OperatableSGNode*>(member.get());
    SGNode* node = handle ? handle->GetNode() : nullptr;
    if (node && handle->IsEditable() && node->Parent() && !group->WouldContainItself(node)) {
      nodes.push_back(node);
    } else if (!handle && member->GetAttatchment()) {
      attachments.push_back(member->GetAttatchment());
    }
  }

  ref_pointer<SGNode> component = new SGNode();
  component->m_Name = kNewGroupName;
  AddUnder(scene, group, {component.get()});

  // Placement in the group's frame: a node of another parent keeps its
  // world place through that parent's world matrix.
  const MATH_LIB::Matrixd toGroup = MATH_LIB::Matrixd::inverse(WorldOf(group));
  TirvaneEngineAPI::RenIncList removed, added;
  std::vector<ref_pointer<SGNode>> keep(nodes.begin(), nodes.end());  // alive while out of the tree
  for (SGNode* n : nodes) {
    scene->CollectNodeRenIncs(removed, n, false);
    if (n->Parent() != group->GetOriNode()) {
      const MATH_LIB::Matrixd local = n->GetCompondMatrix() * WorldOf(n->Parent()) * toGroup;
      n->GetOrCreateTransform() = local;
      n->DirtyBoundBox();
    }
  }
  RemoveFromParents(nodes);
  for (SGNode* n : nodes) component->AddChild(n);
  for (auto& att : attachments) {
    if (!att->IsParent(group)) continue;
    group->Detatch(att, nullptr);
    component->Attatch(att, nullptr);
  }
  component->DirtyBoundBox();
  group->DirtyBoundBox();
  group->DirtyParentsBoundBox();
  scene->CollectNodeRenIncs(added, component.get(), false);
  SetSelection(new OperatableSGNode(component.get(), scene));
  scene->RemoveRenIncs(removed);
  scene->AddRenIncs(added);
  scene->RebuildAttachmentIndex();
  scene->Notify(0x1000);
  return 0;
}

long COperationEngine::ExplodeSelection() {
  ref_pointer<OperateableObject> selection = GetSelection();
  IScene* scene = Scene();
  ClearHistory(kNoUndoNotice);
  Reset();
  const bool single = dynamic_cast<OperatableSGNode*>(selection.get()) != nullptr;
  const bool multi = dynamic_cast<OperatableMulObj*>(selection.get()) != nullptr;
  SetSelection(nullptr);
  if (!scene || (!single && !multi)) return E_FAIL;
  SGNode* group = GetEdittingNode();

  CSelectionSet::Selection chosen;
  TirvaneEngineAPI::RenIncList removed, added;
  std::vector<SGNode*> exploded;
  std::vector<ref_pointer<SGNode>> keep;  // the exploded nodes, alive to the end
  std::vector<std::pair<SGNode*, std::vector<SGNode*>>> placed;
  std::vector<ref_pointer<SGNode>> made;
  std::unordered_set<void*> seen;
  for (auto& member : Members(selection)) {
    auto* handle = dynamic_cast<OperatableSGNode*>(member.get());
    SGNode* node = handle ? handle->GetNode() : nullptr;
    if (!node || !handle->IsEditable() || !node->Parent() || !seen.insert(node).second) continue;
    // A node without children (a plain object) has nothing to explode into
    // and stays as it is, selected.
    if (node->Children().empty() || dynamic_cast<SGRenderable*>(node)) {
      chosen.push_back(member);
      continue;
    }
    SGNode* parent = node->Parent();
    const MATH_LIB::Matrixd m = node->GetCompondMatrix();
    scene->CollectNodeRenIncs(removed, node, true);
    std::vector<SGNode*> refs;
    for (auto& child : node->Children()) {
      if (!child) continue;
      ref_pointer<SGNode> r = child->CreateRefNode();
      if (!r) continue;
      r->GetOrCreateTransform() = r->GetCompondMatrix() * m;
      r->DirtyBoundBox();
      refs.push_back(r.get());
      made.push_back(r);
    }
    // The attachments stay with the content; the parent gets copies where
    // they showed.
    for (auto& [type, att] : node->Attatches()) {
      if (!att) continue;
      ref_pointer<Attatchment> copy = att->Clone();
      if (!copy) continue;
      copy->Transform(m);
      parent->Attatch(copy, nullptr);
    }
    placed.emplace_back(parent, std::move(refs));
    exploded.push_back(node);
    keep.push_back(node);
  }
  RemoveFromParents(exploded);
  for (auto& [parent, refs] : placed) {
    AddUnder(scene, parent, refs);
    for (SGNode* r : refs) {
      scene->CollectNodeRenIncs(added, r, true);
      chosen.push_back(new OperatableSGNode(r, scene));
    }
    parent->DirtyBoundBox();
    parent->DirtyParentsBoundBox();
  }
  scene->RemoveRenIncs(removed);
  scene->AddRenIncs(added);
  if (group) group->DirtyBoundBox();
  scene->RebuildAttachmentIndex();
  m_pSelection->SetSelectionList(chosen);
  SetState(new OperaStateDef(*m_pViewer, false));
  scene->Notify(0x100);
  return 0;
}

}  // namespace OperaStateMachine
