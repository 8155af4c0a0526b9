// Scene-graph nodes: tree, placement, boxes, flags, attachments, reference
// nodes.

#include "scenegraph/nodes/SGNode.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "api/IAniTrackMan.h"
#include "api/IScene.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGVisitor.h"
#include "scenegraph/nodes/ShaderAniState.h"
#include "scenegraph/SceneHooks.h"

namespace {

// Calls visit on this node, every reference node showing the same content,
// and all their ancestors (again with their reference nodes), each once,
// until visit returns true; true when it did. Nodes in seenBefore are taken
// as visited already, with everything above them.
template <class Visit>
bool WalkShowingAncestors(SGNode* start, Visit visit, std::unordered_set<SGNode*>* seenBefore = nullptr) {
  std::unordered_set<SGNode*> own;
  std::unordered_set<SGNode*>& seen = seenBefore ? *seenBefore : own;
  std::vector<SGNode*> todo{start};
  while (!todo.empty()) {
    SGNode* n = todo.back();
    todo.pop_back();
    for (SGNode* r : n->GetOriNode()->AllRefNode()) {
      if (!seen.insert(r).second) continue;
      if (visit(r)) return true;
      if (r->Parent()) todo.push_back(r->Parent());
    }
  }
  return false;
}

}  // namespace

SceneGraphHooks& GetSceneGraphHooks() {
  static SceneGraphHooks hooks;
  return hooks;
}

// ---- construction -----------------------------------------------------------

SGNode::SGNode() : m_GUID(NewGuid()) { m_RefNodes.push_back(this); }

SGNode::~SGNode() {
  // Attachments outlive their nodes in their managers: none may list a node
  // that is gone.
  for (auto& [type, att] : m_Attachments) {
    if (!att) continue;
    Attatchment::ParentList& parents = att->Parents();
    parents.erase(std::remove(parents.begin(), parents.end(), this), parents.end());
  }
  for (auto& child : m_Children) {
    if (!child) continue;
    if (child->m_pParent == this) child->m_pParent = nullptr;
    --child->m_nListed;
  }
  ReleaseChildren();
  delete m_pMatrix;
  // The track may outlive the node in the scene's track manager; it must
  // not move a node that is gone.
  if (m_pTrack && m_pTrack->GetOwner() == this) m_pTrack->SetOwner(nullptr);
}

namespace {
// The children that destructors running on this thread have let go of, while
// the outermost of them releases them one at a time.
thread_local std::vector<ref_pointer<SGNode>>* t_Released = nullptr;
}  // namespace

void SGNode::ReleaseChildren() {
  // A chain of any depth is freed in a loop rather than by destructors
  // nested as deep as the chain.
  if (t_Released) {
    for (auto& child : m_Children) t_Released->push_back(std::move(child));
    m_Children.clear();
    return;
  }
  std::vector<ref_pointer<SGNode>> released;
  for (auto& child : m_Children) released.push_back(std::move(child));
  m_Children.clear();
  t_Released = &released;
  while (!released.empty()) {
    ref_pointer<SGNode> next = std::move(released.back());
    released.pop_back();
    next = nullptr;  // its own children join the list
  }
  t_Released = nullptr;
}

void SGNode::accept(SGVisitor& visitor) { visitor.apply(*this); }

// ---- tree -------------------------------------------------------------------

bool SGNode::WouldContainItself(SGNode* node) {
  SGNode* content = node->GetOriNode();
  return WalkShowingAncestors(this, [&](SGNode* r) { return r == node || r->GetOriNode() == content; });
}

int SGNode::Depth() {
  int depth = 0;
  for (SGNode* n = GetOriNode(); n && depth <= kMaxTreeDepth; n = n->Parent()) ++depth;
  return depth;
}

