#include "objects/ies/IesLuminaire.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "TestSupport.h"
#include "objects/cubemap/CubeFaceTarget.h"
#include "objects/cubemap/CubeMap.h"
#include "objects/ies/IesTestFiles.h"
#include "platform/Random.h"

namespace {

using Rows = std::vector<IesLuminaire::Row>;

std::vector<float> Steps(float first, float last, float step) {
  std::vector<float> angles;
  for (float a = first; a <= last + 1e-3f; a += step) angles.push_back(a);
  return angles;
}

// Candela values unique to each file row and vertical angle; the peak is
// the last row's last value.
Rows DistinctRows(size_t horizontal, size_t vertical) {
  Rows rows(horizontal, IesLuminaire::Row(vertical));
  for (size_t h = 0; h < horizontal; ++h)
    for (size_t v = 0; v < vertical; ++v) rows[h][v] = 10.0f + 10.0f * h + v;
  return rows;
}

IesLuminaire Build(const std::vector<float>& vertical, const std::vector<float>& horizontal, const Rows& rows) {
  IesLuminaire luminaire;
  luminaire.AddRef();  // on the stack
  testing::internal::CaptureStderr();
  luminaire.BuildDistribution(vertical, int(vertical.size()), horizontal, int(horizontal.size()), rows);
  testing::internal::GetCapturedStderr();
  return luminaire;
}

}  // namespace

// ---- symmetric layouts ------------------------------------------------------------------

