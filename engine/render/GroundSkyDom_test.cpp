// The ground quad and its texture scale, the sky dome's cube map, textures
// and mesh, and the context utilities beside them.
#include "render/GroundSkyDom.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/core/MemManager.h"
#include "objects/cubemap/CubeMap.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "foundation/core/SGTypes.h"
#include "testing/GlTestContext.h"
#include "testing/TestSupport.h"

namespace {

class BoxScene : public FakeScene {
 public:
  SGBoundingBox box{VERTEX3D(-2, 4, 1), VERTEX3D(6, 8, 3)};
  std::vector<ref_pointer<SGTextureImage>> textures;
  SGBoundingBox GetBoundBox() override { return box; }
  void AddTexture(SGTextureImage* t) override { textures.push_back(t); }
  SGTextureImage* FindTexture(std::string name) override {
    for (auto& t : textures)
      if (t->GetName() == name) return t.get();
    return nullptr;
  }
};

SGGeometryTri& Geometry(CGround& g) { return *dynamic_cast<SGGeometryTri*>(g.Geometry().get()); }

// Corner i of the quad after an update (the geometry is indexed again).
VERTEX3D Corner(CGround& g, unsigned i) { return Geometry(g).Vertices()[Geometry(g).Index(i)]; }
VERTEX2D CornerUV(CGround& g, unsigned i) { return Geometry(g).DiffuseCoords()[Geometry(g).Index(i)]; }

TEST(Ground, ANewGroundIsTheGroundMaterialOnSixVertices) {
  ref_pointer<CGround> ground = new CGround();
  EXPECT_EQ(ground->m_Name, "Ground Node");
  SGAdvanceMaterial* m = ground->Material().get();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_Name, "GroundMaterial");
  EXPECT_EQ(m->m_FeatureMask, 64u);
  EXPECT_FLOAT_EQ(m->m_Color[1], 0.47f);
  EXPECT_EQ(Geometry(*ground).VertexCount(), 6);
  EXPECT_EQ(Geometry(*ground).DiffuseCoordCount(), 0);
}

TEST(Ground, TheQuadSitsUnderTheSceneWithWorldAnchoredCoordinates) {
  BoxScene scene;
  scene.radius = 10.0f;
  ref_pointer<CGround> ground = new CGround();
  EXPECT_FALSE(ground->UpdateGround(nullptr, 100.0f));
  ref_pointer<SGRenderableInstance> instance = ground->UpdateGround(&scene, 50.0f);
  ASSERT_TRUE(instance);
  EXPECT_EQ(instance->GetNodePath().size(), 1u);
  EXPECT_FALSE(instance->bFadeOut());
  EXPECT_TRUE(ground->HasFlag(NodeFlag::kNoClip));
  const float h = 1.0f - 0.04f;  // box min z less 0.004 x radius
  const VERTEX3D want[6] = {{2 - 50, 6 - 50, h}, {2 + 50, 6 - 50, h}, {2 + 50, 6 + 50, h},
                            {2 - 50, 6 - 50, h}, {2 + 50, 6 + 50, h}, {2 - 50, 6 + 50, h}};
  for (unsigned i = 0; i < 6; ++i) {
    const VERTEX3D p = Corner(*ground, i);
    EXPECT_NEAR(p.x, want[i].x, 1e-4f);
    EXPECT_NEAR(p.y, want[i].y, 1e-4f);
    EXPECT_NEAR(p.z, want[i].z, 1e-5f);
    // The first update takes the stored scale (0.001).
    EXPECT_NEAR(CornerUV(*ground, i).x, 0.001f * p.x, 1e-6f);
    EXPECT_NEAR(CornerUV(*ground, i).y, 0.001f * p.y, 1e-6f);
  }
  EXPECT_FLOAT_EQ(ground->GetBoundingBox().Min().z, h);

  // The same half-size keeps the scale; doubling it halves the stored scale
  // (the repeats across the quad stay).
  ground->UpdateGround(&scene, 50.0f);
  EXPECT_NEAR(ground->m_fTexScale, 0.001f, 1e-7f);
  ground->UpdateGround(&scene, 100.0f);
  EXPECT_NEAR(ground->m_fTexScale, 0.0005f, 1e-7f);
  // A huge scene's quad stops at the largest half-size.
  ground->UpdateGround(&scene, 5.0e6f);
  EXPECT_NEAR(Corner(*ground, 1).x - Corner(*ground, 0).x, 2.0f * CGround::kMaxHalfSize, 1.0f);
}

TEST(Ground, ATranslucentGroundMaterialTurnsTransparentForGood) {
  BoxScene scene;
  ref_pointer<CGround> ground = new CGround();
  ground->Material()->m_Color[3] = 0.5f;
  ground->UpdateGround(&scene, 10.0f);
  EXPECT_TRUE(ground->Material()->m_FeatureMask & MaterialFeature::kTransparent);
  ground->Material()->m_Color[3] = 1.0f;
  ground->UpdateGround(&scene, 10.0f);
  EXPECT_TRUE(ground->Material()->m_FeatureMask & MaterialFeature::kTransparent);
}

