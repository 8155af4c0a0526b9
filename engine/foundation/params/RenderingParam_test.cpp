#include "foundation/params/RenderingParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

namespace {

using RP = RenderingParamData;
using Field = std::variant<int32_t RP::*, bool RP::*, uint32_t RP::*, float RP::*, PixelFloat RP::*,
                           VERTEX3D RP::*>;

struct Row {
  int id;
  Field field;
  std::vector<float> value;  // the default, one entry per component
};

std::vector<float> ValuesOf(const RenderingParam& r, const Field& f) {
  return std::visit(
      [&](auto m) -> std::vector<float> {
        const auto& v = r.*m;
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PixelFloat>) return {v.r, v.g, v.b, v.a};
        else if constexpr (std::is_same_v<T, VERTEX3D>) return {v.x, v.y, v.z};
        else return {static_cast<float>(v)};
      },
      f);
}

size_t OffsetOf(const RenderingParam& r, const Field& f) {
  return std::visit([&](auto m) {
    return static_cast<size_t>(reinterpret_cast<const char*>(&(r.*m)) - reinterpret_cast<const char*>(&r));
  }, f);
}

size_t SizeOf(const Field& f) {
  return std::visit([](auto m) { return sizeof(std::declval<RP>().*m); }, f);
}

// The persisted fields in the order and with the defaults of the scene
// file's rendering-parameter block.
const std::vector<Row>& StoredFields() {
  static const std::vector<Row> rows = {
      {1111, &RP::SimpleEnv, {0}},
      {1063, &RP::ParallelProjection, {0}},
      {1033, &RP::UseUnbakedColor, {0}},
      {1053, &RP::WindOn, {0}},
      {1030, &RP::CloudShadowOn, {0}},
      {1037, &RP::EnvironmentEnabled, {1}},
      {1010, &RP::ShadowsOn, {1}},
      {1011, &RP::ShadowSmooth, {0}},
      {1046, &RP::FogDensity, {0}},
      {1105, &RP::UnbakedColor, {0, 0, 0, 0}},
      {1081, &RP::AmbientColor, {0.5f, 0.5f, 0.5f, 1}},
      {1094, &RP::RenderFlags, {0}},
      {1109, &RP::GreyColor, {0.8f, 0.8f, 0.8f, 1}},
      {1110, &RP::MarkAllObjects, {1}},
      {1001, &RP::ShowTangents, {0}},
      {1002, &RP::Reserved1002, {0}},
      {1003, &RP::ShowBoxes, {0}},
      {1004, &RP::Reserved1004, {0}},
      {1005, &RP::ShowNormals, {0}},
      {1006, &RP::ShowBakeRate, {0}},
      {1007, &RP::Reserved1007, {0}},
      {1062, &RP::MoveSpeed, {1}},
      {1061, &RP::UnitSize, {1}},
      {1057, &RP::OverallBright, {1}},
      {1068, &RP::ShadowOffset, {0}},
      {1069, &RP::ShadowRange, {1}},
      {1066, &RP::DirectSelect, {0}},
      {1067, &RP::GrayNoEdit, {0}},
      {1065, &RP::ShadowDark, {1}},
      {1058, &RP::GrayLevel, {1}},
      {1106, &RP::ToneHSL, {0, 0, 1, 1}},  // white as hue, saturation, lightness, alpha
      {1008, &RP::AlwaysUpdate, {0}},
      {1009, &RP::FastResponse, {0}},
      {1064, &RP::ParallelZoom, {1}},
      {1012, &RP::ShadowLevel, {2}},
      {1013, &RP::ShadowRes, {8}},
      {1014, &RP::ShadowDepthCorrection, {1.3f}},
      {1015, &RP::ShadowPriority, {0.5f}},
      {1016, &RP::FieldOfView, {37}},
      {1059, &RP::LockClipPlanes, {0}},
      {1018, &RP::ViewerSwapMode, {0}},
      {1019, &RP::StereoLeftColor, {1, 0, 0, 1}},
      {1020, &RP::StereoRightColor, {0, 1, 1, 1}},
      {1021, &RP::StereoEyeDist, {0.5f}},
      {1024, &RP::HDRBrightMiddle, {0.75f}},
      {1025, &RP::FSAA, {0}},
      {1026, &RP::Reserved1026, {0}},
      {1027, &RP::DoubleSidedRays, {0}},
      {1028, &RP::Reserved1028, {0}},
      {1029, &RP::NearFarRatio, {0.0025f}},
      {1031, &RP::Reserved1031, {0}},
      {1032, &RP::Reserved1032, {0}},
      {1034, &RP::CameraEye, {0, 1000, 0}},
      {1035, &RP::CameraCenter, {0, 0, 0}},
      {1036, &RP::CameraUp, {0, 0, 1}},
      {1038, &RP::SunAttenuation, {2048}},
      {1039, &RP::SunBrightness, {0.6f}},
      {1084, &RP::AnimationSpeed, {1}},
      {1040, &RP::SunPow1, {0.2f}},
      {1041, &RP::SunGlow1, {128}},
      {1042, &RP::DuskIntensity, {2}},
      {1044, &RP::SunTime, {10}},
      {1045, &RP::SunAngleH, {50}},
      {1098, &RP::FogColor, {1, 1, 1, 1}},
      {1047, &RP::GroundHeight, {-1}},
      {1050, &RP::EditMode, {1}},
      {1051, &RP::CloudDensity, {0.5f}},
      {1060, &RP::CloudSpeed, {0.01f}},
      {1099, &RP::WindAngleH, {126}},
      {1100, &RP::WindAngleV, {120}},
      {1055, &RP::WindSpeed, {1}},
      {1056, &RP::TextureDetail, {4}},
      {1049, &RP::SunLightColor, {1, 1, 1, 1}},
      {1077, &RP::SunLightBright, {1}},
      {1083, &RP::SkyColor, {1, 1, 1, 1}},
      {1082, &RP::SkyLightBright, {1}},
      {1078, &RP::UnbloomedFactor, {0.7f}},
      {1072, &RP::GlareType, {6}},
      {1097, &RP::GlareFilter, {0.8f}},
      {1074, &RP::GlareIntensity, {0.1f}},
      {1073, &RP::HDRBlur, {1.5f}},
      {1075, &RP::HDRBloom1, {0.4f}},
      {1076, &RP::HDRBloom2, {0.4f}},
      {1079, &RP::HDRBrightLimit, {0.6f}},
      {1080, &RP::HDRBrightOffset, {0.8f}},
      {1091, &RP::DOFBlur, {6}},
      {1092, &RP::DOFFocalDist, {0.7f}},
      {1093, &RP::DOFFocalRange, {0.5f}},
      {1101, &RP::SSAOPower, {1}},
      {1102, &RP::SSAOMultiplier, {10000}},
      {1103, &RP::SSAOTolerance, {0.01f}},
      {1104, &RP::SSAOLimit, {0.28f}},
      {1107, &RP::SSAORange, {1}},
  };
  return rows;
}

