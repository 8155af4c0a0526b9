#pragma once
// The point records of the irradiance cache and the spatial trees over
// them.
//
//   VBData          the bake values of one point (packed)
//   CIrrSample      a point whose value is computed once and reused around
//                   it, with its radius of validity
//   ShaderPos       a point scattered over the scene's surfaces
//   CTreeNode<T>    a node of a tree that splits along the longest axis of
//                   its box through the median record
//   CTreeNodeShaderPos  measures how much positions and normals vary below
//                   each node, so that seeds go where they vary most
//   CTreeNodeIrrSample  answers range and nearest queries
//
// Normals are stored as bytes (component × 127, truncated); the unit
// normal of a record divides by 127 and normalises.
//
// Threads: building, Insert and Clear on one thread; CollectInRange and
// FindNearest only read and may run on many threads at once.

#include <cstdint>
#include <set>
#include <vector>

#include "foundation/core/Refobj.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/math/VertexTypes.h"
#include "foundation/math/SGBoundingBox.h"

#pragma pack(push, 1)
struct VBData {
  VERTEX3D position;
  VERTEX3D_SignedChar normal;
  PixelFloat_RGBLogLuv colour1;    // band 1
  PixelFloat_RGBLogLuv colour2;    // band 2
  PixelFloat_RGBLogLuv colour128;  // band 128
  FloatByte alpha;                 // band 64
  FloatByte occlusion;             // band 32
};
#pragma pack(pop)

// A unit vector as stored bytes (× 127, truncated toward zero).
VERTEX3D_SignedChar PackNormal(const VERTEX3D& n);

class CIrrSample : public VBData, public Refobj {
 public:
  CIrrSample() = default;
  CIrrSample(const VERTEX3D& at, const VERTEX3D& unitNormal) {
    position = at;
    normal = PackNormal(unitNormal);
  }
  float maxRadius = 0.0f;     // meanDistance / 0.6; FLT_MAX without a measured distance
  float meanDistance = 0.0f;  // harmonic mean of the hit distances
};

struct ShaderPos {
  VERTEX3D position;
  VERTEX3D_SignedChar normal;
};

// May the sample serve a point with the unit normal: neither lies far
// below the other's tangent plane and the normals share a half-space.
bool IsSampleUsable(const CIrrSample& s, const VERTEX3D& p, const VERTEX3D& n);
// May two shading positions see each other.
bool IsPairCompatible(const ShaderPos& a, const ShaderPos& b);
// |a - b| × 0.1 / scale plus the chord between the unit normals.
float PositionDistance(const ShaderPos& a, const VERTEX3D& b, const VERTEX3D& nb, float scale);
// 1 / (chord between the normals + distance / meanDistance), at least
// 1e-6 in the denominator; not a number for a dot product above 1.
float SampleWeight(const CIrrSample& s, const VERTEX3D& p, const VERTEX3D& n);
// meanDistance and maxRadius from the hit distances of the sample's rays.
void SetRadiusFromDistances(CIrrSample& s, const std::vector<float>& distances);

// ---- trees -------------------------------------------------------------------------------

template <class T>
class CTreeNode : public Refobj {
 public:
  ~CTreeNode() override = default;

  // Adds a record to a built tree; false when the tree takes none.
  virtual bool Insert(T* item) = 0;

  bool IsInner() const { return m_pLeft && m_pRight; }
  SGBoundingBox GetBoundingBox();
  // Builds the subtree of a node that holds all its records.
  void Split(int minItems, int maxDepth, int depth);
  // The item of rank k (1-based) by the coordinate on the axis; null for k
  // below 1 or an empty list.
  static T* SelectByAxis(int k, const std::vector<T*>& items, int axis);
  // No items, children, plane or box; the level stays.
  void Empty();
  // Signed distance of a point to the split plane.
  float PlaneValue(const VERTEX3D& p) const { return p * m_PlaneNormal + m_fPlaneD; }

  int m_nLevel = 0;
  std::vector<T*> m_Items;  // not owned
  ref_pointer<CTreeNode> m_pLeft;   // the positive side
  ref_pointer<CTreeNode> m_pRight;  // the negative side
  VERTEX3D m_PlaneNormal;
  float m_fPlaneD = 0.0f;
  SGBoundingBox m_Box;

 protected:
  virtual void MakeChildren(std::vector<T*>& front, std::vector<T*>& back) = 0;
};

class CTreeNodeShaderPos : public CTreeNode<ShaderPos> {
 public:
  bool Insert(ShaderPos*) override { return false; }
  // The mean clustering distance of up to 500 random pairs of the node's
  // positions, computed once (0 for a root or an empty node).
  float Variation(float scale);
  // No items, children or plane; level and variation settings stay.
  void Clear();

  float m_fVariation = 0.0f;
  float m_fVariationScale = 0.0f;  // above 0: children measure their variation

 protected:
  void MakeChildren(std::vector<ShaderPos*>& front, std::vector<ShaderPos*>& back) override;
};

class CTreeNodeIrrSample : public CTreeNode<CIrrSample> {
 public:
  bool Insert(CIrrSample* sample) override;
  // Empties the node: no items, children or plane, level 0.
  void Reset();
  // Every sample within distance r of p.
  void CollectInRange(const VERTEX3D& p, float r, std::vector<CIrrSample*>& out);
  // The usable sample nearest to q by PositionDistance among the leaves
  // the sphere of radius r touches; null when none is usable.
  CIrrSample* FindNearest(const ShaderPos& q, float r);

 protected:
  void MakeChildren(std::vector<CIrrSample*>& front, std::vector<CIrrSample*>& back) override;
};

// Leaves below the node whose region may hold a record within r of p,
// each once, in the order first reached.
void CollectLeaves(CTreeNode<CIrrSample>* node, const VERTEX3D& p, float r, std::vector<CTreeNode<CIrrSample>*>& out);

// Copies a shading position into the sample, descending towards the child
// of larger variation more often. 0, or E_FAIL for an empty leaf.
long PickSeedPosition(CTreeNodeShaderPos& root, CIrrSample& sample);
