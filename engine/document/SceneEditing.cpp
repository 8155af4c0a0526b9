// SceneData: clearing the scene, adding, deleting and optimising nodes, the
// state-graph registration calls, the GUID map, the attachment calls, the
// material and geometry libraries, the scene box and radius, and the cached
// intersectors.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "api/IOperaEngine.h"
#include "document/queries/SceneCollectors.h"
#include "scenegraph/materials/SGMaterialCollector.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/system/Settings.h"
#include "lightmap/rays/SceneIntersectors.h"
#include "objects/AttachmentIndex.h"
#include "objects/SceneObjectManagers.h"
#include "platform/Random.h"
#include "render/stategraph/MergeGroup.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/SceneRenderParts.h"
#include "scenegraph/animation/AniTrackMan.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "document/ObjectPainter.h"

namespace {

const SGBoundingBox kPlaceholderBox(VERTEX3D(-10.0f, -10.0f, -10.0f), VERTEX3D(10.0f, 10.0f, 10.0f));

bool HasInfiniteCorner(const SGBoundingBox& box) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(box.Min()[i]) >= FLT_MAX || std::fabs(box.Max()[i]) >= FLT_MAX) return true;
  return false;
}

// The empty root's only child: a renderable of an empty geometry whose box is
// the placeholder box, so that an empty scene has a size.
ref_pointer<SGNode> MakePlaceholderRenderable() {
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  geometry->BoundBox() = kPlaceholderBox;
  return ref_pointer<SGNode>(new SGRenderable(geometry.get(), nullptr));
}

}  // namespace

// ---- clearing -----------------------------------------------------------------

void SceneData::ClearScene() {
  // The holders of the old tree go before the tree: the intersectors and the
  // node vector walk it while they are torn down.
  DropKDIntersecter();
  DropPickIntersector();
  m_NodeVector.clear();
  m_KeptImportRoot = nullptr;
  m_TrackManager = new ANITRACK::CAniTrackMan(this);
  m_Root = new SGNode();
  m_Ground = new CGround();
  m_AttachmentIndex = new CAttatchMentIncMan();
  m_Root->AddChild(MakePlaceholderRenderable());
  delete m_pRoadNetwork;
  m_pRoadNetwork = nullptr;
  m_GuidMap.clear();
  m_AnimationManager->Clear();
  m_TextureManager->ClearScene();
  for (auto& [type, manager] : m_ObjectManagers) manager->ClearAttachments();
  m_CachedRange[0] = m_CachedRange[1] = -1.0f;
  m_FilePath.clear();
  m_SourceModelPath.clear();
  m_StateGraph = new RavelStateGraph::SGStateGraph(this);
  m_WaterManager = new WATER_ENGINE::CWaterSurfaceMan(WaterGenParam());
  m_ObjectPainter = new CObjectPainter(this);
}

// ---- adding and deleting ------------------------------------------------------

void SceneData::AddChildNode(SGNode* parent, SGNode* node) { AddChildNodes(parent, {node}); }

void SceneData::AddChildNodes(SGNode* parent, const std::vector<SGNode*>& nodes) {
  if (!parent) return;
  RenIncList instances;
  DWORD flags = 0;
  for (SGNode* node : nodes) {
    if (!node) continue;
    parent->AddChild(node);
    AddToGuidMap(node);
    CollectNodeRenIncs(instances, node, false);
    m_AttachmentIndex->AddIncs(node, this, nullptr, false);
    m_TrackManager->AddNodeTracks(node);
    flags |= NodeChangeFlags(node);
  }
  if (!flags) return;
  // The new instances are classified for lightmaps against the grown scene
  // once; callers hand them to the state graph with AddRenIncs.
  UpdateLightmapFlags(instances);
  Notify(flags);
}

DWORD SceneData::NodeChangeFlags(SGNode* node) {
  DWORD flags = SceneChange::kAttachments | SceneChange::kGeometry;
  if (!node->GetAllSubAttatchs(ATT_LIGHT).empty()) flags |= SceneChange::kLights;
  if (!node->GetAllSubAttatchs(ATT_REFLECT_PROBE).empty()) flags |= SceneChange::kProbes;
  return flags;
}

void SceneData::NotifyNodeChange(SGNode* node) { Notify(NodeChangeFlags(node)); }

