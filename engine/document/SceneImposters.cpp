// SceneData: tree imposters. The swap hands the scene a list of replacement
// nodes for a list of trees and files them in their trees' places. Neither
// conversion step builds imposters yet: both give an empty list, so a
// non-empty selection is left as it is and nothing is returned.

#include <cstdio>
#include <list>

#include "document/SceneData.h"
#include "scenegraph/nodes/SGNode.h"

using namespace TirvaneEngineAPI;

namespace {

using NodeSequence = std::list<ref_pointer<SGNode>>;

// Leaf clustering onto textured planes (the selector's first choice).
NodeSequence ConvertToClusterQuads(NodeSequence, ImposterGenParam) { return {}; }
// One view-dependent billboard per tree.
NodeSequence ConvertToBillboards(NodeSequence, ImposterGenParam) { return {}; }

}  // namespace

NodeSequence SwapNodesInScene(NodeSequence nodes, SceneData& scene, ImposterGenParam options) {
  NodeSequence replacements =
      options.ConvertSelector ? ConvertToClusterQuads(nodes, options) : ConvertToBillboards(nodes, options);
  if (replacements.size() != nodes.size()) return {};
  RenIncList removed, added;
  auto replacement = replacements.begin();
  for (const ref_pointer<SGNode>& original : nodes) {
    const ref_pointer<SGNode>& swapped = *replacement++;
    if (!original || !swapped) continue;
    scene.CollectNodeRenIncs(removed, original.get(), true);
    SGNode* parent = original->Parent();
    if (!parent) continue;
    parent->RemoveChild(original);
    swapped->DirtyBoundBox();
    if (SGNode* held = swapped->Parent()) {
      for (SGNode* user : held->AllRefNode())
        if (user) {
          user->DirtyBoundBox();
          if (user->Parent()) user->Parent()->DirtyBoundBox();
        }
      held->DirtyBoundBox();
    }
    parent->AddChild(swapped);
    scene.CollectNodeRenIncs(added, swapped.get(), true);
  }
  scene.RemoveRenIncs(removed);
  scene.AddRenIncs(added);
  scene.RefreshTextures();
  scene.RebuildMaterialLib(scene.GetRoot());
  return replacements;
}

NodeList SceneData::CreateImposters(NodeList nodes, ImposterGenParam options) {
  NodeSequence built = SwapNodesInScene(NodeSequence(nodes.begin(), nodes.end()), *this, options);
  return NodeList(built.begin(), built.end());
}

// The swap changes nothing in this engine, so there is nothing to undo: the
// viewer's history is left as it is.
NodeList SceneData::CreateImpostersWithUndo(NodeList nodes, ImposterGenParam options, ISceneViewer&) {
  return CreateImposters(std::move(nodes), options);
}
