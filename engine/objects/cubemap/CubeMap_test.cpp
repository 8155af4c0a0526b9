#include "objects/cubemap/CubeMap.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "TestSupport.h"
#include "objects/cubemap/CubeFaceTarget.h"
#include "platform/Random.h"

namespace {

class CubeMapTest : public ::testing::Test {
 protected:
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

void ExpectDirection(const VERTEX3D& d, float x, float y, float z, const char* what) {
  VERTEX3D e(x, y, z);
  e.normalize();
  EXPECT_NEAR(d.x, e.x, 1e-6f) << what;
  EXPECT_NEAR(d.y, e.y, 1e-6f) << what;
  EXPECT_NEAR(d.z, e.z, 1e-6f) << what;
}

// A texel of face f at (row, column) that no other texel of the cube shares.
PixelFloat Marker(int face, int row, int column) {
  return PixelFloat(face / 5.0f, row / 7.0f, column / 7.0f, ((face + row + column) % 4) / 3.0f);
}

void FillFaces(CCubeMap& cube) {
  for (int f = 0; f < 6; ++f) {
    TextureMap& store = *cube.GetFace(f)->GetPixelStore();
    for (int r = 0; r < store.Height(); ++r)
      for (int c = 0; c < store.Width(); ++c) store.SetFloatData(r, c, Marker(f, r, c));
  }
}

}  // namespace

// ---- sizes, directions and the saved orientation -------------------------------------

TEST_F(CubeMapTest, FaceSizeIsAMultipleOfFourAndANewCubeHasNoTexture) {
  ref_pointer<CCubeMap> cube = new CCubeMap();
  EXPECT_EQ(cube->GetFaceSize(), 512);
  EXPECT_EQ(cube->GetTexture(), 0u);
  EXPECT_EQ(cube->GetFace(0), nullptr);
  EXPECT_EQ(cube->SetFaceSize(130), 128);
  EXPECT_EQ(cube->SetFaceSize(3), 0);
  EXPECT_EQ(cube->SaveFace("x.png", 0), E_FAIL) << "no faces yet";
  EXPECT_EQ(cube->SaveFace("x.png", 6), E_INVALIDARG);
}

TEST_F(CubeMapTest, FaceDirectionsFollowTheWayGLSamplesEachFace) {
  struct Case {
    float u, v;
    int face;
    float x, y, z;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 0, 1, 0, 0},     {0.5f, 0.5f, 1, -1, 0, 0},    {0.5f, 0.5f, 2, 0, 1, 0},
      {0.5f, 0.5f, 3, 0, -1, 0},    {0.5f, 0.5f, 4, 0, 0, 1},     {0.5f, 0.5f, 5, 0, 0, -1},
      // The first texel corner of each face (s = t = 0).
      {0, 0, 0, 1, 1, 1},           {0, 0, 1, -1, 1, -1},         {0, 0, 2, -1, 1, -1},
      {0, 0, 3, -1, -1, 1},         {0, 0, 4, -1, 1, 1},          {0, 0, 5, 1, 1, -1},
      {1, 0.5f, 4, 1, 0, 1},        {0.5f, 1, 2, 0, 1, 1},
  };
  for (const Case& c : cases) {
    VERTEX3D d;
    CubeFaceDirection(VERTEX2D(c.u, c.v), c.face, d);
    ExpectDirection(d, c.x, c.y, c.z, ("face " + std::to_string(c.face)).c_str());
  }
}

TEST_F(CubeMapTest, SavedFacesAreTurnedAsTheTourShowsThem) {
  // A 2 x 2 face with rows (a, b) and (c, d).
  const char face[2][3] = {"ab", "cd"};
  struct Case {
    int face;
    const char* rows;  // the saved rows, one after the other
  };
  const Case cases[] = {{0, "bdac"}, {1, "cadb"}, {2, "abcd"}, {3, "dcba"}, {4, "bdac"}, {5, "bdac"}};
  for (const Case& c : cases) {
    std::string saved;
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        int row = 0, column = 0;
        SaveFaceSource(c.face, 2, i, j, row, column);
        saved += face[row][column];
      }
    }
    EXPECT_EQ(saved, c.rows) << "face " << c.face;
  }
}

// ---- on the GL context ------------------------------------------------------------------

