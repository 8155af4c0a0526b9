// The lightmap record: bands and their types, pixel states, texel
// references and the texel under a lightmap coordinate, colour sums, edge
// tests, texture fills and the coverage dump.

#include "lightmap/LightMapInfo.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "lightmap/data/LightMapTestSupport.h"
#include "scenegraph/images/ImageCodec.h"
#include "scenegraph/materials/TextureMap.h"

namespace {

using namespace LightMapData;
using lightmap_test::Grey;
using lightmap_test::NearColor;

class LightMapRecord : public lightmap_test::LightMapTest {
 protected:
  // An initialised 4 × 4 record of the mask with every texel covered.
  void MakeCovered(int mask, int side = 4) {
    m_info.Init(mask, side, side);
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c) m_info.SetPixelState(r, c, 1);
  }
  CLMDataSetColor* Colour(int band) { return dynamic_cast<CLMDataSetColor*>(m_info.GetBand(band)); }

  CLightMapInfo m_info;
};

TEST_F(LightMapRecord, InitMakesTheBandsOfTheMaskWithTheirTypes) {
  ASSERT_EQ(m_info.Init(0x87 | 0x10000, 256, 256), 0);
  EXPECT_TRUE(m_info.m_bInited);
  EXPECT_EQ(m_info.m_Bands.size(), 4u);
  for (int band : {1, 2, 128}) {
    ASSERT_NE(Colour(band), nullptr) << band;
    EXPECT_EQ(Colour(band)->GetSizeInByte(), 256u * 256 * 4);
    EXPECT_EQ(Colour(band)->GetPixelStateSet(), m_info.m_pPixelState.get());
  }
  ASSERT_NE(dynamic_cast<CLMDataSetPosition*>(m_info.GetBand(4)), nullptr);
  EXPECT_EQ(m_info.GetBand(4)->GetSizeInByte(), 256u * 256 * 12);
  EXPECT_EQ(m_info.m_pPixelState->GetPixelStateSet(), m_info.m_pPixelState.get());
  EXPECT_EQ(m_info.GetPixelState(255, 255), 0);
  EXPECT_EQ(m_info.m_nReserved, 0);

  const _GUID first = m_info.m_guid;
  const _GUID firstBand = m_info.GetBand(1)->GetGuid();
  m_info.Init(1, 8, 8);
  EXPECT_NE(m_info.m_guid, first);
  EXPECT_NE(m_info.GetBand(1)->GetGuid(), firstBand);
  EXPECT_EQ(m_info.GetBand(2), nullptr);

  EXPECT_NE(dynamic_cast<CLMDataSetPosition*>(m_info.GetOrCreateBand(4)), nullptr);
  EXPECT_EQ(m_info.GetBand(4)->GetSizeInByte(), 64u * 12);
  EXPECT_NE(dynamic_cast<CLMDataSetNormal*>(m_info.GetOrCreateBand(8)), nullptr);
  EXPECT_EQ(m_info.GetBand(8)->GetSizeInByte(), 64u * 3);
  EXPECT_EQ(m_info.GetOrCreateBand(16), nullptr);

  m_info.Clear();
  EXPECT_FALSE(m_info.m_bInited);
  EXPECT_TRUE(m_info.m_Bands.empty());
  EXPECT_EQ(m_info.GetTexelColor(0, 0, -1), PixelFloat(0, 0, 0, 0));
}

TEST_F(LightMapRecord, ALightmapThatCannotBeAllocatedLeavesTheRecordEmpty) {
  SetTexelAllocLimitForTest(1 << 20);
  EXPECT_THROW(m_info.Init(0x87, 2048, 2048), COutOfTexelMemory);
  EXPECT_FALSE(m_info.m_bInited);
  EXPECT_EQ(m_info.m_pPixelState, nullptr);
  EXPECT_TRUE(m_info.m_Bands.empty());
}

TEST_F(LightMapRecord, PixelStatesResetAndFinish) {
  m_info.Init(1, 3, 1);
  m_info.SetPixelState(0, 1, 1);
  m_info.SetPixelState(0, 2, 2);
  m_info.SetPixelState(0, 3, 1);  // outside
  m_info.MarkAllDone();
  EXPECT_EQ(m_info.GetPixelState(0, 0), 0);
  EXPECT_EQ(m_info.GetPixelState(0, 1), 2);
  m_info.ResetPixelState();
  EXPECT_EQ(m_info.GetPixelState(0, 1), 1);
  EXPECT_EQ(m_info.GetPixelState(0, 2), 1);
  EXPECT_EQ(m_info.GetPixelState(0, 3), 0);
}

