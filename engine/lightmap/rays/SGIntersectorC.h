#pragma once
// The picking intersector: answers a segment query by walking the scene
// graph as it is at the moment of the query (hidden state, edited
// transforms, attachments), culling with the nodes' boxes and carrying the
// segment into each node's space instead of transforming geometry.
//
// Threads: the user-interface thread; the graph must not change during a
// query. Hits keep their instances (m_Created) until the next Intersect.

#include <vector>

#include "foundation/math/MathLib.h"
#include "lightmap/rays/SGIntersector.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

// The segment in the space of the node being visited; saved on entering a
// node and restored on leaving it.
struct CPickRayState {
  VERTEX3D m_vLocalFrom;
  VERTEX3D m_vLocalTo;
  VERTEX3D m_vLocalDir;
  MATH_LIB::Matrixd m_matToWorld;
  MATH_LIB::Matrixd m_matToLocal;
  MATH_LIB::Matrixd m_matDirToWorld;  // m_matToWorld without translation
  float m_fLength = 0.0f;
  LineSegment m_Segment;
};

class SGIntersectorCImp : public SGIntersector {
 public:
  // Walks root; ancestors (outermost first, taken over) are the nodes above
  // root whose matrices apply before the walk.
  SGIntersectorCImp(SGNode* root, std::vector<SGNode*> ancestors);
  ~SGIntersectorCImp() override;

  void apply(SGRenderable& renderable) override;
  void apply(SGNode& node) override;
  void leave(SGNode& node) override;
  void Query(bool exact) override;
  void Intersect(const VERTEX3D& from, const VERTEX3D& to, const VERTEX3D& dir, bool twoSided, bool collectAll,
                 bool nearestOnly) override;

  SGNode* GetRoot() const { return m_pRoot.get(); }

 private:
  bool Skipped(SGNode& node) const;
  bool EarlyStop() const;
  void EnterMatrix(const MATH_LIB::Matrixd& m);
  void TestTriangle(SGRenderable& renderable, SGGeometryTri& geometry, int tri);

  ref_pointer<SGNode> m_pRoot;
  CPickRayState m_Ray;
  std::vector<CPickRayState> m_SavedRays;  // one per node being walked
  std::vector<SGNode*> m_Ancestors;
  RenIncVector m_Created;
  int m_iFits = -1;  // whether the tree is small enough to walk; -1 not counted yet
};