TEST(IesLuminaireTest, LayoutsAreCompletedToTheCircleAndGiveTheFileValuesAtItsAngles) {
  const std::vector<float> vertical{0, 30, 60, 90};
  struct Look {
    float horizontal;
    size_t row;  // the file row that stands there
  };
  struct Case {
    const char* name;
    std::vector<float> horizontal;
    int slots;
    std::vector<Look> looks;
  };
  const Case cases[] = {
      {"one angle", {0}, 24, {{0, 0}, {15, 0}, {200, 0}}},
      {"0-90", Steps(0, 90, 22.5f), 16, {{90, 4}, {135, 2}, {202.5f, 1}, {270, 4}, {337.5f, 1}}},
      {"0-180", Steps(0, 180, 22.5f), 16, {{180, 8}, {202.5f, 7}, {270, 4}, {337.5f, 1}}},
      {"90-270", Steps(90, 270, 22.5f), 16, {{0, 4}, {45, 2}, {90, 0}, {292.5f, 7}}},
      {"0-360", Steps(0, 360, 22.5f), 16, {{0, 0}, {270, 12}, {337.5f, 15}}},
      {"0-360 unevenly", {0, 30, 180, 300}, 4, {{30, 1}, {300, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rows rows = DistinctRows(c.horizontal.size(), vertical.size());
    const IesLuminaire l = Build(vertical, c.horizontal, rows);
    EXPECT_EQ(l.GetHorizontalCount(), c.slots);
    EXPECT_EQ(l.GetVerticalCount(), 4);
    // A closing 360 repeats 0 and is not used.
    const float peak = rows[c.horizontal.back() >= 360.0f ? rows.size() - 2 : rows.size() - 1].back();
    EXPECT_EQ(l.GetPeakCandela(), peak);
    for (const Look& look : c.looks)
      for (size_t v = 0; v < vertical.size(); ++v)
        EXPECT_FLOAT_EQ(l.GetIntensityAt(vertical[v], look.horizontal), 2.0f * rows[look.row][v] / peak)
            << look.horizontal << " " << vertical[v];
  }
}

TEST(IesLuminaireTest, LookupsBlendTheRealNeighbouringAnglesRoundTheCircle) {
  const std::vector<float> vertical{0, 10, 40, 90};  // unevenly spaced
  const Rows rows{{1.0f, 0.5f, 0.2f, 0.0f}, {0.8f, 0.4f, 0.1f, 0.0f}};
  const IesLuminaire quadrant = Build(vertical, {0, 90}, rows);  // slots 0, 90, 180, 270
  struct Case {
    float vertical, horizontal, expected;
  };
  const Case cases[] = {
      {25, 0, 2 * 0.35f},                    // halfway between 10 and 40
      {10, 45, 2 * 0.45f},                   // halfway between the rows
      {25, 45, 2 * 0.5f * (0.35f + 0.25f)},  // both at once
      {0, 315, 2 * 0.9f},                    // between 270 (row 1) and 360 (row 0)
      {0, -45, 2 * 0.9f},                    // the same direction
  };
  for (const Case& c : cases)
    EXPECT_NEAR(quadrant.GetIntensityAt(c.vertical, c.horizontal), c.expected, 1e-6f) << c.vertical << " " << c.horizontal;

  const IesLuminaire uneven = Build({0, 90}, {0, 30, 180, 300}, {{1, 1}, {0, 0}, {1, 1}, {0.5f, 0.5f}});
  EXPECT_NEAR(uneven.GetIntensityAt(0, 105), 2 * 0.5f, 1e-6f);    // 30 -> 180
  EXPECT_NEAR(uneven.GetIntensityAt(0, 330), 2 * 0.75f, 1e-6f);   // 300 -> 360
}

TEST(IesLuminaireTest, DirectionsOutsideTheMeasuredAnglesAreDark) {
  const IesLuminaire downlight = Build({0, 45, 90}, {0}, {{4, 2, 1}});
  struct Case {
    const char* name;
    VERTEX3D direction;
    float expected;
  };
  const Case cases[] = {
      {"straight down", {0, 0, -1}, 2.0f},
      {"at 45 degrees", {1, 0, -1}, 1.0f},
      {"horizontal", {0, -1, 0}, 0.5f},
      {"above the last vertical angle", {0, 0.2f, 1}, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(downlight.GetIntensity(c.direction, 0, 0), c.expected, 1e-5f) << c.name;

  const IesLuminaire uplight = Build({10, 90, 180}, {0}, {{1, 1, 1}});
  EXPECT_EQ(uplight.GetIntensity({0, 0, -1}, 0, 0), 0.0f) << "below the first vertical angle";
  EXPECT_NEAR(uplight.GetIntensity({0, 0, 1}, 0, 0), 2.0f, 1e-5f);
}

TEST(IesLuminaireTest, FullDataIsReadRoundTheWholeCircle) {
  // Bright only towards +Y (horizontal 90), dark towards -Y (270).
  Rows rows = DistinctRows(5, 2);
  for (auto& row : rows) row = {0, 0};
  rows[1] = {4, 4};
  const IesLuminaire l = Build({0, 90}, {0, 90, 180, 270, 360}, rows);
  EXPECT_NEAR(l.GetIntensity({0, 1, 0}, 0, 0), 2.0f, 1e-5f);
  EXPECT_EQ(l.GetIntensity({0, -1, 0}, 0, 0), 0.0f);
}

TEST(IesLuminaireTest, DarkAndUnreadLayoutsGiveZeroEverywhere) {
  struct Case {
    const char* name;
    std::vector<float> horizontal;
    const char* printed;
  };
  const Case cases[] = {
      {"peak 0", {0, 90}, ""},
      {"0-120", {0, 120}, "Angle min-max (1): 0 , 120\n"},
      {"100-200", {100, 200}, "Angle min-max (3) : 100 , 200\n"},
      {"45-300", {45, 300}, ""},
  };
  for (const Case& c : cases) {
    IesLuminaire l;
    l.AddRef();
    const bool dark = std::string(c.name) == "peak 0";
    testing::internal::CaptureStderr();
    l.BuildDistribution({0, 90}, 2, c.horizontal, 2, dark ? Rows{{0, 0}, {0, 0}} : Rows{{1, 2}, {3, 4}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.name;
    for (float h : {0.0f, 45.0f, 150.0f})
      EXPECT_EQ(l.GetIntensityAt(45, h), 0.0f) << c.name;
    EXPECT_EQ(l.GetPeakCandela(), 0.0f) << c.name;
  }
  const Rows rows = DistinctRows(2, 2);
  IesLuminaire l = Build({0, 90}, {0, 90}, rows);
  EXPECT_EQ(l.GetIntensityAt(NAN, 0), 0.0f);
}

TEST(IesLuminaireTest, JitterMovesTheLookupWithinItsRange) {
  const IesLuminaire l = Build({0, 90, 180}, {0}, {{0, 1, 0}});
  SeedRand(3);
  bool moved = false;
  for (int i = 0; i < 50; ++i) {
    const float value = l.GetIntensity({1, 0, 0}, 0.01f, 0.5f);  // +/- 1.8 degrees vertically
    EXPECT_GE(value, 2.0f * (1.0f - 1.8f / 90.0f) - 1e-5f);
    EXPECT_LE(value, 2.0f);
    moved = moved || value < 2.0f;
  }
  EXPECT_TRUE(moved);
}

// ---- files -------------------------------------------------------------------------------

TEST(IesLuminaireTest, LoadingARealFileAndARefusedOne) {
  IesLuminaire l;
  l.AddRef();
  ASSERT_TRUE(l.LoadFromFile(std::string(TIRVANE_OBJECTS_TESTDATA) + "/ies/round_opening.ies"));
  EXPECT_EQ(l.GetHorizontalCount(), 24);
  EXPECT_EQ(l.GetVerticalCount(), 37);
  EXPECT_EQ(l.GetPeakCandela(), 2200.0f);
  EXPECT_FLOAT_EQ(l.GetIntensityAt(0, 0), 2.0f);
  EXPECT_FLOAT_EQ(l.GetIntensityAt(2.5f, 77), 2.0f * 2000.2f / 2200.0f);

  ies_test::IesContent content;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(l.LoadFromFile(ies_test::WriteIes("cut.ies", IesText(content).substr(0, 60))));
  testing::internal::GetCapturedStderr();
  EXPECT_NE(l.GetLastError().find("cut.ies"), std::string::npos);
  EXPECT_EQ(l.GetHorizontalCount(), 0);
  EXPECT_EQ(l.GetIntensityAt(0, 0), 0.0f);
  EXPECT_FALSE(l.BuildCubeMap());
}

// ---- the web and the cube map ---------------------------------------------------------------

TEST(IesLuminaireTest, WebStripsJoinNeighbouringSlotsRoundTheCircle) {
  const IesLuminaire l = Build({0, 90}, Steps(0, 90, 45), {{2, 2}, {2, 1}, {2, 2}});  // slots every 45 degrees
  const auto strips = l.WebStrips(3.0f);
  ASSERT_EQ(strips.size(), 8u);
  for (const auto& strip : strips) EXPECT_EQ(strip.size(), 4u);
  EXPECT_NEAR(strips[0][0].z, -3.0f, 1e-5f);   // slot 0, straight down
  EXPECT_NEAR(strips[0][3].x, 1.5f * std::sqrt(0.5f), 1e-5f);  // slot 1 (45 degrees), horizontal, value 0.5
  EXPECT_NEAR(strips[0][3].y, 1.5f * std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(strips[7][3].x, 3.0f, 1e-5f);    // the closing strip ends at slot 0
}

TEST(IesLuminaireTest, CubeMapHoldsTheLookupInFloatFacesAndDrawingLeavesGLAsFound) {
  TIRVANE_REQUIRE_GL();
  CMemManager pages(testing_support::MakeTempSubdir("pages"));
  IesLuminaire l;
  l.AddRef();
  ASSERT_TRUE(l.LoadFromFile(std::string(TIRVANE_OBJECTS_TESTDATA) + "/ies/point_opening.ies"));
  ref_pointer<CCubeMap> cube = l.BuildCubeMap();
  ASSERT_TRUE(cube);
  EXPECT_EQ(cube->GetFace(0), nullptr) << "the faces go once uploaded";
  constexpr int n = 256;
  std::vector<float> texels(n * n);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube->GetTexture());
  float brightest = 0.0f;
  for (int f = 0; f < 6; ++f) {
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_LUMINANCE, GL_FLOAT, texels.data());
    for (int j = 0; j < n; j += 17) {
      for (int k = 0; k < n; k += 13) {
        VERTEX3D d;
        CubeFaceDirection(VERTEX2D(float(k) / n, float(j) / n), f, d);
        const float want = l.GetIntensity(d, 0, 0);
        ASSERT_NEAR(texels[j * n + k], want, 2e-3f * std::max(1.0f, want)) << f << " " << j << " " << k;
      }
    }
    for (float t : texels) brightest = std::max(brightest, t);
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  EXPECT_NEAR(brightest, 2.0f, 1e-3f) << "values above 1 are kept";

  ref_pointer<SGTextureImage> picture = new SGTextureImage(false, GL_TEXTURE_2D);
  picture->BuildAsFrameBuffer(8, 8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false);
  CubeFaceTarget target;
  ASSERT_TRUE(target.Begin(*picture, 8, 8));
  GLint before[2] = {0, 0}, after[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, before);
  l.DrawWebWire(1.0f);
  l.DrawAxesIcon(1.0f);
  glGetIntegerv(GL_POLYGON_MODE, after);
  target.End();
  EXPECT_EQ(before[0], after[0]);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