bool SceneData::LiesInScene(SGNode* node) {
  if (!m_Root || !node) return false;
  // A node whose parents lead to the root is in the tree; others may still
  // be shown through a reference node, which only a walk finds.
  for (SGNode* n = node; n; n = n->Parent())
    if (n == m_Root.get()) return true;
  std::vector<SGNode*> stack{m_Root.get()};
  while (!stack.empty()) {
    SGNode* n = stack.back();
    stack.pop_back();
    if (n == node) return true;
    for (auto& child : n->Children()) stack.push_back(child.get());
  }
  return false;
}

void SceneData::DeleteNode(SGNode* node) { DeleteNodes({node}); }

void SceneData::DeleteNodes(const std::vector<SGNode*>& nodes) {
  // The parents' references go last.
  std::vector<ref_pointer<SGNode>> kept;
  std::map<SGNode*, std::unordered_set<SGNode*>> byParent;
  RenIncList instances;
  DWORD flags = 0;
  for (SGNode* node : nodes) {
    if (!node || !node->Parent() || !LiesInScene(node) || !byParent[node->Parent()].insert(node).second) continue;
    kept.push_back(node);
    CollectNodeRenIncs(instances, node, false);
    m_AttachmentIndex->RemoveIncs(node, this, nullptr, false);
    m_TrackManager->RemoveNodeTracks(node);
    flags |= NodeChangeFlags(node);
  }
  if (kept.empty()) return;
  RemoveRenIncs(instances);
  Notify(flags);
  for (auto& node : kept) RemoveFromGuidMap(node.get());
  for (auto& entry : byParent) {
    SGNode* parent = entry.first;
    const auto& children = entry.second;
    if (children.empty()) continue;
    parent->RemoveChildrenIf([&children](SGNode& child) { return children.count(&child) != 0; });
    parent->DirtyBoundBox();
    parent->DirtyParentsBoundBox();
  }
}

// ---- optimising ---------------------------------------------------------------

int SceneData::OptimizeNode(SGNode* node, IOperaEngine* opera) {
  if (!node) return 0;
  RenIncList below = CollectBelowForMerge(node);
  RenIncList oldInstances;
  CollectNodeRenIncs(oldInstances, node, true);
  std::vector<ref_pointer<SGRenderable>> merged;
  // A failed or empty merge leaves the node as it was: its content is
  // replaced only by a merge result.
  if (CMergeGroup::MergeRenderable(below, merged, true) < 0 || merged.empty()) return 0;
  m_AttachmentIndex->RemoveIncs(node, this, nullptr, true);
  for (auto& child : node->Children()) RemoveFromGuidMap(child.get());
  node->ClearChildren();
  for (auto& renderable : merged) {
    node->AddChild(renderable.get());
    AddToGuidMap(renderable.get());
  }
  // The node's own attachments stay where they were.
  m_AttachmentIndex->AddIncs(node, this, nullptr, true);
  RemoveRenIncs(oldInstances);
  RenIncList newInstances;
  CollectNodeRenIncs(newInstances, node, true);
  AddRenIncs(newInstances);
  node->DirtyBoundBox();
  m_NodeVector.clear();  // it listed the replaced children
  if (opera) {
    opera->Reset();
    opera->SetSelection(nullptr);
  }
  return static_cast<int>(oldInstances.size()) - static_cast<int>(newInstances.size());
}

// ---- GUID map -----------------------------------------------------------------

SGNode* SceneData::FindNodeByGUID(_GUID guid) {
  if (m_GuidMap.empty()) BuildGUIDMap();
  auto it = m_GuidMap.find(guid);
  if (it == m_GuidMap.end() && m_bGuidMapMayMiss) {
    // A deletion took out an entry that another node of the same GUID, or
    // the same node seen through a reference, may still stand for.
    m_GuidMap.clear();
    BuildGUIDMap();
    it = m_GuidMap.find(guid);
  }
  return it == m_GuidMap.end() ? nullptr : it->second.get();
}

void SceneData::AddToGuidMap(SGNode* node) {
  if (m_GuidMap.empty() || !node) return;  // built whole at the next lookup
  SGBuildIDNodeMap visitor;
  node->accept(visitor);
  m_GuidMap.insert(visitor.m_Map.begin(), visitor.m_Map.end());  // an existing GUID keeps its node
}

