#include "foundation/params/BakingParam.h"

#include <gtest/gtest.h>

#include <bit>
#include <variant>

#include "foundation/params/AssignDownload.h"
#include "foundation/params/ImposterGenParam.h"

namespace {

using BP = BakingParam;
using Field = std::variant<int32_t BP::*, uint32_t BP::*, float BP::*>;

struct Row {
  int number;  // position among the data fields, from 1
  int id;      // leaf id in the scene file, 0 when not stored
  Field field;
  double value;
};

// Field order and defaults of the bake settings block, then the six
// radiosity values that are not stored.
const Row kRows[] = {
    {1, 1113, &BP::Reserved1113, 0},      {2, 1114, &BP::EdgeFilterOn, 0},
    {3, 1115, &BP::EdgeThreshold, 0},     {4, 1116, &BP::Reserved1116, 0},
    {5, 1117, &BP::DIPower, 1.0},         {6, 1118, &BP::GIPower, 1.0},
    {7, 1119, &BP::Reserved1119, 0},      {8, 1120, &BP::DilatePasses, 6},
    {9, 1121, &BP::QualityCount, 0},      {10, 1122, &BP::FetchStep, 0},
    {11, 1123, &BP::QualityScale, 0},     {12, 1124, &BP::InterpThreshold, 0},
    {13, 1128, &BP::Reserved1128, 0},     {14, 1129, &BP::Reserved1129, 0},
    {15, 1130, &BP::Reserved1130, 0},     {16, 1131, &BP::ExposureFactor, 1.0},
    {17, 1132, &BP::ExposureOn, 1},       {18, 1163, &BP::OutputMask, 8},
    {19, 1134, &BP::PathReach, 10.0},     {20, 1135, &BP::Reserved1135, 0},
    {21, 1136, &BP::SurfaceOffset, 0.1},  {22, 1137, &BP::SecondOffset, 0.1},
    {23, 1139, &BP::QualityCountD, -1},   {24, 1140, &BP::Reserved1140, -1},
    {25, 1141, &BP::Reserved1141, -1},    {26, 1142, &BP::Reserved1142, -1.0},
    {27, 1143, &BP::Reserved1143, -1},    {28, 1144, &BP::Reserved1144, -1},
    {29, 1145, &BP::Reserved1145, -1.0},  {30, 1146, &BP::OcclusionRays, -1},
    {31, 1147, &BP::AORange, -1.0},       {32, 1148, &BP::ShadowThickness, -1.0},
    {33, 1149, &BP::OcclusionFill, 1},    {34, 1151, &BP::EarlyOutOn, 0},
    {35, 1152, &BP::EarlyOutRays, -1},    {36, 1153, &BP::EarlyOutThreshold, -1.0},
    {37, 1154, &BP::DISmallBlurPasses, 0}, {38, 1155, &BP::AOSmallBlurPasses, 0},
    {39, 1156, &BP::GISmallBlurPasses, 0}, {40, 1157, &BP::DILargeBlurPasses, 0},
    {41, 1158, &BP::GILargeBlurPasses, 0}, {42, 1159, &BP::AOLargeBlurPasses, 0},
    {43, 1160, &BP::PathSamples, -1},     {44, 1161, &BP::PathDepth, -1},
    {45, 1162, &BP::AreaLightSamples, -1},
    {46, 0, &BP::PatchGridLimit, 128},    {47, 0, &BP::LevelCount, 64},
    {48, 0, &BP::LinkThreshold, 0.001},   {49, 0, &BP::LevelThreshold, 0.001},
    {50, 0, &BP::PruneFraction, 1.0},     {51, 0, &BP::RefineFraction, 100.0},
};

TEST(BakingParamTest, FieldsFollowTheBlockOrderWithTheirDefaults) {
  ASSERT_EQ(std::size(kRows), static_cast<size_t>(BakingParam::kFieldCount));
  BakingParam p;
  const char* first = reinterpret_cast<const char*>(&p.Reserved1113);
  for (const Row& row : kRows) {
    std::visit(
        [&](auto m) {
          const auto& v = p.*m;
          EXPECT_EQ(sizeof(v), 4u);
          EXPECT_EQ(reinterpret_cast<const char*>(&v) - first, 4 * (row.number - 1)) << "field " << row.number;
          EXPECT_FLOAT_EQ(static_cast<float>(v), static_cast<float>(row.value)) << "field " << row.number;
        },
        row.field);
  }
  // The data follow the virtual destructor's table pointer directly.
  EXPECT_EQ(first - reinterpret_cast<const char*>(&p), static_cast<long>(sizeof(void*)));
  EXPECT_EQ(sizeof(BakingParam), sizeof(void*) + 4 * 51 + 4);  // padded to 8
}

TEST(BakingParamTest, CopiesAreByValue) {
  BakingParam a;
  a.OutputMask = 15;
  a.RefineFraction = 7.0f;
  BakingParam b(a);
  BakingParam c;
  c = a;
  a.OutputMask = 1;
  EXPECT_EQ(b.OutputMask, 15u);
  EXPECT_EQ(c.OutputMask, 15u);
  EXPECT_EQ(c.RefineFraction, 7.0f);
}

// Every mask: bit 0x1 16-bit float, 0x2 light, 0x4 colour, 0x8 occlusion.
TEST(BakingParamTest, OutputFormatForEveryMask) {
  const unsigned expected[16] = {
      0x8040,  // 0  nothing: GL_LUMINANCE8
      0x8040,  // 1  16-bit, no light, no occlusion: still GL_LUMINANCE8
      0x8040,  // 2  light: GL_LUMINANCE8
      0x881E,  // 3  16-bit light: GL_LUMINANCE16F
      0x8040,  // 4  colour without light counts as no light
      0x8040,  // 5
      0x8051,  // 6  light + colour: GL_RGB8
      0x881B,  // 7  GL_RGB16F
      0x803C,  // 8  occlusion only: GL_ALPHA8
      0x881C,  // 9  GL_ALPHA16F
      0x8045,  // 10 GL_LUMINANCE8_ALPHA8
      0x881F,  // 11 GL_LUMINANCE_ALPHA16F
      0x803C,  // 12 colour without light + occlusion: GL_ALPHA8
      0x881C,  // 13 GL_ALPHA16F
      0x8058,  // 14 GL_RGBA8
      0x881A,  // 15 GL_RGBA16F
  };
  for (uint32_t mask = 0; mask < 16; ++mask) {
    BakingParam p;
    p.OutputMask = mask;
    EXPECT_EQ(p.GenOutTextureFormatByMask(), expected[mask]) << "mask " << mask;
  }
}

TEST(InputStageParamTest, Defaults) {
  InputStageParam p;
  EXPECT_EQ(p.AreaPerLightmap, 10000.0f);
  EXPECT_EQ(p.SmallestChartArea, 0.0f);
  EXPECT_EQ(p.LightmapSize, 128);
  EXPECT_EQ(p.Reserved1217, 0);
  EXPECT_EQ(p.TexelArea, 0.0f);
  EXPECT_EQ(p.Padding, 2);
  EXPECT_EQ(p.JoinRatio, 0.05f);
  EXPECT_EQ(std::bit_cast<uint32_t>(p.NormalThreshold), 0x3EC90FDBu);
  EXPECT_EQ(p.SmallChartArea, -1.0f);
  EXPECT_EQ(p.ThinChartOn, 0);
  EXPECT_EQ(p.ThinChartRatio, 20.0f);
  EXPECT_EQ(p.ThinChartMaxStretch, 1.5f);
  EXPECT_EQ(p.SmallChartScale, -1.0f);
  EXPECT_EQ(p.Reserved1227, 0);
  EXPECT_EQ(sizeof(InputStageParam), 14u * 4u);
}

TEST(ImposterGenParamTest, Defaults) {
  ImposterGenParam p;
  EXPECT_EQ(p.ClusterCount, 8);
  EXPECT_EQ(p.TextureSize, 128);
  EXPECT_FALSE(p.Reserved);
  EXPECT_TRUE(p.ConvertSelector);
  EXPECT_TRUE(p.BackFaces);
  EXPECT_EQ(p.ClusterWeight, 5.0f);
}

TEST(AssignDownloadTest, ZeroFilledIndicesAndSixteenBitId) {
  ref_pointer<AssignDownload> a = new AssignDownload(0x12345, 5);
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(a->m_id, 0x2345);
  ASSERT_EQ(a->m_count, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a->m_pIndices[i], 0);
  AssignDownload empty(1, -3);  // a count read from a damaged buffer
  EXPECT_EQ(empty.m_count, 0);
}

}  // namespace
