#pragma once
// Transform graphs: for a moving node, the tree of the scene nodes on the
// paths of its instances, so that a move recomputes the instances' world
// matrices from the scene root down without re-filing them in the state
// graph.
//
// Threads: built on the rendering thread. CTransNode::Update may run the
// children of a node on OpenMP threads (at least 4 children and 100
// instances below); each thread writes only the instances below its own
// child. Depth follows the scene tree's depth, which the scene bounds.

#include <unordered_map>
#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

class SGNode;

namespace TirvaneEngineAPI {
class IScene;
}

namespace RavelStateGraph {

class ITransGraph : public Refobj {
 public:
  ~ITransGraph() override = default;
};

class CTransNode : public Refobj {
 public:
  // Children of a node with at least this many children and instances below
  // update in parallel.
  static constexpr size_t kParallelChildren = 4;
  static constexpr int kParallelInstances = 100;

  // The scene node is not owned (the graph's instances keep it alive).
  CTransNode(SGNode* node, int depth) : m_pNode(node), m_Depth(depth) {}
  ~CTransNode() override = default;

  // Files the instance at or below this node; false when the instance's path
  // does not pass through this node at this depth.
  bool Insert(SGRenderableInstance* instance);
  // Sets every node's instance count (own instances plus those below);
  // returns this node's.
  int Count();
  // world: the matrix of the parent frame. This node's local matrix is put
  // in front of it, its instances get the result, and the children follow;
  // parallel: whether the children may update on several threads.
  void Update(MATH_LIB::Matrixd world, TirvaneEngineAPI::IScene* scene, bool parallel = true);
  // Whether Update runs this node's children on several threads.
  bool UpdatesChildrenInParallel() const {
    return m_Children.size() >= kParallelChildren && m_InstanceCount >= kParallelInstances;
  }

  SGNode* m_pNode;
  RenIncVector m_Instances;
  std::vector<ref_pointer<CTransNode>> m_Children;
  int m_Depth;
  int m_InstanceCount = 0;

 private:
  std::unordered_map<SGNode*, CTransNode*> m_ChildByNode;
};

class CTansGraph : public ITransGraph {
 public:
  CTansGraph() = default;
  ~CTansGraph() override = default;

  // Keeps the moved node and builds the tree from the scene root through
  // every instance's path.
  void Build(const RenIncVector& instances, SGNode* sceneRoot, SGNode* node);
  // Every instance's world matrix anew from the scene root down.
  void Update(TirvaneEngineAPI::IScene* scene, bool parallel = true);

  ref_pointer<CTransNode> m_Root;
  ref_pointer<SGNode> m_Node;

 private:
  RenIncVector m_All;
};

// Makes the scene graph's moves and hides reach the scene's state graph.
void InstallTransGraphHooks();

}  // namespace RavelStateGraph
