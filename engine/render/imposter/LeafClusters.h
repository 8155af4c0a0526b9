#pragma once
// Leaf clustering of tree imposters: the renderable instances of a tree
// (its leaves) grouped onto a few planes, each of which becomes one
// textured quad showing its leaves.

#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/math/SGBoundingBox.h"
#include "foundation/math/VertexTypes.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

// One leaf: a renderable instance under the tree, the centre of its world
// box and the normal it faces with.
struct CLeaf {
  CLeaf() = default;
  CLeaf(SGRenderableInstance* instance, const VERTEX3D& centre, const VERTEX3D& normal)
      : m_Instance(instance), m_Centre(centre), m_Normal(normal) {}
  virtual ~CLeaf() = default;
  CLeaf(const CLeaf&) = default;
  CLeaf& operator=(const CLeaf&) = default;
  // Same instance, centre and normal, compared exactly.
  virtual bool operator==(const CLeaf& other) const {
    return m_Instance == other.m_Instance && m_Centre == other.m_Centre && m_Normal == other.m_Normal;
  }
  virtual bool operator!=(const CLeaf& other) const { return !(*this == other); }

  ref_pointer<SGRenderableInstance> m_Instance;
  VERTEX3D m_Centre;
  VERTEX3D m_Normal;
};

// A group of leaves drawn onto one plane.
struct CLeafCluster {
  std::vector<CLeaf> m_Leaves;
  MATH_LIB::Plane m_Plane;
  MATH_LIB::Matrixd m_View;        // the snapshot camera of the quad
  MATH_LIB::Matrixd m_Projection;
  SGBoundingBox m_Box;             // world box of the leaves
  SGBoundingBox m_SeedBox;         // the box the cluster was seeded from
};

// One leaf per instance with geometry: the centre of its world box and the
// normal of its first triangle (the sum of its corner normals, or the face
// normal when the geometry has none) carried into the world. Prints
// "Total Inc %d /n" with the number of instances.
std::vector<CLeaf> CollectLeaves(const std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>>& instances);

// Groups the leaves onto 2^int(log2 requested) planes (requested >= 1):
// seeding from the halved tree box, assignment by plane distance,
// orientation (weighted by weight) and size, and refit of each plane to its
// leaves, ten times. Clusters that keep too few leaves are left out; the
// result holds only clusters with leaves, their boxes grown by their
// leaves' world boxes. Prints "Draw Inc %d /n" with the leaves kept.
std::vector<CLeafCluster> ClusterLeaves(const std::vector<CLeaf>& leaves, const SGBoundingBox& treeBox,
                                        int requested, float weight);