TEST(RenderingParamTest, DefaultsMatchTheStoredFieldTable) {
  RenderingParam r;
  ASSERT_EQ(StoredFields().size(), 93u);
  for (const Row& row : StoredFields()) {
    EXPECT_EQ(ValuesOf(r, row.field), row.value) << "id " << row.id;
  }
}

// Declaration order follows the table; the only gaps are the bool's padding
// and the three run-time values before the fog density.
TEST(RenderingParamTest, StoredFieldsAreDeclaredInTableOrderWithoutStrayMembers) {
  RenderingParam r;
  const auto& rows = StoredFields();
  for (size_t i = 1; i < rows.size(); ++i) {
    size_t end = OffsetOf(r, rows[i - 1].field) + SizeOf(rows[i - 1].field);
    size_t gap = rows[i].id == 1033 ? 3 : rows[i].id == 1046 ? 12 : 0;
    EXPECT_EQ(OffsetOf(r, rows[i].field), end + gap) << "id " << rows[i].id;
  }
}

TEST(RenderingParamTest, RunTimeMembersStartOff) {
  RenderingParam r;
  EXPECT_EQ(r.RefreshFlag, 0);
  EXPECT_EQ(r.LightmapCoverage, 0);
  EXPECT_EQ(r.Wireframe, 0);
  EXPECT_EQ(r.PickOff, 0);
  EXPECT_FLOAT_EQ(r.ColorL, 1.0f);
}

