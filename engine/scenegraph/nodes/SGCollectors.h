#pragma once
// Visitors that collect from a tree without changing it.
//
//   SGRenIncCollector    renderable instances by bake-mode selection
//   SGRendCollector      renderables (one entry per path) by selection
//   CollectParentPath    every path from a node up to a root, through
//                        reference nodes
//   SGAniNodeCollector   animated groups by the node they stand for
//   SGBuildIDNodeMap     every node under its GUID

#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/Guid.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/nodes/SGVisitor.h"

struct GuidHash {
  size_t operator()(const _GUID& g) const {
    uint64_t a, b;
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
    return static_cast<size_t>(a * 0x9E3779B97F4A7C15ull ^ b);
  }
};
using GuidNodeMap = std::unordered_map<_GUID, ref_pointer<SGNode>, GuidHash>;

// Whether a path of bake mode bakeMode is collected under selection mode:
// 1, 5 every path; 2, 4 lightmap bit; 3 lightmap and atlas bits; 6 vertex
// colour bit; 7 paths not excluded from the kd tree; any other none.
bool SelectsBakeMode(int mode, int bakeMode);

// How many renderables the tree below root shows, one for every path to
// each (what an instance collection makes), counted once per distinct node;
// the count stops at limit + 1.
uint64_t CountShownRenderables(SGNode& root, uint64_t limit);

// The most renderable instances the tree may show where instances are made
// one per path for drawing, picking or baking (about 1 GiB of them). A small
// file of shared references can show more than any memory holds: each level
// of a lattice doubles them.
constexpr uint64_t kMaxShownInstances = 4u << 20;

// Whether the tree below root shows at most kMaxShownInstances renderables,
// counted by its nodes, never by its paths; when not, says so on standard
// output (what names what is left out).
bool InstancesFit(SGNode& root, const char* what);
// Whether shown (a count of instances to be made) is at most
// kMaxShownInstances; when not, says so as InstancesFit does.
bool ShownInstancesFit(uint64_t shown, const char* what);

// How many paths lead from start up to root, as CollectParentPath follows
// them (without its depth bound), counted once per distinct ancestor; the
// count stops at limit + 1.
uint64_t CountParentPaths(SGNode& start, SGNode& root, bool throughRefs, uint64_t limit);

// Creates an instance for every renderable with triangle geometry and keeps
// the selected ones in visiting order, with their triangle total and their
// estimated world area.
// A tree that shows more than kMaxShownInstances renderables gives none.
class SGRenIncCollector : public SGVisitor {
 public:
  explicit SGRenIncCollector(int mode) : m_iMode(mode) {}
  void apply(SGRenderable& renderable) override;
  void apply(SGNode& node) override;

  int m_iMode;
  RenIncVector m_Instances;
  float m_fTotalArea = 0.0f;
  int m_iTotalTriangles = 0;

 private:
  bool m_bStarted = false;
};

// Keeps every selected renderable with triangle geometry (a counted
// reference per renderable and path) and totals their triangles. Selection
// as SGRenIncCollector: 1 every one, 2 lightmap bit. Bounded as
// SGRenIncCollector.
class SGRendCollector : public SGVisitor {
 public:
  explicit SGRendCollector(int mode) : m_iMode(mode) {}
  void apply(SGRenderable& renderable) override;
  void apply(SGNode& node) override;

  std::vector<ref_pointer<SGRenderable>> m_Renderables;
  int m_iMode;
  unsigned m_uTriangles = 0;

 private:
  bool m_bStarted = false;
};

// Visitors that walk from a node toward the roots instead of the leaves.
class SGParentVisitor : public SGVisitor {
 public:
  // Visits the node's parent (nothing for a root or a detached node).
  void traverse(SGNode& node) override;
};

// Records every path from the start node up to root (start first, root
// last). With throughRefs false the start node is followed only through its
// own parent; otherwise, and for every ancestor, the parents of each node of
// the visited node's reference-node list are followed. A branch already
// holding more than 100 nodes is not extended. When the paths (counted by
// the nodes first) are more than kMaxShownInstances, none is recorded and a
// message says so: shared references can lead up through exponentially many.
// Start it with start.accept(visitor).
class CollectParentPath : public SGParentVisitor {
 public:
  static constexpr size_t kMaxDepth = 100;

  CollectParentPath(SGNode* start, SGNode* root, bool throughRefs)
      : m_pStart(start), m_pRoot(root), m_bThroughRefs(throughRefs) {}
  void apply(SGNode& node) override;
  using SGVisitor::apply;

  // Each path runs from the start node up to the root.
  std::vector<std::vector<SGNode*>>& Paths() { return m_Paths; }

 private:
  void Follow(SGNode& node);

  SGNode* m_pStart;
  SGNode* m_pRoot;
  bool m_bThroughRefs;
  bool m_bStarted = false;
  std::vector<std::vector<SGNode*>> m_Paths;
};

// Every node with children and a track, under the node it stands for (the
// original for a reference node).
class SGAniNodeCollector : public SGVisitor {
 public:
  SGAniNodeCollector() { WalkChildrenOnce(); }
  void apply(SGNode& node) override;
  using SGVisitor::apply;

  std::map<SGNode*, std::vector<SGNode*>> m_AniNodes;
};

// Every node under its GUID; a later node with the same GUID replaces the
// entry.
class SGBuildIDNodeMap : public SGVisitor {
 public:
  SGBuildIDNodeMap() { WalkChildrenOnce(); }
  void apply(SGNode& node) override;
  using SGVisitor::apply;

  GuidNodeMap m_Map;
};
