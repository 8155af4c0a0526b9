#pragma once
// RenderingParam: the rendering and environment settings of a scene (camera,
// sun, sky, fog, wind, post-effects, stereo, editor switches).
//
// Sections:
//   RenderingParamData  the fields, in the order the scene file's
//                       rendering-parameter block binds them, with defaults
//   RenderingParam      the record: fields plus its own page-parameter list,
//                       page switching, flag accessors, sun and wind
//
// The number after each persisted field is the leaf id under which the scene
// file stores it. Fields marked "not stored" are run-time state.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/params/PageData.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"

struct RenderingParamData {
  int32_t SimpleEnv = 0;             // 1111 geometry, lighting and a plain background only
  bool ParallelProjection = false;   // 1063
  int32_t UseUnbakedColor = 0;       // 1033 unbaked surfaces take UnbakedColor, else black
  int32_t WindOn = 0;                // 1053
  int32_t CloudShadowOn = 0;         // 1030
  int32_t EnvironmentEnabled = 1;    // 1037 environment effects; gates the sun
  int32_t ShadowsOn = 1;             // 1010 sun shadow
  int32_t ShadowSmooth = 0;          // 1011 soft sun-shadow edges
  // Three run-time values inside the 48 bytes the render state copies; the
  // renderer carries them without reading them. Not stored.
  int32_t RefreshFlag = 0;           // set to 1 before rendering-parameter changes are sent
  int32_t LightmapCoverage = 0;      // the viewer draws the bake-coverage view
  int32_t Wireframe = 0;             // the viewer draws wireframes
  float FogDensity = 0.0f;           // 1046 fog is drawn above 0
  PixelFloat UnbakedColor{0.0f, 0.0f, 0.0f, 0.0f};    // 1105
  PixelFloat AmbientColor{0.5f, 0.5f, 0.5f, 1.0f};    // 1081
  uint32_t RenderFlags = 0;          // 1094 post-effect bits, see RenderingParam
  PixelFloat GreyColor{0.8f, 0.8f, 0.8f, 1.0f};       // 1109
  int32_t MarkAllObjects = 1;        // 1110
  int32_t ShowTangents = 0;          // 1001 debug overlay
  int32_t Reserved1002 = 0;          // 1002 kept
  int32_t ShowBoxes = 0;             // 1003 debug overlay
  int32_t Reserved1004 = 0;          // 1004 kept
  int32_t ShowNormals = 0;           // 1005 debug overlay
  int32_t ShowBakeRate = 0;          // 1006
  int32_t Reserved1007 = 0;          // 1007 kept
  float MoveSpeed = 1.0f;            // 1062 walking-camera speed factor
  float UnitSize = 1.0f;             // 1061 metres per model unit
  float OverallBright = 1.0f;        // 1057
  float ShadowOffset = 0.0f;         // 1068
  float ShadowRange = 1.0f;          // 1069
  int32_t DirectSelect = 0;          // 1066 picking selects single instances
  int32_t GrayNoEdit = 0;            // 1067 while 0 the scene refuses AddToStateGraph objects
  float ShadowDark = 1.0f;           // 1065
  float GrayLevel = 1.0f;            // 1058, the final image's gamma (OutputGamma)
  // 1106 final modulation colour as hue, saturation, lightness and alpha;
  // white by default. Stored as one four-float colour.
  union {
    PixelFloat ToneHSL{0.0f, 0.0f, 1.0f, 1.0f};
    struct {
      float ColorH;
      float ColorS;
      float ColorL;
      float ColorA;
    };
  };
  int32_t AlwaysUpdate = 0;          // 1008 continuous rendering
  int32_t FastResponse = 0;          // 1009 adaptive frames
  float ParallelZoom = 1.0f;         // 1064 zoom factor of the parallel projection
  int32_t ShadowLevel = 2;           // 1012 1..4
  int32_t ShadowRes = 8;             // 1013 1..8, map size in units of 256 texels
  float ShadowDepthCorrection = 1.3f;  // 1014 0.05..3.0
  float ShadowPriority = 0.5f;       // 1015
  float FieldOfView = 37.0f;         // 1016 vertical, degrees
  int32_t LockClipPlanes = 0;        // 1059 clip planes cannot be picked
  int32_t ViewerSwapMode = 0;        // 1018 the viewer program skips presenting while 2
  PixelFloat StereoLeftColor{1.0f, 0.0f, 0.0f, 1.0f};   // 1019
  PixelFloat StereoRightColor{0.0f, 1.0f, 1.0f, 1.0f};  // 1020
  float StereoEyeDist = 0.5f;        // 1021
  float HDRBrightMiddle = 0.75f;     // 1024
  int32_t FSAA = 0;                  // 1025
  int32_t Reserved1026 = 0;          // 1026 kept
  int32_t DoubleSidedRays = 0;       // 1027 ray queries hit back faces
  int32_t Reserved1028 = 0;          // 1028 kept
  float NearFarRatio = 0.0025f;      // 1029
  int32_t Reserved1031 = 0;          // 1031 kept
  int32_t Reserved1032 = 0;          // 1032 kept
  VERTEX3D CameraEye{0.0f, 1000.0f, 0.0f};  // 1034
  VERTEX3D CameraCenter{0.0f, 0.0f, 0.0f};  // 1035
  VERTEX3D CameraUp{0.0f, 0.0f, 1.0f};      // 1036
  float SunAttenuation = 2048.0f;    // 1038
  float SunBrightness = 0.6f;        // 1039
  float AnimationSpeed = 1.0f;       // 1084 factor on the animation clock
  float SunPow1 = 0.2f;              // 1040
  float SunGlow1 = 128.0f;           // 1041
  float DuskIntensity = 2.0f;        // 1042
  float SunTime = 10.0f;             // 1044 time of day, hours
  float SunAngleH = 50.0f;           // 1045 sun azimuth, degrees
  PixelFloat FogColor{1.0f, 1.0f, 1.0f, 1.0f};  // 1098
  float GroundHeight = -1.0f;        // 1047
  int32_t EditMode = 1;              // 1050 helpers and overlays drawn while not 0
  float CloudDensity = 0.5f;         // 1051
  float CloudSpeed = 0.01f;          // 1060
  float WindAngleH = 126.0f;         // 1099 degrees
  float WindAngleV = 120.0f;         // 1100 degrees
  float WindSpeed = 1.0f;            // 1055
  float TextureDetail = 4.0f;        // 1056
  PixelFloat SunLightColor{1.0f, 1.0f, 1.0f, 1.0f};  // 1049
  float SunLightBright = 1.0f;       // 1077
  PixelFloat SkyColor{1.0f, 1.0f, 1.0f, 1.0f};       // 1083
  float SkyLightBright = 1.0f;       // 1082
  float UnbloomedFactor = 0.7f;      // 1078 weight of the image before bloom
  int32_t GlareType = 6;             // 1072 0..11
  float GlareFilter = 0.8f;          // 1097
  float GlareIntensity = 0.1f;       // 1074
  float HDRBlur = 1.5f;              // 1073
  float HDRBloom1 = 0.4f;            // 1075
  float HDRBloom2 = 0.4f;            // 1076
  float HDRBrightLimit = 0.6f;       // 1079
  float HDRBrightOffset = 0.8f;      // 1080
  float DOFBlur = 6.0f;              // 1091
  float DOFFocalDist = 0.7f;         // 1092
  float DOFFocalRange = 0.5f;        // 1093
  float SSAOPower = 1.0f;            // 1101
  float SSAOMultiplier = 10000.0f;   // 1102
  float SSAOTolerance = 0.01f;       // 1103
  float SSAOLimit = 0.28f;           // 1104
  float SSAORange = 1.0f;            // 1107