int SGNode::Height() {
  // Iterative, once per node (reference nodes share their target's
  // children, which are measured once).
  std::unordered_map<SGNode*, int> height;
  std::vector<std::pair<SGNode*, bool>> todo{{this, false}};
  while (!todo.empty()) {
    auto [node, expanded] = todo.back();
    todo.pop_back();
    if (height.count(node)) continue;
    if (!expanded) {
      todo.push_back({node, true});
      for (auto& child : node->Children())
        if (!height.count(child.get())) todo.push_back({child.get(), false});
      continue;
    }
    int deepest = 0;
    for (auto& child : node->Children()) {
      auto it = height.find(child.get());
      if (it != height.end()) deepest = std::max(deepest, it->second);
    }
    height[node] = deepest + 1;
  }
  return height[this];
}

SGNode* SGNode::AddChild(ref_pointer<SGNode> child) {
  if (!child || WouldContainItself(child.get())) return nullptr;
  ChildList& children = Children();
  // Already a child: known from the child itself, without a look through
  // the list, unless it also sits in another node's list.
  if (child->m_pParent == GetOriNode()) return nullptr;
  if (child->m_nListed > 0 && std::find(children.begin(), children.end(), child) != children.end()) return nullptr;
  children.push_back(child);
  ++child->m_nListed;
  child->m_pParent = GetOriNode();
  // A measured child grows the measured boxes above it (a union is exact),
  // so a run of adds to one group does not measure all its children each
  // time; a box on the way that is not measured is emptied with all above it.
  if (!child->m_BoundBox.IsValidate()) {
    DirtyWithRefsAndUp();
    return child.get();
  }
  std::vector<std::pair<SGNode*, SGBoundingBox>> todo{{this, child->m_BoundBox}};
  while (!todo.empty()) {
    auto [n, added] = todo.back();
    todo.pop_back();
    for (SGNode* r : n->GetOriNode()->AllRefNode()) {
      if (!r->m_LocalBox.IsValidate()) {
        r->DirtyWithRefsAndUp();
        continue;
      }
      if (r->m_LocalBox.Contains(added.Min()) && r->m_LocalBox.Contains(added.Max()) && r->m_BoundBox.IsValidate())
        continue;  // nothing above changes
      r->m_LocalBox.ExpandBy(added);
      r->m_BoundBox = r->m_LocalBox;
      if (r->m_pMatrix) r->m_BoundBox.Transform(*r->m_pMatrix);
      if (r->m_pParent) todo.push_back({r->m_pParent, r->m_BoundBox});
    }
  }
  return child.get();
}

SGNode::ChildList::iterator SGNode::RemoveChild(ref_pointer<SGNode> child) {
  ChildList& children = Children();
  auto it = std::find(children.begin(), children.end(), child);
  return it == children.end() ? it : RemoveChildAt(it);
}

SGNode::ChildList::iterator SGNode::RemoveChildAt(ChildList::iterator at) {
  // Kept alive until its parent pointer is cleared.
  ref_pointer<SGNode> child = *at;
  if (child->m_pParent == GetOriNode()) child->m_pParent = nullptr;
  --child->m_nListed;
  at = Children().erase(at);
  DirtyWithRefsAndUp();
  return at;
}

void SGNode::ClearChildren() {
  ChildList& children = Children();
  // Keeps the children alive until their parent pointers are cleared.
  ChildList old;
  old.swap(children);
  for (auto& child : old) {
    if (child->m_pParent == GetOriNode()) child->m_pParent = nullptr;
    --child->m_nListed;
  }
  DirtyWithRefsAndUp();
}

size_t SGNode::RemoveChildrenIf(const std::function<bool(SGNode&)>& remove, std::unordered_set<SGNode*>* dirtied) {
  ChildList& children = Children();
  ChildList removed;  // keeps them alive until their parent pointers are cleared
  for (auto it = children.begin(); it != children.end();) {
    auto next = std::next(it);
    if (*it && remove(**it)) removed.splice(removed.end(), children, it);
    it = next;
  }
  for (auto& child : removed) {
    if (child->m_pParent == GetOriNode()) child->m_pParent = nullptr;
    --child->m_nListed;
  }
  if (!removed.empty()) DirtyWithRefsAndUp(dirtied);
  return removed.size();
}

