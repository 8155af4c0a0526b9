// The material panels' logic without windows: the thumbnail grid, the
// names and labels of items, brightness scaling and feature bits, material
// changes as undoable commands, the paint tool on a small scene with a
// scripted top-down view, and the background thumbnails (a damaged file
// becomes a placeholder naming the file, and the files after it still come).

#include <gtest/gtest.h>

#include <fstream>

#include "app/materials/MaterialActions.h"
#include "app/materials/MaterialState.h"
#include "app/materials/PaintTool.h"
#include "app/materials/ThumbnailCache.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/SGTypes.h"
#include "platform/Messages.h"
#include "render/GroundSkyDom.h"
#include "scenegraph/images/ImageCodec.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/TestSupport.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

using namespace editing_test;

LPARAM Point(int x, int y) {
  return static_cast<LPARAM>((static_cast<unsigned>(y) << 16) | (static_cast<unsigned>(x) & 0xFFFF));
}

TEST(MaterialGrid, ColumnsGapsAndHeightFollowTheWidth) {
  struct Case {
    int width, item, count, columns, rows, gap, height;
  } cases[] = {
      {280, 32, 0, 1, 0, 0, 5},      // an empty list is 5 high
      {280, 32, 20, 7, 3, 8, 111},   // 280 / 32 - 1 = 7 columns: gaps 280 / 7 - 32 = 8
      {100, 32, 5, 2, 3, 18, 111},   // 100 / 32 - 1 = 2
      {70, 32, 3, 1, 3, 38, 111},    // 70 / 32 - 1 = 1
      {40, 32, 3, 1, 3, 8, 111},     // narrower than two items: one column, not none
      {170, 32, 4, 4, 1, 10, 37},    // 4 columns leave 42 >= 20 pixels of gaps
      {165, 32, 4, 4, 1, 9, 37},     // 165 - 128 = 37 >= 20
      {160, 32, 9, 4, 3, 8, 111},    // 160 / 32 - 1 = 4 leave 32 >= 20 pixels
      {100, 4, 30, 11, 3, 5, 27},    // 24 columns of 4 would leave 4 < 120: down to 11
  };
  for (const Case& c : cases) {
    const GridLayout grid = LayoutGrid(c.width, c.item, c.item, c.count);
    EXPECT_EQ(grid.columns, c.columns) << c.width << " " << c.count;
    EXPECT_EQ(grid.rows, c.rows) << c.width << " " << c.count;
    EXPECT_EQ(grid.gap, c.gap) << c.width << " " << c.count;
    EXPECT_EQ(grid.contentHeight, c.height) << c.width << " " << c.count;
  }
  const GridLayout grid = LayoutGrid(280, 32, 32, 20);
  int x = 0, y = 0;
  GridCell(grid, 8, 32, 32, 40, &x, &y);  // second row, second column
  EXPECT_EQ(x, 1 * (32 + 8) + 4);
  EXPECT_EQ(y, 1 * (32 + 5) + 2 + 40);
}

TEST(MaterialNames, ToolTipsAndLabels) {
  EXPECT_EQ(ToolTipOfName("house.kmz:walls:brick"), ":brick");
  EXPECT_EQ(ToolTipOfName("brick"), "brick");
  EXPECT_EQ(LabelOfPath("C:\\sounds\\rain.wav"), "rain");
  EXPECT_EQ(LabelOfPath("/home/a.b/rain.wav"), "rain");
  EXPECT_EQ(LabelOfPath("/home/a.b/rain"), "");
  EXPECT_EQ(LabelOfPath("rain.wav"), "rain");
}

