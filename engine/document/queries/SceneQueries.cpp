// SceneData: counts and measures of the scene for the hosts' information
// pages and the viewer. UI thread only.

#include <algorithm>
#include <cfloat>

#include "document/SceneData.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGTextureManager.h"

using namespace TirvaneEngineAPI;

int SceneData::CountNodes(SGNode* node) {
  if (!node) node = m_Root.get();
  if (!node) return 0;
  SGRenIncCollector collector(1);
  node->accept(collector);
  return static_cast<int>(collector.m_Instances.size());
}

int SceneData::CountFaces(SGNode* node) {
  if (!node) node = m_Root.get();
  if (!node) return 0;
  SGRendCollector collector(1);
  node->accept(collector);
  return static_cast<int>(collector.m_uTriangles);
}

bool SceneData::HasRenderables() { return m_Root && CountFaces(m_Root.get()) != 0; }

bool SceneData::HasEmissiveMaterial() {
  // The library as it stands: no rebuild for this question.
  for (const auto& [name, material] : m_MaterialLib) {
    if (material && material->IsEmission()) return true;
  }
  return false;
}

float SceneData::GetMinHeight() {
  if (m_NodeVector.empty()) InitNodeVec();
  float lowest = FLT_MAX;
  for (const auto& instance : m_NodeVector) {
    auto* geometry = instance ? dynamic_cast<SGGeometryTri*>(instance->GetGeometry()) : nullptr;
    if (!geometry) continue;
    const MATH_LIB::Matrixd m = instance->GetWorldMatrix(VERTEX3D(0, 0, 0));
    for (const VERTEX3D& v : geometry->Vertices()) {
      const double z = double(v.x) * m[2] + double(v.y) * m[6] + double(v.z) * m[10] + m[14];
      const double w = double(v.x) * m[3] + double(v.y) * m[7] + double(v.z) * m[11] + m[15];
      if (w != 0.0) lowest = std::min(lowest, static_cast<float>(z / w));
    }
  }
  return lowest;
}

std::vector<ref_pointer<SGRenderable>> SceneData::CollectNodeListRenderables(const std::vector<SGNode*>& nodes) {
  SGRendCollector collector(1);
  for (SGNode* node : nodes) {
    if (node) node->accept(collector);
  }
  return collector.m_Renderables;
}

int SceneData::CountTextures(SGNode* node) {
  if (!node) return m_TextureManager->GetCount();
  // A scratch manager keeps the distinct textures met below the node.
  SGTextureManager found;
  SGTextureCollector collector(found);
  node->accept(collector);
  return found.GetCount();
}
