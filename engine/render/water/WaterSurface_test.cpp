// Water surfaces: the normal map's finite differences and their wrap, the
// manager's wind, regeneration and texture on demand, and the parameter
// record.
#include "render/water/WaterSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/core/MemManager.h"
#include "foundation/core/SGTypes.h"
#include "render/water/FFTHeightmap.h"
#include "render/water/PerlinNoiseHeightmap.h"
#include "testing/TestSupport.h"

using namespace WATER_ENGINE;

namespace {

// A height map whose heights the test sets.
class FixedHeights : public iHeightmap {
 public:
  explicit FixedHeights(int n) : n(n), h(static_cast<size_t>(n) * n, 0.0f) {}
  float* GetHeights() override { return h.data(); }
  int GetSize() override { return n; }
  int Update(float) override { return 1; }
  float& at(int i, int j) { return h[static_cast<size_t>(i) * n + j]; }
  int n;
  std::vector<float> h;
};

class WaterSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CMemManager::getSingletonPtr())
      memory = std::make_unique<CMemManager>(testing_support::MakeTempSubdir("water-pages"));
  }
  std::unique_ptr<CMemManager> memory;
};

// The texel (row, column) as bytes.
std::array<int, 3> Bytes(SGTextureImage* texture, int row, int col) {
  TextureMap::TexelView view(*texture->GetTextureMap(), false);
  const uint8_t* t = view.Texel(row, col);
  return {t[0], t[1], t[2]};
}

// The byte of a normal component as the map stores it.
int Packed(float v) { return static_cast<int>(((v + 1) / 2) * 255 + 0.5f); }

}  // namespace

TEST_F(WaterSurfaceTest, FlatHeightsGiveTheUpNormalInEveryTexel) {
  FixedHeights flat(8);
  std::fill(flat.h.begin(), flat.h.end(), 0.4f);
  for (int mode : {0, 1}) {
    ref_pointer<cNormalmapFDRaw> normals = new cNormalmapFDRaw;
    EXPECT_EQ(normals->Update(), 0);  // no height map yet
    ASSERT_EQ(normals->Bind(&flat), 1);
    normals->SetMode(mode);
    normals->SetScale(1.9f);
    ASSERT_EQ(normals->Update(), 1);
    SGTextureImage* texture = normals->GetTexture();
    EXPECT_EQ(texture->GetName().rfind(SGNames::kWaterTexturePrefix, 0), 0u);
    EXPECT_FALSE(texture->bNeedCompress());
    EXPECT_FALSE(texture->bNeedMipMapGen());
    EXPECT_EQ(texture->GetTextureMap()->m_nInternalFormat, 0x8051u);
    EXPECT_EQ(texture->GetTextureMap()->m_nBpp, 3u);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) EXPECT_EQ(Bytes(texture, i, j), (std::array<int, 3>{128, 128, 255}));
  }
}

TEST_F(WaterSurfaceTest, ARampGivesTheSlopeNormalAndBothVariantsWrapAtTheEdges) {
  // h = 0.1 j along the columns: dx = sigma * 0.1 inside (both variants).
  const int n = 8;
  FixedHeights ramp(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) ramp.at(i, j) = 0.1f * j;
  const float sigma = 2.0f;
  for (int mode : {0, 1}) {
    ref_pointer<cNormalmapFDRaw> normals = new cNormalmapFDRaw;
    ASSERT_EQ(normals->Bind(&ramp), 1);
    normals->SetMode(mode);
    normals->SetScale(sigma);
    ASSERT_EQ(normals->Update(), 1);
    const float dx = sigma * 0.1f * (mode == 1 ? 2 : 1);  // central spans two columns
    const float l = std::sqrt(dx * dx + 1);
    EXPECT_EQ(Bytes(normals->GetTexture(), 3, 3), (std::array<int, 3>{Packed(-dx / l), 128, Packed(1 / l)})) << mode;
    // The last column's right neighbour is column 0: a steep step down.
    const float wrapDx = mode == 1 ? sigma * (0.0f - 0.6f) : sigma * (0.0f - 0.7f);
    const float wl = std::sqrt(wrapDx * wrapDx + 1);
    EXPECT_EQ(Bytes(normals->GetTexture(), 3, n - 1), (std::array<int, 3>{Packed(-wrapDx / wl), 128, Packed(1 / wl)}))
        << mode;
  }
  ref_pointer<cNormalmapFDRaw> normals = new cNormalmapFDRaw;
  normals->SetMode(7);
  EXPECT_EQ(normals->GetMode(), 0);
  EXPECT_EQ(normals->Bind(nullptr), 0);
  FixedHeights none(1);
  none.n = -1;
  EXPECT_EQ(normals->Bind(&none), 0);
}

