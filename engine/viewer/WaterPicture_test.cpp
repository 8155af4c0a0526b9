// A pool drawn by the engine's full frame on llvmpipe: a water surface with
// a plane probe beside a red house front mirrors the house (its pixels below
// the house turn red); the drawn water asks the manager for its normal map,
// and the viewer's time step then moves the waves by the clock while the
// water is drawn and enabled.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "TestSupport.h"
#include "api/PluginManager.h"
#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/SGTypes.h"
#include "objects/probe/ReflectProbes.h"
#include "testing/RgbaTarget.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/stategraph/StateGraphTestSupport.h"
#include "render/water/WaterSurface.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/ViewerTestSupport.h"

namespace {

constexpr int kWidth = 96, kHeight = 96;
using Image = std::vector<uint8_t>;

class WaterPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    CTirvaneEngine::Parts parts;
    parts.makeMemManager = false;
    parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
    parts.factories.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
    engine = std::make_unique<CTirvaneEngine>(nullptr, parts);
    viewer = new CSceneViewer(engine.get());
    ASSERT_EQ(viewer->BindOffscreen(), S_OK);
  }
  void TearDown() override {
    viewer = nullptr;
    scene = nullptr;
    engine.reset();
    testing_support::GlTestContext restore;
  }

  // The pool (z = 0, in front of y = 1) with its mirror, and, when asked, the
  // red front of a house standing on the pool's far edge.
  void MakeScene(bool house) {
    using namespace stategraph_test;
    scene = new SceneData(engine.get(), nullptr);
    scene->GetRenderingParam().EditMode = 0;   // no probe markers
    ref_pointer<PlaneReflectProbe> probe = new PlaneReflectProbe(1.0f);
    probe->GetDetailLevel() = REF_TEX_HIGHEST;
    scene->GetRoot()->Attatch(probe.get(), scene.get());
    ref_pointer<SGAdvanceMaterial> water =
        Material(0.05f, 0.1f, 0.15f, 1.0f, MaterialFeature::kWater | MaterialFeature::kPlaneReflection |
                                               MaterialFeature::kSpecular);
    water->m_SpecularColor = PixelFloat(1, 1, 1, 1);
    water->m_Fresnel = VERTEX3D(1.333f, 1.0f, 1.0f);
    scene->AddChildNode(scene->GetRoot(), Renderable(Quad(-4, -4, 4, 1, 0, 8).get(), water.get()).get());
    if (house) {
      ref_pointer<SGAdvanceMaterial> brick = Material(0.9f, 0.1f, 0.05f);
      ref_pointer<SGNode> front = new SGNode();
      // The quad turned upright (its normal towards -y) on the line y = 1.
      front->GetOrCreateTransform() =
          MATH_LIB::Matrixd::rotate(1.5707964f, 1, 0, 0) * MATH_LIB::Matrixd::translate(0, 1, 0);
      scene->AddChildNode(scene->GetRoot(), front.get());
      scene->AddChildNode(front.get(), Renderable(Quad(-2, 0, 2, 3, 0, 4).get(), brick.get()).get());
    }
    scene->Notify(SceneChange::kAll);
    viewer->SetScene(scene.get());
    VERTEX3D eye(0, -7, 1.2f), centre(0, 1, 0.6f), up(0, 0, 1);
    viewer->GetTrackBallCamera()->SetView(&eye, &centre, &up);
    viewer->UpdateFrame(kWidth, kHeight, false);
  }

  Image Frame() {
    testing_support::RgbaTarget target(kWidth, kHeight);
    Image rgba = target.Draw([this] { viewer->Render(false); });
    EXPECT_FALSE(rgba.empty()) << "the target cannot be bound";
    rgba.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    return rgba;
  }

  static void Keep(const Image& rgba, const std::string& name) {
    const char* dir = std::getenv("TIRVANE_KEEP_PICTURES");
    std::ofstream out((dir ? std::string(dir) : testing_support::MakeTempSubdir("water-pictures")) + "/" + name,
                      std::ios::binary);
    out << "P6 " << kWidth << " " << kHeight << " 255\n";
    for (int y = kHeight - 1; y >= 0; --y)
      for (int x = 0; x < kWidth; ++x) out.write(reinterpret_cast<const char*>(&rgba[(y * kWidth + x) * 4]), 3);
  }
  // Mean of red minus blue over the rows [y0, y1) and columns [x0, x1).
  static double Redness(const Image& a, int x0, int x1, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) sum += int(a[(y * kWidth + x) * 4]) - int(a[(y * kWidth + x) * 4 + 2]);
    return sum / ((x1 - x0) * (y1 - y0));
  }
  // The lowest row (from the bottom) at the centre column that shows the
  // house directly: red well above blue.
  static int HouseBase(const Image& a) {
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* p = &a[(y * kWidth + kWidth / 2) * 4];
      if (p[0] > 60 && p[0] > 3 * p[2]) return y;
    }
    return -1;
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  std::unique_ptr<CTirvaneEngine> engine;
  ref_pointer<CSceneViewer> viewer;
  ref_pointer<SceneData> scene;
};

