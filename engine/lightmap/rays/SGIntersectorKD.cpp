#include "lightmap/rays/SGIntersectorKD.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "api/IScene.h"
#include "lightmap/rays/KdTreeWalk.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"

// ---- SGIntersectorKDImp -------------------------------------------------------------

SGIntersectorKDImp::SGIntersectorKDImp(SGNode* root, UICallBack* callback, const CKdBuildParams& params)
    : m_pRoot(root), m_pTree(new CKdTree(root, callback, params)) {}

SGIntersectorKDImp::SGIntersectorKDImp(const SGIntersectorKDImp& other)
    : SGIntersector(), m_pRoot(other.m_pRoot), m_pTree(other.m_pTree) {}

SGIntersectorKDImp::~SGIntersectorKDImp() = default;

SGHit SGIntersectorKDImp::MakeHit(const CKdHitRecord& record, const VERTEX3D& unitDir, bool exact) const {
  SGHit hit;
  FillHit(record, unitDir, exact, hit);
  return hit;
}

void SGIntersectorKDImp::FillHit(const CKdHitRecord& record, const VERTEX3D& unitDir, bool exact, SGHit& out) const {
  // The instance from the tree's small table and the normal from the hit
  // record: a hit reads no per-triangle memory beyond the leaf it was found in.
  uint32_t triangle = 0;
  // Raw pointers: a counted reference here would change a count shared by
  // every thread at every ray. The renderable comes from the same table
  // (the instance would find it by a cast at every hit).
  SGRenderable* renderable = nullptr;
  SGRenderableInstance* instance = m_pTree->InstanceOf(record.m_nIndex, triangle, &renderable);
  SGGeometry* geometry = renderable ? renderable->Geometry().get() : nullptr;
  if (!geometry) {
    out = SGHit();
    return;
  }
  VERTEX3D pos = m_vFrom + unitDir * record.m_fT;
  VERTEX3D bary(1.0f - record.m_fBeta - record.m_fGamma, record.m_fBeta, record.m_fGamma);
  const SGGeometryTri* g = exact ? AsGeometryTri(geometry) : nullptr;
  VERTEX3D a, b, c;
  if (g && g->Att3DByTri(static_cast<int>(triangle), GeoAttr::kPosition, a, b, c)) {
    const MATH_LIB::Matrixd world = instance->GetWorldMatrix(VERTEX3D());
    a = world.preMult(a);
    b = world.preMult(b);
    c = world.preMult(c);
    float u, v;
    RefineBarycentric(a, b, c, m_vFrom, unitDir, u, v);
    bary = VERTEX3D(1.0f - u - v, u, v);
    pos = a * bary.x + b * bary.y + c * bary.z;
  }
  // Field by field into the caller's storage: the hit lists take it without
  // another copy of the whole record.
  out.m_pInstance = instance;
  out.m_pNode = nullptr;
  out.m_vPos = pos;
  out.m_vNormal = record.m_vNormal;
  out.m_vBary = bary;
  out.m_nTriangle = static_cast<int>(triangle);
  out.m_fDistance = record.m_fT;
}

VERTEX3D SGIntersectorKDImp::SegmentDirection() const {
  VERTEX3D dir = m_vTo - m_vFrom;
  dir.normalize();
  return dir;
}

void SGIntersectorKDImp::Query(bool exact) {
  if (m_bNearestOnly || !m_bCollectAll) {
    // One hit at most: the walk writes its record straight into the record
    // list and the hit is made in place in the hit list (empty after
    // Intersect), so that a ray copies neither.
    m_bBlocked = false;
    m_Records.resize(1);
    CKdHitRecord& record = m_Records.front();
    const CKdWalk& walk = KdWalkInUse();
    const CKdTree::WalkData& tree = m_pTree->GetWalkData();
    const bool hit = m_bNearestOnly ? walk.nearest(tree, m_vFrom, m_vTo, m_bTwoSided, record)
                                    : walk.any(tree, m_vFrom, m_vTo, m_bTwoSided, &record);
    if (!hit) {
      m_Records.clear();
      return;
    }
    m_bHit = true;
    if (!m_Hits.empty()) {
      const SGHit found = MakeHit(record, SegmentDirection(), exact);
      m_Hits.insert({(found.m_vPos - m_vFrom).length(), found});
      return;
    }
    SGHitMap::value_type& entry = m_Hits.AppendFirst();
    FillHit(record, SegmentDirection(), exact, entry.second);
    entry.first = (entry.second.m_vPos - m_vFrom).length();
    return;
  }
  int stop = 0;
  m_pTree->Intersect(m_vFrom, m_vTo, m_bTwoSided, false, true, m_Records, stop);
  m_bBlocked = stop != 0;
  ListHits(exact);
}

CKdTree::ShadowResult SGIntersectorKDImp::QueryShadow(bool exact) {
  const CKdTree::ShadowResult result = m_pTree->Shadow(m_vFrom, m_vTo, m_Records);
  if (result == CKdTree::kShadowBlocked) {
    m_bHit = true;
    m_bBlocked = true;
  }
  ListHits(exact);
  return result;
}

void SGIntersectorKDImp::ListHits(bool exact) {
  if (m_Records.empty()) return;
  m_bHit = true;
  const VERTEX3D dir = SegmentDirection();
  m_Pending.clear();
  for (const CKdHitRecord& record : m_Records) {
    const SGHit hit = MakeHit(record, dir, exact);
    m_Pending.push_back({(hit.m_vPos - m_vFrom).length(), hit});
  }
  m_Hits.insert(m_Pending);
}

// ---- light transmittance ----------------------------------------------------------------