void SceneData::RemoveFromGuidMap(SGNode* node) {
  if (m_GuidMap.empty() || !node) return;
  SGBuildIDNodeMap visitor;
  node->accept(visitor);
  for (const auto& [guid, below] : visitor.m_Map) {
    auto it = m_GuidMap.find(guid);
    if (it == m_GuidMap.end() || it->second != below) continue;
    m_GuidMap.erase(it);
    m_bGuidMapMayMiss = true;
  }
}

void SceneData::BuildGUIDMap() {
  m_bGuidMapMayMiss = false;
  if (m_Root) {
    SGBuildIDNodeMap visitor;
    m_Root->accept(visitor);
    m_GuidMap.insert(visitor.m_Map.begin(), visitor.m_Map.end());
  }
  for (auto& component : m_ComponentLib)
    if (component) m_GuidMap[component->m_GUID] = component;
}

std::vector<SGNode*> SceneData::GetAllNodes() {
  std::vector<SGNode*> out;
  if (!m_Root) return out;
  SGNodeCol nodes;
  m_Root->accept(nodes);
  for (auto& node : nodes.m_Nodes) out.push_back(node.get());
  return out;
}

// ---- state graph --------------------------------------------------------------

HRESULT SceneData::AddToStateGraph(SGNode* object) {
  if (!object || m_RenderingParam.GrayNoEdit == 0) return E_FAIL;
  const HRESULT hr = m_StateGraph->UpdateFadeOut(object);
  return hr < 0 ? hr : 0;
}

HRESULT SceneData::AddRenIncs(const RenIncList& instances) {
  m_StateGraph->AddUpdateRequest(RavelStateGraph::kRequestAdd, instances);
  return 0;
}

HRESULT SceneData::UpdateRenIncs(const RenIncList& instances) {
  return m_StateGraph->AddUpdateRequest(RavelStateGraph::kRequestResort, instances);
}

void SceneData::RemoveRenIncs(const RenIncList& instances) {
  m_StateGraph->AddUpdateRequest(RavelStateGraph::kRequestRemove, instances);
}

HRESULT SceneData::UpdateMaterial(SGAdvanceMaterial* material) {
  if (!material || !m_Root) return E_FAIL;
  const HRESULT hr = m_StateGraph->UpdateMaterial(material);
  return hr < 0 ? hr : 0;
}

// ---- attachments --------------------------------------------------------------

void SceneData::RebuildAttachmentIndex() {
  m_AttachmentIndex->Clear();
  AttIncList all;
  CollectAttachments(all, m_Root.get(), nullptr, true);
  for (auto& inc : all) m_AttachmentIndex->Add(inc.get());
}

void SceneData::RegisterNodeAttachments(SGNode* node, Attatchment* only, bool throughRefs) {
  m_AttachmentIndex->AddIncs(node, this, only, throughRefs);
}

SceneData::AttIncList& SceneData::CollectAttachments(AttIncList& out, SGNode* node, Attatchment* only,
                                                     bool throughRefs) {
  AttIncList found = CollectAttatchMentIncs(node, this, only, throughRefs);
  out.insert(out.end(), found.begin(), found.end());
  return out;
}

SceneData::AttIncList& SceneData::CollectAttachmentsEx(AttIncList& out, SGNode* node, SGNode* root,
                                                       Attatchment* only, bool throughRefs) {
  AttIncList found = CollectNodeAttatchMentIncs(node, root, only, throughRefs);
  out.insert(out.end(), found.begin(), found.end());
  return out;
}

SceneData::AttIncList SceneData::CollectAttachmentIncs(Attatch_Type type) {
  return m_AttachmentIndex->GetIncsByType(type);
}

// The editable objects under the editing node: its clip planes, its probes,
// then every attachment of a registered manager that hangs on the editing
// node's original (or on a node instancing it).
std::vector<ref_pointer<TirvaneEngineAPI::OperateableObject>> SceneData::CollectOperateables(IOperaEngine* opera) {
  std::vector<ref_pointer<OperateableObject>> out;
  SGNode* editing = opera ? opera->GetEdittingNode() : nullptr;
  if (!editing) return out;
  if (m_ClipPlaneManager) out = m_ClipPlaneManager->GetAllClipPlanesOnEdittingNode(opera);
  if (m_ProbeManager)
    for (auto& handle : m_ProbeManager->GetAllProbesOnEdittingNode(opera)) out.push_back(handle);
  for (auto& [type, manager] : m_ObjectManagers) {
    for (auto& att : manager->GetAttachments())
      if (att && att->IsParent(editing))
        if (ref_pointer<OperateableObject> handle = att->CreateOpera(*this)) out.push_back(handle);
  }
  return out;
}

