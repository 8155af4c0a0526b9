#include "viewer/editing/Operables.h"
#include "viewer/editing/Commands.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "document/SceneData.h"
#include "objects/AttachmentIndex.h"
#include "scenegraph/geometry/SGDebugDraw.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace OperaStateMachine {

// ---- OperatableSGNode ---------------------------------------------------------------

OperatableSGNode::OperatableSGNode(SGNode* node, TirvaneEngineAPI::IScene* scene)
    : m_bEditable(node && scene && !scene->IsGround(node)), m_Node(node), m_pScene(scene) {
  if (!m_bEditable) return;
  const bool renderable = dynamic_cast<SGRenderable*>(node) != nullptr;
  node->MoveChildToCenter(renderable ? scene : nullptr);
}

TirvaneEngineAPI::RenIncList& OperatableSGNode::Instances() {
  if (m_Instances.empty() && m_pScene && m_Node) m_pScene->CollectNodeRenIncs(m_Instances, m_Node.get(), false);
  return m_Instances;
}

void OperatableSGNode::CommitWhenSmall() {
  if (Instances().size() < kImmediateCommitLimit) OnCommitChange();
}

VERTEX3D OperatableSGNode::GetScale() {
  const MATH_LIB::Matrixd* m = m_Node ? m_Node->GetTransform() : nullptr;
  return m ? m->getScale() : VERTEX3D(1, 1, 1);
}

void OperatableSGNode::OnAdd(SGNode* group) {
  if (!m_bEditable || !group) return;
  // A pasted copy is in its group already (its Clone put it there).
  if (m_Node->Parent() == group->GetOriNode()) {
    CommitAdded();
    return;
  }
  // The scene's own registration (guid map, attachments, tracks); the
  // commit hands the instances to the state graph.
  if (auto* data = dynamic_cast<SceneData*>(m_pScene)) {
    data->AddChildNode(group, m_Node.get());
  } else {
    group->AddChild(m_Node);
  }
  CommitAdded();
}

void OperatableSGNode::CommitAdded() {
  m_Instances.clear();
  OnCommitChange();
}

ref_pointer<OperateableObject> OperatableSGNode::Clone(SGNode* group) {
  if (!m_Node) return nullptr;
  if (!m_bEditable) return new OperatableSGNode(m_Node.get(), m_pScene);
  ref_pointer<SGNode> copy = m_Node->CreateRefNode();
  if (!copy) return nullptr;
  ref_pointer<OperatableSGNode> clone = new OperatableSGNode(copy.get(), m_pScene);
  // Registered and handed to the state graph as any added node, or the copy
  // would stand in the tree without being drawn.
  clone->OnAdd(group);
  return clone.get();
}

void OperatableSGNode::OnDelete(SGNode* group) {
  if (!m_bEditable || !group || !m_pScene) return;
  m_pScene->DeleteNode(m_Node.get());
}

void OperatableSGNode::DrawOnSel(VERTEX3D) {
  const SGBoundingBox box = GetBoundBox();
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  drawBox(box.Min(), box.Max(), false);
}

SGBoundingBox OperatableSGNode::GetBoundBox() {
  if (!m_bEditable || !m_Node) return SGBoundingBox(VERTEX3D(0, 0, 0), VERTEX3D(0, 0, 0));
  return m_Node->GetBoundingBox();
}

void OperatableSGNode::SetPostion(VERTEX3D position) {
  if (!m_bEditable) return;
  const VERTEX3D d = position - GetPostion();
  const MATH_LIB::Matrixd move = MATH_LIB::Matrixd::translate(d);
  MATH_LIB::Matrixd& m = m_Node->GetOrCreateTransform();
  m = m * move;
  // The box moves with the node instead of being rebuilt from the children.
  SGBoundingBox bound = m_Node->GetBoundingBox();
  bound.Min() += d;
  bound.Max() += d;
  m_Node->SetBoxes(m_Node->GetLocalBox(), bound);
  m_Node->DirtyParentsBoundBox();
  m_Node->UpdateAttatchments(move, m_pScene);
  CommitWhenSmall();
}

void OperatableSGNode::Scale(VERTEX3D s) {
  if (!m_bEditable) return;
  MATH_LIB::Matrixd& m = m_Node->GetOrCreateTransform();
  const VERTEX3D c = m.getScale();
  if (c.x == 0.0f || c.y == 0.0f || c.z == 0.0f) return;
  m = MATH_LIB::Matrixd::scale(s.x / c.x, s.y / c.y, s.z / c.z) * m;
  SGBoundingBox bound = m_Node->GetLocalBox();
  bound.Transform(m);
  m_Node->SetBoxes(m_Node->GetLocalBox(), bound);
  m_Node->DirtyParentsBoundBox();
  CommitWhenSmall();
}