TEST_F(CubeMapTest, FacesUploadAndReadBackAsTheirDataForByteAndFloatLayouts) {
  TIRVANE_REQUIRE_GL();
  struct Case {
    const char* what;
    int internal, format, type;
  };
  const Case cases[] = {{"rgba8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, {"rgba32f", GL_RGBA32F, GL_RGBA, GL_FLOAT}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ref_pointer<CCubeMap> cube = new CCubeMap();
    cube->SetFaceSize(8);
    cube->CreateFaces(k.internal, k.format, k.type, true);
    ASSERT_NE(cube->GetTexture(), 0u);
    FillFaces(*cube);
    cube->UploadFaces();
    // What the stores held goes away; the texture must give it back.
    for (int f = 0; f < 6; ++f) cube->GetFace(f)->GetPixelStore()->SetFloatData(3, 3, PixelFloat(1, 1, 1, 1));
    cube->DownloadFaces();
    for (int f = 0; f < 6; ++f) {
      TextureMap& store = *cube->GetFace(f)->GetPixelStore();
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
          const PixelFloat want = Marker(f, r, c), got = store.GetFloatData(r, c);
          const float tolerance = k.type == GL_FLOAT ? 0.0f : 0.5f / 255.0f;
          ASSERT_NEAR(got.r, want.r, tolerance) << f << " " << r << " " << c;
          ASSERT_NEAR(got.g, want.g, tolerance) << f << " " << r << " " << c;
          ASSERT_NEAR(got.b, want.b, tolerance) << f << " " << r << " " << c;
          ASSERT_NEAR(got.a, want.a, tolerance) << f << " " << r << " " << c;
        }
      }
    }
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(bound, 0) << "the binding is left as found";
  }
}

TEST_F(CubeMapTest, FacesAreMadeOnceAndDescribeTheirTarget) {
  TIRVANE_REQUIRE_GL();
  ref_pointer<CCubeMap> cube = new CCubeMap();
  cube->SetFaceSize(16);
  cube->CreateFaces(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false);
  const uint32_t texture = cube->GetTexture();
  CCubeMapFace* first = cube->GetFace(5);
  cube->SetFaceSize(32);
  cube->CreateFaces(GL_RGBA32F, GL_RGBA, GL_FLOAT, true);
  EXPECT_EQ(cube->GetTexture(), texture);
  EXPECT_EQ(cube->GetFace(5), first);
  EXPECT_EQ(first->GetAttType(), 0x851Au);
  EXPECT_EQ(first->GetID(), texture);
  EXPECT_EQ(first->Width(), 16) << "faces keep the size they were made with";
  EXPECT_EQ(first->InternalFormat(), static_cast<uint32_t>(GL_RGBA8));
  EXPECT_FALSE(first->HasPixels());
  EXPECT_TRUE(first->Validate());
  cube->DownloadFaces();  // faces without pixels are skipped
  EXPECT_EQ(cube->SaveFace(testing_support::TestTempDir() + "none.png", 5), E_FAIL);
  cube->ReleaseFaces();
  EXPECT_EQ(cube->GetFace(5), nullptr);
  EXPECT_EQ(cube->GetTexture(), texture);
}

TEST_F(CubeMapTest, RenderingIntoAFaceChangesThatFaceAndRestoresTheTarget) {
  TIRVANE_REQUIRE_GL();
  ref_pointer<CCubeMap> cube = new CCubeMap();
  cube->SetFaceSize(8);
  cube->CreateFaces(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true);
  cube->SetFaceSize(64);  // the face keeps its own size for rendering
  FillFaces(*cube);
  cube->UploadFaces();
  glViewport(1, 2, 3, 4);
  {
    CubeFaceTarget target;
    ASSERT_TRUE(cube->RenderFace(3, target));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 8);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    target.End();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[3], 4);
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
  }
  cube->DownloadFaces();
  EXPECT_EQ(cube->GetFace(3)->GetPixelStore()->GetFloatData(7, 7), PixelFloat(0, 1, 0, 1));
  EXPECT_NEAR(cube->GetFace(2)->GetPixelStore()->GetFloatData(7, 7).g, Marker(2, 7, 7).g, 1.0f / 255);

  ref_pointer<TextureMap> turned = cube->TurnedFace(0);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->m_nInternalFormat, static_cast<uint32_t>(GL_RGBA16F));
  EXPECT_EQ(turned->GetFloatData(0, 0), cube->GetFace(0)->GetPixelStore()->GetFloatData(0, 7));
  const std::string path = testing_support::TestTempDir() + "face0.png";
  EXPECT_EQ(cube->SaveFace(path, 0), S_OK);
  EXPECT_FALSE(testing_support::ReadFileBytes(path).empty());
}