// ---- material library ---------------------------------------------------------

SGAdvanceMaterial* SceneData::FindMaterial(std::string name) {
  auto it = m_MaterialLib.find(name);
  return it == m_MaterialLib.end() ? nullptr : it->second.get();
}

SceneData::MaterialMap& SceneData::GetMaterialLib() {
  // The flag stays set: GetRenderableInfo clears it.
  if (m_bMaterialLibDirty) ResetMaterialLib();
  return m_MaterialLib;
}

void SceneData::ResetMaterialLib() {
  m_MaterialLib.clear();
  m_MaterialColourKeys.clear();
  m_MaterialColours.clear();
  RebuildMaterialLib(m_Root.get());
}

void SceneData::RebuildMaterialLib(SGNode* node) {
  if (!node) return;
  SGMaterialCollector collector;
  node->accept(collector);
  m_MaterialLib.insert(collector.Materials().begin(), collector.Materials().end());
  if (SGAdvanceMaterial* ground = m_Ground ? m_Ground->Material().get() : nullptr)
    m_MaterialLib.emplace(ground->m_Name, ground);
  AssignMaterialColours();
}

void SceneData::AssignMaterialColours() {
  constexpr int kMaxDraws = 1000;
  for (auto& [name, material] : m_MaterialLib) {
    int r = 0, g = 0, b = 0;
    for (int draws = 0; draws < kMaxDraws; ++draws) {
      r = NextRand() % 255;
      g = NextRand() % 255;
      b = NextRand() % 255;
      if (!m_MaterialColourKeys.count(r + g + b)) break;
    }
    RenderableInfo info;
    info.rgba[0] = r / 255.0f;
    info.rgba[1] = g / 255.0f;
    info.rgba[2] = b / 255.0f;
    info.rgba[3] = material ? material->m_Color[3] : 1.0f;  // alpha of the first colour
    m_MaterialColours.emplace(material.get(), info);
    m_MaterialColourKeys.emplace(r + g + b, info);
  }
}

TirvaneEngineAPI::RenderableInfo SceneData::GetRenderableInfo(ref_pointer<SGAdvanceMaterial> material) {
  if (m_bMaterialLibDirty) {
    ResetMaterialLib();
    m_bMaterialLibDirty = false;
  }
  auto it = m_MaterialColours.find(material.get());
  return it == m_MaterialColours.end() ? RenderableInfo{} : it->second;
}

SceneData::MaterialMap SceneData::CollectMaterials(IOperaEngine* opera) {
  MaterialMap out;
  if (!opera) return out;
  SGMaterialCollector collector;
  for (auto& inc : opera->GetSelectedRenIncs())
    if (SGRenderable* renderable = inc ? inc->GetRenderable() : nullptr) renderable->accept(collector);
  return collector.Materials();
}

// ---- geometry library ---------------------------------------------------------

SGGeometry* SceneData::FindGeometry(std::string name) {
  auto it = m_GeometryLib.find(name);
  return it == m_GeometryLib.end() ? nullptr : it->second.get();
}

SceneData::GeometryLib& SceneData::RebuildGeometryLib() {
  SGGeomteryCol collector;
  if (m_Root) m_Root->accept(collector);
  m_GeometryLib = std::move(collector.m_Geometries);
  return m_GeometryLib;
}

void SceneData::AddGeometry(SGGeometry* geometry) {
  if (geometry) m_GeometryLib[geometry->m_Name] = geometry;
}

// ---- box, radius, view direction ----------------------------------------------

SGBoundingBox SceneData::GetBoundBox() {
  SGBoundingBox box = m_Root ? m_Root->GetBoundingBox() : SGBoundingBox();
  if (HasInfiniteCorner(box)) return kPlaceholderBox;
  for (int type = 0; type <= 7; ++type) {
    for (auto& inc : m_AttachmentIndex->GetIncsByType(static_cast<Attatch_Type>(type))) {
      SGBoundingBox attachmentBox = inc->GetAttatchment()->GetAttBoundingBox();
      attachmentBox.Transform(inc->GetMatrix());
      box.ExpandBy(attachmentBox);
    }
  }
  return box;
}

