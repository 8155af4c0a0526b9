// A lightmap record through the scene file's lightmap group: sizes, flags,
// pixel states and the stored bands come back with their types.

#include "lightmap/data/LightMapBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "document/stream/BlockTestSupport.h"
#include "lightmap/data/LightMapTestSupport.h"

namespace {

using namespace LightMapData;

std::vector<uint8_t> Texels(CLMDataSet& set) {
  const auto* data = static_cast<const uint8_t*>(set.GetData());
  return std::vector<uint8_t>(data, data + set.GetSizeInByte());
}

using LightMapFileGroups = lightmap_test::LightMapTest;

TEST_F(LightMapFileGroups, ALightmapComesBackBandByBand) {
  CLightMapInfo saved;
  saved.Init(-1, 5, 3);
  saved.m_fPackScale = 0.25f;
  saved.m_nTexelCount = 7;
  for (int i = 0; i < 15; ++i) saved.SetPixelState(i / 5, i % 5, i % 3);
  for (auto& [band, set] : saved.m_Bands) {
    auto* bytes = static_cast<uint8_t*>(set->GetData());
    for (size_t i = 0; i < set->GetSizeInByte(); ++i) bytes[i] = uint8_t(band + i);
  }
  CSerializeBlockLightMap saver(saved);
  const block_test::Bytes stream = block_test::SaveToBytes(saver);

  CLightMapInfo loaded;
  CSerializeBlockLightMap loader(loaded);
  ASSERT_EQ(block_test::LoadFromBytes(loader, stream), "");
  EXPECT_TRUE(loaded.m_bInited);
  EXPECT_EQ(loaded.m_nWidth, 5);
  EXPECT_EQ(loaded.m_nHeight, 3);
  EXPECT_EQ(loaded.m_fPackScale, 0.25f);
  EXPECT_EQ(loaded.m_nTexelCount, 7);
  ASSERT_TRUE(loaded.m_pPixelState);
  EXPECT_EQ(loaded.m_pPixelState->GetPixelStateSet(), loaded.m_pPixelState.get());
  EXPECT_EQ(Texels(*loaded.m_pPixelState), Texels(*saved.m_pPixelState));
  EXPECT_EQ(loaded.GetPixelState(1, 0), saved.GetPixelState(1, 0));
  for (int band : {1, 2, 4, 8, 32, 64}) {
    CLMDataSet* set = loaded.GetBand(band);
    ASSERT_NE(set, nullptr) << band;
    EXPECT_EQ(typeid(*set), typeid(*saved.GetBand(band))) << band;
    EXPECT_EQ(set->GetPixelStateSet(), loaded.m_pPixelState.get()) << band;
    EXPECT_EQ(Texels(*set), Texels(*saved.GetBand(band))) << band;
  }
  EXPECT_EQ(loaded.GetBand(128), nullptr) << "band 128 is not stored";
  // The loaded bands work as bands: a covered texel's colour.
  EXPECT_EQ(loaded.GetTexelColor(0, 1, 1), saved.GetTexelColor(0, 1, 1));
}

// One data-set group of a lightmap as stored: size, band and texel bytes.
block_test::Bytes SetGroup(short id, int32_t width, int32_t height, int32_t band, std::vector<uint8_t>& texels) {
  block_test::FnGroup group(id, [&](block_test::FnGroup& g, bool) {
    g.AddBlock(width, 1925);
    g.AddBlock(height, 1926);
    g.AddBlock(band, 1937);
    g.AddBlock(new FileSerializer::CSerializeBlockBinaryDataNoAlloc(1938, int32_t(texels.size()), texels.data()),
               1938);
  });
  return block_test::SaveToBytes(group);
}

// Damaged streams whose every block is well formed but whose sets do not
// fit their lightmap: such a record must not load as a good one.
TEST_F(LightMapFileGroups, SetsThatDoNotFitTheirLightmapAreDamagedData) {
  std::vector<uint8_t> states2x2(4, 1), states4x2(8, 1), colours4x2(32, 7);
  auto size = [](block_test::Bytes& b, int32_t width, int32_t height) {
    block_test::AppendValue<int16_t>(b, 1925);
    block_test::AppendValue(b, width);
    block_test::AppendValue<int16_t>(b, 1926);
    block_test::AppendValue(b, height);
  };
  auto append = [](block_test::Bytes& b, const block_test::Bytes& part) { b.insert(b.end(), part.begin(), part.end()); };
  struct Case {
    const char* what;
    std::function<void(block_test::Bytes&)> body;
  };
  const Case cases[] = {
      {"the size repeated after the pixel states",
       [&](block_test::Bytes& b) {
         size(b, 2, 2);
         append(b, SetGroup(1930, 2, 2, 16, states2x2));
         size(b, 4, 2);
         append(b, SetGroup(1931, 4, 2, 1, colours4x2));
       }},
      {"the pixel states stored after a band",
       [&](block_test::Bytes& b) {
         size(b, 4, 2);
         append(b, SetGroup(1931, 4, 2, 1, colours4x2));
         append(b, SetGroup(1930, 4, 2, 16, states4x2));
       }},
  };
  for (const Case& c : cases) {
    block_test::Bytes body;
    c.body(body);
    block_test::Bytes stream;
    block_test::AppendValue<int16_t>(stream, 36);
    append(stream, body);
    block_test::AppendTrailer(stream, int64_t(body.size()));
    CLightMapInfo loaded;
    CSerializeBlockLightMap loader(loaded);
    testing::internal::CaptureStdout();
    EXPECT_EQ(block_test::LoadFromBytes(loader, stream), FileSerializer::kFormatError) << c.what;
    testing::internal::GetCapturedStdout();
  }
}

}  // namespace
