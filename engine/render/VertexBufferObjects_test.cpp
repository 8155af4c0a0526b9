// Geometry uploaded into buffer objects and drawn for real, the per-record
// buffers and their fallbacks, and the wind values.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>
#include <cmath>

#include "GlTestContext.h"
#include "TestSupport.h"
#include "foundation/core/MemManager.h"
#include "render/FrameBufferObject.h"
#include "render/VertexBufferObjects.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

using Pixel4 = std::array<uint8_t, 4>;

// Two triangles covering the left half of the clip square, as plain arrays
// with a repeated corner (indexing merges them into four vertices).
ref_pointer<SGGeometryTri> LeftHalf() {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->Vertices() = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, -1, 0}, {0, 1, 0}, {-1, 1, 0}};
  g->Normals().assign(6, VERTEX3D(0, 0, 1));
  g->m_Name = "left half";
  return g;
}

std::vector<float> BufferValues(GLuint buffer, size_t count) {
  std::vector<float> values(count);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(float)), values.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return values;
}

class VboTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_gl.IsCurrent()) << m_gl.Error();
    m_colour = CreateFrameBufferTexture({GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, 8, 8);
    m_target.SetAttachment(GL_COLOR_ATTACHMENT0, m_colour.get());
    ASSERT_TRUE(m_fbo.Begin(m_target));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    if (m_gl.IsCurrent()) m_fbo.End();
  }
  Pixel4 Read(int x, int y) {
    Pixel4 p{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  GLint ClientInt(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
  }
  bool TexCoordArrayOn(int unit) {
    glClientActiveTexture(GL_TEXTURE0 + unit);
    const bool on = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    return on;
  }

  testing_support::GlTestContext m_gl;
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SGTextureImage> m_colour;
  CRenderTarget m_target{8, 8};
  CFrameBufferObject m_fbo;
};

TEST_F(VboTest, UploadedMeshDrawsTheExpectedPixels) {
  ref_pointer<SGGeometryTri> geometry = LeftHalf();
  ref_pointer<CVertexBufferObjects> vbo = geometry->GenerateVBO();
  EXPECT_TRUE(vbo->m_bIndexed);
  EXPECT_EQ(geometry->VertexCount(), 4) << "the upload indexes the plain arrays";
  EXPECT_EQ(vbo->m_Count, 6);
  EXPECT_FALSE(vbo->m_bCulled);
  EXPECT_TRUE(vbo->m_Bounds.IsValidate());
  EXPECT_NE(vbo->GetBuffer(VBOAttr::kPosition), 0u);
  EXPECT_NE(vbo->GetBuffer(VBOAttr::kIndex), 0u);
  glColor4f(1, 1, 1, 1);
  vbo->Bind(VBOAttr::kPosition | VBOAttr::kNormal | VBOAttr::kIndex);
  EXPECT_EQ(ClientInt(GL_ARRAY_BUFFER_BINDING), 0) << "no array buffer stays bound";
  vbo->Draw();
  vbo->Unbind(VBOAttr::kPosition | VBOAttr::kNormal | VBOAttr::kIndex);
  EXPECT_EQ(Read(1, 4), (Pixel4{255, 255, 255, 255}));
  EXPECT_EQ(Read(6, 4), (Pixel4{0, 0, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VboTest, MissingAttributesBindAsDisabledArrays) {
  ref_pointer<SGGeometryTri> geometry = LeftHalf();
  ref_pointer<CVertexBufferObjects> vbo = geometry->GenerateVBO();
  EXPECT_EQ(vbo->GetBuffer(VBOAttr::kTangent), 0u);
  EXPECT_EQ(vbo->GetBuffer(VBOAttr::kDiffuseCoord), 0u);
  vbo->Bind(VBOAttr::kPosition | VBOAttr::kNormal | VBOAttr::kTangent | VBOAttr::kDiffuseCoord | VBOAttr::kIndex);
  EXPECT_FALSE(TexCoordArrayOn(0));
  EXPECT_FALSE(TexCoordArrayOn(2));
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_EQ(ClientInt(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE0);
  vbo->Draw();  // draws without touching client memory
  vbo->Unbind(VBOAttr::kPosition | VBOAttr::kNormal | VBOAttr::kIndex);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST_F(VboTest, MalformedGeometryUploadsNothingItCannotDraw) {
  ref_pointer<SGGeometryTri> shortNormals = LeftHalf();
  shortNormals->ConvertToIndexed();
  shortNormals->Normals().resize(2);
  shortNormals->Indices()[0] = 99;
  testing::internal::CaptureStdout();
  ref_pointer<CVertexBufferObjects> vbo = shortNormals->GenerateVBO();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(vbo->GetBuffer(VBOAttr::kNormal), 0u);
  EXPECT_EQ(vbo->GetBuffer(VBOAttr::kIndex), 0u);
  EXPECT_EQ(vbo->m_Count, 0);
  EXPECT_NE(printed.find("left out"), std::string::npos) << printed;
  EXPECT_NE(printed.find("indices past"), std::string::npos) << printed;
  vbo->Draw();
}

// Lightmap coordinates on unit 1 sample a texture bound there; vertex colours
// reach the pixel as the secondary colour.
TEST_F(VboTest, RecordBuffersFeedTheirUnitsWithFallbackToTheFirstRecord) {
  ref_pointer<SGGeometryTri> geometry = LeftHalf();
  // u samples the texture below; v follows the corner's height, so the
  // uploaded coordinates show whether they stayed with their vertices.
  auto lightmapV = [](const VERTEX3D& p) { return 0.25f + 0.1f * p.y; };
  ref_pointer<BakeInfo> lightmap = new BakeInfo({}, 6, BAKE_INFO_LIGHTMAP);
  for (int c = 0; c < 6; ++c) lightmap->m_LMUV[c] = VERTEX2D(0.75f, lightmapV(geometry->Vertices()[c]));
  ref_pointer<BakeInfo> colours = new BakeInfo({}, 6, BAKE_INFO_VERTEX_COLOR);
  colours->m_VertexColors.assign(6, PixelFloat(0, 1, 0, 1));
  ref_pointer<BakeInfo> empty = new BakeInfo({}, 0, BAKE_INFO_LIGHTMAP);
  geometry->AddBakeInfo(lightmap);
  geometry->AddBakeInfo(colours);
  geometry->AddBakeInfo(empty);
  ref_pointer<CVertexBufferObjects> vbo = geometry->GenerateVBO();
  EXPECT_TRUE(vbo->m_bIndexed);
  ASSERT_EQ(geometry->VertexCount(), 4) << "baked geometry is indexed too";
  ASSERT_NE(vbo->GetLightmapCoordBuffer(lightmap.get()), 0u);
  const std::vector<float> uploaded = BufferValues(vbo->GetLightmapCoordBuffer(lightmap.get()), 8);
  for (int v = 0; v < 4; ++v) {
    EXPECT_FLOAT_EQ(uploaded[2 * v], 0.75f) << v;
    EXPECT_FLOAT_EQ(uploaded[2 * v + 1], lightmapV(geometry->Vertices()[v])) << v;
  }
  EXPECT_EQ(vbo->GetLightmapCoordBuffer(empty.get()), 0u) << "an empty coordinate array gets no buffer";
  EXPECT_NE(vbo->GetVertexColourBuffer(colours.get()), 0u);

  // A 2 x 1 texture: red on the left, blue on the right; u = 0.75 samples blue.
  const uint8_t texels[] = {255, 0, 0, 255, 0, 0, 255, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glActiveTexture(GL_TEXTURE0);

  glColor4f(1, 1, 1, 1);
  vbo->Bind(VBOAttr::kPosition);
  BakeInfo unknown({}, 0, BAKE_INFO_LIGHTMAP);
  vbo->BindLightmapCoords(&unknown);  // not uploaded: the first record's coordinates
  EXPECT_TRUE(TexCoordArrayOn(1));
  vbo->Draw();
  EXPECT_EQ(Read(1, 4), (Pixel4{0, 0, 255, 255}));

  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glDeleteTextures(1, &texture);
  DisableTexCoordArray(1);

  glEnable(GL_COLOR_SUM);
  glColor4f(0, 0, 0, 1);
  vbo->BindVertexColours(nullptr);
  EXPECT_TRUE(glIsEnabled(GL_SECONDARY_COLOR_ARRAY));
  vbo->Draw();
  EXPECT_EQ(Read(1, 4), (Pixel4{0, 255, 0, 255}));
  glDisable(GL_COLOR_SUM);
  DisableSecondaryColorArray();
  vbo->Unbind(VBOAttr::kPosition);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VboTest, GeometryWithoutRecordsBindsNoRecordArrays) {
  ref_pointer<CVertexBufferObjects> vbo = LeftHalf()->GenerateVBO();
  vbo->BindLightmapCoords(nullptr);
  vbo->BindVertexColours(nullptr);
  EXPECT_FALSE(TexCoordArrayOn(1));
  EXPECT_FALSE(glIsEnabled(GL_SECONDARY_COLOR_ARRAY));
}

// ---- wind -------------------------------------------------------------------------

struct WindScene {
  ref_pointer<SGRenderable> renderable;
  ref_pointer<SGRenderableInstance> instance;
};

WindScene OneInstance() {
  WindScene s;
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  geometry->Vertices() = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  s.renderable = new SGRenderable(geometry.get(), nullptr);
  s.instance = MakeRenderableInstance(s.renderable.get());
  return s;
}

TEST_F(VboTest, WindValuesArePhaseRigidityAndPowerPerVertex) {
  WindScene s = OneInstance();
  ref_pointer<CIncAniDatas> wind = new CIncAniDatas();
  wind->m_fPhase = 0.3f;
  wind->m_fRigidity = 2.0f;
  wind->m_fRadius = 4.0f;
  s.instance->IncData(INC_DATA_ANI) = wind.get();
  CAniBufferObject buffer({s.instance});
  ASSERT_NE(buffer.GetID(), 0u);
  const std::vector<float> v = BufferValues(buffer.GetID(), 9);
  // Distances from the anchor at the origin: 0, 2, 2.
  const float expected[] = {0.3f, 2.0f, 0.0f, 0.3f, 2.0f, 0.125f, 0.3f, 2.0f, 0.125f};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(v[i], expected[i]) << i;
  buffer.Bind(3);
  EXPECT_TRUE(TexCoordArrayOn(3));
  DisableTexCoordArray(3);
}

TEST_F(VboTest, WindValuesStayFiniteForZeroRigidityOrRadius) {
  for (const auto& [rigidity, radius] : {std::pair{0.0f, 4.0f}, std::pair{2.0f, 0.0f}, std::pair{0.0f, 0.0f}}) {
    WindScene s = OneInstance();
    ref_pointer<CIncAniDatas> wind = new CIncAniDatas();
    wind->m_fRigidity = rigidity;
    wind->m_fRadius = radius;
    s.instance->IncData(INC_DATA_ANI) = wind.get();
    CAniBufferObject buffer({s.instance});
    for (float value : BufferValues(buffer.GetID(), 9)) EXPECT_TRUE(std::isfinite(value)) << rigidity << ", " << radius;
  }
}

TEST_F(VboTest, InstanceWithoutWindDataLeavesNoBuffer) {
  WindScene s = OneInstance();
  testing::internal::CaptureStdout();
  CAniBufferObject buffer({s.instance});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "the A-buffer could not be made\n");
  EXPECT_EQ(buffer.GetID(), 0u);
  buffer.Bind(3);
  EXPECT_FALSE(TexCoordArrayOn(3));
  EXPECT_EQ(ClientInt(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE0);
}

}  // namespace
