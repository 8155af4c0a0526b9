// A lightmap record through the scene file's lightmap group: sizes, flags,
// pixel states and the stored bands come back with their types.

#include "lightmap/data/LightMapBlocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "document/BlockTestSupport.h"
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

}  // namespace
