// The lightmapped-model adapter over a renderable instance: the same
// triangles, UVs and normals as the geometry, with and without a bake
// record, mirrored and not; its samplers and texture pins.

#include "lightmap/data/LightMapedModel.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "lightmap/data/LightMapTestSupport.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

using MATH_LIB::Matrixd;

// A unit square in the xy plane as two indexed triangles, normals +z,
// diffuse coordinates equal to x and y.
ref_pointer<SGGeometryTri> Square() {
  ref_pointer<SGGeometryTri> g(new SGGeometryTri());
  g->Vertices() = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  g->Normals().assign(4, VERTEX3D(0, 0, 1));
  g->DiffuseCoords() = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  g->Indices() = {0, 1, 2, 0, 2, 3};
  return g;
}

const int kCorners[6] = {0, 1, 2, 0, 2, 3};

class Adapter : public lightmap_test::LightMapTest {
 protected:
  // An instance of the square under a root, placed by `world`.
  ref_pointer<SGRenderableInstance> Instance(const Matrixd& world, SGAdvanceMaterial* material = nullptr) {
    m_geometry = Square();
    m_root = new SGNode();
    m_renderable = new SGRenderable(m_geometry.get(), material);
    m_root->AddChild(m_renderable);
    m_renderable->GetOrCreateTransform() = world;
    return new SGRenderableInstance({m_root.get(), m_renderable.get()});
  }

  ref_pointer<SGGeometryTri> m_geometry;
  ref_pointer<SGNode> m_root;
  ref_pointer<SGRenderable> m_renderable;
};

TEST_F(Adapter, ShowsTheGeometryOfTheInstance) {
  const VERTEX2D square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  struct Case {
    const char* what;
    Matrixd world;
    bool withRecord;
    float normalZ;  // the z of every vertex normal seen through the adapter
  };
  const Case cases[] = {
      {"placed, diffuse UVs", Matrixd::translate(5, 0, 0), false, 1.0f},
      {"placed, bake record", Matrixd::translate(5, 0, 0), true, 1.0f},
      // A mirror across x leaves the square facing up: its normals stay.
      {"mirrored, diffuse UVs", Matrixd::scale(-1, 1, 1), false, 1.0f},
      {"mirrored, bake record", Matrixd::scale(-1, 1, 1), true, 1.0f},
  };
  for (const Case& c : cases) {
    ref_pointer<SGRenderableInstance> inc = Instance(c.world);
    ref_pointer<LightMapedModel_RavelSG> model = LightMapedModel_RavelSG::ForInstance(*inc, c.withRecord);
    ASSERT_TRUE(model) << c.what;
    EXPECT_EQ(model->bNormalFlip(), c.world.det3() < 0.0f) << c.what;
    EXPECT_EQ(model->getTriangleCount(), 2) << c.what;
    ASSERT_EQ(model->getVertexCount(), 6) << c.what << ": plain arrays";
    EXPECT_EQ(model->GetBakeInfo() != nullptr, c.withRecord);
    for (int t = 0; t < 2; ++t) {
      VERTEX3D p[3];
      VERTEX2D uv[3];
      ASSERT_EQ(model->getTriangleVertex(t, &p[0], &p[1], &p[2]), S_OK);
      ASSERT_EQ(model->getTriangleUV(t, &uv[0], &uv[1], &uv[2]), S_OK);
      for (int k = 0; k < 3; ++k) {
        const int corner = kCorners[3 * t + k];
        const VERTEX3D expected(square[corner].x, square[corner].y, 0);
        EXPECT_EQ(p[k], expected) << c.what;
        // A new bake record holds (0, 0) per vertex; else the diffuse UVs.
        EXPECT_EQ(uv[k], c.withRecord ? VERTEX2D() : square[corner]) << c.what;
        VERTEX3D n;
        ASSERT_EQ(model->getVertexNormal(3 * t + k, &n), S_OK);
        EXPECT_EQ(n, VERTEX3D(0, 0, c.normalZ)) << c.what;
      }
    }
    ASSERT_EQ(model->setTriangleUV(1, {0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}), S_OK);
    VERTEX2D a, b, last;
    model->getTriangleUV(1, &a, &b, &last);
    EXPECT_EQ(last, VERTEX2D(0.5f, 0.6f));
    if (c.withRecord) {
      EXPECT_EQ(model->GetBakeInfo()->LMUV()[5], VERTEX2D(0.5f, 0.6f));
      EXPECT_EQ(m_geometry->DiffuseCoords()[5], square[3]) << "the diffuse UVs stay";
    } else {
      EXPECT_EQ(m_geometry->DiffuseCoords()[5], VERTEX2D(0.5f, 0.6f));
    }
    VERTEX3D world, back, dir;
    const VERTEX3D corner(1, 1, 0), axis(1, 0, 0);
    model->localToWorld(&corner, &world);
    EXPECT_EQ(world, corner * c.world);
    model->worldToLocal(&world, &back);
    EXPECT_EQ(back, corner);
    model->localToWorldDir(&axis, &dir);
    EXPECT_EQ(dir, VERTEX3D(c.world(0, 0), 0, 0)) << "no translation";
  }
}