bool SGNode::ReplaceChild(ref_pointer<SGNode> child, ref_pointer<SGNode> replacement) {
  ChildList& children = Children();
  auto it = std::find(children.begin(), children.end(), child);
  return it != children.end() && ReplaceChildAt(it, std::move(replacement));
}

bool SGNode::ReplaceChildAt(ChildList::iterator it, ref_pointer<SGNode> replacement) {
  ChildList& children = Children();
  if (!replacement) return false;
  if (replacement->m_pParent == GetOriNode() ||
      (replacement->m_nListed > 0 && std::find(children.begin(), children.end(), replacement) != children.end()))
    return false;
  // Kept alive until its parent pointer is cleared.
  ref_pointer<SGNode> child = *it;
  if (child->m_pParent == GetOriNode()) child->m_pParent = nullptr;
  --child->m_nListed;
  *it = replacement;
  ++replacement->m_nListed;
  replacement->m_pParent = GetOriNode();
  DirtyWithRefsAndUp();
  return true;
}

SGNode::ChildList& SGNode::Children() { return m_Children; }

ref_pointer<SGAdvanceMaterial>& SGNode::Material() { return m_Material; }

ref_pointer<SGNode> SGNode::NewRefNode() {
  ref_pointer<SGRefNode> ref = new SGRefNode();
  ref->SetRefNode(GetOriNode());
  return ref;
}

ref_pointer<SGNode> SGNode::CreateRefNode() {
  ref_pointer<SGNode> ref = NewRefNode();
  CopyPlacementTo(*ref);
  return ref;
}

void SGNode::CopyPlacementTo(SGNode& other) const {
  other.m_Name = m_Name;
  other.m_Flags = m_Flags;
  other.m_fDepthOffset = m_fDepthOffset;
  if (m_pMatrix) other.GetOrCreateTransform() = *m_pMatrix;
}

void SGRefBase::Unlink(SGNode* self) {
  if (!m_Target) return;
  // The last entry moves into the node's slot: many references to one node
  // are released in linear time. Slot 0 holds the target itself.
  std::vector<SGNode*>& refs = m_Target->m_RefNodes;
  const size_t slot = self->m_RefSlot;
  if (slot > 0 && slot < refs.size() && refs[slot] == self) {
    refs[slot] = refs.back();
    refs[slot]->m_RefSlot = slot;
    refs.pop_back();
  }
  self->m_RefSlot = 0;
  m_Target = nullptr;
}

bool SGRefBase::Retarget(SGNode* self, SGNode* target) {
  if (target) target = target->GetOriNode();
  if (target == self) target = nullptr;
  Unlink(self);
  bool linked = true;
  if (target && self->WouldContainItself(target)) {
    std::printf("Reference node \"%s\" would contain itself; it is left without content.\n", self->m_Name.c_str());
    target = nullptr;
    linked = false;
  }
  m_Target = target;
  if (target) {
    target->m_RefNodes.push_back(self);
    self->m_RefSlot = target->m_RefNodes.size() - 1;
    m_RefGUID = target->m_GUID;
  }
  // Only the places that show this node change, not every other reference
  // to the target (that walk made building many references quadratic).
  // One walk with one record of the nodes met: every node above is dirtied
  // once however many paths of references lead to it.
  self->DirtyBoundBox();
  if (SGNode* parent = self->Parent()) parent->DirtyWithRefsAndUp();
  return linked;
}

SGRefNode::~SGRefNode() { Unlink(this); }

// ---- placement --------------------------------------------------------------