TEST_F(WaterSurfaceTest, TheManagerNormalisesTheWindAndRegeneratesOnlyChangedSurfaces) {
  ref_pointer<CWaterSurfaceMan> manager = new CWaterSurfaceMan(WaterGenParam());
  manager->Update(0.0f, VERTEX3D(3, 4, 7));
  EXPECT_FLOAT_EQ(manager->Param().m_Wind.x, 0.6f);
  EXPECT_FLOAT_EQ(manager->Param().m_Wind.y, 0.8f);
  manager->Update(0.0f, VERTEX3D(0, 0, 5));
  EXPECT_EQ(manager->Param().m_Wind, VERTEX2D(0, 0));

  ref_pointer<CWaterSurface> surface = new CWaterSurface;
  manager->AddSurface(surface.get());
  manager->AddSurface(surface.get());
  manager->AddSurface(nullptr);
  ASSERT_EQ(manager->Surfaces().size(), 1u);
  EXPECT_EQ(surface->GetHeightmap(), nullptr);
  manager->Update(0.5f, VERTEX3D(1, 0, 0));
  iHeightmap* first = surface->GetHeightmap();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(dynamic_cast<cPerlinNoiseHeightmap*>(first), nullptr);
  EXPECT_EQ(first->GetSize(), 64);
  manager->Update(0.6f, VERTEX3D(2, 0, 0));  // the same wind once normalised
  EXPECT_EQ(surface->GetHeightmap(), first);
  manager->Update(0.7f, VERTEX3D(0, 1, 0));  // only the wind changed
  EXPECT_NE(surface->GetHeightmap(), first);

  manager->Param().m_HeightMode = WATER_HEIGHT_FFT;
  manager->Param().m_Size = 32;
  manager->Update(0.8f, VERTEX3D(0, 1, 0));
  auto* ocean = dynamic_cast<cFFTHeightmap*>(surface->GetHeightmap());
  ASSERT_NE(ocean, nullptr);
  EXPECT_EQ(ocean->GetSize(), 32);
  EXPECT_EQ(ocean->GetPatchLength(), 4);  // int(14 * 0.3)
  EXPECT_EQ(ocean->GetExponent(), 4.0f);
  EXPECT_EQ(surface->GetNormalmap()->GetSize(), 32);

  // A mode of neither kind keeps the old height map; a hostile size leaves
  // the surface without heights, which the manager then skips.
  manager->Param().m_HeightMode = static_cast<WaterHeightGenMode>(5);
  manager->Update(0.9f, VERTEX3D(0, 1, 0));
  EXPECT_EQ(surface->GetHeightmap(), ocean);
  manager->Param().m_HeightMode = WATER_HEIGHT_VALUE_NOISE;
  manager->Param().m_Size = 1 << 30;
  manager->Update(1.0f, VERTEX3D(0, 1, 0));
  EXPECT_EQ(surface->GetHeightmap()->GetSize(), -1);
  EXPECT_EQ(surface->GetNormalmap()->Update(), 0);
}

