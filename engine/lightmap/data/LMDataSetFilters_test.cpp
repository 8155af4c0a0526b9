// Neighbourhood operations of the texel data sets against hand-computed
// results on small maps: borders, invalid texels, computed neighbours, gap
// filling, dilation and the exposure curve of the texture output.

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "foundation/params/BakingParam.h"
#include "lightmap/data/LMDataSet.h"
#include "lightmap/data/LightMapTestSupport.h"
#include "lightmap/data/TexelSurfaces.h"
#include "platform/Random.h"
#include "scenegraph/materials/TextureMap.h"

namespace {

using namespace LightMapData;
using lightmap_test::Grey;
using lightmap_test::NearColor;

// A small map: one value (byte) and one pixel state per texel, rows first.
struct Grid {
  int width;
  int height;
  std::vector<int> values;
  std::vector<int> states;
};

class Filters : public lightmap_test::LightMapTest {
 protected:
  void SetUp() override {
    m_states = nullptr;
  }

  ref_pointer<CLMDataSetSignedChar> MakeStates(const Grid& g) {
    m_states = lightmap_test::States(g.width, g.height, 0);
    for (int i = 0; i < g.width * g.height; ++i) m_states->SetPixel(i / g.width, i % g.width, g.states[i]);
    return m_states;
  }
  ref_pointer<CLMDataSetFloat_BYTE> Bytes(const Grid& g) {
    ref_pointer<CLMDataSetFloat_BYTE> set(new CLMDataSetFloat_BYTE(g.width, g.height, MakeStates(g).get(), true));
    for (int i = 0; i < g.width * g.height; ++i) set->GetPixel(i / g.width, i % g.width)->b = uint8_t(g.values[i]);
    return set;
  }
  // Grey colours of value / 255 (plain LogLuv texels).
  ref_pointer<CLMDataSetColor> Colours(const Grid& g) {
    ref_pointer<CLMDataSetColor> set(new CLMDataSetColor(g.width, g.height, MakeStates(g).get(), true));
    for (int i = 0; i < g.width * g.height; ++i) set->SetPixel(i / g.width, i % g.width, Grey(g.values[i] / 255.0f));
    return set;
  }
  static std::vector<int> ByteValues(CLMDataSetFloat_BYTE& set) {
    std::vector<int> out;
    for (int r = 0; r < set.Height(); ++r)
      for (int c = 0; c < set.Width(); ++c) out.push_back(set.GetPixel(r, c)->b);
    return out;
  }
  // The red byte of every texel.
  static std::vector<int> ColourValues(CLMDataSetColor& set) {
    std::vector<int> out;
    for (int r = 0; r < set.Height(); ++r)
      for (int c = 0; c < set.Width(); ++c) out.push_back(set.GetPixel(r, c)->c[0]);
    return out;
  }
  static ref_pointer<TextureMap> FloatTexture(int w, int h, const PixelFloat& fill) {
    ref_pointer<TextureMap> t(new TextureMap(true));
    t->AllocByInternalFormat(GL_RGBA32F, w, h);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) t->SetFloatData(r, c, fill);
    return t;
  }

  ref_pointer<CLMDataSetSignedChar> m_states;
};

Grid Uniform(int side, int value) {
  return {side, side, std::vector<int>(side * side, value), std::vector<int>(side * side, 1)};
}

// ---- 3×3 filter ----------------------------------------------------------------------

