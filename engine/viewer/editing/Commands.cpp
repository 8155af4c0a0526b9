#include "viewer/editing/Commands.h"

#include "api/IOperaEngine.h"
#include "api/ISceneViewer.h"
#include "api/MaterialTemplate.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "viewer/editing/Operables.h"

using TirvaneEngineAPI::IScene;
using TirvaneEngineAPI::ISceneViewer;
using TirvaneEngineAPI::OperateableObject;
using OperaStateMachine::OperatableMulObj;
using OperaStateMachine::OperatableSGNode;

namespace {

// Bytes of the geometry under a node (each renderable counted once per
// place it is reached from the node; shared geometry is counted again).
size_t SubtreeBytes(SGNode* top) {
  size_t bytes = 0;
  std::vector<SGNode*> stack{top};
  while (!stack.empty()) {
    SGNode* node = stack.back();
    stack.pop_back();
    if (!node) continue;
    bytes += sizeof(SGNode);
    if (auto* renderable = dynamic_cast<SGRenderable*>(node)) {
      if (SGGeometryTri* tri = AsGeometryTri(renderable->Geometry().get())) {
        bytes += tri->Vertices().size() * sizeof(VERTEX3D) + tri->Normals().size() * sizeof(VERTEX3D) +
                 tri->Tangents().size() * sizeof(VERTEX3D) + tri->DiffuseCoords().size() * sizeof(VERTEX2D) +
                 tri->Indices().size() * sizeof(uint32_t);
      }
    }
    for (auto& child : node->Children()) stack.push_back(child.get());
  }
  return bytes;
}

size_t HeldBytes(OperateableObject* object) {
  if (auto* node = dynamic_cast<OperatableSGNode*>(object)) return SubtreeBytes(node->GetNode());
  size_t bytes = sizeof(OperateableObject);
  if (auto* multi = dynamic_cast<OperatableMulObj*>(object))
    for (auto& m : multi->GetMembers()) bytes += HeldBytes(m.get());
  return bytes;
}

TirvaneEngineAPI::IOperaEngine* EngineOf(ISceneViewer* viewer) { return viewer ? viewer->GetOperaEngine() : nullptr; }

bool SameObject(OperateableObject* a, OperateableObject* b) {
  return a && b && (a == b || (a->GetOriObject() && a->GetOriObject() == b->GetOriObject()));
}

// An object taken out of the scene leaves the selection too: a page or a
// command that follows the selection never reaches an object that is gone.
void DropFromSelection(TirvaneEngineAPI::IOperaEngine* engine, OperateableObject* object) {
  if (!engine || !object) return;
  ref_pointer<OperateableObject> selection = engine->GetSelection();
  bool held = SameObject(selection.get(), object);
  if (auto* multi = dynamic_cast<OperaStateMachine::OperatableMulObj*>(selection.get())) {
    for (const auto& member : multi->GetMembers()) held = held || SameObject(member.get(), object);
  }
  if (held) engine->SetSelection(nullptr);
}

void AddAndNotify(IScene* scene, const TirvaneEngineAPI::RenIncList& instances, DWORD flags) {
  if (!scene) return;
  scene->AddRenIncs(instances);
  scene->Notify(flags);
}

}  // namespace

bool LiesUnderSceneRoot(SGNode* node, IScene* scene) {
  SGNode* root = scene ? scene->GetRoot() : nullptr;
  if (!root || !node) return false;
  for (SGNode* n = node; n; n = n->Parent())
    if (n == root) return true;
  return false;
}

// ---- deleting and adding -----------------------------------------------------------

CCommandDeleteOrNewObj::CCommandDeleteOrNewObj(ISceneViewer& viewer, OperateableObject* object, bool deleted)
    : m_Object(object), m_bDeleted(deleted), m_pViewer(&viewer) {
  if (TirvaneEngineAPI::IOperaEngine* engine = viewer.GetOperaEngine()) m_Group = engine->GetEdittingNode();
  m_nCost = sizeof(*this) + HeldBytes(object);
}