MATH_LIB::Matrixd& SGNode::GetOrCreateTransform() {
  if (!m_pMatrix) m_pMatrix = new MATH_LIB::Matrixd();
  // The caller may write the matrix: the box in the parent's frame follows
  // it on the next request.
  m_BoundBox.MakeEmpty();
  return *m_pMatrix;
}

MATH_LIB::Matrixd SGNode::GetCompondMatrix() { return m_pMatrix ? *m_pMatrix : MATH_LIB::Matrixd(); }

void SGNode::SetCompondMatrix(const MATH_LIB::Matrixd& m, TirvaneEngineAPI::IScene* scene) {
  GetOrCreateTransform() = m;
  m_BoundBox.MakeEmpty();
  if (m_pParent) m_pParent->DirtyWithRefsAndUp();
  auto& hooks = GetSceneGraphHooks();
  if (scene && hooks.updateTransGraph) hooks.updateTransGraph(this, scene);
}

void SGNode::MoveChildToCenter(TirvaneEngineAPI::IScene* scene) {
  VERTEX3D pivot;
  if (OffsetToCenter(pivot)) MovePivot(pivot, scene);
}

bool SGNode::OffsetToCenter(VERTEX3D& offset) {
  const SGBoundingBox local = GetLocalBox();
  if (!local.IsValidate() || !CanTranslateContent()) return false;
  const VERTEX3D pivot(local.Center().x, local.Center().y, local.Min().z);
  if (pivot.length() <= 0.01f * local.GetDiagonalLength()) return false;
  offset = pivot;
  return true;
}

bool SGNode::MovePivot(const VERTEX3D& pivot, TirvaneEngineAPI::IScene* scene) {
  if (!CanTranslateContent()) return false;
  // The content (children, attachments, geometry) moves by -pivot; every
  // node that shows it (the original and its reference nodes) moves by
  // +pivot in its own frame, so nothing moves in any parent's frame.
  const MATH_LIB::Matrixd back = MATH_LIB::Matrixd::translate(-pivot);
  for (auto& child : Children()) child->SetCompondMatrix(child->GetCompondMatrix() * back, scene);
  for (auto& entry : Attatches()) entry.second->Transform(back);
  TranslateContent(-pivot);
  const std::vector<SGNode*> shown = GetOriNode()->AllRefNode();
  for (SGNode* n : shown) {
    n->SetCompondMatrix(MATH_LIB::Matrixd::translate(pivot) * n->GetCompondMatrix(), scene);
    n->DirtyBoundBox();
  }
  UpdateAttatchments(GetCompondMatrix(), scene);
  return true;
}

void SGNode::FlipNode() {
  const SGBoundingBox local = GetLocalBox();
  if (!local.IsValidate()) return;
  const VERTEX3D centre = local.Center();
  const MATH_LIB::Matrixd mirror = MATH_LIB::Matrixd::translate(-centre) * MATH_LIB::Matrixd::scale(-1.0f, 1.0f, 1.0f) *
                                   MATH_LIB::Matrixd::translate(centre);
  // No scene: a mirrored node is no moving one, so its instances stay in
  // the static part of the state graph (the caller hands them over again).
  SetCompondMatrix(mirror * GetCompondMatrix(), nullptr);
}

void SGNode::SetPosition(const VERTEX3D& point, const NodePath& editingPath, TirvaneEngineAPI::IScene* scene) {
  // World matrix of the parent frame along the path.
  NodePath parentPath = editingPath;
  if (!parentPath.empty() && parentPath.back() == this) parentPath.pop_back();
  MATH_LIB::Matrixd parentWorld = getTransformMatrix(parentPath);
  MATH_LIB::Matrixd toParent = MATH_LIB::Matrixd::inverse(parentWorld);
  MATH_LIB::Matrixd m = GetCompondMatrix();
  m.setTrans(point * toParent);
  SetCompondMatrix(m, scene);
  UpdateAttatchments(m, scene);
}

// ---- boxes ------------------------------------------------------------------