// ---- texel references -----------------------------------------------------------------

TEST_F(LightMapRecord, DataRefsPointIntoTheBandsOfCoveredTexels) {
  m_info.Init(-1, 4, 4);
  m_info.UseReservedCorner();
  m_info.SetPixelState(2, 1, 1);
  m_info.SetPixelState(3, 3, 1);

  const DataRef uncovered = m_info.GetDataRef(0, 0, nullptr, -1);
  ASSERT_NE(uncovered.m_pState, nullptr);
  EXPECT_EQ(*uncovered.m_pState, 0);
  EXPECT_EQ(uncovered.m_pDirect, nullptr);
  EXPECT_EQ(uncovered.m_pPosition, nullptr);
  EXPECT_FALSE(uncovered.m_bInReserved);

  CLightMapInfo::LockerList lockers;
  const DataRef inCorner = m_info.GetDataRef(2, 1, &lockers, 1 | 4 | 32);
  EXPECT_TRUE(inCorner.m_bInReserved);
  EXPECT_EQ(inCorner.m_pInfo, &m_info);
  EXPECT_EQ(inCorner.m_nRow, 2);
  EXPECT_EQ(inCorner.m_nCol, 1);
  EXPECT_EQ(inCorner.m_pIndirect, nullptr) << "not asked for";
  ASSERT_NE(inCorner.m_pDirect, nullptr);
  ASSERT_NE(inCorner.m_pPosition, nullptr);
  ASSERT_NE(inCorner.m_pAO, nullptr);
  EXPECT_EQ(lockers.size(), 4u) << "the pixel states and the three bands";
  *inCorner.m_pDirect = PixelFloat_RGBLogLuv(Grey(0.4f));
  *inCorner.m_pPosition = VERTEX3D(1, 2, 3);
  inCorner.PixelState() = 2;
  EXPECT_TRUE(NearColor(m_info.GetTexelColor(2, 1, 1), Grey(0.4f)));
  EXPECT_EQ(*dynamic_cast<CLMDataSetPosition*>(m_info.GetBand(4))->GetPixel(2, 1), VERTEX3D(1, 2, 3));
  EXPECT_EQ(m_info.GetPixelState(2, 1), 2);
  EXPECT_EQ(inCorner.ColorByBand(TirvaneEngineAPI::DB_DIRECT), inCorner.m_pDirect);
  EXPECT_EQ(inCorner.ColorByBand(TirvaneEngineAPI::DB_AO), nullptr);

  const DataRef all = m_info.GetDataRef(3, 3, nullptr, -1);
  EXPECT_FALSE(all.m_bInReserved);
  for (const void* p : {(const void*)all.m_pDirect, (const void*)all.m_pIndirect, (const void*)all.m_pDirectGI,
                        (const void*)all.m_pNormal, (const void*)all.m_pPosition, (const void*)all.m_pAlpha,
                        (const void*)all.m_pAO})
    EXPECT_NE(p, nullptr);

  const DataRef outside = m_info.GetDataRef(4, 0, nullptr, -1);
  EXPECT_EQ(outside.m_pState, nullptr);
  EXPECT_EQ(outside.m_pDirect, nullptr);
}

TEST_F(LightMapRecord, ALightmapCoordinateAddressesTheTexelThatContainsIt) {
  m_info.Init(1, 100, 100);
  struct Case {
    VERTEX2D uv;
    int row;
    int col;
  };
  const Case cases[] = {
      {{1.25f, -0.5f}, 50, 25},   // wrapped and mirrored
      {{1.0f, 1.0f}, 99, 99},     // 1 stays 1, clamped into the map
      {{0.0f, 0.0f}, 0, 0},
      {{0.006f, 0.0051f}, 0, 0},  // inside texel 0, past the middle of its square
      {{0.999f, 0.5f}, 50, 99},
      {{2.5f, 3.25f}, 25, 50},
  };
  for (const Case& c : cases) {
    int row = -1, col = -1;
    m_info.TexelAtUV(c.uv, row, col);
    EXPECT_EQ(row, c.row) << c.uv.x << ", " << c.uv.y;
    EXPECT_EQ(col, c.col) << c.uv.x << ", " << c.uv.y;
  }
  m_info.SetPixelState(50, 25, 1);
  const DataRef ref = m_info.GetDataRefAtUV(VERTEX2D(1.25f, -0.5f));
  EXPECT_EQ(ref.m_nRow, 50);
  EXPECT_EQ(ref.m_nCol, 25);
  EXPECT_NE(ref.m_pDirect, nullptr);
}