TEST_F(Filters, TheThreeByThreeFilterClampsAtBordersAndSkipsInvalidTaps) {
  struct Case {
    const char* what;
    Grid grid;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"uniform area", Uniform(3, 100), std::vector<int>(9, 100)},
      // Ends: 0.05 + 0.05 + 0.15 of the middle; middle: 0.2 + 0.15 + 0.15.
      {"a row, borders clamped", {3, 1, {0, 255, 0}, {1, 1, 1}}, {63, 127, 63}},
      // The invalid end keeps its value; the middle takes its own value for it.
      {"an invalid texel", {3, 1, {0, 255, 200}, {1, 1, 0}}, {63, 191, 200}},
      {"a texel without valid neighbours", {3, 3, {0, 0, 0, 0, 120, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
       {0, 0, 0, 0, 120, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ref_pointer<CLMDataSetFloat_BYTE> bytes = Bytes(c.grid);
    ref_pointer<CLMDataSetFloat_BYTE> out(new CLMDataSetFloat_BYTE(0, 0, nullptr, false));
    bytes->Filter(*out);
    EXPECT_EQ(ByteValues(*out), c.expected) << c.what;
    EXPECT_EQ(ByteValues(*bytes), c.grid.values) << c.what << ": the source is unchanged";
    EXPECT_EQ(out->GetPixelStateSet(), bytes->GetPixelStateSet());

    ref_pointer<CLMDataSetColor> colours = Colours(c.grid);
    ref_pointer<CLMDataSetColor> colourOut(new CLMDataSetColor(0, 0, nullptr, false));
    colours->Filter(*colourOut);
    EXPECT_EQ(ColourValues(*colourOut), c.expected) << c.what << " (colour)";
  }
}

// ---- blur --------------------------------------------------------------------------------

TEST_F(Filters, TheBlurRaisesAUniformAreaByItsWeights) {
  struct Case {
    int value;
    int vertical;
    int result;
  };
  for (const Case& c : {Case{100, 102, 104}, Case{50, 51, 52}, Case{200, 204, 208}, Case{245, 250, 255}}) {
    ref_pointer<CLMDataSetFloat_BYTE> bytes = Bytes(Uniform(12, c.value));
    ref_pointer<CLMDataSetFloat_BYTE> out(new CLMDataSetFloat_BYTE(0, 0, nullptr, false));
    bytes->Blur(*out);
    EXPECT_EQ(ByteValues(*out), std::vector<int>(144, c.result)) << c.value;
    EXPECT_EQ(ByteValues(*bytes), std::vector<int>(144, c.vertical)) << c.value << ": the set holds the vertical pass";

    // Colours above 1 are kept (HDR), so only the others match the bytes.
    if (c.result == 255) continue;
    ref_pointer<CLMDataSetColor> colours = Colours(Uniform(12, c.value));
    ref_pointer<CLMDataSetColor> colourOut(new CLMDataSetColor(0, 0, nullptr, false));
    colours->Blur(*colourOut);
    EXPECT_EQ(ColourValues(*colourOut), std::vector<int>(144, c.result)) << c.value << " (colour)";
  }

  // A lone valid texel is scaled by 1.0212 in each pass; invalid ones keep
  // their values.
  const Grid lone{3, 3, {9, 9, 9, 9, 100, 9, 9, 9, 9}, {0, 0, 0, 0, 1, 0, 0, 0, 0}};
  ref_pointer<CLMDataSetFloat_BYTE> bytes = Bytes(lone);
  ref_pointer<CLMDataSetFloat_BYTE> out(new CLMDataSetFloat_BYTE(0, 0, nullptr, false));
  bytes->Blur(*out);
  EXPECT_EQ(ByteValues(*out), (std::vector<int>{9, 9, 9, 9, 104, 9, 9, 9, 9}));

  // Blurring a set into itself.
  ref_pointer<CLMDataSetFloat_BYTE> self = Bytes(Uniform(4, 100));
  self->Blur(*self);
  EXPECT_EQ(ByteValues(*self), std::vector<int>(16, 104));
}

// ---- listed texels --------------------------------------------------------------------------

std::vector<DataRef> Listed(std::initializer_list<std::pair<int, int>> texels) {
  std::vector<DataRef> refs;
  for (const auto& [row, col] : texels) {
    DataRef ref;
    ref.m_nRow = row;
    ref.m_nCol = col;
    refs.push_back(ref);
  }
  return refs;
}

TEST_F(Filters, OneByteListedTexelsAreFilteredInPlaceInListOrder) {
  ref_pointer<CLMDataSetFloat_BYTE> bytes = Bytes({3, 1, {255, 0, 90}, {1, 1, 0}});
  // The second texel sees the first one's new value: 0.25 × 191 / 255.
  EXPECT_EQ(bytes->FilterTexels(Listed({{0, 0}, {0, 1}, {0, 2}, {5, 5}})), S_OK);
  EXPECT_EQ(ByteValues(*bytes), (std::vector<int>{191, 47, 90}));
}

TEST_F(Filters, ColourListedTexelsTakeOnlyComputedNeighbours) {
  // Neighbours waiting (state 1) count as the texel itself: the colour stays,
  // dark colours included, within the last step of the encoding.
  for (int value : {5, 20, 127, 250}) {
    ref_pointer<CLMDataSetColor> colours = Colours({3, 1, {0, value, 255}, {1, 1, 1}});
    colours->FilterTexels(Listed({{0, 1}}));
    EXPECT_NEAR(colours->GetPixel(0, 1)->c[0], value, 1) << value;
  }
  // A computed neighbour (state 2) gives its colour: 0.8 × 0.25 + 0.4 × 0.75.
  // The taps read the set as it was, so the list order does not matter.
  ref_pointer<CLMDataSetColor> colours = Colours({3, 1, {204, 102, 0}, {2, 1, 1}});
  colours->FilterTexels(Listed({{0, 1}, {0, 0}}));
  EXPECT_TRUE(NearColor(colours->GetPixel(0, 1)->Get(), Grey(0.5f)));
  // A texel whose neighbours are not computed keeps its own colour.
  EXPECT_TRUE(NearColor(colours->GetPixel(0, 0)->Get(), Grey(0.8f)));
  EXPECT_EQ(colours->GetPixel(0, 2)->c[0], 0);
}

// ---- averages ---------------------------------------------------------------------------------

TEST_F(Filters, AveragesCountOnlyValidTexels) {
  ref_pointer<CLMDataSetColor> colours(new CLMDataSetColor(2, 2, MakeStates({2, 2, {}, {1, 1, 1, 0}}).get(), true));
  colours->SetPixel(0, 0, PixelFloat(0.2f, 0.4f, 0.6f, 1));
  colours->SetPixel(0, 1, PixelFloat(0.4f, 0.4f, 0.4f, 1));
  colours->SetPixel(1, 0, PixelFloat(0.6f, 0.4f, 0.2f, 1));
  colours->SetPixel(1, 1, Grey(1.0f));
  EXPECT_TRUE(NearColor(colours->GetAverage(), PixelFloat(0.4f, 0.4f, 0.4f, 1)));
  // The neighbours of (1, 1): the three valid ones.
  EXPECT_TRUE(NearColor(colours->GetNeighbourAverage(1, 1), PixelFloat(0.4f, 0.4f, 0.4f, 1)));
  // Of (0, 0): (0, 1) and (1, 0); the texel itself does not count.
  EXPECT_TRUE(NearColor(colours->GetNeighbourAverage(0, 0), PixelFloat(0.5f, 0.4f, 0.3f, 1)));

  ref_pointer<CLMDataSetColor> none(new CLMDataSetColor(2, 2, MakeStates({2, 2, {}, {0, 0, 0, 0}}).get(), true));
  EXPECT_EQ(none->GetAverage(), PixelFloat(0, 0, 0, 0));
  ref_pointer<CLMDataSetColor> scratch(new CLMDataSetColor(2, 2, nullptr, true));
  EXPECT_EQ(scratch->GetAverage(), PixelFloat(0, 0, 0, 0));
}

// ---- gap filling and dilation ---------------------------------------------------------------------

TEST_F(Filters, InvalidPixelsTakeTheMeanOfValidNeighboursOrTheFallback) {
  const PixelFloat red(1, 0, 0, 1), blue(0, 0, 1, 1), fallback(0, 1, 0, 1);
  ref_pointer<CLMDataSetColor> set(new CLMDataSetColor(3, 3, MakeStates({3, 3, {}, {1, 0, 1, 0, 0, 0, 0, 0, 0}}).get(), true));
  ref_pointer<TextureMap> texture = FloatTexture(3, 3, Grey(0.3f));
  texture->SetFloatData(0, 0, red);
  texture->SetFloatData(0, 2, blue);
  ASSERT_EQ(set->FillInvalidTexels(texture.get(), &fallback), S_OK);
  EXPECT_TRUE(NearColor(texture->GetFloatData(0, 0), red)) << "valid pixels are not touched";
  EXPECT_TRUE(NearColor(texture->GetFloatData(0, 1), PixelFloat(0.5f, 0, 0.5f, 1)));
  EXPECT_TRUE(NearColor(texture->GetFloatData(1, 0), red)) ;
  EXPECT_TRUE(NearColor(texture->GetFloatData(1, 1), PixelFloat(0.5f, 0, 0.5f, 1)));
  EXPECT_TRUE(NearColor(texture->GetFloatData(2, 2), fallback)) << "no valid neighbour";

  // Only a diagonal neighbour.
  ref_pointer<CLMDataSetColor> corner(new CLMDataSetColor(2, 2, MakeStates({2, 2, {}, {1, 0, 0, 0}}).get(), true));
  ref_pointer<TextureMap> small = FloatTexture(2, 2, red);
  ASSERT_EQ(corner->FillInvalidTexels(small.get(), &fallback), S_OK);
  EXPECT_TRUE(NearColor(small->GetFloatData(1, 1), red));

  ref_pointer<TextureMap> other = FloatTexture(4, 3, Grey(0.3f));
  EXPECT_EQ(set->FillInvalidTexels(other.get(), &fallback), E_FAIL);
  EXPECT_TRUE(NearColor(other->GetFloatData(1, 1), Grey(0.3f)));
}

TEST_F(Filters, DilationGrowsTheCoveredAreaByOneRingPerPass) {
  const PixelFloat fallback = Grey(0.25f);
  auto row = [](TextureMap& t) {
    std::vector<float> reds;
    for (int c = 0; c < t.Width(); ++c) reds.push_back(t.GetFloatData(0, c).r);
    return reds;
  };
  auto fresh = [&] {
    ref_pointer<TextureMap> t = FloatTexture(5, 1, Grey(0.75f));
    t->SetFloatData(0, 0, Grey(1.0f));
    t->SetFloatData(0, 4, Grey(0.0f));
    return t;
  };
  ref_pointer<CLMDataSetColor> set(new CLMDataSetColor(5, 1, MakeStates({5, 1, {}, {1, 0, 0, 0, 1}}).get(), true));
  struct Case {
    int passes;
    std::vector<float> reds;
  };
  for (const Case& c : {Case{0, {1, 0.75f, 0.75f, 0.75f, 0}}, Case{1, {1, 1, 0.25f, 0, 0}},
                        Case{2, {1, 1, 0.5f, 0, 0}}, Case{6, {1, 1, 0.5f, 0, 0}}}) {
    ref_pointer<TextureMap> texture = fresh();
    ASSERT_EQ(set->Dilate(texture.get(), &fallback, c.passes), S_OK);
    EXPECT_EQ(row(*texture), c.reds) << c.passes << " passes";
  }
  ref_pointer<TextureMap> once = fresh();
  set->FillInvalidTexels(once.get(), &fallback);
  EXPECT_EQ(row(*once), (std::vector<float>{1, 1, 0.25f, 0, 0})) << "one pass is FillInvalidTexels";
  EXPECT_EQ(set->GetPixelStateSet()->GetPixel(0, 1)[0], 0) << "the set's own states stay";

  ref_pointer<CLMDataSetColor> scratch(new CLMDataSetColor(5, 1, nullptr, true));
  EXPECT_EQ(scratch->Dilate(fresh().get(), &fallback, 1), E_FAIL);
}

// ---- charts side by side ----------------------------------------------------------------------

// One row of texels one unit apart: columns below `split` on a floor facing
// up, the others on the other face of it (normal down) or on a wall far
// off. No filter, blur or dilation mixes the two.
TEST_F(Filters, TexelsOfAnotherSurfaceNeverMixWithAChart) {
  constexpr int kWidth = 12, kSplit = 6;
  for (const bool facing : {true, false}) {
    SCOPED_TRACE(facing ? "the back of the floor" : "a wall far off");
    Grid grid{kWidth, 1, {}, std::vector<int>(kWidth, 1)};
    for (int c = 0; c < kWidth; ++c) grid.values.push_back(c < kSplit ? 255 : 0);
    ref_pointer<CLMDataSetFloat_BYTE> bytes = Bytes(grid);
    ref_pointer<CLMDataSetPosition> positions(new CLMDataSetPosition(kWidth, 1, m_states.get()));
    ref_pointer<CLMDataSetNormal> normals(new CLMDataSetNormal(kWidth, 1, m_states.get()));
    for (int c = 0; c < kWidth; ++c) {
      const bool floor = c < kSplit;
      *positions->GetPixel(0, c) = floor || facing ? VERTEX3D(float(c), 0, 0) : VERTEX3D(50, float(c), 3);
      *normals->GetPixel(0, c) = VERTEX3D_SignedChar(floor ? VERTEX3D(0, 0, 1) : facing ? VERTEX3D(0, 0, -1)
                                                                                          : VERTEX3D(1, 0, 0));
    }
    const CTexelSurfaces surfaces(positions.get(), normals.get(), 1.0f);
    ref_pointer<CLMDataSetFloat_BYTE> out(new CLMDataSetFloat_BYTE(0, 0, nullptr, false));
    bytes->Filter(*out, &surfaces);
    EXPECT_EQ(ByteValues(*out), grid.values) << "3x3 filter";
    ref_pointer<CLMDataSetColor> colours = Colours(grid);
    ref_pointer<CLMDataSetColor> colourOut(new CLMDataSetColor(0, 0, nullptr, false));
    colours->Blur(*colourOut, &surfaces);
    const std::vector<int> blurred = ColourValues(*colourOut);
    for (int c = 0; c < kWidth; ++c) EXPECT_EQ(blurred[c] == 0, c >= kSplit) << "blur at " << c;
    std::vector<DataRef> listed(kWidth);
    for (int c = 0; c < kWidth; ++c) listed[c].m_nCol = c;
    bytes->FilterTexels(listed, &surfaces);
    EXPECT_EQ(ByteValues(*bytes), grid.values) << "listed texels";
    // Without the surfaces the border texels do mix.
    bytes->Filter(*out);
    EXPECT_NE(ByteValues(*out), grid.values);
  }
}

// A gap pixel between two charts takes the light of one of them: that of
// its first neighbour in the table's order (the one to its right).
TEST_F(Filters, DilationFillsAGapFromOneChart) {
  ref_pointer<CLMDataSetColor> set(new CLMDataSetColor(3, 1, MakeStates({3, 1, {}, {1, 0, 1}}).get(), true));
  ref_pointer<CLMDataSetPosition> positions(new CLMDataSetPosition(3, 1, m_states.get()));
  ref_pointer<CLMDataSetNormal> normals(new CLMDataSetNormal(3, 1, m_states.get()));
  *positions->GetPixel(0, 0) = VERTEX3D(0, 0, 0);
  *positions->GetPixel(0, 2) = VERTEX3D(0, 0, 0);
  *normals->GetPixel(0, 0) = VERTEX3D_SignedChar(VERTEX3D(0, 0, 1));
  *normals->GetPixel(0, 2) = VERTEX3D_SignedChar(VERTEX3D(0, 0, -1));
  const CTexelSurfaces surfaces(positions.get(), normals.get(), 1.0f);
  const PixelFloat fallback = Grey(0.25f);
  for (const bool apart : {true, false}) {
    ref_pointer<TextureMap> texture = FloatTexture(3, 1, Grey(0.75f));
    texture->SetFloatData(0, 0, Grey(1.0f));
    texture->SetFloatData(0, 2, Grey(0.0f));
    ASSERT_EQ(set->Dilate(texture.get(), &fallback, 2, apart ? &surfaces : nullptr), S_OK);
    EXPECT_FLOAT_EQ(texture->GetFloatData(0, 1).r, apart ? 0.0f : 0.5f) << (apart ? "one chart" : "mixed");
  }
}

// ---- output to a texture -------------------------------------------------------------------------

TEST_F(Filters, TheTextureGetsTheExposureCurveOfValidTexels) {
  ref_pointer<CLMDataSetColor> set(new CLMDataSetColor(3, 1, MakeStates({3, 1, {}, {1, 1, 0}}).get(), true));
  set->SetPixel(0, 0, PixelFloat(1.0f, 0.0f, 0.6f, 1));
  set->SetPixel(0, 1, PixelFloat(3.0f, 3.0f, 3.0f, 1));
  ref_pointer<CLMDataSetFloat_BYTE> alpha(new CLMDataSetFloat_BYTE(3, 1, m_states.get(), true));
  alpha->GetPixel(0, 0)->b = 51;
  alpha->GetPixel(0, 1)->b = 255;
  const PixelFloat untouched(0.1f, 0.2f, 0.3f, 0.4f);

  struct Case {
    const char* what;
    int exposure;
    float factor;
    bool withAlpha;
    PixelFloat first;
  };
  const Case cases[] = {
      {"exposure 1", 1, 1.0f, false, {0.63212f, 0.0f, 1.0f - std::exp(-0.6f), 1}},
      {"exposure 2", 1, 2.0f, false, {1.0f - std::exp(-2.0f), 0.0f, 1.0f - std::exp(-1.2f), 1}},
      {"no exposure", 0, 1.0f, false, {1.0f, 0.0f, 0.6f, 1}},
      {"alpha set", 0, 1.0f, true, {1.0f, 0.0f, 0.6f, 0.2f}},
  };
  for (const Case& c : cases) {
    BakingParam param;
    param.ExposureOn = c.exposure;
    param.ExposureFactor = c.factor;
    ref_pointer<TextureMap> texture = FloatTexture(3, 1, untouched);
    ASSERT_EQ(set->WriteToTexture(texture.get(), &param, c.withAlpha ? alpha.get() : nullptr), S_OK) << c.what;
    EXPECT_TRUE(NearColor(texture->GetFloatData(0, 0), c.first, 1e-5f)) << c.what;
    EXPECT_EQ(texture->GetFloatData(0, 2), untouched) << c.what << ": an invalid texel is not written";
  }
  // A bright texel saturates towards 1 under the curve (LogLuv precision).
  BakingParam param;
  ref_pointer<TextureMap> texture = FloatTexture(3, 1, untouched);
  set->WriteToTexture(texture.get(), &param, nullptr);
  EXPECT_NEAR(texture->GetFloatData(0, 1).g, 1.0f - std::exp(-3.0f), 0.005f);

  // Three float channels: alpha is not stored.
  ref_pointer<TextureMap> rgb(new TextureMap(true));
  ASSERT_EQ(rgb->AllocByInternalFormat(GL_RGB16F, 3, 1), S_OK);
  ASSERT_EQ(set->WriteToTexture(rgb.get(), &param, alpha.get()), S_OK);
  EXPECT_TRUE(NearColor(rgb->GetFloatData(0, 0), PixelFloat(0.63212f, 0.0f, 1.0f - std::exp(-0.6f), 1), 1e-5f));

  ref_pointer<TextureMap> other = FloatTexture(2, 1, untouched);
  EXPECT_EQ(set->WriteToTexture(other.get(), &param, nullptr), E_FAIL);
  EXPECT_EQ(other->GetFloatData(0, 0), untouched);
}

// ---- the same results on any number of threads ------------------------------------------

TEST_F(Filters, ResultsDoNotDependOnTheNumberOfThreads) {
  // Large enough for the parallel loops, with bright (HDR) texels and holes.
  const int w = 300, h = 200;
  SeedRand(7);
  Grid grid{w, h, std::vector<int>(w * h), std::vector<int>(w * h)};
  for (int i = 0; i < w * h; ++i) {
    grid.values[i] = NextRand() % 256;
    grid.states[i] = NextRand() % 5 == 0 ? 0 : 1 + NextRand() % 2;
  }
  auto run = [&](int threads) {
    omp_set_num_threads(threads);
    std::vector<std::vector<uint8_t>> results;
    auto keep = [&](CMemObject& o) {
      const auto* p = static_cast<const uint8_t*>(o.GetData());
      results.emplace_back(p, p + o.GetSizeInByte());
    };
    ref_pointer<CLMDataSetColor> colours = Colours(grid);
    *colours *= 3.0f;
    ref_pointer<CLMDataSetColor> colourOut(new CLMDataSetColor(0, 0, nullptr, false));
    colours->Filter(*colourOut);
    keep(*colourOut);
    colours->Blur(*colourOut);
    keep(*colourOut);
    keep(*colours);
    ref_pointer<CLMDataSetFloat_BYTE> bytes = Bytes(grid);
    ref_pointer<CLMDataSetFloat_BYTE> byteOut(new CLMDataSetFloat_BYTE(0, 0, nullptr, false));
    bytes->Blur(*byteOut);
    keep(*byteOut);
    const PixelFloat fallback = Grey(0.5f);
    ref_pointer<TextureMap> texture = FloatTexture(w, h, Grey(0.0f));
    colours->WriteToTexture(texture.get(), nullptr, bytes.get());
    colours->Dilate(texture.get(), &fallback, 3);
    keep(*texture);
    const PixelFloat mean = colours->GetAverage();
    results.emplace_back(reinterpret_cast<const uint8_t*>(&mean), reinterpret_cast<const uint8_t*>(&mean + 1));
    return results;
  };
  const int all = omp_get_max_threads();
  const auto one = run(1);
  const auto many = run(all);
  omp_set_num_threads(all);
  ASSERT_EQ(one.size(), many.size());
  for (size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(one[i] == many[i]) << "result " << i;
}

}  // namespace