void SGNode::DirtyBoundBox() {
  m_LocalBox.MakeEmpty();
  m_BoundBox.MakeEmpty();
}

void SGNode::DirtyWithRefsAndUp(std::unordered_set<SGNode*>* dirtied) {
  // Every node whose box depends on this one.
  WalkShowingAncestors(
      this,
      [](SGNode* r) {
        r->DirtyBoundBox();
        return false;
      },
      dirtied);
}

void SGNode::DirtyParentsBoundBox() {
  std::unordered_set<SGNode*> seen;
  for (SGNode* r : GetOriNode()->AllRefNode()) {
    if (r->m_pParent) r->m_pParent->DirtyWithRefsAndUp(&seen);
  }
  if (m_pParent) m_pParent->DirtyWithRefsAndUp(&seen);
}

void SGNode::ReBuildBoundBoxByChild() {
  // Children before parents; each node below whose boxes are not valid is
  // rebuilt once.
  std::unordered_set<SGNode*> done;
  std::vector<std::pair<SGNode*, bool>> stack;
  for (auto& child : Children()) stack.push_back({child.get(), false});
  while (!stack.empty()) {
    auto [node, expanded] = stack.back();
    stack.pop_back();
    if (expanded) {
      if (done.insert(node).second) node->BoxesFromChildren();
      continue;
    }
    if (done.count(node)) continue;
    if (node->m_BoundBox.IsValidate() || node->m_LocalBox.IsValidate()) {
      node->GetBoundingBox();  // at most the matrix applied again
      done.insert(node);
      continue;
    }
    stack.push_back({node, true});
    for (auto& child : node->Children())
      if (!done.count(child.get())) stack.push_back({child.get(), false});
  }
  BoxesFromChildren();
}

void SGNode::BoxesFromChildren() {
  SGBoundingBox local;
  for (auto& child : Children()) local.ExpandBy(child->m_BoundBox);
  for (auto& entry : Attatches()) {
    if (entry.second) local.ExpandBy(entry.second->GetAttBoundingBox());
  }
  ExpandLocalBoxByContent(local);
  m_LocalBox = local;
  m_BoundBox = local;
  if (m_pMatrix) m_BoundBox.Transform(*m_pMatrix);
}

SGBoundingBox SGNode::GetBoundingBox() {
  if (m_BoundBox.IsValidate()) return m_BoundBox;
  if (m_LocalBox.IsValidate()) {
    // Only the matrix changed since the content was measured.
    m_BoundBox = m_LocalBox;
    if (m_pMatrix) m_BoundBox.Transform(*m_pMatrix);
  } else {
    ReBuildBoundBoxByChild();
  }
  return m_BoundBox;
}

const SGBoundingBox& SGNode::GetLocalBox() {
  if (!m_LocalBox.IsValidate()) ReBuildBoundBoxByChild();
  return m_LocalBox;
}

// ---- flags ------------------------------------------------------------------

void SGNode::Hide(TirvaneEngineAPI::IScene* scene) {
  if (HasFlag(NodeFlag::kHidden)) return;
  SetFlag(NodeFlag::kHidden, true);
  if (!scene) return;
  auto& hooks = GetSceneGraphHooks();
  if (hooks.removeTransGraph) hooks.removeTransGraph(this, scene);
  std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> incs;
  scene->CollectNodeRenIncs(incs, this, false);
  scene->UpdateRenIncs(incs);
}

void SGNode::UnHide(TirvaneEngineAPI::IScene* scene) {
  if (!HasFlag(NodeFlag::kHidden)) return;
  SetFlag(NodeFlag::kHidden, false);
  if (!scene) return;
  std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> incs;
  scene->CollectNodeRenIncs(incs, this, false);
  scene->UpdateRenIncs(incs);
}

