#pragma once
// The kd tree over the world-space triangles of a scene: every bake ray is
// cast through it.
//
// Lifecycle: built completely in the constructor, then read-only. Queries
// are const and keep all their state on the caller's stack and in the
// caller's result vector, so any number of threads may query one tree at
// once without locks, and an old tree stays safe to query while a newer one
// exists. Nodes are 8 bytes, stored three levels to a cache line; leaves
// hold their triangles packed for the SIMD ray test, in the order of the
// walk, on huge pages where the kernel gives them.
//
// Ownership: the tree keeps the instances of its triangles alive
// (m_Instances); hit records carry global triangle indices that lead back to
// the instance, the triangle inside its geometry and the face normal.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "lightmap/rays/KdLargeArrays.h"
#include "lightmap/rays/KdTriAccel.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

class SGNode;
class UICallBack;

// The most triangles one tree takes from a scene graph: hit records and
// leaves number them with 24 bits. Objects beyond it are left out, smallest
// first, and named in the build's report.
inline constexpr unsigned kKdMaxTriangles = 16777216;

// Subdivision limits and the triangle budget of a build.
struct CKdBuildParams {
  // Every triangle up to the limit: at the scale of real buildings a lower
  // budget leaves furniture without shadows. The setting "RayTreeTriangles"
  // lowers it (SceneData::GetSceneIntersecter).
  static constexpr unsigned kDefaultBudget = kKdMaxTriangles;
  unsigned m_nBudget = kDefaultBudget;  // triangles taken from a scene graph (largest objects first)
  // Splits along one path at most. 20 at every input size: deeper trees (a
  // limit growing with log2 of the triangle count gives 26-34 at a million)
  // cut the triangles tested per ray but visit more leaves, each a cache
  // miss, and cast rays slower on architectural scenes.
  int m_nMaxLevel = 20;
  int m_nMaxBadSplits = 3;              // splits keeping >= 1.5x the triangles, per path
  // Sets of this many triangles or fewer stay leaves: three groups of the
  // packed test (eight lanes cost about as much as one). Measured on the
  // million-triangle building of the ray benchmark, leaves of up to 24 cast
  // both kinds of ray faster than leaves of up to 8, 12, 16 or 32: a
  // leaf's triangles are read together, a node more is one more wait.
  int m_nMinSplitCount = 3 * kKdGroup;
};

// Builds of fewer triangles run on the calling thread (waking a team costs
// more); larger subtrees are built as OpenMP tasks.
inline constexpr int kKdParallelTriangles = 16384;

// Surface kinds of a triangle (CKdTriangleSoup::m_Opaque, bits).
inline constexpr uint8_t kKdSurfaceOpaque = 1;  // ends collecting queries
inline constexpr uint8_t kKdSurfaceSolid = 2;   // no transparency at all: shadow rays end here
inline constexpr uint8_t kKdSurfaceDefault = kKdSurfaceOpaque | kKdSurfaceSolid;
// The triangle belongs to a mirrored instance: its world-space corners wind
// the other way round than the side the surface shows, so its face normal is
// turned round (the corners, and so the hits' weights, stay as they are).
inline constexpr uint8_t kKdSurfaceMirrored = 4;

// World-space triangles for a tree built without a scene graph (tests,
// benchmarks): three corners per triangle and the surface bits per triangle
// (empty: all opaque and solid).
struct CKdTriangleSoup {
  std::vector<VERTEX3D> m_Corners;
  std::vector<uint8_t> m_Opaque;
  int TriangleCount() const { return static_cast<int>(m_Corners.size() / 3); }
};

// The raw result of one triangle hit.
struct CKdHitRecord {
  float m_fT = -1.0f;      // distance from `from` along the unit direction
  float m_fBeta = -1.0f;   // weight of the second corner
  float m_fGamma = -1.0f;  // weight of the third corner
  uint32_t m_nIndex = 0;   // global triangle index
  VERTEX3D m_vNormal;      // the triangle's unit face normal (CKdTree::FaceNormal)
};