TEST(MaterialColours, BrightnessScalingKeepsBlackAndClamps) {
  float black[4] = {0, 0, 0, 1};
  ScaleColorBrightness(black, 0.5f);
  EXPECT_EQ(black[0] + black[1] + black[2], 0.0f) << "black stays black";
  // The top of the diffuse slider (position 1): brightness 0.999, a
  // component that passes 1 is clamped.
  float colour[4] = {0.9f, 0.3f, 0.3f, 1.0f};
  ScaleColorBrightness(colour, 1.0f - 0.001f);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_NEAR(colour[1], 0.3f * 0.999f / 0.5f, 1e-5);
  float dim[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  ScaleColorBrightness(dim, 0.2f);
  EXPECT_NEAR(Brightness(dim), 0.2f, 1e-6);
  EXPECT_FLOAT_EQ(dim[3], 1.0f);

  SGAdvanceMaterial m;
  m.m_Color[3] = 0.4f;
  m.m_SelfIllumColor[0] = 1.0f;
  m.m_SelfIllumIntensity = 0.0f;
  m.m_SpecularColor = PixelFloat(0, 0, 0, 1);
  m.m_FeatureMask = MaterialFeature::kSpecular | MaterialFeature::kSelfIllumColor;
  RecomputeFeatureBits(m);
  EXPECT_EQ(m.m_FeatureMask, MaterialFeature::kTransparent) << "intensity 0 and a black specular colour turn off";
  m.m_Color[3] = 1.0f;
  m.m_SelfIllumIntensity = 2.0f;
  RecomputeFeatureBits(m);
  EXPECT_EQ(m.m_FeatureMask, MaterialFeature::kSelfIllumColor);
}

class MaterialEditingTest : public ::testing::Test {
 protected:
  MaterialEditingTest() {
    s.scene->GetGround()->SetFlag(NodeFlag::kHidden, true);
    CurrentMaterial() = s.material;
  }
  ~MaterialEditingTest() override {
    CurrentMaterial() = nullptr;
    MaterialActions::SetAsk(nullptr);
  }
  MaterialContext Context() { return {s.scene.get(), s.viewer.get(), &s.Engine()}; }
  SGRenderable* Renderable(const char* name) { return dynamic_cast<SGRenderable*>(s.Find(name)); }

  EditingScene s{{"A", "B", "C"}, new ScriptedViewer(TopDownRay)};
};

TEST_F(MaterialEditingTest, EveryChangeIsOneCommandThatUndoGivesBack) {
  SGAdvanceMaterial* m = s.material.get();
  m->m_Shininess = 3.0f;
  ASSERT_TRUE(ModifyMaterial(Context(), m, [](SGAdvanceMaterial& x) { x.m_Shininess = 50.0f; }));
  ASSERT_TRUE(ModifyMaterial(Context(), m, [](SGAdvanceMaterial& x) { x.m_Color[3] = 0.5f; }));
  EXPECT_TRUE(m->m_FeatureMask & MaterialFeature::kTransparent);
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(m->m_Color[3], 1.0f);
  EXPECT_FALSE(m->m_FeatureMask & MaterialFeature::kTransparent);
  EXPECT_EQ(m->m_Shininess, 50.0f);
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(m->m_Shininess, 3.0f);
  EXPECT_EQ(s.material.get(), m) << "the material stays the same object";
  ASSERT_TRUE(s.Engine().Redo());
  EXPECT_EQ(m->m_Shininess, 50.0f);
  EXPECT_FALSE(ModifyMaterial({}, m, [](SGAdvanceMaterial& x) { x.m_Shininess = 1.0f; })) << "no scene";
  EXPECT_EQ(m->m_Shininess, 50.0f);
}

TEST_F(MaterialEditingTest, ProbeSwitchesAskForAMissingProbeAndNoProbeClearsWater) {
  std::vector<std::string> asked;
  MaterialActions::SetAsk([&](const std::string& text) {
    asked.push_back(text);
    return false;
  });
  SGAdvanceMaterial* m = s.material.get();
  EXPECT_FALSE(MaterialActions::BoxProbe(Context())) << "declined";
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(m->m_FeatureMask & MaterialFeature::kEnvReflection) << "declining keeps the probe mode";
  EXPECT_FALSE(MaterialActions::PlaneProbe(Context()));
  EXPECT_EQ(m->m_FeatureMask & (MaterialFeature::kEnvReflection | MaterialFeature::kPlaneReflection),
            MaterialFeature::kPlaneReflection);
  m->m_FeatureMask |= MaterialFeature::kWater;
  EXPECT_TRUE(MaterialActions::NoProbe(Context()));
  EXPECT_FALSE(m->m_FeatureMask & (MaterialFeature::kEnvReflection | MaterialFeature::kPlaneReflection |
                                   MaterialFeature::kWater));
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_TRUE(m->m_FeatureMask & MaterialFeature::kWater);
  EXPECT_TRUE(m->m_FeatureMask & MaterialFeature::kPlaneReflection);
}

TEST_F(MaterialEditingTest, ThePaintToolPaintsTheObjectOfTheLastMoveAndUndoGivesTheMaterialsBack) {
  ref_pointer<SGAdvanceMaterial> paint = new SGAdvanceMaterial();
  paint->m_Name = "paint";
  auto* tool = new OperaStateSetMaterial(*s.viewer, paint);
  s.Engine().SetState(tool);
  EXPECT_EQ(MaterialToolMode(), 2);
  SGRenderable* a = Renderable("A");
  ASSERT_NE(a, nullptr);
  ref_pointer<SGAdvanceMaterial> first = a->Material();

  // A press before any move reached the tool is taken and changes nothing.
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(50, 50)), 1);
  EXPECT_EQ(a->Material().get(), first.get());
  // Over empty space the press goes on to the camera.
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(150, 50)), 0);
  EXPECT_EQ(tool->Hovered(), nullptr);
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(150, 50)), 0);

  // Two paints of A: two commands; undoing both gives the first material.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(tool->HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(50, 50)), 0);
    ASSERT_NE(tool->Hovered(), nullptr);
    EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(50, 50)), 1);
    EXPECT_EQ(a->Material().get(), paint.get());
    EXPECT_EQ(tool->LastNotified(), SceneChange::kMaterial);
  }
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(a->Material().get(), paint.get());
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(a->Material().get(), first.get());
  ASSERT_TRUE(s.Engine().Redo());
  EXPECT_EQ(a->Material().get(), paint.get());

  // The right button's release ends the tool and is passed on.
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_RBUTTONUP, 0, Point(50, 50)), 0);
  EXPECT_NE(s.Engine().GetState(), tool);
  EXPECT_EQ(MaterialToolMode(), 0);
}