TEST_F(Adapter, AStoredNormalIsReturnedAsItIsWithoutTheFlipState) {
  ref_pointer<SGGeometryTri> g = Square();
  g->Normals()[2] = VERTEX3D(0, 0, -1);  // against the winding
  LightMapedModel_RavelSG plain(g.get(), nullptr, Matrixd(), nullptr, false);
  LightMapedModel_RavelSG flipped(g.get(), nullptr, Matrixd(), nullptr, true);
  VERTEX3D n;
  plain.getVertexNormal(2, &n);
  EXPECT_EQ(n, VERTEX3D(0, 0, -1));
  flipped.getVertexNormal(2, &n);
  EXPECT_EQ(n, VERTEX3D(0, 0, 1));
  flipped.getVertexNormal(0, &n);
  EXPECT_EQ(n, VERTEX3D(0, 0, 1));
  EXPECT_EQ(flipped.getVertexNormal(6, &n), E_FAIL);
}

TEST_F(Adapter, TheBakeRecordIsSizedToTheVertices) {
  ref_pointer<SGGeometryTri> g = Square();
  g->ConvertToArrays();
  ref_pointer<BakeInfo> kept(new BakeInfo({}, 6, BAKE_INFO_LIGHTMAP));
  kept->LMUV()[4] = VERTEX2D(0.7f, 0.8f);
  LightMapedModel_RavelSG a(g.get(), kept.get(), Matrixd(), nullptr, false);
  EXPECT_EQ(kept->LMUV()[4], VERTEX2D(0.7f, 0.8f));

  ref_pointer<BakeInfo> resized(new BakeInfo({}, 3, BAKE_INFO_LIGHTMAP));
  resized->LMUV()[1] = VERTEX2D(0.7f, 0.8f);
  LightMapedModel_RavelSG b(g.get(), resized.get(), Matrixd(), nullptr, false);
  EXPECT_EQ(resized->LMUV(), std::vector<VERTEX2D>(6));

  // Scale (2, 2, 2): the squared length of the scale vector, 12.
  LightMapedModel_RavelSG scaled(g.get(), nullptr, Matrixd::scale(2, 2, 2), nullptr, false);
  EXPECT_FLOAT_EQ(scaled.m_fEstArea, 12.0f);

  // The owning-group link is dropped with the adapter.
  {
    LightMapedModel_RavelSG owned(g.get(), kept.get(), Matrixd(), nullptr, false);
    kept->m_pBakeGroup = &owned;
  }
  EXPECT_EQ(kept->m_pBakeGroup, nullptr);
}

TEST_F(Adapter, UVAccessStaysInsideAShortRecord) {
  // Without normals the record is not sized; the adapter must not run past it.
  ref_pointer<SGGeometryTri> g = Square();
  g->Normals().clear();
  ref_pointer<BakeInfo> shortRecord(new BakeInfo({}, 4, BAKE_INFO_LIGHTMAP));
  LightMapedModel_RavelSG model(g.get(), shortRecord.get(), Matrixd(), nullptr, false);
  VERTEX2D a, b, c;
  EXPECT_EQ(model.getTriangleUV(0, &a, &b, &c), S_OK);
  EXPECT_EQ(model.getTriangleUV(1, &a, &b, &c), E_FAIL);
  EXPECT_EQ(model.setTriangleUV(1, a, b, c), E_FAIL);
  EXPECT_EQ(model.setVertexUV(4, a), E_FAIL);
  EXPECT_EQ(shortRecord->LMUV().size(), 4u);
  VERTEX3D n;
  EXPECT_EQ(model.getVertexNormal(0, &n), E_FAIL);

  // Without a record a geometry without diffuse coordinates gets them.
  ref_pointer<SGGeometryTri> bare = Square();
  bare->DiffuseCoords().clear();
  LightMapedModel_RavelSG boxMapped(bare.get(), nullptr, Matrixd(), nullptr, false);
  EXPECT_EQ(bare->DiffuseCoordCount(), 6);
  ASSERT_EQ(boxMapped.setTriangleUV(0, {0.5f, 0.5f}, {1, 1}, {0, 1}), S_OK);
  EXPECT_EQ(bare->DiffuseCoords()[0], VERTEX2D(0.5f, 0.5f));
}

