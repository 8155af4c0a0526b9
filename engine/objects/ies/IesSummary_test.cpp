// The photometric summary: zonal lumens, efficiency and the CIE class of
// the bundled files against values computed here from their candela tables,
// a uniform source against its known flux, and the files without the
// vertical angles for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "objects/ies/IesFile.h"
#include "objects/ies/IesSummary.h"
#include "objects/ies/IesTestFiles.h"

namespace {

using namespace ies_test;

std::string Printed(int calculated, const IesFileData& data, const IesPhotometrics& p) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  PrintIesSummary(calculated, data, p, out);
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  return s;
}

TEST(IesSummaryTest, TheBundledFilesAgreeWithTheirCandelaTables) {
  const std::string folder = std::string(TIRVANE_OBJECTS_TESTDATA) + "/ies/";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ies") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    IesFileData data;
    ASSERT_EQ(ReadIesFile(entry.path().string(), data), 1) << name;
    IesPhotometrics p;
    ASSERT_EQ(ComputePhotometrics(data, p), 1) << name << ": vertical angles 0..90 every 2.5 degrees";
    // One horizontal angle: only column 0 is matched; the row means are
    // that column's candela.
    EXPECT_EQ(p.columnMatches, 1) << name;
    double flux = 0.0;
    for (int z = 0; z < 18; ++z) {
      double expected = 0.0;
      for (size_t k = 0; k < data.verticalAngles.size(); ++k)
        if (data.verticalAngles[k] == 10.0f * z + 5.0f)
          expected = 2.0 * M_PI * data.candela[0][k] * data.candelaMultiplier *
                     (std::cos(z * M_PI / 18.0) - std::cos((z + 1) * M_PI / 18.0));
      EXPECT_NEAR(p.zonalLumens[z], expected, 1e-9 * (1.0 + expected)) << name << " zone " << z;
      flux += expected;
    }
    EXPECT_NEAR(p.luminaireLumens, flux, 1e-9 * flux) << name;
    EXPECT_NEAR(p.zoneSum[3], flux, 1e-9 * flux) << name << ": all light below the horizon";
    EXPECT_NEAR(p.percentOfLuminaire[3], 100.0, 1e-9) << name;
    EXPECT_EQ(p.cieClass, 0) << name;
    const double lamp = double{data.lumensPerLamp} * data.lampCount;
    if (lamp > 0) {
      EXPECT_NEAR(p.efficiency, flux * 100.0 / lamp, 1e-9) << name;
      // Room cavity ratio 0, ceiling 0.8, floor 0.2: all downward light
      // reaches the work plane, raised by the ceiling-floor exchange.
      EXPECT_NEAR(p.cu[0][0], 100.0 * flux / lamp / (1.0 - 0.8 * 0.2), 1e-9) << name;
    } else {
      EXPECT_EQ(p.efficiency, 0.0) << name << ": absolute photometry has no lamp lumens";
    }
    const std::string text = Printed(1, data, p);
    EXPECT_NE(text.find("CIE Classification:  Type I - Direct"), std::string::npos) << name;
    EXPECT_NE(text.find("File format:     LM-63-1995"), std::string::npos) << name;
    EXPECT_EQ(text.find("Ballast-lamp factor"), std::string::npos) << name;
  }
  EXPECT_EQ(files, 12);
}

TEST(IesSummaryTest, AUniformSourceGivesItsWholeFluxSplitAtTheHorizon) {
  IesContent c;
  c.vertical.clear();
  for (int v = 0; v <= 180; v += 5) c.vertical.push_back(float(v));
  c.horizontal = {0, 22.5f, 45, 67.5f, 90, 112.5f, 135, 157.5f, 180};
  c.rows.assign(9, std::vector<float>(c.vertical.size(), 100.0f));
  c.rows[4].assign(c.vertical.size(), 190.0f);  // one brighter column: the mean is over nine
  IesFileData data;
  ASSERT_EQ(ReadIesFile(WriteIes("uniform.ies", IesText(c)), data), 1);
  IesPhotometrics p;
  ASSERT_EQ(ComputePhotometrics(data, p), 1);
  EXPECT_EQ(p.columnMatches, 9);
  EXPECT_DOUBLE_EQ(p.rowMean[7], 110.0);
  // The zones telescope: 2 pi I (cos 0 - cos 180) = 4 pi I.
  EXPECT_NEAR(p.luminaireLumens, 4.0 * M_PI * 110.0, 1e-9);
  EXPECT_NEAR(p.percentOfLuminaire[7], 50.0, 1e-9);
  EXPECT_EQ(p.cieClass, 2) << "III - General Diffuse";
  EXPECT_NEAR(p.efficiency, 4.0 * M_PI * 110.0 * 100.0 / 1000.0, 1e-9);
  // Black room, cavity ratio 0: the downward half of the flux.
  EXPECT_NEAR(p.cu[0][17], 100.0 * 2.0 * M_PI * 110.0 / 1000.0, 1e-9);
  // Deeper rooms take less, never more.
  for (int rcr = 1; rcr < 11; ++rcr) EXPECT_LT(p.cu[rcr][0], p.cu[rcr - 1][0]) << rcr;
}