TEST_F(MaterialEditingTest, PaintingTheEmptyMaterialAsksForTheLibraryToBeRebuilt) {
  SeedLocalMaterialLib();
  ref_pointer<SGAdvanceMaterial> empty = LocalMaterialLib().at("Empty");
  SeedLocalMaterialLib();
  EXPECT_EQ(LocalMaterialLib().at("Empty").get(), empty.get()) << "a second seed keeps the entry";
  auto* tool = new OperaStateSetMaterial(*s.viewer, empty);
  s.Engine().SetState(tool);
  tool->HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(450, 50));
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(450, 50)), 1);
  EXPECT_EQ(Renderable("C")->Material().get(), empty.get());
  EXPECT_EQ(tool->LastNotified(), SceneChange::kMaterialLibraryChanged);
  s.Engine().ResetState();
}

TEST_F(MaterialEditingTest, ThePresetModeAppliesItsTemplateThenRemapsThenSwitchesPlaneThenBoxProbe) {
  std::vector<std::string> asked;
  MaterialActions::SetAsk([&](const std::string& text) {
    asked.push_back(text);
    return false;
  });
  CurrentMaterial() = nullptr;
  SGAdvanceMaterial* m = s.material.get();
  m->m_Shininess = 3.0f;
  ref_pointer<TirvaneEngineAPI::MaterialTemplate> preset = s.scene->NewMaterialTemplateHLBump(
      20.0f, PixelFloat(0.9f, 0.9f, 0.9f, 1.0f), 0.0f, false, false, false, -1.0f, VERTEX3D(-1, 1, 1));
  auto* tool = new OperaStateSetMaterial(*s.viewer, preset, true, true, true);
  s.Engine().SetState(tool);
  EXPECT_EQ(tool->Mode(), 0);
  tool->HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(50, 50));
  const int done = s.Engine().GetDoneCount();
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(50, 50)), 1);
  EXPECT_EQ(CurrentMaterial().get(), m) << "the painted object's material becomes current";
  EXPECT_EQ(m->m_Shininess, 20.0f);
  // The template, the remap, the plane switch and the box switch: four
  // commands; the questions come plane first, then box.
  EXPECT_EQ(s.Engine().GetDoneCount(), done + 4);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].find("plane"), std::string::npos) << asked[0];
  EXPECT_NE(asked[1].find("box"), std::string::npos) << asked[1];
  EXPECT_EQ(m->m_FeatureMask & (MaterialFeature::kEnvReflection | MaterialFeature::kPlaneReflection),
            MaterialFeature::kEnvReflection);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(m->m_Shininess, 3.0f);
  EXPECT_FALSE(m->m_FeatureMask & (MaterialFeature::kEnvReflection | MaterialFeature::kPlaneReflection));
  s.Engine().ResetState();
}