// ---- colours -------------------------------------------------------------------------------

TEST_F(LightMapRecord, TexelColoursSumTheCoveredColourBandsOfTheMask) {
  MakeCovered(1 | 128);
  m_info.SetPixelState(3, 3, 0);
  Colour(1)->Fill(PixelFloat(0.2f, 0.2f, 0.2f, 1));
  Colour(128)->Fill(PixelFloat(0.4f, 0.0f, 0.0f, 1));
  EXPECT_TRUE(NearColor(m_info.GetTexelColor(1, 1, 3), PixelFloat(0.2f, 0.2f, 0.2f, 1))) << "band 2 missing";
  EXPECT_TRUE(NearColor(m_info.GetTexelColor(1, 1, -1), PixelFloat(0.6f, 0.2f, 0.2f, 2)));
  EXPECT_EQ(m_info.GetTexelColor(3, 3, -1), PixelFloat(0, 0, 0, 0)) << "not covered";
  EXPECT_TRUE(NearColor(m_info.SampleColor(VERTEX2D(0.3f, 0.3f), 128), PixelFloat(0.4f, 0, 0, 1)));
  EXPECT_EQ(m_info.GetColorTexel(32, 0, 0), nullptr);
  EXPECT_NE(m_info.GetColorTexel(128, 0, 0), nullptr);
}

TEST_F(LightMapRecord, ClearingBandsEmptiesColoursAndDropsOcclusion) {
  MakeCovered(1 | 2 | 32 | 64);
  Colour(1)->Fill(Grey(0.5f));
  Colour(2)->Fill(Grey(0.5f));
  dynamic_cast<CLMDataSetFloat_BYTE*>(m_info.GetBand(64))->SetPixel(0, 0, 1.0f);
  m_info.ClearBands(0x21);
  EXPECT_EQ(m_info.GetBand(32), nullptr);
  EXPECT_EQ(Colour(1)->GetPixel(0, 0)->Get(), PixelFloat(0, 0, 0, 1));
  EXPECT_TRUE(NearColor(Colour(2)->GetPixel(0, 0)->Get(), Grey(0.5f)));
  EXPECT_EQ(dynamic_cast<CLMDataSetFloat_BYTE*>(m_info.GetBand(64))->GetPixel(0, 0)->b, 255);
  m_info.ClearByteBands(64);
  EXPECT_EQ(dynamic_cast<CLMDataSetFloat_BYTE*>(m_info.GetBand(64))->GetPixel(0, 0)->b, 0);
}

// ---- edge tests ------------------------------------------------------------------------------

TEST_F(LightMapRecord, ColourEdgesCompareCoveredNeighbours) {
  MakeCovered(1 | 32);
  m_info.UseReservedCorner();  // rows and columns 0-2 of the 4 × 4 map
  CLMDataSetColor& light = *Colour(1);
  light.Fill(PixelFloat(0.5f, 0.5f, 0.5f, 1));
  light.SetPixel(3, 2, PixelFloat(0.1f, 0.5f, 0.5f, 1));
  // Threshold 0 makes every pair of positive channels similar.
  EXPECT_FALSE(m_info.IsColorEdge(3, 3, 0.0f, 1));
  EXPECT_TRUE(m_info.IsColorEdge(3, 3, 0.5f, 1));
  EXPECT_FALSE(m_info.IsColorEdge(3, 3, 0.5f, 2)) << "missing band";
  EXPECT_FALSE(m_info.IsColorEdge(3, 3, 0.5f, 32)) << "no colour band";
  EXPECT_FALSE(m_info.IsColorEdge(2, 2, 0.5f, 1)) << "reserved corner";
  m_info.SetPixelState(3, 2, 0);
  EXPECT_FALSE(m_info.IsColorEdge(3, 3, 0.5f, 1)) << "uncovered neighbour skipped";
  m_info.SetPixelState(3, 2, 1);
  // The darker texel lies on the dark side of the edge.
  EXPECT_TRUE(m_info.IsColorEdgeEx(3, 2, 0.5f, 1, true));
  EXPECT_FALSE(m_info.IsColorEdgeEx(3, 2, 0.5f, 1, false));
  EXPECT_TRUE(m_info.IsColorEdgeEx(3, 3, 0.5f, 1, false));

  // Occlusion: the neighbours (row + 1, clamped: the texel itself), then
  // (row - 1), then (col + 1), which differs. An uncovered (row - 1) ends
  // the test before it.
  m_info.m_nReserved = 0;
  auto& ao = *dynamic_cast<CLMDataSetFloat_BYTE*>(m_info.GetBand(32));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) ao.SetPixel(r, c, 0.5f);
  ao.SetPixel(3, 3, 1.0f);
  EXPECT_TRUE(m_info.IsColorEdgeEx(3, 2, 0.9f, 32, false));
  m_info.SetPixelState(2, 2, 0);
  EXPECT_FALSE(m_info.IsColorEdgeEx(3, 2, 0.9f, 32, false));
}