TEST(RenderingParamTest, FlagAccessorsTouchOnlyTheirBit) {
  struct FlagCase {
    bool (RenderingParam::*get)() const;
    void (RenderingParam::*set)(bool);
    uint32_t bit;
  };
  const FlagCase cases[] = {
      {&RenderingParam::IsPostHDR, &RenderingParam::SetDeferredHDR, 0x1},
      {&RenderingParam::IsPostSSAO, &RenderingParam::SetDeferredSSAO, 0x2},
      {&RenderingParam::IsPostDOF, &RenderingParam::SetDeferredDOF, 0x4},
      {&RenderingParam::IsPostSTAR, &RenderingParam::SetDeferredSTAR, 0x8},
      {&RenderingParam::IsStereoEnable, &RenderingParam::SetStereoEnable, 0x20},
      {&RenderingParam::IsPostSSAOPostEnhanceEdge, &RenderingParam::SetPostEnhanceEdge, 0x40},
      {&RenderingParam::IsGreyEnable, &RenderingParam::SetGreyEnable, 0x80},
  };
  for (const FlagCase& c : cases) {
    RenderingParam r;
    r.RenderFlags = 0x10000;  // a bit no accessor owns
    (r.*c.set)(true);
    EXPECT_EQ(r.RenderFlags, 0x10000u | c.bit);
    EXPECT_TRUE((r.*c.get)());
    r.RenderFlags = 0xFFFFFFFFu;
    (r.*c.set)(false);
    EXPECT_EQ(r.RenderFlags, ~c.bit);
    EXPECT_FALSE((r.*c.get)());
  }
}

// Two records that differ in every kind of page parameter, and in one field
// that is not a page parameter.
struct Endpoints {
  RenderingParam from;
  RenderingParam to;
  Endpoints() {
    from.FogDensity = 0.0f;
    to.FogDensity = 0.4f;
    from.SkyColor = PixelFloat(0, 0, 0, 0);
    to.SkyColor = PixelFloat(1, 0.5f, 0.25f, 1);
    from.CameraUp = {0, 0, 1};
    to.CameraUp = {1, 0, 0};
    from.GlareType = 3;
    to.GlareType = 7;
    from.RenderFlags = 0x1;
    to.RenderFlags = 0x8;
    from.MoveSpeed = 2.0f;
    to.MoveSpeed = 9.0f;
  }
};

TEST(RenderingParamTest, InterpolationBlendsNumbersAndJumpsSwitchesAtTheEnd) {
  struct Case {
    float t;
    float fog;        // blended scalar
    float skyG;       // blended colour channel
    int glare;        // jumps
    uint32_t flags;   // jumps
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {-1.0f, 0.0f, 0.0f, 3, 0x1},
      {0.0f, 0.0f, 0.0f, 3, 0x1},
      {0.25f, 0.1f, 0.125f, 5, 0x4},  // the switches keep the record's own value
      {1.0f, 0.4f, 0.5f, 7, 0x8},
      {2.0f, 0.4f, 0.5f, 7, 0x8},
      {nan, 0.0f, 0.0f, 3, 0x1},
      {inf, 0.0f, 0.0f, 3, 0x1},
  };
  Endpoints e;
  for (const Case& c : cases) {
    RenderingParam cur;
    cur.GlareType = 5;
    cur.RenderFlags = 0x4;
    cur.MoveSpeed = 4.0f;
    cur.InterpolutPageParam(c.t, e.from, e.to);
    EXPECT_FLOAT_EQ(cur.FogDensity, c.fog) << "t " << c.t;
    EXPECT_FLOAT_EQ(cur.SkyColor.g, c.skyG) << "t " << c.t;
    EXPECT_EQ(cur.GlareType, c.glare) << "t " << c.t;
    EXPECT_EQ(cur.RenderFlags, c.flags) << "t " << c.t;
    EXPECT_EQ(cur.MoveSpeed, 4.0f) << "not a page parameter";
  }
}

