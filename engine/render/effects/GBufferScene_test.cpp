// A scene filed into the state graph and drawn by the main renderer through
// the G-buffer effect, read back from the four float targets.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

#include "render/effects/EffectTestSupport.h"
#include "render/effects/ShaderForward.h"
#include "render/stategraph/StateGraphTestSupport.h"
#include "objects/probe/ReflectProbes.h"
#include "render/water/WaterSurface.h"

#include <algorithm>
#include <vector>

namespace {

using namespace stategraph_test;

constexpr int kSize = 64;
// The pixel column (or row) of world coordinate w seen at distance d.
int PixelAt(float w, float d) {
  const float half = std::tan(18.5f / 57.2957795f) * d;
  return static_cast<int>((w / half + 1.0f) * 0.5f * kSize);
}

class GBufferScene : public RenderSceneTest {};

TEST_F(GBufferScene, TheMainRendererWritesNormalDepthAndAlbedoThroughTheEffect) {
  ref_pointer<SceneData> scene = NewScene();
  LookDown(*scene);
  ref_pointer<SGAdvanceMaterial> red = Material(0.8f, 0.2f, 0.1f);
  ref_pointer<SGAdvanceMaterial> blue = Material(0.1f, 0.3f, 0.9f);
  scene->GetRoot()->AddChild(Renderable(Quad(-3, -1, -1, 1).get(), red.get()).get());
  SGNode* raised = scene->GetRoot()->AddChild(new SGNode());
  raised->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(0, 0, 1);
  raised->AddChild(Renderable(Quad(1, -1, 3, 1).get(), blue.get()).get());
  Rebuild(*scene);
  CShaderManager* shaders = scene->GetShaderManager();
  shaders->SetEffectsOn(true);
  shaders->SetScene(scene.get());
  TirvaneEngineAPI::IShaderState state = StateOf(*scene, kSize, kSize);
  effect_test::FloatTarget target(kSize, kSize, 4);
  ASSERT_TRUE(target.Complete());
  glEnable(GL_DEPTH_TEST);
  EXPECT_GE(Graph(*scene).RenderMain(nullptr, nullptr, &state, false), 0);
  glDisable(GL_DEPTH_TEST);
  target.ReadBack();
  EXPECT_GE(shaders->GetShaderCount(), 1);

  struct Expect {
    float x, z;  // the quad's centre
    float r, g, b;
  };
  for (const Expect& e : {Expect{-2, 0, 0.8f, 0.2f, 0.1f}, Expect{2, 1, 0.1f, 0.3f, 0.9f}}) {
    SCOPED_TRACE(e.x);
    const float distance = 10.0f - e.z;
    const int px = PixelAt(e.x, distance), py = kSize / 2;
    const float* nmde = target.Pixel(3, px, py);
    EXPECT_NEAR(nmde[0], 0.0f, 2e-3f);  // theta of the up normal
    const float depth = std::floor(nmde[2] * 2048.0f) + nmde[3];
    EXPECT_NEAR(depth, std::sqrt(e.x * e.x + distance * distance), 0.1f);
    const float* colour = target.Pixel(0, px, py);
    const float rg = colour[0] / 32.0f, ba = colour[1] / 32.0f;
    EXPECT_FLOAT_EQ(std::floor(rg) / 32.0f + 0.5f, std::floor(e.r * 32.0f) / 32.0f);
    EXPECT_NEAR(rg - std::floor(rg), e.g, 1e-3f);
    EXPECT_FLOAT_EQ(std::floor(ba) / 32.0f + 0.5f, std::floor(e.b * 32.0f) / 32.0f);
  }
  // Between the quads nothing is drawn.
  EXPECT_EQ(target.Pixel(3, kSize / 2, kSize / 2)[2], 0.0f);
}


// A water surface with a plane probe: the G-buffer effect takes the water
// manager's normal map (the stored bump offsets vary over the surface) and
// the probe's mirror texture, whose colour it stores as the reflection with
// a Fresnel weight.
TEST_F(GBufferScene, WaterTakesTheMovingNormalMapAndItsProbesMirror) {
  ref_pointer<SceneData> scene = NewScene();
  LookDown(*scene);
  ref_pointer<PlaneReflectProbe> probe = new PlaneReflectProbe(1.0f);
  scene->GetRoot()->Attatch(probe.get(), scene.get());
  ref_pointer<SGTextureImage> mirror = new SGTextureImage(true);  // no mipmaps, as the renderer makes them
  mirror->SetNoMipMapGen(true);
  std::vector<uint8_t> red(16 * 16 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = 230, red[i + 1] = 20, red[i + 2] = 10, red[i + 3] = 255;
  ASSERT_EQ(mirror->GetTextureMap()->Alloc(16, 16, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, red.data()), 0);
  mirror->BuildGLTextureObj();
  ASSERT_NE(mirror->GetID(), 0u);
  probe->m_MirrorTexture = mirror;
  ref_pointer<SGAdvanceMaterial> water = Material(0.1f, 0.2f, 0.3f, 1.0f, MaterialFeature::kWater |
                                                                            MaterialFeature::kPlaneReflection |
                                                                            MaterialFeature::kSpecular);
  ref_pointer<SGGeometryTri> quad = Quad(-3, -3, 3, 3, 0, 4);
  quad->Tangents().assign(quad->Vertices().size(), VERTEX3D(1, 0, 0));
  scene->GetRoot()->AddChild(Renderable(quad.get(), water.get()).get());
  Rebuild(*scene);
  CShaderManager* shaders = scene->GetShaderManager();
  shaders->SetEffectsOn(true);
  shaders->SetScene(scene.get());
  TirvaneEngineAPI::IShaderState state = StateOf(*scene, kSize, kSize);
  effect_test::FloatTarget target(kSize, kSize, 4);
  ASSERT_TRUE(target.Complete());
  glEnable(GL_DEPTH_TEST);
  EXPECT_GE(Graph(*scene).RenderMain(nullptr, nullptr, &state, false), 0);
  glDisable(GL_DEPTH_TEST);
  target.ReadBack();
  EXPECT_TRUE(Graph(*scene).IsWaterDrawn());
  ASSERT_EQ(scene->GetWaterManager()->Surfaces().size(), 1u) << "the effect asked for the water's map";

  // Colour 2: reflection (r, g | b, F) packed, then the bump offsets.
  float lo = 1, hi = 0;
  for (int y = 8; y < kSize - 8; y += 4)
    for (int x = 8; x < kSize - 8; x += 4) {
      const float* p = target.Pixel(2, x, y);
      const float rg = p[0] / 32.0f, bf = p[1] / 32.0f;
      const float r = std::floor(rg) / 32.0f + 0.5f, g = rg - std::floor(rg);
      const float f = bf - std::floor(bf);
      EXPECT_NEAR(r, 230 / 255.0f, 0.05f) << x << "," << y;
      EXPECT_NEAR(g, 20 / 255.0f, 0.02f) << x << "," << y;
      EXPECT_GT(f, 0.1f) << x << "," << y;
      lo = std::min(lo, p[2]);
      hi = std::max(hi, p[2]);
    }
  EXPECT_GT(hi - lo, 0.02f) << "the normal map bends the surface";
}

}  // namespace