TEST(SkyDome, AFullResetMakesANewCubeMapOfTheOldSize) {
  BoxScene scene;
  ref_pointer<CSkyDom> sky = new CSkyDom(&scene);
  EXPECT_EQ(sky->GetMaterial()->m_FeatureMask, 2u);
  CCubeMap* first = sky->GetCubeMap();
  ASSERT_NE(first, nullptr);
  sky->OnChange(0x100);
  EXPECT_EQ(sky->GetCubeMap(), first);
  ref_pointer<CCubeMap> kept = first;
  sky->OnChange(0xFFFFFFFFu);
  EXPECT_NE(sky->GetCubeMap(), first);
  EXPECT_EQ(sky->GetCubeMap()->GetFaceSize(), 512);
  EXPECT_EQ(sky->UpdateCubeMap(), 512);
}

TEST(SkyDome, AKnownSkyTextureIsTakenWithoutReadingAFileAndAMissingOneGivesNothing) {
  BoxScene scene;
  ref_pointer<SGTextureImage> known = new SGTextureImage(true, GL_TEXTURE_2D);
  known->SetName("/no/such/sky.jpg");
  scene.textures.push_back(known);
  ref_pointer<CSkyDom> sky = new CSkyDom(&scene);
  EXPECT_EQ(sky->LoadSkyTexture("/no/such/sky.jpg").get(), known.get());
  EXPECT_FALSE(sky->LoadSkyTexture("/no/such/other.jpg"));
  EXPECT_EQ(scene.textures.size(), 1u);
  sky->SkyTexture() = known;
  EXPECT_EQ(sky->GetMaterial()->m_DiffuseTex.get(), known.get());
}

TEST(SkyDome, TheRingsRunFromBelowTheHorizonToTheTopAndCloseAroundTheAxis) {
  SkyDomMesh mesh;
  const VERTEX3D centre(1, 2, 3);
  VERTEX3D p, q;
  VERTEX2D uv;
  mesh.Vertex(0, 0, centre, 10.0f, p, uv);
  EXPECT_NEAR(p.x, 1 + 10 * std::cos(DegToRad(-1)), 1e-4f);
  EXPECT_NEAR(p.z, 3 + 10 * std::sin(DegToRad(-1)), 1e-4f);
  mesh.Vertex(0, mesh.m_nSegments, centre, 10.0f, q, uv);
  EXPECT_NEAR((p - q).length(), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(uv.x, 1.0f);
  mesh.Vertex(7, 9, centre, 10.0f, p, uv);  // the top ring
  EXPECT_NEAR(p.z, 13.0f, 1e-4f);
  EXPECT_FLOAT_EQ(uv.y, 1.0f);
  mesh.Vertex(1, 9, centre, 10.0f, p, uv);  // a quarter turn: -y
  EXPECT_LT(p.y, 2.0f - 9.0f);
}

TEST(ContextUtilities, TheRandomNormalMapHoldsUnitNormalsOfTheUpperHemisphere) {
  std::unique_ptr<CMemManager> memory;
  if (!CMemManager::getSingletonPtr()) memory = std::make_unique<CMemManager>(testing_support::MakeTempSubdir("pages"));
  ref_pointer<SGTextureImage> map = BuildRandNormalMap();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->GetName(), "randnormalmap");
  EXPECT_EQ(map->GetID(), 0u);
  TextureMap* pixels = map->GetTextureMap();
  ASSERT_EQ(pixels->Width(), 512);
  ASSERT_EQ(pixels->Height(), 512);
  EXPECT_EQ(pixels->m_nInternalFormat, static_cast<uint32_t>(GL_RGB8));
  EXPECT_EQ(pixels->m_nBpp, 3u);
  int outside = 0;
  for (int i = 0; i < 512; i += 3) {
    for (int j = 0; j < 512; j += 5) {
      const PixelFloat c = pixels->GetFloatData(i, j);
      // Beyond what rounding the bytes explains, the normal has no z.
      if (c.r * c.r + c.g * c.g > 1.02f) {
        EXPECT_EQ(c.b, 0.0f);
        ++outside;
      } else if (c.r * c.r + c.g * c.g < 0.98f) {
        EXPECT_NEAR(c.r * c.r + c.g * c.g + c.b * c.b, 1.0f, 0.02f);
      }
    }
  }
  EXPECT_GT(outside, 0);
}

TEST(ContextUtilities, AnEmbeddedPngIsCopiedOutAndAMissingOneFails) {
  unsigned char* bytes = nullptr;
  const int length = LoadPNGResource(&bytes, 130);
  ASSERT_GT(length, 8);
  EXPECT_EQ(bytes[1], 'P');
  EXPECT_EQ(bytes[2], 'N');
  delete[] bytes;
  bytes = nullptr;
  EXPECT_EQ(LoadPNGResource(&bytes, 4242), -1);
  EXPECT_NE(bytes, nullptr);  // the caller frees what it was given
  delete[] bytes;
  EXPECT_FLOAT_EQ(DegToRad(180.0f), 3.1415927f);
}

}  // namespace