  // Run-time switches, not stored.
  int32_t PickOff = 0;               // read by picking
  PixelFloat SimpleEnvBackground{0.0f, 0.0f, 0.0f, 1.0f};  // background of the simple environment
};

// The render state copies the first 48 bytes as they lie.
static_assert(offsetof(RenderingParamData, SimpleEnv) == 0);
static_assert(offsetof(RenderingParamData, ParallelProjection) == 4);
static_assert(offsetof(RenderingParamData, UseUnbakedColor) == 8);
static_assert(offsetof(RenderingParamData, ShadowSmooth) == 28);
static_assert(offsetof(RenderingParamData, RefreshFlag) == 32);
static_assert(offsetof(RenderingParamData, FogDensity) == 44);
static_assert(offsetof(RenderingParamData, UnbakedColor) == 48);
static_assert(offsetof(RenderingParamData, ColorH) == offsetof(RenderingParamData, ToneHSL));

class RenderingParam : public RenderingParamData {
 public:
  using PageParamList = std::vector<ref_pointer<IPageData>>;

  enum RenderFlagBits : uint32_t {
    kFlagHDR = 0x1,
    kFlagSSAO = 0x2,
    kFlagDOF = 0x4,
    kFlagSTAR = 0x8,
    kFlagStereo = 0x20,
    kFlagEnhanceEdge = 0x40,
    kFlagGrey = 0x80,
  };

