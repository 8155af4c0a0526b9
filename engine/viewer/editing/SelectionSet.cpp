#include "viewer/editing/SelectionSet.h"

#include <unordered_set>

#include <chrono>
#include <cstdio>

#include "api/IOperaEngine.h"
#include "api/ISceneViewer.h"
#include "document/SceneData.h"
#include "scenegraph/materials/SGMaterialCollector.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "viewer/editing/Operables.h"

using OperaStateMachine::OperatableMulObj;
using OperaStateMachine::OperatableSGDirSelRenInc;
using OperaStateMachine::OperatableSGNode;
using OperaStateMachine::OperateableComparor;

namespace {

constexpr uint32_t kNotSelectable = NodeFlag::kLocked | NodeFlag::kHidden;

bool PathHasLockedNode(const SGRenderableInstance& instance) {
  for (SGNode* node : instance.GetNodePath())
    if (node && node->HasFlag(NodeFlag::kLocked)) return true;
  return false;
}

void* OriObjectOf(TirvaneEngineAPI::OperateableObject* object) { return object ? object->GetOriObject() : nullptr; }

}  // namespace

TirvaneEngineAPI::IScene* CSelectionSet::Scene() { return m_pViewer ? m_pViewer->GetScene() : nullptr; }

void CSelectionSet::PushPath(SGNode* node) {
  m_Path.push_back(node);
  m_PathHold.push_back(node);
}

void CSelectionSet::ClearPath() {
  m_Path.clear();
  m_PathHold.clear();
}

void CSelectionSet::DropStalePath() {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (m_Path.empty() || (scene && m_Path.front() == scene->GetRoot())) return;
  ClearPath();
  m_Selection.clear();
}

void CSelectionSet::EnsureRoot() {
  DropStalePath();
  TirvaneEngineAPI::IScene* scene = Scene();
  if (m_Path.empty() && scene && scene->GetRoot()) PushPath(scene->GetRoot());
}

// ---- the selection ------------------------------------------------------------------

CSelectionSet::OperateableObject* CSelectionSet::GetSelection() {
  if (m_Selection.empty()) return nullptr;
  if (m_Selection.size() == 1) return m_Selection.front().get();
  return new OperatableMulObj(m_Selection);
}

bool CSelectionSet::IsSelected(ref_pointer<OperateableObject> object) {
  const OperateableComparor same(object);
  for (auto& selected : m_Selection)
    if (same(selected)) return true;
  return false;
}

void CSelectionSet::AddToSelection(ref_pointer<OperateableObject> object) {
  if (!object || IsSelected(object)) return;
  m_Selection.push_back(object);
}

void CSelectionSet::SetSelectionList(const Selection& list) {
  m_Selection.clear();
  std::unordered_set<void*> seen;
  for (auto& object : list) {
    if (!object) continue;
    void* edited = object->GetOriObject();
    if (edited && !seen.insert(edited).second) continue;
    m_Selection.push_back(object);
  }
}

void CSelectionSet::NotifySelectionChanged() {
  if (TirvaneEngineAPI::IScene* scene = Scene()) scene->Notify(0x100);
}

void CSelectionSet::Select(ref_pointer<OperateableObject> object) {
  ClearSelection();
  AddToSelection(object);
  NotifySelectionChanged();
}

void CSelectionSet::SelectAt(int action, unsigned x, unsigned y) {
  TirvaneEngineAPI::IScene* scene = Scene();
  auto* data = dynamic_cast<SceneData*>(scene);
  if (!data || !data->GetRoot()) return;
  EnsureRoot();
  const bool direct = scene->GetRenderingParam().DirectSelect != 0;
  if (action == kActionEnterGroup) {
    if (direct) return;
    ref_pointer<OperateableObject> picked = data->PickOperateableAt(x, y, m_pViewer, true, m_Path);
    if (auto* node = dynamic_cast<OperatableSGNode*>(picked.get())) EnterGroup(node->GetNode(), scene);
    NotifySelectionChanged();
    return;
  }
  if (action != kActionClick) return;
  ref_pointer<OperateableObject> picked = data->PickOperateableAt(x, y, m_pViewer, true, m_Path);
  bool changed = false;
  if (!m_Selection.empty()) {
    // The single selection, or the first of several, decides "the same".
    void* current = OriObjectOf(m_Selection.size() == 1 ? m_Selection.front().get() : nullptr);
    if (!picked) {
      ClearSelection();
      changed = true;
    } else if (!current || OriObjectOf(picked.get()) != current) {
      ClearSelection();
      AddToSelection(picked);
      changed = true;
    }
  } else if (picked) {
    AddToSelection(picked);
    changed = true;
  }
  if (changed) NotifySelectionChanged();
}