TEST_F(WaterPicture, APoolMirrorsTheHouseBesideIt) {
  MakeScene(false);
  Frame();
  const Image bare = Frame();
  Keep(bare, "pool.ppm");
  MakeScene(true);
  Frame();
  const Image mirrored = Frame();
  Keep(mirrored, "pool-house.ppm");
  const int base = HouseBase(mirrored);
  ASSERT_GT(base, 8) << "the house stands above the pool in the picture";
  EXPECT_EQ(HouseBase(bare), -1);
  // Just below the house's foot the pool shows its mirror image: red, where
  // the pool alone is not.
  const int y0 = base - 8, y1 = base - 2;
  const double withHouse = Redness(mirrored, kWidth / 2 - 8, kWidth / 2 + 8, y0, y1);
  const double alone = Redness(bare, kWidth / 2 - 8, kWidth / 2 + 8, y0, y1);
  EXPECT_GT(withHouse, alone + 20) << "rows " << y0 << " to " << y1;
  // Far to the side of the house the pool stays as it was.
  EXPECT_NEAR(Redness(mirrored, 0, 6, y0, y1), Redness(bare, 0, 6, y0, y1), 6);
}

TEST_F(WaterPicture, TheWaterMovesWithTheClockOnlyWhileItIsDrawnAndEnabled) {
  MakeScene(false);
  auto* water = dynamic_cast<WATER_ENGINE::CWaterSurfaceMan*>(scene->GetWaterSurfaceMan());
  ASSERT_NE(water, nullptr);
  EXPECT_FALSE(scene->GetStateGraph()->IsWaterDrawn());
  viewer->TimeStep(0.1f, 1.0f);
  EXPECT_TRUE(water->Surfaces().empty()) << "nothing drew water yet";
  const Image first = Frame();
  EXPECT_TRUE(scene->GetStateGraph()->IsWaterDrawn());
  ASSERT_EQ(water->Surfaces().size(), 1u) << "the drawn water asked for its map";
  viewer->TimeStep(0.1f, 1.0f);
  ASSERT_NE(water->Surfaces()[0]->GetHeightmap(), nullptr);
  std::vector<float> at1(water->Surfaces()[0]->GetHeightmap()->GetHeights(),
                         water->Surfaces()[0]->GetHeightmap()->GetHeights() + 64 * 64);
  viewer->TimeStep(0.1f, 11.0f);  // a jump of the clock moves the water by all of it
  const float* at11 = water->Surfaces()[0]->GetHeightmap()->GetHeights();
  int moved = 0;
  for (int i = 0; i < 64 * 64; ++i) moved += std::fabs(at11[i] - at1[i]) > 1e-3f;
  EXPECT_GT(moved, 64 * 64 / 2);
  const Image later = Frame();
  int changed = 0;
  for (size_t i = 0; i < first.size(); i += 4) changed += std::abs(int(first[i + 2]) - int(later[i + 2])) > 3;
  EXPECT_GT(changed, 50) << "the pool's pixels follow the waves";

  water->Param().m_Enabled = 0;
  std::vector<float> held(at11, at11 + 64 * 64);
  viewer->TimeStep(0.1f, 20.0f);
  EXPECT_EQ(std::vector<float>(water->Surfaces()[0]->GetHeightmap()->GetHeights(),
                               water->Surfaces()[0]->GetHeightmap()->GetHeights() + 64 * 64),
            held);
}

}  // namespace