void SGNode::InheritLM(bool subtree) {
  constexpr uint32_t kChosen = NodeFlag::kLightmap | NodeFlag::kVertexColor;
  if (!subtree) {
    m_Flags &= ~kChosen;
    return;
  }
  VisitSubtree(*this, [](SGNode& n) {
    n.m_Flags &= ~kChosen;
    return true;
  });
}

void SGNode::EnableLM(bool subtree) {
  if (subtree) InheritLM(true);
  m_Flags = (m_Flags | NodeFlag::kLightmap) & ~NodeFlag::kVertexColor;
}

void SGNode::DisableLM(bool subtree) {
  if (subtree) InheritLM(true);
  m_Flags = (m_Flags | NodeFlag::kVertexColor) & ~NodeFlag::kLightmap;
}

int SGNode::BakeMode(const NodePath& path) {
  if (path.empty()) return 0;
  constexpr uint32_t kExcluding = NodeFlag::kFaceCamera | NodeFlag::kFaceCameraReverse | NodeFlag::kHidden;
  int mode = 0;
  bool found = false;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    SGNode* n = *it;
    if (n->HasFlag(kExcluding)) return 0;
    if (n->GetTrack() && n->GetTrack()->GetLength() > 0.0f) return 0;
    if (found) continue;
    if (n->HasFlag(NodeFlag::kLightmap)) {
      mode = BakeModeBit::kLightmap | (n->HasFlag(NodeFlag::kAtlas) ? BakeModeBit::kAtlas : 0);
      found = true;
    } else if (n->HasFlag(NodeFlag::kVertexColor)) {
      mode = BakeModeBit::kVertexColor;
      found = true;
    }
  }
  if (path.back()->HasFlag(NodeFlag::kNoKD)) mode |= BakeModeBit::kNoKD;
  return mode;
}

// ---- track ------------------------------------------------------------------

ANITRACK::CAniTrack* SGNode::GetOrCreateTrack(TirvaneEngineAPI::IAniTrackMan* man,
                                               TirvaneEngineAPI::IScene* scene, bool timed) {
  if (m_pTrack && m_pTrack->IsTimed() == timed) return m_pTrack.get();
  // The replaced track leaves the manager too: left there it would keep
  // moving this node against the new one.
  if (m_pTrack && man) man->RemoveTrack(m_pTrack.get());
  m_pTrack = new ANITRACK::CAniTrack(this, timed);
  if (scene) m_pTrack->m_fSpeed = scene->GetRadius() * 0.05f;
  if (man) man->AddTrack(m_pTrack.get());
  return m_pTrack.get();
}

// ---- attachments ------------------------------------------------------------

void SGNode::Attatch(ref_pointer<Attatchment> att, TirvaneEngineAPI::IScene* scene) {
  if (!att) return;
  // The attachment's short parent list says whether it hangs here already;
  // the node's own list may be long (thousands of lights on one group).
  const Attatchment::ParentList& parents = att->Parents();
  if (std::find(parents.begin(), parents.end(), GetOriNode()) != parents.end()) return;
  Attatches().emplace(att->GetType(), att);
  att->AddParent(this);
  DirtyWithRefsAndUp();
  if (scene) scene->RegisterNodeAttachments(this, att.get(), true);
}

Attatchment::ParentList::iterator SGNode::Detatch(ref_pointer<Attatchment> att, TirvaneEngineAPI::IScene* scene) {
  if (!att) return Attatchment::ParentList::iterator();
  AttachMap& map = Attatches();
  auto range = map.equal_range(att->GetType());
  auto it = range.first;
  while (it != range.second && it->second != att) ++it;
  if (it == range.second) return att->Parents().end();
  auto& hooks = GetSceneGraphHooks();
  if (scene && hooks.removeIncs) hooks.removeIncs(this, scene, att.get(), true);
  map.erase(it);
  DirtyWithRefsAndUp();
  return att->RemoveParent(this);
}