// Each texel holds its own direction; GL, asked for a direction, must find
// the texel that holds it.
TEST_F(CubeMapTest, GLFindsEveryDirectionAtTheTexelCubeFaceDirectionGivesIt) {
  TIRVANE_REQUIRE_GL();
  constexpr int n = 16;
  ref_pointer<CCubeMap> cube = new CCubeMap();
  cube->SetFaceSize(n);
  cube->CreateFaces(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true);
  for (int f = 0; f < 6; ++f) {
    TextureMap& store = *cube->GetFace(f)->GetPixelStore();
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        VERTEX3D d;
        CubeFaceDirection(VERTEX2D((c + 0.5f) / n, (r + 0.5f) / n), f, d);
        store.SetFloatData(r, c, PixelFloat(d.x * 0.5f + 0.5f, d.y * 0.5f + 0.5f, d.z * 0.5f + 0.5f, 1));
      }
    }
  }
  cube->UploadFaces();

  // Directions whose components all stand clear of 0, so a mirrored face
  // shows as a sign error.
  constexpr int kDirections = 48;
  std::vector<VERTEX3D> directions;
  SeedRand(11);
  while (directions.size() < kDirections) {
    VERTEX3D d((NextRand() % 2001 - 1000) / 1000.0f, (NextRand() % 2001 - 1000) / 1000.0f,
               (NextRand() % 2001 - 1000) / 1000.0f);
    d.normalize();
    if (std::fabs(d.x) > 0.3f && std::fabs(d.y) > 0.3f && std::fabs(d.z) > 0.3f) directions.push_back(d);
  }
  ref_pointer<SGTextureImage> picture = new SGTextureImage(false, GL_TEXTURE_2D);
  picture->BuildAsFrameBuffer(kDirections, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false);
  CubeFaceTarget target;
  ASSERT_TRUE(target.Begin(*picture, kDirections, 1));
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, kDirections, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube->GetTexture());
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_CUBE_MAP);
  glBegin(GL_POINTS);
  for (int k = 0; k < kDirections; ++k) {
    glTexCoord3f(directions[k].x, directions[k].y, directions[k].z);
    glVertex2f(k + 0.5f, 0.5f);
  }
  glEnd();
  glDisable(GL_TEXTURE_CUBE_MAP);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  target.End();

  picture->DownLoadToMem();
  for (int k = 0; k < kDirections; ++k) {
    const PixelFloat p = picture->GetTextureMap()->GetFloatData(0, k);
    const VERTEX3D found(p.r * 2 - 1, p.g * 2 - 1, p.b * 2 - 1);
    EXPECT_LT((found - directions[k]).length(), 0.15f)
        << "direction " << directions[k].x << " " << directions[k].y << " " << directions[k].z;
  }
}

// After a change of GL context the cube's old name names nothing (or another
// texture): reading back keeps the stores, and the next upload makes the
// cube anew from them without touching the new context's textures.
TEST_F(CubeMapTest, ANewGLContextGetsTheCubeMadeAnewFromItsStores) {
  TIRVANE_REQUIRE_GL();
  ref_pointer<CCubeMap> cube = new CCubeMap();
  cube->SetFaceSize(4);
  cube->CreateFaces(GL_RGBA32F, GL_RGBA, GL_FLOAT, true);
  FillFaces(*cube);
  cube->UploadFaces();
  CubeFaceTarget target;
  ASSERT_TRUE(cube->RenderFace(1, target));
  target.End();
  const uint32_t old = cube->GetTexture();
  testing_support::OtherGlTestContext other;
  ASSERT_TRUE(other.IsCurrent()) << other.Error();
  EXPECT_EQ(cube->GetTexture(), 0u);
  EXPECT_EQ(cube->GetFace(2)->GetID(), 0u);
  // The new context's textures take the old numbers.
  std::vector<GLuint> occupants(old);
  glGenTextures(old, occupants.data());
  for (GLuint name : occupants) glBindTexture(GL_TEXTURE_CUBE_MAP, name);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  cube->DownloadFaces();
  EXPECT_EQ(cube->GetFace(4)->GetPixelStore()->GetFloatData(2, 3), Marker(4, 2, 3)) << "the stores are kept";
  EXPECT_TRUE(cube->GetFace(0)->Validate()) << "a face asked to validate makes the cube anew";
  EXPECT_NE(cube->GetTexture(), 0u);
  cube->UploadFaces();
  const uint32_t made = cube->GetTexture();
  ASSERT_NE(made, 0u);
  EXPECT_EQ(std::count(occupants.begin(), occupants.end(), made), 0);
  for (int f = 0; f < 6; ++f) cube->GetFace(f)->GetPixelStore()->SetFloatData(2, 3, PixelFloat(1, 1, 1, 1));
  cube->DownloadFaces();
  for (int f = 0; f < 6; ++f) EXPECT_EQ(cube->GetFace(f)->GetPixelStore()->GetFloatData(2, 3), Marker(f, 2, 3)) << f;
  ASSERT_TRUE(cube->RenderFace(1, target)) << "the face target makes its framebuffer anew";
  target.End();
  cube = nullptr;
  for (GLuint name : occupants) EXPECT_TRUE(glIsTexture(name)) << "a stale cube deletes nothing of the new context";
  glDeleteTextures(old, occupants.data());
}
