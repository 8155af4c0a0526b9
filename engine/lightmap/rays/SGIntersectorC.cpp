#include "lightmap/rays/SGIntersectorC.h"

#include <cmath>

#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/TextureMap.h"

namespace {

constexpr float kEndTolerance = 0.0001f;

bool HasCutOutTexture(const SGAdvanceMaterial* material) {
  if (!material || !material->m_DiffuseTex) return false;
  const TextureMap* map = material->m_DiffuseTex->GetTextureMap();
  return map && map->IsAllocated();
}

}  // namespace

SGIntersectorCImp::SGIntersectorCImp(SGNode* root, std::vector<SGNode*> ancestors)
    : m_pRoot(root), m_Ancestors(std::move(ancestors)) {}

SGIntersectorCImp::~SGIntersectorCImp() = default;

void SGIntersectorCImp::Intersect(const VERTEX3D& from, const VERTEX3D& to, const VERTEX3D& dir, bool twoSided,
                                  bool collectAll, bool nearestOnly) {
  m_Created.clear();
  SGIntersector::Intersect(from, to, dir, twoSided, collectAll, nearestOnly);
  m_Ray = CPickRayState();
  m_Ray.m_vLocalFrom = from;
  m_Ray.m_vLocalTo = to;
  m_Ray.m_vLocalDir = dir;
  m_Ray.m_fLength = (to - from).length();
  m_Ray.m_Segment.SetEnds(from, to);
  for (SGNode* ancestor : m_Ancestors) {
    if (ancestor && ancestor->GetTransform()) EnterMatrix(*ancestor->GetTransform());
  }
}

void SGIntersectorCImp::Query(bool) {
  if (!m_pRoot) return;
  // A ray through a lattice of shared references meets as many paths as the
  // lattice shows objects: such a tree is not picked. Counted once, by its
  // nodes; the scene makes a new intersector when its geometry changes.
  if (m_iFits < 0) m_iFits = InstancesFit(*m_pRoot, "it is not picked") ? 1 : 0;
  if (m_iFits) m_pRoot->accept(*this);
}

// The node's matrix applies first, then the outer ones (row vectors).
void SGIntersectorCImp::EnterMatrix(const MATH_LIB::Matrixd& m) {
  m_Ray.m_matToWorld = m * m_Ray.m_matToWorld;
  m_Ray.m_matToLocal = MATH_LIB::Matrixd::inverse(m_Ray.m_matToWorld);
  m_Ray.m_matDirToWorld = m_Ray.m_matToWorld;
  m_Ray.m_matDirToWorld.setTrans(VERTEX3D());
  m_Ray.m_vLocalFrom = m_Ray.m_matToLocal.preMult(m_vFrom);
  m_Ray.m_vLocalTo = m_Ray.m_matToLocal.preMult(m_vTo);
  m_Ray.m_vLocalDir = m_Ray.m_vLocalTo - m_Ray.m_vLocalFrom;
  m_Ray.m_fLength = m_Ray.m_vLocalDir.length();
  m_Ray.m_vLocalDir.normalize();
  m_Ray.m_Segment.SetEnds(m_Ray.m_vLocalFrom, m_Ray.m_vLocalTo);
}

bool SGIntersectorCImp::Skipped(SGNode& node) const {
  return m_Excluded.count(&node) || node.HasFlag(NodeFlag::kHidden) || node.HasFlag(NodeFlag::kLocked);
}

bool SGIntersectorCImp::EarlyStop() const {
  return !m_bNearestOnly && ((m_bHit && !m_bCollectAll) || (m_bBlocked && m_bCollectAll));
}

void SGIntersectorCImp::apply(SGNode& node) {
  if (Skipped(node)) return;
  VERTEX3D s = m_Ray.m_vLocalFrom, e = m_Ray.m_vLocalTo;
  if (!LineSegment::ClipToBox(s, e, node.GetBoundingBox())) return;
  if (EarlyStop()) return;
  // The ray of the parent's frame comes back when the node is left.
  m_SavedRays.push_back(m_Ray);
  if (node.GetTransform()) EnterMatrix(*node.GetTransform());
  // Attachment boxes are hits of the node at distance 0, ahead of triangles.
  for (auto& entry : node.Attatches()) {
    if (entry.second && m_Ray.m_Segment.IntersectBox(entry.second->GetAttBoundingBox()))
      m_Hits.insert({0.0f, SGHit(&node)});
  }
  traverse(node);
}