bool CCommandDeleteOrNewObj::IsValid() {
  // Without a group the object was placed nowhere in the tree; an object
  // whose group left the scene (a reload, the group deleted, the scene
  // cleared) has nowhere to go back to.
  return !m_Group || LiesUnderSceneRoot(m_Group.get(), m_pViewer->GetScene());
}

void CCommandDeleteOrNewObj::ReverseCommand() {
  if (!m_Object || !IsValid()) return;
  if (m_bDeleted) {
    m_Object->OnAdd(m_Group.get());
  } else {
    m_Object->OnDelete(m_Group.get());
    if (TirvaneEngineAPI::IOperaEngine* engine = EngineOf(m_pViewer)) {
      engine->ResetState();
      DropFromSelection(engine, m_Object.get());
    }
  }
  m_bDeleted = !m_bDeleted;
}

// ---- transforms ----------------------------------------------------------------------

CCommandTransformObj::CCommandTransformObj(ISceneViewer& viewer, OperateableObject* object)
    : m_Object(object), m_pViewer(&viewer) {
  if (!object) return;
  if (auto* multi = dynamic_cast<OperatableMulObj*>(object)) {
    for (auto& member : multi->GetMembers())
      if (member) m_Members.push_back(new CCommandTransformObj(viewer, member.get()));
    return;
  }
  m_Position = object->GetPostion();
  m_Scale = object->GetScale();
  m_Direction = object->GetDirection();
  m_fRoll = object->GetRoll();
  if (auto* node = dynamic_cast<OperatableSGNode*>(object); node && node->GetNode()) {
    m_Local = node->GetNode()->GetOrCreateTransform();
    m_bMatrix = true;
  }
}

void CCommandTransformObj::ReverseCommand() {
  if (!m_Object) return;
  if (!m_Members.empty()) {
    for (auto& member : m_Members) member->ReverseCommand();
    return;
  }
  auto* node = dynamic_cast<OperatableSGNode*>(m_Object.get());
  if (m_bMatrix && node && node->GetNode()) {
    std::swap(node->GetNode()->GetOrCreateTransform(), m_Local);
    node->GetNode()->DirtyBoundBox();
  } else {
    const VERTEX3D position = m_Object->GetPostion(), scale = m_Object->GetScale(),
                   direction = m_Object->GetDirection();
    const float roll = m_Object->GetRoll();
    m_Object->Scale(m_Scale);
    m_Object->SetDirection(m_Direction);
    m_Object->SetPostion(m_Position);
    m_Object->SetRoll(m_fRoll);
    m_Position = position;
    m_Scale = scale;
    m_Direction = direction;
    m_fRoll = roll;
  }
  m_Object->OnCommitChange();
}

// ---- materials -------------------------------------------------------------------------

CCommandSetMaterial::CCommandSetMaterial(IScene* scene, SGRenderable* renderable)
    : m_pScene(scene), m_Renderable(renderable), m_Material(renderable ? renderable->Material() : nullptr) {}

void CCommandSetMaterial::ReverseCommand() {
  if (!m_Renderable) return;
  std::swap(m_Renderable->Material(), m_Material);
  UpdateStateGraph();
}

void CCommandSetMaterial::UpdateStateGraph() {
  if (!m_pScene) return;
  TirvaneEngineAPI::RenIncList instances;
  m_pScene->CollectNodeRenIncs(instances, m_Renderable.get(), true);
  AddAndNotify(m_pScene, instances, 0x800004);
}

CCommandSetMaterials::CCommandSetMaterials(IScene* scene, TirvaneEngineAPI::RenIncList& instances)
    : m_pScene(scene), m_Instances(instances) {
  for (auto& instance : m_Instances) {
    SGRenderable* renderable = instance ? instance->GetRenderable() : nullptr;
    SGAdvanceMaterial* material = renderable ? renderable->Material().get() : nullptr;
    m_Materials.push_back(material ? material->clone(0) : nullptr);
  }
}