void OperatableSGNode::SetDirection(VERTEX3D d) {
  if (!m_bEditable) return;
  MATH_LIB::Matrixd& m = m_Node->GetOrCreateTransform();
  const float* e = m.ptr();
  const VERTEX3D columns(VERTEX3D(e[0], e[4], e[8]).length(), VERTEX3D(e[1], e[5], e[9]).length(),
                         VERTEX3D(e[2], e[6], e[10]).length());
  const VERTEX3D translation(e[12], e[13], e[14]);
  // Only the heading of d counts.
  m = MATH_LIB::Matrixd::rotate(std::atan2(d.y, d.x), VERTEX3D(0, 0, 1)) * MATH_LIB::Matrixd::scale(columns) *
      MATH_LIB::Matrixd::translate(translation);
  m_Node->DirtyBoundBox();
  CommitWhenSmall();
}

void OperatableSGNode::OnCommitChange() {
  if (!m_bEditable) return;
  TirvaneEngineAPI::RenIncList& instances = Instances();
  m_Node->DirtyBoundBox();
  m_Node->DirtyParentsBoundBox();
  for (auto& instance : instances) {
    if (auto* sg = dynamic_cast<SGRenderableInstance*>(instance.get())) sg->UpdateTransform();
  }
  if (m_pScene) m_pScene->AddRenIncs(instances);
}

// ---- OperatableSGDirSelRenInc --------------------------------------------------------------

SGBoundingBox OperatableSGDirSelRenInc::GetBoundBox() {
  SGRenderable* renderable = m_Instance ? m_Instance->GetRenderable() : nullptr;
  if (!renderable) return SGBoundingBox(VERTEX3D(0, 0, 0), VERTEX3D(0, 0, 0));
  SGBoundingBox box = renderable->GetLocalBox();
  box.Transform(m_Instance->GetWorldMatrix(VERTEX3D(0, 0, 0)));
  return box;
}

// ---- OperatableMulObj ---------------------------------------------------------------------

float OperatableMulObj::GetZDeltaWhenPutToScene() {
  float sum = 0.0f;
  for (auto& m : m_Members) sum += m ? m->GetZDeltaWhenPutToScene() : 0.0f;
  return m_Members.empty() ? 0.0f : sum / static_cast<float>(m_Members.size());
}

bool OperatableMulObj::operator==(OperateableObject& other) {
  auto* multi = dynamic_cast<OperatableMulObj*>(&other);
  if (!multi || multi->m_Members.size() != m_Members.size()) return false;
  for (size_t i = 0; i < m_Members.size(); ++i) {
    if (!m_Members[i] || !multi->m_Members[i] || !(*m_Members[i] == *multi->m_Members[i])) return false;
  }
  return true;
}

namespace {

// The members that are editable node handles of one SceneData, and the
// scene; the scene takes those as one change.
SceneData* NodeMembers(const OperatableMulObj::Members& members, std::vector<OperatableSGNode*>* nodes,
                       std::unordered_set<OperateableObject*>* taken) {
  SceneData* scene = nullptr;
  for (auto& m : members) {
    auto* node = dynamic_cast<OperatableSGNode*>(m.get());
    if (!node || !node->IsEditable()) continue;
    auto* data = dynamic_cast<SceneData*>(node->GetScene());
    if (!data || (scene && data != scene)) return nullptr;
    scene = data;
    nodes->push_back(node);
    taken->insert(node);
  }
  return scene;
}

}  // namespace

void OperatableMulObj::OnAdd(SGNode* group) {
  std::vector<OperatableSGNode*> nodes;
  std::unordered_set<OperateableObject*> taken;
  SceneData* scene = group ? NodeMembers(m_Members, &nodes, &taken) : nullptr;
  if (scene) {
    std::vector<SGNode*> added;
    for (OperatableSGNode* node : nodes) added.push_back(node->GetNode());
    scene->AddChildNodes(group, added);
    for (OperatableSGNode* node : nodes) node->CommitAdded();
  }
  for (auto& m : m_Members)
    if (m && !(scene && taken.count(m.get()))) m->OnAdd(group);
}

ref_pointer<OperateableObject> OperatableMulObj::Clone(SGNode* group) {
  Members clones;
  clones.reserve(m_Members.size());
  for (auto& m : m_Members) clones.push_back(m ? m->Clone(group) : nullptr);
  return new OperatableMulObj(std::move(clones));
}

