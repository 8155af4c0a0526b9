// The kd tree over a scene graph: collecting the static triangle instances,
// the triangle budget and the world-space triangles.

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/system/Timer.h"
#include "foundation/system/UICallBack.h"
#include "lightmap/rays/KdTree.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

unsigned TriangleCountOf(SGRenderableInstance& instance) {
  const SGGeometryTri* g = getGeometryTri(&instance);
  return g ? static_cast<unsigned>(g->PrimitiveCount()) : 0u;
}

std::string NameOf(SGRenderableInstance& instance) {
  SGRenderable* r = instance.GetRenderable();
  return r ? r->m_Name : std::string();
}

// The message of a budget that left objects out: how many triangles and
// which objects (the first few by name).
std::string LeftOutCaption(const CKdBuildReport& report) {
  std::string text = "Ray tree: " + std::to_string(report.m_nLeftOutInstances) + " objects with " +
                     std::to_string(report.m_nLeftOutTriangles) + " triangles left out of the shadows and rays:";
  const size_t shown = std::min<size_t>(report.m_LeftOutNames.size(), 10);
  for (size_t i = 0; i < shown; ++i) text += (i ? ", " : " ") + report.m_LeftOutNames[i];
  if (report.m_LeftOutNames.size() > shown)
    text += " and " + std::to_string(report.m_LeftOutNames.size() - shown) + " more";
  return text;
}

}  // namespace

RenIncVector FilterRenIncs(RenIncVector& instances, unsigned& count, unsigned limit) {
  SortByEstArea(instances);
  RenIncVector kept;
  count = 0;
  for (const auto& instance : instances) {
    if (count >= limit) continue;
    kept.push_back(instance);
    count += TriangleCountOf(*instance);
  }
  return kept;
}

void CKdTree::CollectFromScene(SGNode* root, UICallBack* callback, const CKdBuildParams& params,
                               std::vector<VERTEX3D>& corners, std::vector<uint8_t>& opaque) {
  SGRenIncCollector collector(7);
  root->accept(collector);
  unsigned count = 0;
  m_Instances = FilterRenIncs(collector.m_Instances, count, std::min(params.m_nBudget, kKdMaxTriangles));
  // The budget lets its last object cross it; the index limit does not.
  if (count > kKdMaxTriangles) {
    count -= TriangleCountOf(*m_Instances.back());
    m_Instances.pop_back();
  }

  // Report what the budget left out, by name.
  m_Report.m_nKeptInstances = static_cast<int>(m_Instances.size());
  for (size_t i = m_Instances.size(); i < collector.m_Instances.size(); ++i) {
    SGRenderableInstance& left = *collector.m_Instances[i];
    ++m_Report.m_nLeftOutInstances;
    m_Report.m_nLeftOutTriangles += TriangleCountOf(left);
    m_Report.m_LeftOutNames.push_back(NameOf(left));
  }
  if (m_Report.m_nLeftOutInstances > 0) {
    const std::string caption = LeftOutCaption(m_Report);
    std::printf("%s\n", caption.c_str());
    if (callback) callback->BeginProgress(caption.c_str());
  }

  // Bases: an instance's triangles follow those of the instances before it.
  const size_t instances = m_Instances.size();
  std::vector<size_t> base(instances + 1, 0);
  for (size_t i = 0; i < instances; ++i) base[i + 1] = base[i] + TriangleCountOf(*m_Instances[i]);
  corners.resize(base[instances] * 3);
  opaque.resize(base[instances]);
  m_TriData.resize(base[instances]);
  m_InstanceFirst.clear();
  for (size_t i = 0; i < instances; ++i) {
    if (base[i + 1] > base[i])
      m_InstanceFirst.push_back({static_cast<uint32_t>(base[i]), m_Instances[i].get(), m_Instances[i]->GetRenderable()});
  }

  // World corners, read once per instance with its matrix and material.
#pragma omp parallel for schedule(dynamic, 1) if (base[instances] > static_cast<size_t>(kKdParallelTriangles))
  for (long i = 0; i < static_cast<long>(instances); ++i) {
    SGRenderableInstance* instance = m_Instances[i].get();
    const SGGeometryTri* g = getGeometryTri(instance);
    const SGAdvanceMaterial* material = getAdvMat(instance);
    // Without transparency the surface blocks all light; transparent with
    // opacity 1 it still ends collecting queries.
    uint8_t surface = kKdSurfaceDefault;
    if (material && (material->m_FeatureMask & MaterialFeature::kTransparent))
      surface = material->IsTransparent() ? 0 : kKdSurfaceOpaque;
    const MATH_LIB::Matrixd world = instance->GetWorldMatrix(VERTEX3D());
    // A mirroring matrix reverses the winding, not the side the surface
    // shows (the view draws it from the same side as the unmirrored model).
    if (world.det3() < 0.0f) surface |= kKdSurfaceMirrored;
    const int tris = static_cast<int>(base[i + 1] - base[i]);
    for (int j = 0; j < tris; ++j) {
      const size_t index = base[i] + j;
      VERTEX3D a, b, c;
      if (!g->Att3DByTri(j, GeoAttr::kPosition, a, b, c)) a = b = c = VERTEX3D();
      corners[3 * index] = world.preMult(a);
      corners[3 * index + 1] = world.preMult(b);
      corners[3 * index + 2] = world.preMult(c);
      opaque[index] = surface;
      CPerTriData& data = m_TriData[index];
      data.m_pInstance = instance;
      data.m_nTriangle = static_cast<uint32_t>(j);
      data.m_nSurface = surface;
    }
  }
}

SGRenderableInstance* CKdTree::InstanceOf(uint32_t index, uint32_t& triangle, SGRenderable** renderable) const {
  triangle = index;
  if (renderable) *renderable = nullptr;
  if (m_InstanceFirst.empty()) return nullptr;
  // The last instance whose first index is at most index.
  const auto after = std::upper_bound(m_InstanceFirst.begin(), m_InstanceFirst.end(), index,
                                      [](uint32_t i, const InstanceRange& r) { return i < r.first; });
  if (after == m_InstanceFirst.begin()) return nullptr;
  triangle = index - (after - 1)->first;
  if (renderable) *renderable = (after - 1)->renderable;
  return (after - 1)->instance;
}

CKdTree::CKdTree(SGNode* root, UICallBack* callback, const CKdBuildParams& params) {
  CTimeCounter timer("BuildCKdTree");
  if (!root) return;
  std::vector<VERTEX3D> corners;
  std::vector<uint8_t> opaque;
  CollectFromScene(root, callback, params, corners, opaque);
  if (!m_Instances.empty()) BuildFromTriangles(corners, opaque, params);
  if (callback && m_Report.m_nLeftOutInstances > 0) callback->EndProgress();
}