// ---- textures -----------------------------------------------------------------------------------

TEST_F(LightMapRecord, TheReservedCornerIsWrittenInTheTexturesLayout) {
  m_info.Init(1, 4, 4);
  m_info.UseReservedCorner();
  ref_pointer<TextureMap> texture(new TextureMap(true));
  ASSERT_EQ(texture->AllocByInternalFormat(GL_LUMINANCE8_ALPHA8, 4, 4), S_OK);
  m_info.FillReservedCorner(*texture, PixelFloat(2.0f, 0.0f, 0.0f, 0.5f));
  const auto* bytes = static_cast<const uint8_t*>(texture->GetData());
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const bool corner = r < 3 && c < 3;
      EXPECT_EQ(bytes[(r * 4 + c) * 2], corner ? 255 : 0) << r << ", " << c;
      EXPECT_EQ(bytes[(r * 4 + c) * 2 + 1], corner ? 128 : 0) << r << ", " << c;
    }
  }
  // A texture smaller than the corner: the texels outside are skipped.
  ref_pointer<TextureMap> tiny(new TextureMap(true));
  ASSERT_EQ(tiny->AllocByInternalFormat(GL_RGBA32F, 2, 1), S_OK);
  m_info.FillReservedCorner(*tiny, Grey(0.5f));
  EXPECT_EQ(tiny->GetFloatData(0, 1), Grey(0.5f));
  // A data type the corner does not write: a message per corner texel
  // inside the texture, and the texels stay as they were.
  ref_pointer<TextureMap> shorts(new TextureMap(true));
  ASSERT_EQ(shorts->Alloc(2, 2, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, nullptr), S_OK);
  testing::internal::CaptureStdout();
  m_info.FillReservedCorner(*shorts, Grey(0.5f));
  const std::string printed = testing::internal::GetCapturedStdout();
  size_t messages = 0;
  for (size_t at = printed.find("this texture's data type is not supported\n"); at != std::string::npos;
       at = printed.find("this texture's data type is not supported\n", at + 1))
    ++messages;
  EXPECT_EQ(messages, 4u);
  EXPECT_EQ(shorts->GetFloatData(1, 1), PixelFloat(0, 0, 0, 0));
}

TEST_F(LightMapRecord, CoveredTexelsAreFilledAndDumped) {
  m_info.Init(1, 3, 2);
  m_info.SetPixelState(0, 0, 1);
  m_info.SetPixelState(1, 2, 2);
  ref_pointer<TextureMap> texture(new TextureMap(true));
  ASSERT_EQ(texture->AllocByInternalFormat(GL_RGBA32F, 4, 2), S_OK);
  m_info.FillCoveredTexels(*texture, Grey(0.5f));
  EXPECT_EQ(texture->GetFloatData(0, 0), Grey(0.5f));
  EXPECT_EQ(texture->GetFloatData(1, 2), Grey(0.5f));
  EXPECT_EQ(texture->GetFloatData(0, 1), PixelFloat());
  EXPECT_EQ(texture->GetFloatData(1, 3), PixelFloat()) << "beyond the map";

  const std::string path = testing_support::MakeTempSubdir("dump") + "coverage.bmp";
  ASSERT_EQ(m_info.DumpCoverageBitmap(path.c_str()), S_OK);
  RgbaImage image;
  ASSERT_EQ(image_codec::DecodeFile(path, image), S_OK);
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 2);
  // The picture's top row is the map's last row.
  auto pixel = [&](int row, int col) {
    const uint8_t* p = &image.pixels[((1 - row) * 3 + col) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(1, 2), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(0, 1), (std::vector<int>{0, 0, 0}));
}

}  // namespace