PixelFloat ComputeLightTransmittance(PixelFloat light, SGIntersector& intersector) {
  if (intersector.m_Hits.empty()) return PixelFloat(0, 0, 0, 0);
  bool passes = false;
  for (auto& entry : intersector.m_Hits) {
    const SGHit& hit = entry.second;
    SGGeometryTri* geometry = hit.m_pInstance ? getGeometryTri(hit.m_pInstance) : nullptr;
    if (!geometry) continue;
    SGRenderable* renderable = hit.m_pInstance->GetRenderable();
    SGAdvanceMaterial* material = renderable ? renderable->Material().get() : nullptr;
    if (!material || !(material->m_FeatureMask & MaterialFeature::kTransparent)) {
      passes = false;
      break;
    }
    const float opacity = material->m_Color[3];
    if (opacity < 1.0f) {
      passes = true;
    } else if (!passes) {
      break;
    }
    const float* col = material->m_Color;
    float a = opacity;
    float c[3] = {col[0], col[1], col[2]};
    if (material->m_FeatureMask & MaterialFeature::kDiffuseTexture) {
      PixelFloat s;
      material->SampleAdvMaterialBaryCoord(geometry, s, hit.m_nTriangle, hit.m_vBary, CM_DIFFUSE_TEXTURE);
      a = s.a * opacity;
      if (a < 1.0f) passes = true;
      c[0] = s.r * col[0];
      c[1] = s.g * col[1];
      c[2] = s.b * col[2];
    }
    float m = std::max(c[0], std::max(c[1], c[2]));
    if (std::isnan(m) || !(m > 0.0f)) m = 1.0f;
    const float d = 1.0f - a;
    light.r = d * light.r * (c[0] / m * a + d);
    light.g = d * light.g * (c[1] / m * a + d);
    light.b = d * light.b * (c[2] / m * a + d);
    light.a = d * light.a * (a * a + d);
  }
  if (!passes) return PixelFloat(0, 0, 0, 0);
  return PixelFloat(std::max(light.r, 0.0f), std::max(light.g, 0.0f), std::max(light.b, 0.0f), 0.0f);
}

// ---- CSceneIntersecter_RavelSG --------------------------------------------------------------

CSceneIntersecter_RavelSG::CSceneIntersecter_RavelSG(TirvaneEngineAPI::IScene* scene, SGIntersectorKDImp* kd)
    : m_pScene(scene) {
  MakeCopies(kd);
}

CSceneIntersecter_RavelSG::~CSceneIntersecter_RavelSG() = default;

void CSceneIntersecter_RavelSG::MakeCopies(SGIntersectorKDImp* kd) {
  if (!kd) return;
  // Every thread number a team of this process can have.
  const int count = std::max(omp_get_num_procs(), omp_get_max_threads());
  m_ThreadKD.reserve(count);
  for (int i = 0; i < count; ++i) m_ThreadKD.push_back(std::make_unique<SGIntersectorKDImp>(*kd));
}

SGIntersectorKDImp* CSceneIntersecter_RavelSG::ThreadCopy(std::unique_ptr<SGIntersectorKDImp>& own) {
  const int thread = omp_get_thread_num();
  // Inside a nested region thread numbers repeat across teams.
  if (omp_get_active_level() <= 1 && thread < static_cast<int>(m_ThreadKD.size())) return m_ThreadKD[thread].get();
  own = std::make_unique<SGIntersectorKDImp>(*m_ThreadKD.front());
  return own.get();
}

bool CSceneIntersecter_RavelSG::Shadow(const VERTEX3D& from, const VERTEX3D& to, PixelFloat& light) {
  if (!m_pScene || !m_pScene->HasRoot() || m_ThreadKD.empty()) return false;
  std::unique_ptr<SGIntersectorKDImp> own;
  SGIntersectorKDImp* kd = ThreadCopy(own);
  VERTEX3D dir = to - from;
  dir.normalize();
  kd->Intersect(from, to, dir, true, true, false);
  // A solid surface anywhere on the segment makes the light black, so the
  // walk ends there without collecting the transparent hits before it.
  switch (kd->QueryShadow(true)) {
    case CKdTree::kShadowClear:
      return false;
    case CKdTree::kShadowBlocked:
      light = PixelFloat(0, 0, 0, 0);
      return true;
    case CKdTree::kShadowPartial:
      break;
  }
  light = ComputeLightTransmittance(light, *kd);
  return true;
}

bool CSceneIntersecter_RavelSG::IsOccluded(VERTEX3D from, VERTEX3D to, PixelFloat& light, VERTEX3D) {
  return Shadow(from, to, light);
}

bool CSceneIntersecter_RavelSG::IsOccludedToward(VERTEX3D from, VERTEX3D direction, PixelFloat& light, VERTEX3D) {
  if (!m_pScene || !m_pScene->HasRoot() || m_ThreadKD.empty()) return false;
  const float reach = std::fabs(2.0f * m_pScene->GetRadius());
  return Shadow(from, from + direction * reach, light);
}

bool CSceneIntersecter_RavelSG::GetOccluderDistance(VERTEX3D from, VERTEX3D to, float& distance) {
  if (!m_pScene || !m_pScene->HasRoot() || m_ThreadKD.empty()) return false;
  std::unique_ptr<SGIntersectorKDImp> own;
  SGIntersectorKDImp* kd = ThreadCopy(own);
  VERTEX3D dir = to - from;
  dir.normalize();
  kd->Intersect(from, to, dir, true, true, false);
  kd->Query(true);
  if (!kd->m_bHit) return false;
  distance = (kd->GetFirstHit()->m_vPos - from).length();
  return true;
}
