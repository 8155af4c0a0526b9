// Transform graphs and the state graph's operations on them.

#include "render/stategraph/TransGraph.h"

#include "render/IRenderScene.h"
#include "render/stategraph/SGStateGraph.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/SceneHooks.h"

namespace RavelStateGraph {

// ---- transform nodes -------------------------------------------------------------------

bool CTransNode::Insert(SGRenderableInstance* instance) {
  const auto& path = instance->GetNodePath();
  const size_t d = static_cast<size_t>(m_Depth);
  if (d >= path.size() || path[d] != m_pNode) return false;
  CTransNode* at = this;
  for (size_t level = d; level + 1 < path.size(); ++level) {
    SGNode* next = path[level + 1];
    auto found = at->m_ChildByNode.find(next);
    if (found == at->m_ChildByNode.end()) {
      ref_pointer<CTransNode> child = new CTransNode(next, static_cast<int>(level + 1));
      at->m_Children.push_back(child);
      found = at->m_ChildByNode.emplace(next, child.get()).first;
    }
    at = found->second;
  }
  at->m_Instances.emplace_back(instance);
  return true;
}

int CTransNode::Count() {
  // Post-order without recursion: children are counted before parents.
  std::vector<CTransNode*> order{this};
  for (size_t i = 0; i < order.size(); ++i) {
    for (auto& child : order[i]->m_Children) order.push_back(child.get());
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    CTransNode* node = *it;
    node->m_InstanceCount = static_cast<int>(node->m_Instances.size());
    for (auto& child : node->m_Children) node->m_InstanceCount += child->m_InstanceCount;
  }
  return m_InstanceCount;
}

void CTransNode::Update(MATH_LIB::Matrixd world, TirvaneEngineAPI::IScene* scene, bool parallel) {
  if (const MATH_LIB::Matrixd* local = m_pNode ? m_pNode->GetTransform() : nullptr) world = *local * world;
  for (auto& instance : m_Instances) instance->OnMatrixUpdate(world);
  const int count = static_cast<int>(m_Children.size());
  if (parallel && UpdatesChildrenInParallel()) {
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < count; ++i) m_Children[i]->Update(world, scene, parallel);
  } else {
    for (int i = 0; i < count; ++i) m_Children[i]->Update(world, scene, parallel);
  }
}

// ---- transform graphs --------------------------------------------------------------------

void CTansGraph::Build(const RenIncVector& instances, SGNode* sceneRoot, SGNode* node) {
  m_Node = node;
  m_Root = new CTransNode(sceneRoot, 0);
  m_All.clear();
  for (const auto& instance : instances) {
    if (instance && m_Root->Insert(instance.get())) m_All.push_back(instance);
  }
  m_Root->Count();
}

void CTansGraph::Update(TirvaneEngineAPI::IScene* scene, bool parallel) {
  if (!m_Root) return;
  // Geometry boxes are shared between instances: make them valid here, so
  // that the parallel update only reads them.
  for (const auto& instance : m_All) {
    SGGeometry* geometry = instance->GetGeometry();
    if (geometry && !geometry->IsBoxValid()) geometry->ReBuildBoundBox();
  }
  m_Root->Update(MATH_LIB::Matrixd(), scene, parallel);
}

// ---- the state graph's transform maps -------------------------------------------------------

CTansGraph* SGStateGraph::CreateTransGraph(SGNode* node, TirvaneEngineAPI::IScene* scene) {
  if (node == nullptr || m_pScene == nullptr) return nullptr;
  node->SetNotCompFlipNM(true);
  TirvaneEngineAPI::IScene& owner = m_pScene->GetSceneInterface();
  TirvaneEngineAPI::RenIncList collected, held;
  owner.CollectNodeRenIncs(collected, node, false);
  FindGraphInstances(collected, held);
  bool allDynamic = !held.empty();
  for (const auto& instance : held) {
    auto* inc = static_cast<SGRenderableInstance*>(instance.get());
    if (!inc->bIsDynamicObject()) allDynamic = false;
  }
  if (!allDynamic) owner.AddRenIncs(collected);
  const RenIncVector used = ToSGRenInc(allDynamic ? held : collected);
  ref_pointer<CTansGraph> graph = new CTansGraph();
  graph->Build(used, owner.GetRoot(), node);
  for (const auto& instance : used) m_InstanceTrans[instance.get()] = graph;
  m_NodeTrans[node] = graph;
  return graph.get();
}

void SGStateGraph::RemoveTransGraph(SGNode* node, TirvaneEngineAPI::IScene*) {
  if (node == nullptr || m_pScene == nullptr) return;
  TirvaneEngineAPI::RenIncList collected, held;
  m_pScene->GetSceneInterface().CollectNodeRenIncs(collected, node, false);
  FindGraphInstances(collected, held);
  for (const auto& instance : held) m_InstanceTrans.erase(static_cast<SGRenderableInstance*>(instance.get()));
  m_NodeTrans.erase(node);
}

CTansGraph* SGStateGraph::FindTransGraph(SGNode* node) const {
  auto it = m_NodeTrans.find(node);
  return it == m_NodeTrans.end() ? nullptr : it->second.get();
}

CTansGraph* SGStateGraph::FindInstanceTransGraph(SGRenderableInstance* instance) const {
  auto it = m_InstanceTrans.find(instance);
  return it == m_InstanceTrans.end() ? nullptr : it->second.get();
}

void SGStateGraph::DropTransEntry(SGRenderableInstance* instance) {
  auto it = m_InstanceTrans.find(instance);
  if (it == m_InstanceTrans.end()) return;
  ref_pointer<CTansGraph> graph = it->second;
  m_InstanceTrans.erase(it);
  if (!graph->m_Node) return;
  auto node = m_NodeTrans.find(graph->m_Node.get());
  if (node != m_NodeTrans.end() && node->second == graph) m_NodeTrans.erase(node);
}

void SGStateGraph::MoveNode(SGNode* node, TirvaneEngineAPI::IScene* scene) {
  ref_pointer<CTansGraph> graph = FindTransGraph(node);
  if (!graph) {
#pragma omp critical(RavelStateGraphTransGraph)
    graph = CreateTransGraph(node, scene);
  }
  if (graph) graph->Update(scene);
}

void InstallTransGraphHooks() {
  SceneGraphHooks& hooks = GetSceneGraphHooks();
  if (hooks.updateTransGraph) return;
  auto graphOf = [](TirvaneEngineAPI::IScene* scene) -> SGStateGraph* {
    auto* data = dynamic_cast<IRenderScene*>(scene);
    return data ? data->GetStateGraph() : nullptr;
  };
  hooks.updateTransGraph = [graphOf](SGNode* node, TirvaneEngineAPI::IScene* scene) {
    if (SGStateGraph* graph = graphOf(scene)) graph->MoveNode(node, scene);
  };
  hooks.removeTransGraph = [graphOf](SGNode* node, TirvaneEngineAPI::IScene* scene) {
    if (SGStateGraph* graph = graphOf(scene)) graph->RemoveTransGraph(node, scene);
  };
}

}  // namespace RavelStateGraph
