#pragma once
// Bake rays through the kd tree.
//
//   SGIntersectorKDImp         an SGIntersector answered by a shared CKdTree;
//                              copies share the tree and are cheap
//   CSceneIntersecter          the shadow-ray interface of the light sources
//   CSceneIntersecter_RavelSG  one kd intersector per thread over the scene's tree
//   ComputeLightTransmittance  the light that passes the hits of a shadow ray
//
// Threads: the tree is read-only; each copy holds its own results, so each
// thread uses its own copy and nothing is locked.

#include <memory>
#include <vector>

#include "foundation/math/PixelTypes.h"
#include "lightmap/rays/KdTree.h"
#include "lightmap/rays/SGIntersector.h"

class UICallBack;
namespace TirvaneEngineAPI {
class IScene;
}

// Cache-line aligned and sized: each per-thread copy writes its ray's ends,
// flags and result lists at every ray, and copies made one after another
// would otherwise share lines across threads.
class alignas(64) SGIntersectorKDImp : public SGIntersector {
 public:
  // Builds a new tree over root on the calling thread; objects that the
  // triangle budget leaves out are named through the callback.
  explicit SGIntersectorKDImp(SGNode* root, UICallBack* callback = nullptr,
                              const CKdBuildParams& params = CKdBuildParams());
  // A fresh intersector sharing other's tree and root.
  SGIntersectorKDImp(const SGIntersectorKDImp& other);
  SGIntersectorKDImp& operator=(const SGIntersectorKDImp&) = delete;
  ~SGIntersectorKDImp() override;

  // Runs the query prepared by Intersect. With exact, hit points and weights
  // come from the full corners of the triangle (RefineBarycentric); without,
  // from the tree's distance and weights. m_Hits are keyed by the distance
  // of the hit point from m_vFrom; SGHit::m_fDistance is the ray distance.
  void Query(bool exact) override;
  void ReservedOperation() override {}

  // A shadow ray over the segment prepared by Intersect: a solid surface ends
  // it at once (m_bHit and m_bBlocked set, no hits listed); otherwise the
  // hits up to the nearest opaque one are listed as by Query(exact).
  CKdTree::ShadowResult QueryShadow(bool exact);

  CKdTree* GetTree() const { return m_pTree.get(); }
  SGNode* GetRoot() const { return m_pRoot.get(); }
  // The raw records of the last query (ascending global triangle index).
  const std::vector<CKdHitRecord>& Records() const { return m_Records; }

  // The SGHit of one record of this tree.
  SGHit MakeHit(const CKdHitRecord& record, const VERTEX3D& unitDir, bool exact) const;

 private:
  void ListHits(bool exact);
  // MakeHit into `out`, field by field.
  void FillHit(const CKdHitRecord& record, const VERTEX3D& unitDir, bool exact, SGHit& out) const;
  // The unit direction of the queried segment: hit points lie on it,
  // whatever direction the caller passed.
  VERTEX3D SegmentDirection() const;

  ref_pointer<SGNode> m_pRoot;
  ref_pointer<CKdTree> m_pTree;
  std::vector<CKdHitRecord> m_Records;         // reused by every query
  std::vector<SGHitMap::value_type> m_Pending;  // the hits of a query before sorting, reused
};

// The light that passes the hits of the intersector's last query, walked by
// ascending distance: any surface without transparency blocks all light;
// each transparent surface passes the share 1 - a, tinted towards its colour
// in proportion to a (a = opacity times the diffuse texture's alpha).
PixelFloat ComputeLightTransmittance(PixelFloat light, SGIntersector& intersector);

// Shadow rays for light evaluation. `light` is replaced by what passes;
// the normal is not used.
class CSceneIntersecter {
 public:
  virtual ~CSceneIntersecter() = default;
  // Whether the segment from -> to is blocked (true also when only
  // transparent surfaces were hit, with the light they pass).
  virtual bool IsOccluded(VERTEX3D from, VERTEX3D to, PixelFloat& light, VERTEX3D normal = VERTEX3D()) = 0;
  // The same along a unit direction across the whole scene.
  virtual bool IsOccludedToward(VERTEX3D from, VERTEX3D direction, PixelFloat& light,
                                VERTEX3D normal = VERTEX3D()) = 0;
  // Whether something lies on the segment; distance to the nearest hit.
  virtual bool GetOccluderDistance(VERTEX3D from, VERTEX3D to, float& distance) = 0;
};

// One kd intersector per thread, chosen by the OpenMP thread number; a call
// from a nested region or from a thread number beyond the copies uses a
// copy of its own for that call. The copies keep the tree they were made
// from: rebuild this object when the scene's tree is rebuilt.
class CSceneIntersecter_RavelSG : public CSceneIntersecter {
 public:
  // Over a given kd intersector; the scene gives the root test and radius.
  CSceneIntersecter_RavelSG(TirvaneEngineAPI::IScene* scene, SGIntersectorKDImp* kd);
  // Takes the kd intersector a scene caches over its root (the document's
  // GetSceneIntersecter, which builds it on demand). Resolved where the
  // scene's class is known, so the rays need not include the document.
  template <class Scene>
  explicit CSceneIntersecter_RavelSG(Scene* scene)
      : CSceneIntersecter_RavelSG(scene, scene ? scene->GetSceneIntersecter() : nullptr) {}
  CSceneIntersecter_RavelSG(const CSceneIntersecter_RavelSG&) = delete;
  CSceneIntersecter_RavelSG& operator=(const CSceneIntersecter_RavelSG&) = delete;
  ~CSceneIntersecter_RavelSG() override;

  bool IsOccluded(VERTEX3D from, VERTEX3D to, PixelFloat& light, VERTEX3D normal = VERTEX3D()) override;
  bool IsOccludedToward(VERTEX3D from, VERTEX3D direction, PixelFloat& light, VERTEX3D normal = VERTEX3D()) override;
  bool GetOccluderDistance(VERTEX3D from, VERTEX3D to, float& distance) override;

  int CopyCount() const { return static_cast<int>(m_ThreadKD.size()); }

 private:
  void MakeCopies(SGIntersectorKDImp* kd);
  bool Shadow(const VERTEX3D& from, const VERTEX3D& to, PixelFloat& light);
  SGIntersectorKDImp* ThreadCopy(std::unique_ptr<SGIntersectorKDImp>& own);

  TirvaneEngineAPI::IScene* m_pScene;                         // not owned
  std::vector<std::unique_ptr<SGIntersectorKDImp>> m_ThreadKD;  // one per thread number
};