// What the build left out and how large the tree became.
struct CKdBuildReport {
  int m_nKeptInstances = 0;
  int m_nLeftOutInstances = 0;
  unsigned m_nLeftOutTriangles = 0;
  std::vector<std::string> m_LeftOutNames;  // one per left-out instance, in budget order
  int m_nUnhittable = 0;                     // degenerate or non-finite triangles, never hit
  int m_nNodes = 0;
  int m_nLeaves = 0;
  int m_nLeafReferences = 0;
  int m_nMaxDepth = 0;
  double m_fSeconds = 0.0;
};

// The per-triangle data that leads a hit back to the scene, with the face
// normal beside it: a hit reads one cache line, not two.
struct alignas(32) CPerTriData {
  SGRenderableInstance* m_pInstance = nullptr;  // owned through CKdTree::m_Instances
  VERTEX3D m_vNormal;                           // unit face normal (zero when degenerate)
  uint32_t m_nTriangle = 0;                     // index inside its geometry
  uint8_t m_nSurface = kKdSurfaceDefault;       // kKdSurface* bits
};
static_assert(sizeof(CPerTriData) == 32, "two records to a cache line");

// Instance budget of the build: sorts `instances` by estimated area (largest
// first) and keeps instances while the running triangle count, set to 0
// first, is below `limit`; the last one kept may take `count` past it.
RenIncVector FilterRenIncs(RenIncVector& instances, unsigned& count, unsigned limit);

class CKdTree : public Refobj {
 public:
  // Over the static triangle instances below root (collector mode 7). With
  // a callback, objects left out by the budget are named in its caption.
  explicit CKdTree(SGNode* root, UICallBack* callback = nullptr, const CKdBuildParams& params = {});
  explicit CKdTree(const CKdTriangleSoup& soup, const CKdBuildParams& params = {});
  ~CKdTree() override;
  CKdTree(const CKdTree&) = delete;
  CKdTree& operator=(const CKdTree&) = delete;

  // The segment query from `from` to `to`. Modes, by the flags:
  //   nearestOnly    the nearest hit (a back face wins over a front face only
  //                  when it is more than 0.1 nearer)
  //   collectAll     every hit up to and including the nearest opaque one;
  //                  stopFlag = 1 when an opaque triangle was met
  //   neither        any one hit
  // With twoSided false, faces met from behind are skipped. `results` is
  // emptied first and then holds the hits in ascending global index; true
  // when it is not empty. Allocates only when `results` must grow.
  bool Intersect(const VERTEX3D& from, const VERTEX3D& to, bool twoSided, bool nearestOnly, bool collectAll,
                 std::vector<CKdHitRecord>& results, int& stopFlag) const;
  // Shadow and occlusion tests without results: whether anything lies on
  // the segment (two-sided).
  bool Occluded(const VERTEX3D& from, const VERTEX3D& to) const;
  // Occlusion of n segments from one point, from -> to[i] (two-sided, as
  // Occluded on each): blocked[i] = 1 when segment i is blocked, else 0.
  // Returns how many are blocked. Rays of one start walk the tree in
  // packets, so a bundle costs far less than its rays one by one.
  int OccludedFrom(const VERTEX3D& from, const VERTEX3D* to, int n, uint8_t* blocked) const;
  // The nearest hit on the segment, without a result vector.
  bool Nearest(const VERTEX3D& from, const VERTEX3D& to, bool twoSided, CKdHitRecord& hit) const;
  // Any one hit on the segment (the one Intersect reports), without a
  // result vector.
  bool Any(const VERTEX3D& from, const VERTEX3D& to, bool twoSided, CKdHitRecord& hit) const;
  // A shadow ray (two-sided): kShadowBlocked as soon as a solid triangle is
  // met (results empty), else the collecting query's hits (kShadowPartial,
  // or kShadowClear without hits).
  enum ShadowResult { kShadowClear = 0, kShadowPartial = 1, kShadowBlocked = 2 };
  ShadowResult Shadow(const VERTEX3D& from, const VERTEX3D& to, std::vector<CKdHitRecord>& results) const;