// ---- thumbnails --------------------------------------------------------------------------------

std::string WritePicture(const std::string& path, int width, int height, uint8_t red) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t(width) * height * 4, 255);
  for (size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i] = red, image.pixels[i + 1] = 0;
  EXPECT_GE(image_codec::WriteFile(path, image, 4 /* PNG */), 0);
  return path;
}

TEST(MaterialThumbnails, ADamagedFileBecomesAPlaceholderAndTheNextFilesStillCome) {
  const std::string dir = testing_support::MakeTempSubdir("thumbnails");
  const std::string good = WritePicture(dir + "red.png", 64, 32, 200);
  const std::string damaged = dir + "broken.png";
  {
    std::ofstream out(damaged, std::ios::binary);
    out << "\x89PNG\r\n\x1a\n this is no picture";
  }
  CThumbnailCache cache(16);
  EXPECT_EQ(cache.Get("broken", CThumbnailCache::FileSource(damaged)), nullptr) << "queued, not ready";
  EXPECT_EQ(cache.Get("missing", CThumbnailCache::FileSource(dir + "none.png")), nullptr);
  EXPECT_EQ(cache.Get("red", CThumbnailCache::FileSource(good)), nullptr);
  EXPECT_EQ(cache.Get("red", CThumbnailCache::FileSource(good)), nullptr) << "asked once";
  cache.WaitIdle();
  EXPECT_EQ(cache.Queued(), 3);
  EXPECT_EQ(cache.Finished(), 3);

  const ThumbnailPicture* broken = cache.Find("broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_TRUE(broken->damaged);
  EXPECT_NE(broken->message.find(damaged), std::string::npos) << broken->message;
  EXPECT_EQ(broken->width, 16);
  ASSERT_NE(cache.Find("missing"), nullptr);
  EXPECT_TRUE(cache.Find("missing")->damaged);

  const ThumbnailPicture* red = cache.Find("red");
  ASSERT_NE(red, nullptr);
  EXPECT_FALSE(red->damaged);
  ASSERT_EQ(red->width, 16);
  // 64 × 32 kept in proportion: rows 4 .. 11 hold the picture, the rest is
  // transparent.
  EXPECT_EQ(red->rgba[(size_t(8) * 16 + 8) * 4 + 0], 200);
  EXPECT_EQ(red->rgba[(size_t(8) * 16 + 8) * 4 + 3], 255);
  EXPECT_EQ(red->rgba[(size_t(1) * 16 + 8) * 4 + 3], 0);
  EXPECT_EQ(cache.Get("red", nullptr), red) << "kept";
}

TEST(MaterialThumbnails, PixelsBottomUpAreTurnedAndAThrowingSourceIsAPlaceholder) {
  CThumbnailCache cache(4);
  std::vector<uint8_t> pixels = {10, 0, 0, 255, 10, 0, 0, 255, 90, 0, 0, 255, 90, 0, 0, 255};  // 2 × 2 into 4 × 4
  cache.Get("pixels", CThumbnailCache::PixelSource(2, 2, pixels, true));
  cache.Get("throws", [](SourcePicture&, std::string&) -> bool { throw std::runtime_error("bad header"); });
  cache.WaitIdle();
  const ThumbnailPicture* picture = cache.Find("pixels");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->rgba[0], 90) << "the bottom-up rows come top first";
  EXPECT_EQ(picture->rgba[(3 * 4 + 3) * 4], 10);
  ASSERT_NE(cache.Find("throws"), nullptr);
  EXPECT_EQ(cache.Find("throws")->message, "bad header");
}

}  // namespace