// Settings past what a float holds, or not numbers at all, still give
// heights in [0, 1] and a normal map of finite texels, and a record holding
// a NaN equals its copy, so the manager builds the surface once and then
// only animates it.
TEST_F(WaterSurfaceTest, HostileSettingsGiveHeightsInRangeAndAreBuiltOnce) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    void (*set)(WaterGenParam&);
  } cases[] = {
      {"persistence NaN", [](WaterGenParam& p) { p.m_Persistence = nan; }},
      {"persistence infinite", [](WaterGenParam& p) { p.m_Persistence = inf; }},
      {"persistence 1e30", [](WaterGenParam& p) { p.m_Persistence = 1e30f; }},
      {"amplitude NaN", [](WaterGenParam& p) { p.m_Amplitude = nan; }},
      {"amplitude 3e38", [](WaterGenParam& p) { p.m_Amplitude = 3e38f; }},
      {"exponent the largest int", [](WaterGenParam& p) { p.m_Exponent = std::numeric_limits<int32_t>::max(); }},
      {"exponent the smallest int", [](WaterGenParam& p) { p.m_Exponent = std::numeric_limits<int32_t>::min(); }},
      {"exponent -3", [](WaterGenParam& p) { p.m_Exponent = -3; }},
      {"frequency the largest int", [](WaterGenParam& p) { p.m_Frequency = std::numeric_limits<int32_t>::max(); }},
      {"octaves the largest int", [](WaterGenParam& p) { p.m_Octaves = std::numeric_limits<int32_t>::max(); }},
  };
  for (WaterHeightGenMode mode : {WATER_HEIGHT_VALUE_NOISE, WATER_HEIGHT_FFT}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", height mode " << mode);
      WaterGenParam param;
      param.m_Size = 16;
      param.m_HeightMode = mode;
      c.set(param);
      WaterGenParam copy = param;
      EXPECT_FALSE(copy != param);
      ref_pointer<CWaterSurfaceMan> manager = new CWaterSurfaceMan(param);
      ref_pointer<CWaterSurface> surface = new CWaterSurface;
      manager->AddSurface(surface.get());
      manager->Update(0.25f, VERTEX3D(1, 0, 0));
      iHeightmap* heights = surface->GetHeightmap();
      ASSERT_NE(heights, nullptr);
      manager->Update(1.5f, VERTEX3D(1, 0, 0));
      EXPECT_EQ(surface->GetHeightmap(), heights);
      ASSERT_EQ(heights->GetSize(), 16);
      const float* h = heights->GetHeights();
      for (int i = 0; i < 16 * 16; ++i) {
        ASSERT_TRUE(h[i] >= 0.0f && h[i] <= 1.0f) << i << ": " << h[i];
      }
      ASSERT_EQ(surface->GetNormalmap()->Update(), 1);
    }
  }
}

TEST_F(WaterSurfaceTest, TheTextureIsMadeOnDemandOnceAndTheNearestSurfaceIsTheFirstOnTies) {
  ref_pointer<CWaterSurfaceMan> manager = new CWaterSurfaceMan(WaterGenParam());
  EXPECT_EQ(manager->FindNearestSurface(VERTEX3D(1, 2, 3)), nullptr);
  SGTextureImage* texture = manager->GetWaterTexture();
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(manager->Surfaces().size(), 1u);
  EXPECT_FALSE(manager->Surfaces()[0]->GetParam() != manager->Param());
  EXPECT_EQ(manager->GetWaterTexture(), texture);
  EXPECT_EQ(manager->Surfaces().size(), 1u);
  ref_pointer<CWaterSurface> second = new CWaterSurface;
  manager->AddSurface(second.get());
  EXPECT_EQ(manager->FindNearestSurface(VERTEX3D(5, 5, 5)), manager->Surfaces()[0].get());
}

TEST(WaterGenParamTest, DefaultsCopiesAndInequality) {
  WaterGenParam p;
  EXPECT_EQ(p.m_Enabled, 1);
  EXPECT_EQ(p.m_Size, 64);
  EXPECT_EQ(p.m_Persistence, 1.0f);
  EXPECT_EQ(p.m_Octaves, 4);
  EXPECT_EQ(p.m_Frequency, 14);
  EXPECT_EQ(p.m_Amplitude, 1.9f);
  EXPECT_EQ(p.m_NormalMode, WATER_NORMAL_CENTRAL);
  EXPECT_EQ(p.m_HeightMode, WATER_HEIGHT_VALUE_NOISE);
  EXPECT_EQ(p.m_Wind, VERTEX2D(0.7f, 0.7f));
  EXPECT_EQ(p.m_Exponent, 2);
  WaterGenParam q = p;
  EXPECT_FALSE(q != p);
  q.m_Exponent = 3;
  EXPECT_TRUE(q != p);
  q = p;
  q.m_Wind.y = 0.1f;
  EXPECT_TRUE(q != p);
  EXPECT_FLOAT_EQ(VERTEX2D(1, 2) * VERTEX2D(3, 4), 11.0f);
}