void CCommandSetMaterials::ReverseCommand() {
  if (m_Instances.size() != m_Materials.size()) return;
  std::vector<ref_pointer<SGAdvanceMaterial>> current;
  current.reserve(m_Instances.size());
  for (size_t i = 0; i < m_Instances.size(); ++i) {
    SGRenderable* renderable = m_Instances[i] ? m_Instances[i]->GetRenderable() : nullptr;
    SGAdvanceMaterial* material = renderable ? renderable->Material().get() : nullptr;
    current.push_back(material ? material->clone(0) : nullptr);
    if (renderable && AsGeometryTri(renderable->Geometry().get())) renderable->Material() = m_Materials[i];
  }
  m_Materials.swap(current);
  UpdateStateGraph();
}

void CCommandSetMaterials::UpdateStateGraph() { AddAndNotify(m_pScene, m_Instances, 0x100); }

CCommandModifyMaterial::CCommandModifyMaterial(IScene* scene, ref_pointer<SGAdvanceMaterial> live,
                                               ref_pointer<SGAdvanceMaterial> other, bool refile)
    : m_bRefile(refile), m_pScene(scene), m_Live(std::move(live)), m_Other(std::move(other)) {}

void CCommandModifyMaterial::ReverseCommand() {
  if (!m_Live || !m_Other) return;
  ref_pointer<SGAdvanceMaterial> copy = m_Live->clone(4);
  *m_Live = *m_Other;
  *m_Other = *copy;
  UpdateStateGraph();
}

void CCommandModifyMaterial::UpdateStateGraph() {
  if (!m_pScene) return;
  m_pScene->UpdateMaterial(m_Live.get());
  TirvaneEngineAPI::RenIncList instances;
  if (m_bRefile) m_pScene->CollectRenIncsByMaterial(instances, m_Live);
  AddAndNotify(m_pScene, instances, 0x800004);
}

// ---- texture coordinates ---------------------------------------------------------------

CCommandScaleUV::CCommandScaleUV(ISceneViewer& viewer, float factor, unsigned value,
                                 TirvaneEngineAPI::RenIncList& instances)
    : m_Instances(instances), m_fFactor(factor), m_nValue(value), m_pViewer(&viewer) {}

void CCommandScaleUV::ReverseCommand() {
  if (m_fFactor == 0.0f) return;
  for (auto& instance : m_Instances) {
    if (SGGeometryTri* tri = instance ? AsGeometryTri(instance->GetGeometry()) : nullptr)
      tri->ScaleUV(1.0f / m_fFactor);
  }
  m_fFactor = 1.0f / m_fFactor;
  UpdateStateGraph();
}

void CCommandScaleUV::UpdateStateGraph() { AddAndNotify(m_pViewer->GetScene(), m_Instances, 0x100); }

CCommandRegenUV::CCommandRegenUV(ISceneViewer& viewer, TirvaneEngineAPI::RenIncList& instances)
    : m_Instances(instances), m_pViewer(&viewer) {
  bool complete = true;
  for (auto& instance : m_Instances) {
    SGGeometryTri* tri = getGeometryTri(instance.get());
    if (!tri) {
      complete = false;
      continue;
    }
    m_Geometries[tri->m_Name] = tri;
  }
  for (auto& [name, tri] : m_Geometries) {
    tri->ConvertToArrays();
    const std::vector<VERTEX2D>& uv = tri->DiffuseCoords();
    m_Saved.emplace_back(uv.empty() ? std::vector<VERTEX2D>() : uv);
  }
  if (!complete) m_Saved.clear();
}

size_t CCommandRegenUV::GetMemoryCost() {
  size_t bytes = sizeof(*this);
  for (auto& saved : m_Saved) bytes += saved.size() * sizeof(VERTEX2D);
  return bytes;
}