  RenderingParam();
  // Copies every field; the copy builds its own page-parameter list.
  RenderingParam(const RenderingParam& other);
  // Copies every field; this record keeps its own list.
  RenderingParam& operator=(const RenderingParam& other);
  ~RenderingParam();

  // The page parameters of this record, each referring to a field of this
  // record, in a fixed order shared by every record.
  const PageParamList& GetPageParams() const;

  // Copies every page parameter of other; the other fields stay.
  void SetPageParam(const RenderingParam& other);
  // Blends the page parameters from "from" to "to": t is clamped to [0, 1]
  // and a non-finite t counts as 0; see IPageData::Blend.
  void InterpolutPageParam(float t, const RenderingParam& from, const RenderingParam& to);
  // True when every page parameter agrees with other's (IPageData::IsSame).
  bool IsPageSame(const RenderingParam& other, float eps) const;

  bool IsPostHDR() const { return HasFlag(kFlagHDR); }
  bool IsPostSSAO() const { return HasFlag(kFlagSSAO); }
  bool IsPostDOF() const { return HasFlag(kFlagDOF); }
  bool IsPostSTAR() const { return HasFlag(kFlagSTAR); }
  bool IsStereoEnable() const { return HasFlag(kFlagStereo); }
  bool IsPostSSAOPostEnhanceEdge() const { return HasFlag(kFlagEnhanceEdge); }
  bool IsGreyEnable() const { return HasFlag(kFlagGrey); }
  // The final image's gamma from GrayLevel: each shown channel is raised to
  // 1 / gamma, so 1 leaves the picture as drawn, 2 lightens it and the
  // slider's start darkens it. Clamped to 0.1..2 (no division by 0), and a
  // value that is not finite counts as 1.
  float OutputGamma() const {
    if (!std::isfinite(GrayLevel)) return 1.0f;
    return GrayLevel < 0.1f ? 0.1f : GrayLevel > 2.0f ? 2.0f : GrayLevel;
  }
  void SetDeferredHDR(bool on) { SetFlag(kFlagHDR, on); }
  void SetDeferredSSAO(bool on) { SetFlag(kFlagSSAO, on); }
  void SetDeferredDOF(bool on) { SetFlag(kFlagDOF, on); }
  void SetDeferredSTAR(bool on) { SetFlag(kFlagSTAR, on); }
  void SetStereoEnable(bool on) { SetFlag(kFlagStereo, on); }
  void SetPostEnhanceEdge(bool on) { SetFlag(kFlagEnhanceEdge, on); }
  void SetGreyEnable(bool on) { SetFlag(kFlagGrey, on); }

  // The unit direction in which sunlight travels; its z is negative while
  // the sun is above the horizon.
  VERTEX3D GetSunDir() const;
  // The unit direction toward which the wind blows.
  VERTEX3D GetWindDir() const;

 private:
  bool HasFlag(uint32_t bit) const { return (RenderFlags & bit) != 0; }
  void SetFlag(uint32_t bit, bool on) { RenderFlags = on ? (RenderFlags | bit) : (RenderFlags & ~bit); }
  void BuildPageParams() const;

  // Owned. Null only after the record's bytes were copied over and the
  // pointer cleared; the list is then rebuilt on first use.
  mutable PageParamList* m_pPageParams = nullptr;
};
