// The structural edits of the operation engine: grouping the selected nodes
// under a new group node, exploding selected groups into their parents, and
// the paste check that keeps a node out of its own subtree.
//
// Both edits record one command that switches the tree between its
// arrangement before and after the edit, so each is undone and redone like
// any other edit. Each is linear in the nodes it touches: children leave their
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
#include "api/IXCommand.h"
#include "api/ISceneViewer.h"
#include "document/SceneData.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/editing/OperaStateDef.h"
#include "viewer/editing/OperationEngine.h"
#include "viewer/editing/Operables.h"
#include "viewer/editing/ParentPathVisitors.h"
#include "viewer/editing/PlacingStates.h"
#include "viewer/editing/SelectionSet.h"

namespace OperaStateMachine {

namespace {

constexpr const char* kNewGroupName = "New Created Compeont";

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

// Switches the tree between the arrangement before a grouping or an
// explode and the one after it. An arrangement lists the nodes that change
// place, each with its parent (none: out of the tree) and local matrix, in
// an order where a parent comes before its children, and the attachments
// that hang on a node only in that arrangement.
class CCommandRegroup : public TirvaneEngineAPI::IXCommand {
 public:
  struct Place {
    ref_pointer<SGNode> node;
    ref_pointer<SGNode> parent;
    bool hasMatrix = false;
    MATH_LIB::Matrixd matrix;
  };
  struct Hang {
    ref_pointer<Attatchment> attachment;
    ref_pointer<SGNode> node;
  };
  struct Arrangement {
    std::vector<Place> places;
    std::vector<Hang> hangs;
  };

  static Place PlaceOf(SGNode* node, SGNode* parent) {
    Place place;
    place.node = node;
    place.parent = parent;
    place.hasMatrix = node->GetTransform() != nullptr;
    if (place.hasMatrix) place.matrix = *node->GetTransform();
    return place;
  }

  CCommandRegroup(COperationEngine& engine, TirvaneEngineAPI::IScene& scene, Arrangement before, Arrangement after)
      : m_pEngine(&engine), m_Scene(&scene), m_Before(std::move(before)), m_After(std::move(after)) {}

  void ReverseCommand() override {
    if (m_bAfter) {
      Switch(m_After, m_Before);
    } else {
      Switch(m_Before, m_After);
    }
    m_bAfter = !m_bAfter;
  }
  size_t GetMemoryCost() override {
    return sizeof(*this) + (m_Before.places.size() + m_After.places.size()) * sizeof(Place);
  }

 private:
  void Switch(const Arrangement& from, const Arrangement& to) {
    TirvaneEngineAPI::IScene& scene = *m_Scene;
    // What is selected now may leave the tree.
    m_pEngine->SetSelection(nullptr);
    for (const Hang& hang : from.hangs) hang.node->Detatch(hang.attachment, nullptr);
    for (auto it = from.places.rbegin(); it != from.places.rend(); ++it) {
      if (it->parent && it->node->Parent()) scene.DeleteNode(it->node.get());
    }
    TirvaneEngineAPI::RenIncList added;
    for (const Place& place : to.places) {
      if (place.hasMatrix) {
        place.node->GetOrCreateTransform() = place.matrix;
      } else if (place.node->GetTransform()) {
        place.node->GetOrCreateTransform() = MATH_LIB::Matrixd();
      }
      place.node->DirtyBoundBox();
      if (!place.parent) continue;
      AddUnder(&scene, place.parent.get(), {place.node.get()});
      place.parent->DirtyBoundBox();
      place.parent->DirtyParentsBoundBox();
    }
    for (const Place& place : to.places) {
      if (place.parent && place.node->Parent()) scene.CollectNodeRenIncs(added, place.node.get(), true);
    }
    for (const Hang& hang : to.hangs) hang.node->Attatch(hang.attachment, nullptr);
    scene.AddRenIncs(added);
    scene.RebuildAttachmentIndex();
    m_pEngine->ResetState();
    scene.Notify(0x1000);
    scene.Notify(0x100);
  }

  COperationEngine* m_pEngine;
  TirvaneEngineAPI::IScene* m_Scene;  // the history goes with the scene
  Arrangement m_Before, m_After;
  bool m_bAfter = true;
};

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

void COperationEngine::ForgetBeforeRegroup() {
  if (auto* adding = dynamic_cast<OperaStateAdd*>(m_State.get())) adding->Forget();
  m_Hidden.clear();
  m_Locked.clear();
  m_CopySource = nullptr;
  ResetState();
}

long COperationEngine::MakeComponent() {
  ref_pointer<OperateableObject> selection = GetSelection();
  IScene* scene = Scene();
  ForgetBeforeRegroup();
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
  CCommandRegroup::Arrangement before, after;
  before.places.push_back(CCommandRegroup::PlaceOf(component.get(), nullptr));
  for (SGNode* n : nodes) before.places.push_back(CCommandRegroup::PlaceOf(n, n->Parent()));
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
    before.hangs.push_back({att, group});
    after.hangs.push_back({att, component});
  }

  component->DirtyBoundBox();
  group->DirtyBoundBox();
  group->DirtyParentsBoundBox();
  scene->CollectNodeRenIncs(added, component.get(), false);
  SetSelection(new OperatableSGNode(component.get(), scene));
  scene->RemoveRenIncs(removed);
  scene->AddRenIncs(added);
  scene->RebuildAttachmentIndex();
  after.places.push_back(CCommandRegroup::PlaceOf(component.get(), group));
  for (SGNode* n : nodes) after.places.push_back(CCommandRegroup::PlaceOf(n, component.get()));
  PushCommand(new CCommandRegroup(*this, *scene, std::move(before), std::move(after)));
  scene->Notify(0x1000);
  return 0;
}

long COperationEngine::ExplodeSelection() {
  ref_pointer<OperateableObject> selection = GetSelection();
  IScene* scene = Scene();
  ForgetBeforeRegroup();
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
  CCommandRegroup::Arrangement before, after;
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
      after.hangs.push_back({copy, parent});
    }
    before.places.push_back(CCommandRegroup::PlaceOf(node, parent));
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
  // The places after the edit as the scene settled them.
  for (auto& [parent, refs] : placed)
    for (SGNode* r : refs) after.places.push_back(CCommandRegroup::PlaceOf(r, parent));
  if (!before.places.empty()) PushCommand(new CCommandRegroup(*this, *scene, std::move(before), std::move(after)));
  m_pSelection->SetSelectionList(chosen);
  SetState(new OperaStateDef(*m_pViewer, false));
  scene->Notify(0x100);
  return 0;
}

}  // namespace OperaStateMachine
