// Box-mapped texture coordinates of the scene graph, and the coordinates and
// tangents a material makes a geometry generate.

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/MathHelpers.h"
#include "lightmap/data/LightMapTestSupport.h"
#include "lightmap/unwrap/ArchTestScenes.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace {

class BoxMapping : public lightmap_test::LightMapTest {};

TEST_F(BoxMapping, EverySideGetsItsFlatWorldCoordinates) {
  arch_test::MeshBuilder mesh;
  mesh.Box(VERTEX3D(5, 5, 5), VERTEX3D(6, 7, 8));
  ref_pointer<SGGeometryTri> g = mesh.Build();
  ASSERT_EQ(g->BoxMapUV(), 0);
  EXPECT_FALSE(g->bIndexed());
  ASSERT_EQ(g->DiffuseCoordCount(), g->VertexCount());
  for (int t = 0; t < g->PrimitiveCount(); ++t) {
    VERTEX3D a, b, c;
    g->Att3DByTri(t, GeoAttr::kPosition, a, b, c);
    const VERTEX2D* uv = g->DiffuseCoordBuffer() + 3 * t;
    // World units from each side's lower corner: same area, no negative
    // coordinate, no side longer than the box.
    EXPECT_NEAR(ComputeAreaForTriangle(VERTEX3D(uv[0].x, uv[0].y, 0), VERTEX3D(uv[1].x, uv[1].y, 0),
                                       VERTEX3D(uv[2].x, uv[2].y, 0)),
                ComputeAreaForTriangle(a, b, c), 1e-4f);
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(uv[k].x, -1e-5f);
      EXPECT_GE(uv[k].y, -1e-5f);
      EXPECT_LE(std::max(uv[k].x, uv[k].y), 3.0f + 1e-5f);
    }
  }
}

TEST_F(BoxMapping, AMaterialMakesTheGeometryFitIt) {
  ref_pointer<SGTextureImage> texture = new SGTextureImage(true);
  struct Case {
    const char* what;
    unsigned slot;      // 0: no texture
    bool withCoords;
    bool generated;
    bool coords, tangents;  // after the call
  };
  const Case cases[] = {
      {"diffuse texture, no coordinates", CM_DIFFUSE_TEXTURE, false, true, true, false},
      {"diffuse texture, coordinates", CM_DIFFUSE_TEXTURE, true, false, true, false},
      {"no texture", 0, false, false, false, false},
      {"normal map, no coordinates", CM_NORMAL_MAP, false, true, true, true},
      {"normal map, coordinates", CM_NORMAL_MAP, true, true, true, true},
  };
  for (const Case& k : cases) {
    arch_test::MeshBuilder mesh;
    mesh.Box(VERTEX3D(0, 0, 0), VERTEX3D(1, 1, 1));
    ref_pointer<SGGeometryTri> g = mesh.Build();
    if (k.withCoords) g->InitBuffer(GeoAttr::kDiffuseCoord, static_cast<unsigned>(g->VertexCount()));
    ref_pointer<SGAdvanceMaterial> material = new SGAdvanceMaterial();
    if (k.slot) material->SetComponentTex(texture.get(), k.slot);
    EXPECT_EQ(g->VerifyCoords(material.get()), k.generated) << k.what;
    EXPECT_EQ(g->DiffuseCoordCount() > 0, k.coords) << k.what;
    EXPECT_EQ(g->TangentCount() == g->VertexCount(), k.tangents) << k.what;
    EXPECT_FALSE(g->VerifyCoords(material.get())) << k.what << ": nothing left to make";
  }
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  EXPECT_FALSE(g->VerifyCoords(nullptr));
}

}  // namespace
