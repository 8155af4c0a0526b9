// Star and glare: the shape and glare tables, the chromatic sample colours,
// the plan of line draws, and the star pass on llvmpipe.
#include "render/DefferedEng/SubProcessors/StarPasses.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

#include "render/DefferedEng/SubProcessors/PostPassTestSupport.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/GlTestContext.h"

namespace {

using post_test::Image;
using post_test::Paint;
using post_test::ReadTarget;

TEST(StarTables, GlareTypesCarryTheirShapesInclinationsAndAberrations) {
  EXPECT_EQ(GlareTypeDef::CreateTable(), 0);
  EXPECT_EQ(GlareTypeDef::CreateTable(), 0) << "a second build does nothing";
  struct Row {
    int index;
    const char* name;
    const char* shape;
    int lines;
    float inclination, aberration;
  };
  for (const Row& r : {Row{0, "Disable", "Disable", 0, 0.0f, 0.5f},
                       Row{1, "Camera", "Cross", 4, 0.0f, 0.5f},
                       Row{2, "Natural Bloom", "Disable", 0, 0.0f, 0.0f},
                       Row{3, "Cheap Lens Camera", "Cross", 4, 0.0f, 0.5f},
                       Row{4, "Cross Screen Filter", "CrossFilter", 4, 0.43625f, 0.5f},
                       Row{5, "Spectral Cross Filter", "CrossFilter", 4, 1.2215f, 1.5f},
                       Row{6, "Snow Cross Filter", "snowCross", 6, 0.1745f, 0.5f},
                       Row{7, "Spectral Snow Cross", "snowCross", 6, 0.698f, 1.5f},
                       Row{8, "Sunny Cross Filter", "SunnyCross", 8, 0.0f, 0.5f},
                       Row{9, "Spectral Sunny Cross", "SunnyCross", 8, 0.78525f, 1.5f},
                       Row{10, "Cine Camera Vertical Slits", "Vertical", 2, 1.5705f, 0.5f},
                       Row{11, "Cine Camera Horizontal Slits", "Vertical", 2, 0.0f, 0.5f}}) {
    SCOPED_TRACE(r.name);
    const GlareTypeDef& g = GlareTypeDef::Get(r.index);
    EXPECT_EQ(g.index, r.index);
    EXPECT_EQ(g.name, r.name);
    EXPECT_EQ(g.shape.name, r.shape);
    EXPECT_EQ(g.shape.lineCount, r.lines);
    EXPECT_EQ(g.shape.lines.size(), static_cast<size_t>(r.lines));
    EXPECT_FLOAT_EQ(g.starInclination, r.inclination);
    EXPECT_FLOAT_EQ(g.chromaticAberration, r.aberration);
  }
}

TEST(StarTables, ShapesHaveEvenlyTurnedLinesAndTheSunnyCrossAlternatesItsAttenuation) {
  struct Row {
    int index, lines;
    float attenuation, inclination;
  };
  for (const Row& r : {Row{1, 4, 0.85f, 0.0f}, Row{2, 4, 0.95f, 0.0f}, Row{3, 6, 0.96f, 0.349f},
                       Row{4, 2, 0.96f, 0.0f}, Row{5, 8, 0.95f, 0.0f}}) {
    const StarShapeDef& s = StarShapeDef::Get(r.index);
    SCOPED_TRACE(s.name);
    EXPECT_FLOAT_EQ(s.inclination, r.inclination);
    for (int i = 0; i < r.lines; ++i) {
      const StarLineDef& line = s.lines[static_cast<size_t>(i)];
      EXPECT_EQ(line.passes, 3);
      EXPECT_FLOAT_EQ(line.sampleLength, 1.0f);
      EXPECT_FLOAT_EQ(line.attenuation, r.index == 5 && i % 2 == 1 ? 0.88f : r.attenuation) << "line " << i;
      EXPECT_NEAR(line.inclination, i * 360.0f / r.lines * 0.01745f, 1e-5f) << "line " << i;
    }
  }
  EXPECT_EQ(StarShapeDef::Get(0).lineCount, 0);
  EXPECT_FLOAT_EQ(StarShapeDef::Get(4).lines[1].inclination, 3.141f) << "the tables' own degree, not pi / 180";
}

TEST(StarTables, SampleColoursMixTheChromaticColoursAroundTheStarWhite) {
  EXPECT_EQ(GetChromaticColour(4), (StarColour{0.2f, 0.2f, 1.0f, 0.0f}));
  for (int p = 0; p < 3; ++p)
    for (int s = 0; s < 8; ++s) {
      const StarColour c = StarSampleColour(p, s, 0.0f);
      EXPECT_EQ(c, (StarColour{0.63f, 0.63f, 0.63f, 0.0f})) << "aberration 0 is white, " << p << " " << s;
    }
  // Sample 2 (1, 0.2, 0.2) at step 0, aberration 0.5: pushed to 1 + 0.37 / 3
  // and 0.2 - 0.43 / 3, mixed back half-way around 0.63.
  const StarColour c = StarSampleColour(0, 2, 0.5f);
  EXPECT_NEAR(c[0], 0.63f - (0.37f + 0.37f / 3.0f) * 0.5f, 1e-6f);
  EXPECT_NEAR(c[1], 0.63f + (0.43f + 0.43f / 3.0f) * 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(c[3], 0.0f);
}

TEST(StarLinePlan, EachLineSmearsThroughTheTwoWorkTexturesIntoItsOwn) {
  // Sunny cross: eight lines, work textures 21 and 22.
  const std::vector<StarLinePass> plan = PlanStarLines(GlareTypeDef::Get(8), 3);
  ASSERT_EQ(plan.size(), 24u);
  for (int d = 0; d < 8; ++d) {
    SCOPED_TRACE(d);
    const StarLinePass* line = &plan[static_cast<size_t>(d * 3)];
    EXPECT_EQ(line[0].source, 3);
    EXPECT_EQ(line[0].destination, 21);
    EXPECT_EQ(line[1].source, 21);
    EXPECT_EQ(line[1].destination, 22);
    EXPECT_EQ(line[2].source, 22);
    EXPECT_EQ(line[2].destination, 13 + d);
  }
  EXPECT_TRUE(PlanStarLines(GlareTypeDef::Get(2), 3).empty()) << "natural bloom has no lines";
}

TEST(StarLinePlan, OffsetsGrowEightfoldAndFarSamplesHaveNoWeight) {
  // Horizontal slits: line 0 runs along the texture's y axis.
  const GlareTypeDef& glare = GlareTypeDef::Get(11);
  const std::vector<StarLinePass> plan = PlanStarLines(glare, 3);
  ASSERT_EQ(plan.size(), 6u);
  const float a = (std::atan(0.39269906f) + 0.1f) * 280.0f / 512.0f * 1.2f;
  EXPECT_NEAR(a, 0.3112f, 1e-4f);
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    const StarLinePass& pass = plan[static_cast<size_t>(j)];
    const float reach = std::pow(8.0f, static_cast<float>(j)) / 256.0f;
    for (int i = 0; i < 8; ++i) {
      const bool kept = i * reach < 0.9f;
      EXPECT_FLOAT_EQ(pass.offsets[static_cast<size_t>(i)][0], 0.0f);
      EXPECT_NEAR(pass.offsets[static_cast<size_t>(i)][1], kept ? i * reach : 0.0f, 1e-6f) << i;
      const StarColour colour = StarSampleColour(2 - j, i, glare.chromaticAberration);
      const float weight = colour[0] * std::pow(0.96f, a * std::pow(8.0f, static_cast<float>(j)) * i) * (j + 1) * 0.5f;
      EXPECT_NEAR(pass.weights[static_cast<size_t>(i)][0], kept ? weight : 0.0f, 1e-6f) << i;
    }
  }
  // The third pass reaches 4 x 64 / 256 = 1.0 at sample 4: no weight from there.
  EXPECT_GT(plan[2].weights[3][0], 0.0f);
  EXPECT_EQ(plan[2].weights[4][0], 0.0f);
  // First sample of the first pass: white-ish (0.76) at half weight.
  EXPECT_NEAR(plan[0].weights[0][0], 0.38f, 1e-6f);
}

class StarPass : public testing::Test {
 protected:
  void SetUp() override {
    TIRVANE_REQUIRE_GL();
    processor.SetSize(64, 64);
    // One bright texel in the middle of the star bright pass.
    Paint::Upload(processor, 3, Image(64, 64, [](int x, int y, int c) {
                    return c == 3 ? 1.0f : (x == 32 && y == 32 ? 8.0f : 0.0f);
                  }));
  }
  FakeScene scene;
  CEffectsProcessor processor{nullptr};
};

TEST_F(StarPass, ASlitStarStreaksAlongItsLineOnly) {
  scene.GetRenderingParam().GlareType = 11;
  CStar star(3, 10);
  star.Execute(processor, scene);
  const Image out = ReadTarget(processor, 10);
  ASSERT_EQ(out.w, 256);
  ASSERT_EQ(out.h, 256);
  // The bright texel covers output columns and rows 128..131.
  int rows = 0, stray = 0;
  float peak = 0.0f;
  for (int y = 0; y < 256; ++y) {
    bool row = false;
    for (int x = 0; x < 256; ++x) {
      if (out.At(x, y, 0) <= 1e-4f) continue;
      if (x < 128 || x > 131) ++stray;
      row = true;
      peak = std::max(peak, out.At(x, y, 0));
    }
    rows += row ? 1 : 0;
  }
  EXPECT_GT(rows, 60) << "the streak reaches along the columns, far beyond the texel's 4 rows";
  EXPECT_EQ(stray, 0) << "nothing beside the streak";
  EXPECT_GT(peak, 0.1f);
  EXPECT_FLOAT_EQ(out.At(0, 0, 3), 1.0f) << "the merge's alpha";
  EXPECT_EQ(star.Glare().index, 11);
}

TEST_F(StarPass, TheGlareTypeChoosesTheTexturesAndType0DrawsNoStar) {
  CStar star(3, 10);
  scene.GetRenderingParam().GlareType = 8;
  star.Execute(processor, scene);
  for (int id = 13; id <= 22; ++id) EXPECT_NE(processor.FindTarget(id), nullptr) << id;
  EXPECT_EQ(processor.FindTarget(23), nullptr);
  // Natural bloom: no lines, the merge gives (0, 0, 0, 1).
  scene.GetRenderingParam().GlareType = 2;
  star.Execute(processor, scene);
  const Image bloom = ReadTarget(processor, 10);
  EXPECT_EQ(bloom.At(128, 128, 0), 0.0f);
  EXPECT_EQ(bloom.At(128, 128, 3), 1.0f);
  // Type 0 adds no star: the texture of an earlier frame is cleared.
  scene.GetRenderingParam().GlareType = 8;
  star.Execute(processor, scene);
  ASSERT_GT(ReadTarget(processor, 10).At(128, 128, 0), 0.0f);
  scene.GetRenderingParam().GlareType = 0;
  star.Execute(processor, scene);
  const Image off = ReadTarget(processor, 10);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(off.At(128, 128, c), 0.0f);
  CEffectsProcessor fresh(nullptr);
  star.Execute(fresh, scene);
  EXPECT_EQ(fresh.FindTarget(10), nullptr) << "type 0 makes no star texture";
  // An index outside the table is reported and draws nothing.
  scene.GetRenderingParam().GlareType = 12;
  testing::internal::CaptureStdout();
  star.Execute(fresh, scene);
  star.Execute(fresh, scene);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CStar::Execute glare type 12 is not one of 0..11\n");
  EXPECT_EQ(fresh.FindTarget(10), nullptr);
  // Nor does it keep adding the star of the glare type before it.
  scene.GetRenderingParam().GlareType = 8;
  star.Execute(processor, scene);
  ASSERT_GT(ReadTarget(processor, 10).At(128, 128, 0), 0.0f);
  scene.GetRenderingParam().GlareType = -3;
  testing::internal::CaptureStdout();
  star.Execute(processor, scene);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CStar::Execute glare type -3 is not one of 0..11\n");
  const Image unknown = ReadTarget(processor, 10);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(unknown.At(128, 128, c), 0.0f) << c;
}

}  // namespace