TEST(RenderingParamTest, InterpolatedDirectionsAreUnitLength) {
  Endpoints e;
  RenderingParam cur;
  cur.InterpolutPageParam(0.5f, e.from, e.to);
  EXPECT_NEAR(cur.CameraUp.length(), 1.0f, 1e-6f);
  EXPECT_NEAR(cur.CameraUp.x, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(cur.CameraUp.z, std::sqrt(0.5f), 1e-6f);
  cur.InterpolutPageParam(1.0f, e.from, e.to);
  EXPECT_EQ(cur.CameraUp, e.to.CameraUp);
}

TEST(RenderingParamTest, SetPageParamCopiesOnlyPageParameters) {
  Endpoints e;
  RenderingParam r = e.from;
  r.SetPageParam(e.to);
  EXPECT_EQ(r.FogDensity, e.to.FogDensity);
  EXPECT_EQ(r.CameraUp, e.to.CameraUp);
  EXPECT_EQ(r.GlareType, e.to.GlareType);
  EXPECT_EQ(r.MoveSpeed, e.from.MoveSpeed);
  EXPECT_TRUE(r.IsPageSame(e.to, 0.0f));
}

TEST(RenderingParamTest, IsPageSameComparesBlendedValuesRelatively) {
  RenderingParam a;
  RenderingParam b;
  EXPECT_TRUE(a.IsPageSame(b, 0.0f));
  b.SunTime = a.SunTime * 1.005f;  // 0.5 % apart
  EXPECT_TRUE(a.IsPageSame(b, 0.01f));
  EXPECT_FALSE(a.IsPageSame(b, 0.001f));
  b = a;
  b.FogDensity = 1e-6f;  // a is 0: only exact equality counts
  EXPECT_FALSE(a.IsPageSame(b, 0.5f));
  b = a;
  b.GlareType = 7;  // not blended: exact
  EXPECT_FALSE(a.IsPageSame(b, 1.0f));
  b = a;
  b.MoveSpeed = 100.0f;  // not a page parameter
  EXPECT_TRUE(a.IsPageSame(b, 0.0f));
}

TEST(RenderingParamTest, ACopyHasItsOwnPageParameterList) {
  auto original = std::make_unique<RenderingParam>();
  original->FogDensity = 0.3f;
  RenderingParam copy(*original);
  RenderingParam assigned;
  assigned = *original;
  for (const RenderingParam* r : {&copy, &assigned}) {
    const char* begin = reinterpret_cast<const char*>(r);
    for (const auto& p : r->GetPageParams()) {
      const char* at = static_cast<const char*>(p->GetAddress());
      EXPECT_TRUE(at >= begin && at < begin + sizeof(RenderingParam));
    }
  }
  Endpoints e;
  copy.SetPageParam(e.to);
  EXPECT_EQ(original->FogDensity, 0.3f);
  original.reset();
  copy.InterpolutPageParam(0.5f, e.from, e.to);
  EXPECT_FLOAT_EQ(copy.FogDensity, 0.2f);
  EXPECT_EQ(copy.GetPageParams().size(), assigned.GetPageParams().size());
}

TEST(RenderingParamTest, SunAndWindDirections) {
  struct Case {
    float time, angle;
    VERTEX3D sun;
  };
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      {12, 0, {0, 0, -1}},   // zenith at noon
      {6, 0, {0, -1, 0}},    // rising at azimuth 0 (+Y), light travels toward -Y
      {6, 90, {-1, 0, 0}},   // azimuth 90 is +X
      {9, 0, {0, -h, -h}},   // 45 degrees up
      {18, 0, {0, 1, 0}},    // setting on the opposite side
  };
  for (const Case& c : cases) {
    RenderingParam r;
    r.SunTime = c.time;
    r.SunAngleH = c.angle;
    VERTEX3D d = r.GetSunDir();
    EXPECT_NEAR(d.x, c.sun.x, 1e-5f) << c.time << " h " << c.angle;
    EXPECT_NEAR(d.y, c.sun.y, 1e-5f) << c.time << " h " << c.angle;
    EXPECT_NEAR(d.z, c.sun.z, 1e-5f) << c.time << " h " << c.angle;
  }
  RenderingParam night;
  night.SunTime = 2.0f;
  EXPECT_GT(night.GetSunDir().z, 0.0f);

  RenderingParam r;
  r.WindAngleH = 90.0f;
  r.WindAngleV = 0.0f;
  VERTEX3D w = r.GetWindDir();
  EXPECT_NEAR(w.x, 1.0f, 1e-6f);
  EXPECT_NEAR(w.y, 0.0f, 1e-6f);
  EXPECT_NEAR(w.z, 0.0f, 1e-6f);
  EXPECT_NEAR(RenderingParam().GetWindDir().length(), 1.0f, 1e-6f);
}

}  // namespace