void CSelectionSet::SelectAll() {
  TirvaneEngineAPI::IScene* scene = Scene();
  auto* data = dynamic_cast<SceneData*>(scene);
  if (!data) return;
  EnsureRoot();
  ClearSelection();
  SGNode* group = m_Path.empty() ? nullptr : m_Path.back();
  if (group) {
    if (scene->GetRenderingParam().DirectSelect != 0) {
      TirvaneEngineAPI::RenIncList all;
      scene->CollectAllRenIncs(all, true);
      for (auto& instance : all) {
        auto* sg = dynamic_cast<SGRenderableInstance*>(instance.get());
        if (!sg || PathHasLockedNode(*sg) || (sg->State() & RenIncStateMask::kHidden)) continue;
        m_Selection.push_back(new OperatableSGDirSelRenInc(sg, scene));
      }
    } else {
      for (auto& child : group->Children()) {
        if (!child || child->HasFlag(kNotSelectable)) continue;
        m_Selection.push_back(new OperatableSGNode(child.get(), scene));
      }
    }
  }
  TirvaneEngineAPI::IOperaEngine* engine = m_pViewer->GetOperaEngine();
  std::vector<ref_pointer<OperateableObject>> handles = data->CollectOperateables(engine);
  m_Selection.insert(m_Selection.begin(), handles.begin(), handles.end());
  NotifySelectionChanged();
}

void CSelectionSet::SelectInstances(const std::vector<ref_pointer<SGRenderableInstance>>& instances) {
  TirvaneEngineAPI::IScene* scene = Scene();
  for (auto& instance : instances) m_Selection.push_back(new OperatableSGDirSelRenInc(instance.get(), scene));
}

void CSelectionSet::SelectSameMaterial(SGAdvanceMaterial* material) {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return;
  scene->GetRenderingParam().DirectSelect = 1;
  EnsureRoot();
  if (!scene->GetRoot()) return;
  ClearSelection();
  SGRenColWiSameMat collector(material);
  scene->GetRoot()->accept(collector);
  SelectInstances(collector.m_Instances);
  NotifySelectionChanged();
}

void CSelectionSet::SelectSameShape(SGGeometry* geometry) {
  TirvaneEngineAPI::IScene* scene = Scene();
  SGGeometryTri* tri = AsGeometryTri(geometry);
  if (!scene || !tri) return;
  scene->GetRenderingParam().DirectSelect = 1;
  EnsureRoot();
  ClearSelection();
  if (!scene->GetRoot()) return;
  OperaStateMachine::SGRenColWiSameShape collector(tri);
  scene->GetRoot()->accept(collector);
  SelectInstances(collector.m_Instances);
  NotifySelectionChanged();
}

// ---- editing groups ------------------------------------------------------------------

void CSelectionSet::EnterGroup(SGNode* group, TirvaneEngineAPI::IScene* scene) {
  if (!scene || !scene->GetRoot() || !group || dynamic_cast<SGRenderable*>(group)) return;
  EnsureRoot();
  if (m_Path.empty() || group == m_Path.back()) return;
  bool child = false;
  for (auto& c : m_Path.back()->Children()) child = child || c.get() == group;
  if (!child) return;
  PushPath(group);
  ClearSelection();
}

void CSelectionSet::ExitGroup() {
  DropStalePath();
  if (m_Path.size() < 2) return;
  m_Path.pop_back();
  m_PathHold.pop_back();
  ClearSelection();
}

long CSelectionSet::ExitToRoot() {
  DropStalePath();
  if (m_Path.size() < 2) return static_cast<long>(m_Path.size());
  TirvaneEngineAPI::IScene* scene = Scene();
  ClearPath();
  if (scene && scene->GetRoot()) PushPath(scene->GetRoot());
  ClearSelection();
  return 0;
}

void CSelectionSet::ResetToRoot() {
  ClearPath();
  m_Selection.clear();
  EnsureRoot();
}

RenIncVector CSelectionSet::GetSelRenIncs() {
  const auto start = std::chrono::steady_clock::now();
  RenIncVector out;
  TirvaneEngineAPI::IScene* scene = Scene();
  for (auto& selected : m_Selection) {
    if (auto* node = dynamic_cast<OperatableSGNode*>(selected.get()); node && node->GetNode() && scene) {
      TirvaneEngineAPI::RenIncList found;
      scene->CollectNodeRenIncs(found, node->GetNode(), false);
      RenIncVector sg = ToSGRenInc(found);
      out.insert(out.end(), sg.begin(), sg.end());
    } else if (auto* direct = dynamic_cast<OperatableSGDirSelRenInc*>(selected.get()); direct && direct->GetInstance()) {
      out.push_back(direct->GetInstance());
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (seconds > 0.1) std::printf("%s time = %.10f s \n", "GetSelRenIncs", seconds);
  return out;
}