TEST_F(Adapter, SamplersReadTheMaterial) {
  ref_pointer<SGGeometryTri> g = Square();
  const VERTEX3D centre(1 / 3.0f, 1 / 3.0f, 1 / 3.0f);
  LightMapedModel_RavelSG bare(g.get(), nullptr, Matrixd(), nullptr, false);
  PixelFloat colour;
  unsigned char alpha = 0;
  ASSERT_EQ(bare.sampleDiffuse(0, &centre, &colour), S_OK);
  EXPECT_EQ(colour, PixelFloat(0, 0, 0, 1));
  ASSERT_EQ(bare.sampleAlpha(0, &centre, &alpha), S_OK);
  EXPECT_EQ(alpha, 255);
  bare.sampleSelfIllum(0, &centre, &colour);
  EXPECT_EQ(colour, PixelFloat(0, 0, 0, 1));

  ref_pointer<SGAdvanceMaterial> material(new SGAdvanceMaterial());
  const float tint[4] = {0.5f, 0.25f, 1.0f, 0.4f};
  std::copy(tint, tint + 4, material->m_Color);
  material->m_SelfIllumColor[0] = 1.0f;
  material->m_SelfIllumColor[1] = 0.5f;
  material->m_SelfIllumIntensity = 2.0f;
  material->m_FeatureMask |= MaterialFeature::kSelfIllumColor;
  LightMapedModel_RavelSG model(g.get(), nullptr, Matrixd(), material.get(), false);
  model.sampleDiffuse(0, &centre, &colour);
  EXPECT_EQ(colour, PixelFloat(0.5f, 0.25f, 1.0f, 0.4f));
  model.sampleAlpha(0, &centre, &alpha);
  EXPECT_EQ(alpha, 102);
  model.sampleSelfIllum(0, &centre, &colour);
  EXPECT_EQ(colour, PixelFloat(2.0f, 1.0f, 0.0f, 1.0f));

  ref_pointer<SGTextureImage> texture(new SGTextureImage(false));
  ASSERT_EQ(texture->GetTextureMap()->AllocByInternalFormat(GL_RGBA8, 2, 2), S_OK);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) texture->GetTextureMap()->SetFloatData(r, c, PixelFloat(1.0f, 0.0f, 1.0f, 1.0f));
  material->SetComponentTex(texture.get(), CM_DIFFUSE_TEXTURE);
  model.sampleDiffuse(0, &centre, &colour);
  EXPECT_EQ(colour, PixelFloat(0.5f, 0.0f, 1.0f, 0.4f));
}

TEST_F(Adapter, PinnedTexturesAreSampledWithoutPagingFromParallelLoops) {
  ref_pointer<SGAdvanceMaterial> material(new SGAdvanceMaterial());
  ref_pointer<SGTextureImage> diffuse(new SGTextureImage(false));
  ASSERT_EQ(diffuse->GetTextureMap()->AllocByInternalFormat(GL_RGBA8, 4, 4), S_OK);
  material->SetComponentTex(diffuse.get(), CM_DIFFUSE_TEXTURE);
  ref_pointer<SGRenderableInstance> inc = Instance(Matrixd(), material.get());
  ref_pointer<LightMapedModel_RavelSG> model = LightMapedModel_RavelSG::ForInstance(*inc, true);
  ref_pointer<SGTextureImage> lightmap(new SGTextureImage(false));
  ASSERT_EQ(lightmap->GetTextureMap()->AllocByInternalFormat(GL_RGB8, 4, 4), S_OK);
  model->GetBakeInfo()->Lightmap() = lightmap;

  // Other instances of the geometry with lightmaps of their own: an
  // adapter's pins must not grow with the number of instances.
  std::vector<ref_pointer<SGNode>> others;
  for (int i = 0; i < 3; ++i) {
    others.emplace_back(new SGNode());
    m_geometry->GetOrCreateBakInfo({others.back().get()}, BAKE_INFO_LIGHTMAP)->Lightmap() = lightmap;
  }

  LightMapedModel::LockerList lockers;
  ASSERT_EQ(model->lockTextures(CM_DIFFUSE_TEXTURE | CM_SELFILLUM_TEXTURE, &lockers), S_OK);
  ASSERT_EQ(lockers.size(), 2u) << "the diffuse texture and the instance's lightmap";
  EXPECT_TRUE(m_manager.IsLocked(diffuse->GetTextureMap()));
  EXPECT_TRUE(m_manager.IsLocked(lightmap->GetTextureMap()));
  lockers.clear();

  // Paged out after the pins: sampling inside a parallel region must not
  // page it back (that would end the process).
  diffuse->GetTextureMap()->PutToDisk();
  const VERTEX3D centre(1 / 3.0f, 1 / 3.0f, 1 / 3.0f);
  PixelFloat colour;
  CMemManager::BeginParallel();
  model->sampleDiffuse(0, &centre, &colour);
  CMemManager::EndParallel();
  EXPECT_FALSE(diffuse->GetTextureMap()->IsInMem());
}

}  // namespace