void OperatableMulObj::OnDelete(SGNode* group) {
  std::vector<OperatableSGNode*> nodes;
  std::unordered_set<OperateableObject*> taken;
  SceneData* scene = group ? NodeMembers(m_Members, &nodes, &taken) : nullptr;
  if (scene) {
    std::vector<SGNode*> deleted;
    for (OperatableSGNode* node : nodes) deleted.push_back(node->GetNode());
    scene->DeleteNodes(deleted);
  }
  for (auto& m : m_Members)
    if (m && !(scene && taken.count(m.get()))) m->OnDelete(group);
}

void OperatableMulObj::DrawOnSel(VERTEX3D eye) {
  for (auto& m : m_Members)
    if (m) m->DrawOnSel(eye);
}

void OperatableMulObj::SetPostion(VERTEX3D position) {
  const VERTEX3D offset = position - GetPostion();
  for (auto& m : m_Members)
    if (m) m->SetPostion(m->GetPostion() + offset);
}

VERTEX3D OperatableMulObj::GetPostion() {
  VERTEX3D sum(0, 0, 0);
  for (auto& m : m_Members)
    if (m) sum += m->GetPostion();
  return m_Members.empty() ? sum : sum * (1.0f / static_cast<float>(m_Members.size()));
}

SGBoundingBox OperatableMulObj::GetBoundBox() {
  SGBoundingBox box;
  box.MakeEmpty();
  for (auto& m : m_Members)
    if (m) box.ExpandBy(m->GetBoundBox());
  return box;
}

void OperatableMulObj::OnCommitChange() {
  for (auto& m : m_Members)
    if (m) m->OnCommitChange();
}

bool OperatableMulObj::bNeedDrawInfo() {
  for (auto& m : m_Members)
    if (m && m->bNeedDrawInfo()) return true;
  return false;
}

void OperatableMulObj::OnKeyDown(unsigned long long key) {
  for (auto& m : m_Members)
    if (m) m->OnKeyDown(key);
}

std::set<SGNode*> OwnSceneNodes(OperateableObject& object) {
  std::set<SGNode*> nodes;
  if (auto* node = dynamic_cast<OperatableSGNode*>(&object); node && node->GetNode()) nodes.insert(node->GetNode());
  if (auto* multi = dynamic_cast<OperatableMulObj*>(&object))
    for (auto& m : multi->GetMembers())
      if (auto* n = dynamic_cast<OperatableSGNode*>(m.get()); n && n->GetNode()) nodes.insert(n->GetNode());
  return nodes;
}

// ---- comparison and shape collection ----------------------------------------------------

bool OperateableComparor::operator()(ref_pointer<OperateableObject> candidate) const {
  return candidate && m_Wanted && *candidate == *m_Wanted;
}

void SGRenColWiSameShape::apply(SGRenderable& renderable) {
  SGGeometryTri* tri = AsGeometryTri(renderable.Geometry().get());
  SGGeometryTri* ref = m_Reference.get();
  if (!tri || !ref || tri->VertexCount() != ref->VertexCount() || tri->bIndexed() != ref->bIndexed()) return;
  if (!tri->VertexBuffer() || !ref->VertexBuffer()) return;
  if (std::memcmp(tri->VertexBuffer(), ref->VertexBuffer(), sizeof(VERTEX3D) * ref->VertexCount()) != 0) return;
  SGRenIncCollector::apply(renderable);
}

}  // namespace OperaStateMachine

namespace TirvaneEngineAPI {

ref_pointer<OperateableObject> MakeNodeHandle(SGNode* node, IScene* scene) {
  return node ? new OperaStateMachine::OperatableSGNode(node, scene) : nullptr;
}

ref_pointer<OperateableObject> MakeInstanceHandle(SGRenderableInstance* instance, IScene* scene) {
  return instance ? new OperaStateMachine::OperatableSGDirSelRenInc(instance, scene) : nullptr;
}

ref_pointer<OperateableObject> MakeGroupHandle(std::vector<ref_pointer<OperateableObject>> members) {
  return new OperaStateMachine::OperatableMulObj(std::move(members));
}

ref_pointer<IXCommand> MakeDeleteOrNewCommand(ISceneViewer& viewer, OperateableObject* object, bool deleted) {
  return new CCommandDeleteOrNewObj(viewer, object, deleted);
}

}  // namespace TirvaneEngineAPI