std::vector<ref_pointer<Attatchment>> SGNode::GetAttatchs(Attatch_Type type) {
  std::vector<ref_pointer<Attatchment>> out;
  auto range = Attatches().equal_range(type);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

ShaderAniState* SGNode::GetAniState() {
  auto range = Attatches().equal_range(ATT_SHADER_ANI_STATE);
  for (auto it = range.first; it != range.second; ++it)
    if (auto* state = dynamic_cast<ShaderAniState*>(it->second.get())) return state;
  return nullptr;
}

ShaderAniState* SGNode::GetOrCreateAniState() {
  if (ShaderAniState* state = GetAniState()) return state;
  ref_pointer<ShaderAniState> state = new ShaderAniState();
  Attatch(state.get(), nullptr);
  return state.get();
}

std::vector<ref_pointer<Attatchment>> SGNode::GetAllSubAttatchs(Attatch_Type type) {
  std::vector<ref_pointer<Attatchment>> out;
  GetAllSubAttatchs(out, type);
  return out;
}

void SGNode::GetAllSubAttatchs(std::vector<ref_pointer<Attatchment>>& out, Attatch_Type type) {
  // Depth first with an explicit stack: trees of any depth.
  std::vector<SGNode*> stack{this};
  while (!stack.empty()) {
    SGNode* node = stack.back();
    stack.pop_back();
    for (auto& a : node->GetAttatchs(type)) out.push_back(a);
    ChildList& children = node->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
  }
}

void SGNode::UpdateAttatchments(const MATH_LIB::Matrixd&, TirvaneEngineAPI::IScene* scene) {
  // One registration of the subtree gives every instance that registering
  // each attachment-carrying node below would.
  if (scene) scene->RegisterNodeAttachments(this, nullptr, false);
}

// ---- renderables ------------------------------------------------------------

SGRenderable::SGRenderable() : m_Geometry(new SGGeometryTri()) {}

SGRenderable::SGRenderable(SGGeometry* geometry, SGAdvanceMaterial* material) : m_Geometry(geometry) {
  m_Material = material;
  ReBuildBoundBoxByChild();
}

SGRenderable::~SGRenderable() { m_Geometry = nullptr; }

void SGRenderable::accept(SGVisitor& visitor) { visitor.apply(*this); }

void SGRenderable::ExpandLocalBoxByContent(SGBoundingBox& box) {
  SGGeometry* g = Geometry().get();
  if (!g) return;
  if (!g->BoundBox().IsValidate()) g->ReBuildBoundBox();
  box.ExpandBy(g->BoundBox());
}

bool SGRenderable::CanTranslateContent() {
  // A geometry held elsewhere too (a library, another renderable) would move
  // under those holders.
  SGGeometry* g = Geometry().get();
  return !g || g->GetRefCount() == 1;
}

void SGRenderable::TranslateContent(const VERTEX3D& offset) {
  auto* tri = dynamic_cast<SGGeometryTri*>(Geometry().get());
  if (!tri) return;
  tri->Translate(offset);
}

ref_pointer<SGNode> SGRenderable::NewRefNode() {
  ref_pointer<SGRefRenderable> ref = new SGRefRenderable();
  ref->SetRefNode(dynamic_cast<SGRenderable*>(GetOriNode()));
  return ref;
}

SGRefRenderable::SGRefRenderable() { m_Geometry = nullptr; }

SGRefRenderable::~SGRefRenderable() { Unlink(this); }

ref_pointer<SGGeometry>& SGRefRenderable::Geometry() {
  auto* target = static_cast<SGRenderable*>(m_Target.get());
  return target ? target->Geometry() : m_Geometry;
}

// ---- paths ------------------------------------------------------------------

MATH_LIB::Matrixd getTransformMatrix(const std::vector<SGNode*>& path) {
  MATH_LIB::Matrixd world;
  // Row vectors: the leaf's matrix applies first, the root's last.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if ((*it)->GetTransform()) world = world * *(*it)->GetTransform();
  }
  return world;
}