  bool HasRoot() const { return !m_Lines.empty(); }
  int TriangleCount() const { return static_cast<int>(m_TriData.size()); }
  const CPerTriData& TriData(uint32_t index) const { return m_TriData[index]; }
  // The instance of a triangle and its index inside the instance's
  // geometry, from the instances' first indices (a small table that stays
  // in cache) rather than the triangle's record; null for a tree built from
  // a triangle soup. With `renderable`, also the instance's renderable (the
  // end of its node path, which never changes), found once by the build.
  SGRenderableInstance* InstanceOf(uint32_t index, uint32_t& triangle, SGRenderable** renderable = nullptr) const;
  const VERTEX3D& FaceNormal(uint32_t index) const { return m_TriData[index].m_vNormal; }
  const RenIncVector& Instances() const { return m_Instances; }
  const CKdBuildReport& Report() const { return m_Report; }

  // The 8-byte node. Inner: m_fSplit and, in m_nWord, the axis (bits 0-1),
  // the distance of the children (bit 2: 0 = the next node, 1 = the next
  // line) and the index of the lower child above (bits 3-31). Leaf: m_nFirst
  // (first float of its packed triangles in units of kKdRows) and, in
  // m_nWord, 3 in bits 0-1 and the triangle count above.
  struct Node {
    union {
      float m_fSplit;
      uint32_t m_nFirst;
    };
    uint32_t m_nWord;
    bool IsLeaf() const { return (m_nWord & 3u) == 3u; }
    int Axis() const { return static_cast<int>(m_nWord & 3u); }
    uint32_t Count() const { return m_nWord >> 2; }
  };
  static_assert(sizeof(Node) == 8, "kd nodes are 8 bytes");
  // Nodes in cache lines of three levels: slot 0 holds a subtree's top node,
  // slots 1-2 its children, slots 3-6 their children (slot s has its
  // children in slots 2s+1 and 2s+2); a node in slots 3-6 has its children
  // at the heads of two adjacent lines or, when both are leaves, side by
  // side in a line of leaves that the line's bottom nodes share. A walk
  // down three levels touches one cache line.
  struct alignas(64) NodeLine {
    Node slot[8];
  };
  // What a query reads.
  struct WalkData {
    const Node* nodes = nullptr;   // the root first; null without root
    const float* packed = nullptr;
    float boxMin[3] = {0, 0, 0};
    float boxMax[3] = {0, 0, 0};
  };
  const WalkData& GetWalkData() const { return m_Walk; }

 private:
  friend class CKdTreeBuilder;
  void BuildFromTriangles(const std::vector<VERTEX3D>& corners, const std::vector<uint8_t>& opaque,
                          const CKdBuildParams& params);
  void CollectFromScene(SGNode* root, UICallBack* callback, const CKdBuildParams& params,
                        std::vector<VERTEX3D>& corners, std::vector<uint8_t>& opaque);

  CKdLargeVector<NodeLine> m_Lines;     // empty without root
  CKdLargeVector<float> m_Packed;       // the leaves' triangles (PackTriangle), kKdRows floats each
  WalkData m_Walk;
  std::vector<CPerTriData> m_TriData;   // by global index
  RenIncVector m_Instances;             // kept alive for the hits
  // The instances with triangles by their first global index, ascending.
  struct InstanceRange {
    uint32_t first;
    SGRenderableInstance* instance;
    SGRenderable* renderable;  // instance->GetRenderable()
  };
  std::vector<InstanceRange> m_InstanceFirst;
  CKdBuildReport m_Report;
};