float SceneData::GetRadius() {
  const SGBoundingBox box = GetBoundBox();
  const float radius = (box.Max() - box.Min()).length() * 0.5f;
  // A box collapsed to a point would make a zero radius that callers divide by.
  return std::isfinite(radius) && radius > 0.0f ? radius : 1.0f;
}

VERTEX3D SceneData::GetCenter() {
  return m_Root ? m_Root->GetBoundingBox().Center() : VERTEX3D();
}

VERTEX3D SceneData::GetViewDir() {
  VERTEX3D dir = m_RenderingParam.CameraCenter - m_RenderingParam.CameraEye;
  dir.normalize();
  return dir;
}

// ---- intersectors -------------------------------------------------------------

SGIntersectorCImp* SceneData::GetIntersector() {
  if (!m_pPickIntersector && m_Root) m_pPickIntersector = new SGIntersectorCImp(m_Root.get(), {});
  return m_pPickIntersector;
}

unsigned SceneData::RayTreeBudget() {
  DWORD budget = 0;
  if (!CSettingsStore::Instance().GetRegDword(SettingNames::kRayTreeTriangles, &budget) || budget == 0 ||
      budget > kKdMaxTriangles)
    return kKdMaxTriangles;
  return budget;
}

SGIntersectorKDImp* SceneData::GetSceneIntersecter() {
  if (m_bKDDirty && m_Root) {
    delete m_pKDIntersecter;
    CKdBuildParams params;
    params.m_nBudget = RayTreeBudget();
    m_pKDIntersecter = new SGIntersectorKDImp(m_Root.get(), m_pCallback, params);
    m_bKDDirty = false;
  }
  return m_pKDIntersecter;
}

std::string SceneData::RayTreeLeftOutNotice() const {
  const CKdTree* tree = m_pKDIntersecter && !m_bKDDirty ? m_pKDIntersecter->GetTree() : nullptr;
  // Objects without triangles left out take nothing from the bake.
  if (!tree || tree->Report().m_nLeftOutTriangles == 0) return std::string();
  const CKdBuildReport& report = tree->Report();
  // Left out in budget order: the largest objects come first. The instances
  // of one component share their name: a name is told once, with how many
  // objects bear it.
  constexpr size_t kNamed = 8;
  std::vector<std::pair<std::string, size_t>> distinct;
  std::unordered_map<std::string, size_t> slot;
  for (const std::string& name : report.m_LeftOutNames) {
    const auto [it, added] = slot.try_emplace(name.empty() ? std::string("(unnamed)") : name, distinct.size());
    if (added) distinct.emplace_back(it->first, 0);
    ++distinct[it->second].second;
  }
  std::string names;
  size_t told = 0;
  for (size_t i = 0; i < std::min(distinct.size(), kNamed); ++i) {
    names += "\n    " + distinct[i].first;
    if (distinct[i].second > 1) names += " (" + std::to_string(distinct[i].second) + " objects)";
    told += distinct[i].second;
  }
  if (report.m_LeftOutNames.size() > told)
    names += "\n    and " + std::to_string(report.m_LeftOutNames.size() - told) + " more";
  const auto counted = [](long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  return counted(report.m_nLeftOutInstances, "object", "objects") + " with " +
         counted(report.m_nLeftOutTriangles, "triangle", "triangles") +
         (report.m_nLeftOutInstances == 1 ? " is" : " are") +
         " left out of the bake's shadows and rays: its ray tree holds " +
         counted(tree->TriangleCount(), "triangle", "triangles") + " of " +
         counted(report.m_nKeptInstances, "object", "objects") + ", the largest first, within a budget of " +
         std::to_string(RayTreeBudget()) + ".\nThe largest objects left out:" + names +
         "\nThe budget is set under Setting, Bake (up to " + std::to_string(kKdMaxTriangles) + " triangles).";
}

void SceneData::DropKDIntersecter() {
  delete m_pKDIntersecter;
  m_pKDIntersecter = nullptr;
  m_bKDDirty = true;
}

void SceneData::DropPickIntersector() {
  delete m_pPickIntersector;
  m_pPickIntersector = nullptr;
}