void SGIntersectorCImp::leave(SGNode&) {
  m_Ray = m_SavedRays.back();
  m_SavedRays.pop_back();
}

void SGIntersectorCImp::apply(SGRenderable& renderable) {
  if (Skipped(renderable) || EarlyStop()) return;
  if (!m_Ray.m_Segment.IntersectBox(renderable.GetBoundingBox())) return;
  SGGeometryTri* geometry = AsGeometryTri(renderable.Geometry().get());
  if (!geometry) return;
  const CPickRayState saved = m_Ray;
  if (renderable.GetTransform()) EnterMatrix(*renderable.GetTransform());
  m_NodePath.push_back(&renderable);
  for (int i = 0; i < geometry->PrimitiveCount(); ++i) TestTriangle(renderable, *geometry, i);
  m_NodePath.pop_back();
  m_Ray = saved;
}

void SGIntersectorCImp::TestTriangle(SGRenderable& renderable, SGGeometryTri& geometry, int tri) {
  VERTEX3D a, b, c;
  if (!geometry.Att3DByTri(tri, GeoAttr::kPosition, a, b, c)) return;
  const VERTEX3D& o = m_Ray.m_vLocalFrom;
  const VERTEX3D& d = m_Ray.m_vLocalDir;
  const VERTEX3D e = b - a, f = c - a;
  const VERTEX3D p = d ^ f;
  const float det = e * p;
  // Parallel within 1e-5 of the edge lengths' product (a tolerance that does
  // not depend on the model's unit).
  if (!(std::fabs(det) >= 0.00001f * e.length() * f.length()) || det == 0.0f) return;
  const double r = 1.0 / static_cast<double>(det);
  const VERTEX3D tv = o - a;
  const float u = static_cast<float>((tv * p) * r);
  if (u < 0.0f || u > 1.0f) return;
  const VERTEX3D q = tv ^ e;
  const float v = static_cast<float>((d * q) * r);
  if (v < 0.0f || u + v > 1.0f) return;
  const float t = static_cast<float>((f * q) * r);
  if (t < 0.0f) return;
  const VERTEX3D weights(1.0f - u - v, u, v);
  const VERTEX3D local = a * weights.x + b * weights.y + c * weights.z;

  SGAdvanceMaterial* material = renderable.Material().get();
  if (HasCutOutTexture(material)) {
    PixelFloat s;
    if (material->SampleAdvMaterialBaryCoord(&geometry, s, tri, weights, CM_DIFFUSE_TEXTURE) >= 0 && s.a < 0.01f)
      return;
  }

  // The side follows the winding of the world-space corners (a mirroring
  // transform turns the local normal round); the reported normal is the
  // unit normal of that winding.
  VERTEX3D n = e ^ f;
  n.normalize();
  VERTEX3D nw = m_Ray.m_matDirToWorld.preMult(n);
  nw.normalize();
  const VERTEX3D aw = m_Ray.m_matToWorld.preMult(a);
  VERTEX3D g = (m_Ray.m_matToWorld.preMult(b) - aw) ^ (m_Ray.m_matToWorld.preMult(c) - aw);
  g.normalize();
  if (g * nw < 0.0f) n = -n;
  if (!m_bTwoSided && n * d > 0.0f) return;

  const VERTEX3D hit = m_Ray.m_matToWorld.preMult(local);
  const float dist = (hit - m_vFrom).length();
  const float len = (m_vTo - m_vFrom).length();
  if (std::fabs(dist - len) <= kEndTolerance || dist <= kEndTolerance) return;
  ref_pointer<SGRenderableInstance> instance = new SGRenderableInstance(m_NodePath);
  m_Created.push_back(instance);
  m_Hits.insert({dist, SGHit(instance.get(), hit, g, tri, weights, dist)});
  m_bHit = true;
}
