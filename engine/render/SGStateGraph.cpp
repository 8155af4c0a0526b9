#include "render/SGStateGraph.h"

#include <cstdio>

#include "scenegraph/SGNode.h"

namespace RavelStateGraph {

void SGStateGraph::BuildStateGraph(SGNode* root) {
  m_pBuiltFrom = root;
  m_Requests.clear();
}

HRESULT SGStateGraph::AddUpdateRequest(int type, const TirvaneEngineAPI::RenIncList& instances) {
  m_Requests.push_back({type, instances});
  return 0;
}

HRESULT SGStateGraph::UpdateFadeOut(SGNode*) {
  std::printf("SGStateGraph::UpdateFadeOut: the renderer's state graph is not built into the engine\n");
  return E_FAIL;
}

HRESULT SGStateGraph::UpdateMaterial(SGAdvanceMaterial*) {
  std::printf("SGStateGraph::UpdateMaterial: the renderer's state graph is not built into the engine\n");
  return E_FAIL;
}

void SGStateGraph::CreateTransGraph(SGNode*, TirvaneEngineAPI::IScene*) {
  std::printf("SGStateGraph::CreateTransGraph: the renderer's state graph is not built into the engine\n");
}

StateGraphFactory& GetStateGraphFactory() {
  static StateGraphFactory factory = [](TirvaneEngineAPI::IScene* scene) {
    return ref_pointer<SGStateGraph>(new SGStateGraph(scene));
  };
  return factory;
}

}  // namespace RavelStateGraph

HRESULT CMergeGroup::MergeRenderable(TirvaneEngineAPI::RenIncList& instances,
                                     std::vector<ref_pointer<SGRenderable>>& merged, bool flag) {
  MergeFunction& merge = Implementation();
  if (!merge) {
    std::printf("CMergeGroup::MergeRenderable: geometry merging is not built into the engine\n");
    return E_FAIL;
  }
  return merge(instances, merged, flag);
}

CMergeGroup::MergeFunction& CMergeGroup::Implementation() {
  static MergeFunction merge;
  return merge;
}
