#pragma once
// The two parameter records of baking, saved with the scene:
//   BakingParam      bake settings: 51 four-byte fields after a virtual
//                    destructor; the scene file stores fields 1 to 45 by
//                    position under the ids noted beside them
//   InputStageParam  lightmap input (unwrapping and packing) settings
// "kept" fields are copied, saved and loaded but read by no operation.

#include <cstdint>

class BakingParam {
 public:
  // Bits of OutputMask.
  enum OutputBits : uint32_t {
    kOutHighDetail = 0x1,  // 16-bit float channels instead of 8-bit
    kOutLighten = 0x2,     // the texture carries the baked light
    kOutColorize = 0x4,    // light as RGB instead of luminance
    kOutAmbientOcc = 0x8,  // alpha carries the ambient occlusion
  };

  BakingParam() = default;
  BakingParam(const BakingParam&) = default;
  BakingParam& operator=(const BakingParam&) = default;
  virtual ~BakingParam();

  // The GL internal format of a lightmap texture for OutputMask.
  unsigned GenOutTextureFormatByMask() const;

  int32_t Reserved1113 = 0;        //  1 1113 kept
  int32_t EdgeFilterOn = 0;        //  2 1114 allows the shadow-edge filter stage
  float EdgeThreshold = 0.0f;      //  3 1115 kept
  int32_t Reserved1116 = 0;        //  4 1116 kept
  float DIPower = 1.0f;            //  5 1117 weight of the direct-light band
  float GIPower = 1.0f;            //  6 1118 weight of the indirect-light band
  int32_t Reserved1119 = 0;        //  7 1119 kept
  int32_t DilatePasses = 6;        //  8 1120 "Bleeding"
  int32_t QualityCount = 0;        //  9 1121 kept
  int32_t FetchStep = 0;           // 10 1122 interpolating fetcher step, < 1 counts as 1
  float QualityScale = 0.0f;       // 11 1123 kept
  float InterpThreshold = 0.0f;    // 12 1124 fetcher interpolation threshold
  int32_t Reserved1128 = 0;        // 13 1128 kept
  int32_t Reserved1129 = 0;        // 14 1129 kept
  int32_t Reserved1130 = 0;        // 15 1130 kept
  float ExposureFactor = 1.0f;     // 16 1131 k of 1 - exp(-k v)
  int32_t ExposureOn = 1;          // 17 1132
  uint32_t OutputMask = 8;         // 18 1163 OutputBits
  float PathReach = 10.0f;         // 19 1134 path rays reach twice this; half the scene diagonal
  int32_t Reserved1135 = 0;        // 20 1135 kept
  float SurfaceOffset = 0.1f;      // 21 1136 ray start offset along the normal
  float SecondOffset = 0.1f;       // 22 1137 kept
  int32_t QualityCountD = -1;      // 23 1139 kept
  int32_t Reserved1140 = -1;       // 24 1140 kept
  int32_t Reserved1141 = -1;       // 25 1141 kept
  float Reserved1142 = -1.0f;      // 26 1142 kept
  int32_t Reserved1143 = -1;       // 27 1143 kept
  int32_t Reserved1144 = -1;       // 28 1144 kept
  float Reserved1145 = -1.0f;      // 29 1145 kept
  int32_t OcclusionRays = -1;      // 30 1146 rays per texel of occlusion and area light
  float AORange = -1.0f;           // 31 1147
  float ShadowThickness = -1.0f;   // 32 1148
  int32_t OcclusionFill = 1;       // 33 1149 occlusion also writes white indirect light
  int32_t EarlyOutOn = 0;          // 34 1151 early termination of occlusion rays
  int32_t EarlyOutRays = -1;       // 35 1152
  float EarlyOutThreshold = -1.0f; // 36 1153
  int32_t DISmallBlurPasses = 0;   // 37 1154
  int32_t AOSmallBlurPasses = 0;   // 38 1155
  int32_t GISmallBlurPasses = 0;   // 39 1156
  int32_t DILargeBlurPasses = 0;   // 40 1157
  int32_t GILargeBlurPasses = 0;   // 41 1158
  int32_t AOLargeBlurPasses = 0;   // 42 1159
  int32_t PathSamples = -1;        // 43 1160 path-tracing samples per texel
  int32_t PathDepth = -1;          // 44 1161 bounces per path
  int32_t AreaLightSamples = -1;   // 45 1162 sample points of the area-light stage
  // Radiosity settings, derived from the quality level; not stored.
  int32_t PatchGridLimit = 128;    // 46
  int32_t LevelCount = 64;         // 47
  float LinkThreshold = 0.001f;    // 48
  float LevelThreshold = 0.001f;   // 49
  float PruneFraction = 1.0f;      // 50
  float RefineFraction = 100.0f;   // 51

  static constexpr int kFieldCount = 51;
  static constexpr int kStoredFieldCount = 45;
};

struct InputStageParam {
  float AreaPerLightmap = 10000.0f;   // 1214
  float SmallestChartArea = 0.0f;     // 1215 charts at most this big are set aside unpacked
  int32_t LightmapSize = 128;         // 1216 texels per side
  int32_t Reserved1217 = 0;           // 1217 kept
  float TexelArea = 0.0f;             // 1218 area per lightmap / size^2
  int32_t Padding = 2;                // 1219 texels
  float JoinRatio = 0.05f;            // 1220 shared-edge fraction to join a chart
  float NormalThreshold = 0.39269909f;  // 1221 pi / 8 (bits 0x3EC90FDB)
  float SmallChartArea = -1.0f;       // 1222 charts below this are enlarged
  int32_t ThinChartOn = 0;            // 1223
  float ThinChartRatio = 20.0f;       // 1224
  float ThinChartMaxStretch = 1.5f;   // 1225
  float SmallChartScale = -1.0f;      // 1226
  int32_t Reserved1227 = 0;           // 1227 kept
};
