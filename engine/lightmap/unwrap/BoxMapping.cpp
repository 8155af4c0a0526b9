// Box-mapped diffuse texture coordinates for the scene graph: the charts of
// the box unwrapper, each laid out from its own lower corner in world units.

#include "foundation/params/BakingParam.h"
#include "lightmap/data/LightMapedModel.h"
#include "lightmap/unwrap/ModelUnwraper.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/SceneHooks.h"

namespace {

HRESULT BoxMapGeometry(SGGeometryTri& geometry) {
  // Without bake record the adapter writes into the diffuse coordinates.
  ref_pointer<LightMapedModel_RavelSG> model =
      new LightMapedModel_RavelSG(&geometry, nullptr, MATH_LIB::Matrixd(), nullptr, false);
  InputStageParam param;
  ref_pointer<CModelUnwraper_Box> unwrapper = new CModelUnwraper_Box(model.get(), &param);
  // Diffuse coordinates follow the box faces, as a material's texture
  // expects; grid charts are a lightmap's concern.
  unwrapper->m_bGridCharts = false;
  const HRESULT built = unwrapper->BuildAndPack();
  for (const auto& chart : unwrapper->m_groups) {
    const std::vector<VERTEX2D>& flat = chart->m_planarCoords;
    if (flat.size() != 3 * chart->m_triangles.size()) continue;
    for (size_t k = 0; k < chart->m_triangles.size(); ++k)
      model->setTriangleUV(chart->m_triangles[k]->m_nIndex, flat[3 * k] - chart->m_min, flat[3 * k + 1] - chart->m_min,
                           flat[3 * k + 2] - chart->m_min);
  }
  return built;
}

const bool kInstalled = [] {
  GetSceneGraphHooks().boxMapUV = BoxMapGeometry;
  return true;
}();

}  // namespace