void CCommandRegenUV::ReverseCommand() {
  if (m_Saved.size() != m_Geometries.size()) return;
  size_t i = 0;
  for (auto& [name, tri] : m_Geometries) {
    const std::vector<VERTEX2D>& saved = m_Saved[i++];
    tri->ConvertToArrays();
    if (saved.size() != static_cast<size_t>(tri->VertexCount())) continue;
    if (tri->DiffuseCoords().empty()) tri->InitBuffer(GeoAttr::kDiffuseCoord, static_cast<unsigned>(saved.size()));
    tri->DiffuseCoords() = saved;
  }
  UpdateStateGraph();
}

void CCommandRegenUV::UpdateStateGraph() { AddAndNotify(m_pViewer->GetScene(), m_Instances, 0x100); }

// ---- hiding and locking -----------------------------------------------------------------

CommandHideObj::CommandHideObj(int hidden, IScene* scene, TirvaneEngineAPI::IOperaEngine* engine,
                               std::list<ref_pointer<SGNode>>& nodes)
    : m_pScene(scene), m_pEngine(engine), m_nHidden(hidden), m_Nodes(nodes) {}

bool CommandHideObj::IsValid() {
  for (auto& node : m_Nodes)
    if (node && !LiesUnderSceneRoot(node.get(), m_pScene)) return false;
  return true;
}

void CommandHideObj::ReverseCommand() {
  if (!IsValid()) return;
  m_nHidden = !m_nHidden;
  for (auto& node : m_Nodes) {
    if (!node) continue;
    if (m_nHidden) {
      node->Hide(m_pScene);
    } else {
      node->UnHide(m_pScene);
    }
  }
  if (m_pEngine) m_pEngine->SetSelection(nullptr);
}

CommandLockObj::CommandLockObj(int locked, IScene* scene, TirvaneEngineAPI::IOperaEngine* engine,
                               std::list<ref_pointer<SGNode>>& nodes)
    : m_pEngine(engine), m_pScene(scene), m_nLocked(locked), m_Nodes(nodes) {}

void CommandLockObj::ReverseCommand() {
  m_nLocked = !m_nLocked;
  for (auto& node : m_Nodes)
    if (node) node->SetFlag(NodeFlag::kLocked, m_nLocked != 0);
  if (m_pEngine) m_pEngine->SetSelection(nullptr);
}

// ---- pivots --------------------------------------------------------------------------

CCommandMovePivot::CCommandMovePivot(IScene* scene, SGNode* node, const VERTEX3D& offset)
    : m_pScene(scene), m_Node(node), m_Offset(offset) {}

bool CCommandMovePivot::IsValid() { return LiesUnderSceneRoot(m_Node.get(), m_pScene); }

void CCommandMovePivot::ReverseCommand() {
  if (!IsValid()) return;
  const VERTEX3D back = -m_Offset;
  if (m_Node->MovePivot(back, m_pScene)) m_Offset = back;
}

bool MoveChildToCenterUndoably(SGNode& node, IScene* scene, TirvaneEngineAPI::IOperaEngine& engine) {
  VERTEX3D offset;
  if (!node.OffsetToCenter(offset) || !node.MovePivot(offset, scene)) return false;
  ref_pointer<CCommandMovePivot> command = new CCommandMovePivot(scene, &node, offset);
  engine.PushCommand(command.get());
  return true;
}

void InstallMaterialTemplateHooks() {
  TirvaneEngineAPI::MaterialTemplateHooks& hooks = TirvaneEngineAPI::GetMaterialTemplateHooks();
  if (!hooks.pushModifyCommand) {
    hooks.pushModifyCommand = [](IScene* scene, SGAdvanceMaterial& live, ref_pointer<SGAdvanceMaterial> before,
                                 bool refile, TirvaneEngineAPI::IOperaEngine* engine) {
      if (engine) engine->PushCommand(new CCommandModifyMaterial(scene, &live, std::move(before), refile));
    };
  }
  if (!hooks.verifyCoords) {
    hooks.verifyCoords = [](SGGeometry* geometry, SGAdvanceMaterial& material) {
      if (geometry) geometry->VerifyCoords(&material);
    };
  }
}
