// The scene's collecting visitors and the SceneData operations that collect
// renderable instances with them.

#include "document/queries/SceneCollectors.h"

#include <algorithm>

#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/SceneRenderParts.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGMaterialCollector.h"
#include "scenegraph/materials/SGTextureManager.h"

// ---- visitors -------------------------------------------------------------------

void SGNodeCol::apply(SGNode& node) {
  m_Nodes.push_back(&node);
  traverse(node);
}

void SGGeomteryCol::apply(SGRenderable& renderable) {
  if (SGGeometry* geometry = renderable.Geometry().get()) m_Geometries[geometry->m_Name] = geometry;
}

void RenIncCol::traverse(SGNode& node) {
  if (&node == m_pStart) {
    if (InstancesFit(node, "the instances below a node are left out")) TraverseOffPath(node);
  } else
    SGVisitor::traverse(node);
}

void RenIncCol::apply(SGRenderable& renderable) {
  if (!dynamic_cast<SGGeometryTri*>(renderable.Geometry().get())) return;
  m_NodePath.push_back(&renderable);
  m_Instances.push_back(new SGRenderableInstance(m_NodePath));
  m_NodePath.pop_back();
}

void SGRenIncCollector_Simple::apply(SGRenderable& renderable) {
  m_NodePath.push_back(&renderable);
  m_Instances.push_back(new SGRenderableInstance(m_NodePath));
  m_NodePath.pop_back();
}


// ---- SceneData's collecting operations ------------------------------------------

using TirvaneEngineAPI::RenIncList;

RenIncList& SceneData::CollectNodeRenIncs(RenIncList& out, SGNode* node, bool own) {
  if (!node || !m_Root) return out;
  CollectParentPath parents(node, m_Root.get(), own);
  node->accept(parents);
  // One instance for every path up times every renderable the node shows,
  // both counted by the nodes before any is made.
  const uint64_t below = CountShownRenderables(*node, kMaxShownInstances);
  if (!ShownInstancesFit(parents.Paths().size() * below, "a node's instances are left out")) return out;
  for (const auto& path : parents.Paths()) {
    if (path.empty()) continue;
    SGRenIncCollector_Simple collector;
    collector.NodePath().assign(path.rbegin(), path.rend() - 1);  // root first, without the node
    node->accept(collector);
    out.insert(out.end(), collector.m_Instances.begin(), collector.m_Instances.end());
  }
  return out;
}

RenIncList& SceneData::CollectAllRenIncs(RenIncList& out, bool includeGround) {
  if (m_Root) {
    SGRenIncCollector collector(1);
    m_Root->accept(collector);
    out.insert(out.end(), collector.m_Instances.begin(), collector.m_Instances.end());
  }
  if (includeGround) out.push_back(MakeRenderableInstance(m_Ground.get()));
  return out;
}

RenIncList& SceneData::CollectRenIncsByMaterial(RenIncList& out, ref_pointer<SGAdvanceMaterial> material) {
  if (m_Root) {
    SGRenColWiSameMat collector(material.get());
    m_Root->accept(collector);
    out.insert(out.end(), collector.m_Instances.begin(), collector.m_Instances.end());
  }
  if (material && material.get() == m_Ground->Material().get())
    out.push_back(MakeRenderableInstance(m_Ground.get()));
  return out;
}

RenIncList SceneData::CollectBelowForMerge(SGNode* node) {
  RenIncCol collector(node);
  node->accept(collector);
  return ToIRenInc(collector.m_Instances);
}

int SceneData::OptimizeDynamics(IOperaEngine* opera) {
  if (!m_Root) return 0;
  SGAniNodeCollector animated;
  m_Root->accept(animated);
  int removed = 0;
  for (auto& [original, nodes] : animated.m_AniNodes) {
    for (SGNode* node : nodes) {
      removed += OptimizeNode(node, opera);
      m_StateGraph->CreateTransGraph(node, this);
    }
  }
  return removed;
}

void SceneData::ClearBakeInfo() {
  if (!m_Root) return;
  SGRenIncCollector collector(1);
  m_Root->accept(collector);
  for (auto& inc : collector.m_Instances)
    if (SGGeometryTri* tri = getGeometryTri(inc.get())) tri->ClearBakeInfo();
  SGRenIncCollector again(1);
  m_Root->accept(again);
  m_TextureManager->UpdateTextureList(this, nullptr, false);
  AddRenIncs(ToIRenInc(again.m_Instances));
  Notify(SceneChange::kRenderables);
}