TEST(IesSummaryTest, TenDegreeStepsGiveTheListingInstead) {
  IesContent c;
  c.vertical = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  c.horizontal = {0};
  c.rows = {std::vector<float>(10, 50.0f)};
  IesFileData data;
  ASSERT_EQ(ReadIesFile(WriteIes("coarse.ies", IesText(c)), data), 1);
  IesPhotometrics p;
  EXPECT_EQ(ComputePhotometrics(data, p), 0);
  const std::string text = Printed(0, data, p);
  EXPECT_NE(text.find("Vertical angles =            10 "), std::string::npos) << text;
  EXPECT_NE(text.find("     10.00 -    50.00 cd"), std::string::npos) << text;
  EXPECT_NE(text.find("does not contain sufficient photometric data"), std::string::npos);
  EXPECT_EQ(text.find("Calculated Information"), std::string::npos);

  // The upper half in 5-degree steps is enough as well.
  c.vertical.clear();
  for (int v = 90; v <= 180; v += 5) c.vertical.push_back(float(v));
  c.rows = {std::vector<float>(c.vertical.size(), 10.0f)};
  ASSERT_EQ(ReadIesFile(WriteIes("upper.ies", IesText(c)), data), 1);
  EXPECT_EQ(ComputePhotometrics(data, p), 1);
  EXPECT_EQ(p.cieClass, 4) << "V - Indirect";
}

}  // namespace

namespace {

// Values at the ends of float: the summary stays finite where the data is,
// with no lamp lumens the shares of them are 0, and the printout holds every
// table.
TEST(IesSummaryTest, ExtremeValuesStayInFloatingPoint) {
  IesFileData data;
  data.path = "extreme.ies";
  data.lampCount = 2147483647;
  data.lumensPerLamp = 0.0f;
  data.candelaMultiplier = 1e30f;
  data.tilt = "NONE";
  for (int v = 0; v <= 180; v += 5) data.verticalAngles.push_back(float(v));
  data.horizontalAngles = {-1e30f, 0.0f, 1e30f};
  data.candela.assign(3, std::vector<float>(data.verticalAngles.size(), 3e38f));
  IesPhotometrics p;
  ASSERT_EQ(ComputePhotometrics(data, p), 1);
  EXPECT_EQ(p.columnMatches, 1) << "only the angle 0 is near a column";
  EXPECT_DOUBLE_EQ(p.grid[0][0], double{3e38f} * double{1e30f});
  EXPECT_DOUBLE_EQ(p.rowMean[18], double{3e38f} * double{1e30f});
  EXPECT_TRUE(std::isfinite(p.luminaireLumens));
  EXPECT_EQ(p.efficiency, 0.0);
  EXPECT_EQ(p.percentOfLamp[8], 0.0);
  EXPECT_NEAR(p.percentOfLuminaire[8], 100.0, 1e-9);
  const std::string text = Printed(1, data, p);
  EXPECT_NE(text.find("COEFFICIENTS OF UTILIZATION"), std::string::npos);
  // Negative candela and a negative lamp output: no share of lamp lumens.
  data.lumensPerLamp = -1.0f;
  data.candela.assign(3, std::vector<float>(data.verticalAngles.size(), -3e38f));
  ASSERT_EQ(ComputePhotometrics(data, p), 1);
  EXPECT_EQ(p.efficiency, 0.0);
  EXPECT_EQ(p.cu[5][0], 0.0);
  EXPECT_NE(Printed(1, data, p).find("CIE Classification:"), std::string::npos);
}

}  // namespace
