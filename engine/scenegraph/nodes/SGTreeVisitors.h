#pragma once
// Visitors that change a tree or what it holds.
//
//   SGBuildRefNode          points reference nodes at library originals
//   SGReplaceOriNodeByRef   turns instanced originals into reference nodes
//   SGReMapBakInfo          gives loaded bake records their node paths
//   SGEmptyRemover          prunes empty groups bottom-up
//   SGAABBBuilder           refreshes the boxes of a subtree
//   SGVertexNormalBulider   builds smooth vertex normals

#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scenegraph/nodes/SGCollectors.h"

namespace TirvaneEngineAPI {
class IScene;
}

// Points every reference node at the library node of the GUID it
// instances (the children of each original are walked once); a missing one becomes a new empty node (an empty renderable
// for a reference renderable) entered under that GUID, so that references
// to the same missing node share it.
class SGBuildRefNode : public SGVisitor {
 public:
  explicit SGBuildRefNode(const std::vector<ref_pointer<SGNode>>& library);
  void apply(SGNode& node) override;
  void apply(SGRenderable& renderable) override;

  GuidNodeMap m_Library;
};

// Children first; then each direct child that is a reference node has the
// node it instances entered under that node's GUID, and each other child
// that is instanced (AllRefNode holds two or more) is entered under its
// GUID and replaced in the parent by a new reference node of it, which
// takes over the child's track (removed from the scene's track manager).
class SGReplaceOriNodeByRef : public SGVisitor {
 public:
  explicit SGReplaceOriNodeByRef(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) { WalkChildrenOnce(); }
  void leave(SGNode& node) override;

  TirvaneEngineAPI::IScene* m_pScene;
  GuidNodeMap m_Originals;
};

// For every renderable whose geometry holds bake records without a node
// path: the record for the path being visited (root first, renderable
// last) takes that path and is registered again. A record whose stored
// node-path GUIDs name the path is taken first; otherwise the first
// path-less record without GUIDs. One record per path, so a geometry shared
// by several paths hands each path its own record.
class SGReMapBakInfo : public SGVisitor {
 public:
  explicit SGReMapBakInfo(TirvaneEngineAPI::IScene* scene);
  ~SGReMapBakInfo() override;
  void apply(SGNode& node) override;
  void apply(SGRenderable& renderable) override;

  TirvaneEngineAPI::IScene* m_pScene;

 private:
  struct PathlessRecords;
  bool MayHoldRecords(SGNode& start);
  std::unordered_map<SGNode*, bool> m_HoldsRecords;  // by original
  std::unordered_set<SGGeometry*> m_Counted;
  size_t m_Remaining = 0;  // path-less records not yet handed out
  bool m_bCounted = false;
  ref_pointer<BakeInfo> PickPathlessRecord(SGGeometry& g, const std::vector<SGNode*>& path);
  std::unordered_map<SGGeometry*, std::unique_ptr<PathlessRecords>> m_Pathless;
};

// Children first, then removes every child that is no renderable and has
// neither children nor attachments (a group that carries only lights keeps
// them). The node the walk starts on is never removed.
// A remover serves one walk.
class SGEmptyRemover : public SGVisitor {
 public:
  // Pruning a group is the same on every path to it: each is walked once.
  SGEmptyRemover() { WalkChildrenOnce(); }
  void leave(SGNode& node) override;

 private:
  std::unordered_set<SGNode*> m_Dirtied;  // boxes dirtied in this walk, with all above them
};

// Renderables with triangle geometry take the geometry box (rebuilt when
// not valid) as their local box and, carried by their own matrix, as their
// bounding box; groups are visited first and then dirtied so that they
// rebuild from their children on the next request.
class SGAABBBuilder : public SGVisitor {
 public:
  // A shared group's box is the same on every path: each is walked once.
  SGAABBBuilder() { WalkChildrenOnce(); }
  void apply(SGRenderable& renderable) override;
  using SGVisitor::apply;
  void leave(SGNode& node) override;
};

// Smooth vertex normals: each corner's normal is the area-weighted sum of
// the face normals of the triangles that share its position and whose unit
// face normal has a dot product of at least `weight` with the corner's own
// face (weight 0 smooths everything within 90 degrees; 0.9 keeps edges
// sharper than about 26 degrees). Every corner gets its own normal; an
// indexed geometry stays indexed, its corners shared wherever they came out
// alike (a smooth surface keeps one vertex per position). Mode 15 leaves
// geometry that already has normals alone; any other mode treats every
// geometry. Each geometry is built once per visitor.
class SGVertexNormalBulider : public SGVisitor {
 public:
  // Normals belong to the geometry, not to a path: shared groups are walked
  // once.
  SGVertexNormalBulider(int mode, float weight, float unused) : m_iMode(mode), m_fWeight(weight) {
    WalkChildrenOnce();
  }
  void apply(SGRenderable& renderable) override;
  using SGVisitor::apply;
  void BuildNormals(const IRenIncVector& instances);

  // Builds the normals of one geometry (the mode is not consulted).
  static void BuildGeometryNormals(SGGeometryTri& geometry, float weight);

 private:
  void Build(SGGeometry* geometry);

  int m_iMode;
  float m_fWeight;
  std::set<SGGeometry*> m_Done;
};
