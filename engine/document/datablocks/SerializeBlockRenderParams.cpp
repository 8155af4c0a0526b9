#include "document/datablocks/SerializeBlockRenderParams.h"

#include <cstdio>

namespace FileSerializer {

namespace {

// Three ids without a field that are still written: a save writes what the
// last load of any rendering-parameter group of the process read (zero at
// first). Loads and saves run on the scene's thread.
struct SharedScratch {
  PixelFloat colour1048{0.0f, 0.0f, 0.0f, 0.0f};
  VERTEX2D pair1052{0.0f, 0.0f};
  float value1108 = 0.0f;
};

SharedScratch& Scratch() {
  static SharedScratch scratch;
  return scratch;
}

}  // namespace

CSerializeBlockRenderParams::CSerializeBlockRenderParams(RenderingParam* params, short id)
    : CSerializeBlockGroup(id), m_pParams(params) {}

void CSerializeBlockRenderParams::Load(IFile* file) {
  CSerializeBlockGroup::Load(file, true);
  auto keep = [](int32_t& value, int32_t low, int32_t high, const char* name) {
    if (value >= low && value <= high) return;
    const int32_t kept = value < low ? low : high;
    std::printf("Rendering parameters: %s %d is not one of %d..%d, %d is used\n", name, value, low, high, kept);
    value = kept;
  };
  keep(m_pParams->ShadowLevel, 1, 4, "shadow cascade count");
  keep(m_pParams->GlareType, 0, 11, "glare type");
}

void CSerializeBlockRenderParams::InitSubBlocks(bool saving) {
  BindFields(*m_pParams);
  SharedScratch& scratch = Scratch();
  AddBlock(scratch.colour1048, 1048);
  AddBlock(scratch.pair1052, 1052);
  AddBlock(scratch.value1108, 1108);
  if (!saving) BindLoadOnly();
}

// In the order the record declares its fields.
void CSerializeBlockRenderParams::BindFields(RenderingParamData& p) {
  AddBlock(p.SimpleEnv, 1111);
  AddBlock(p.ParallelProjection, 1063);
  AddBlock(p.UseUnbakedColor, 1033);
  AddBlock(p.WindOn, 1053);
  AddBlock(p.CloudShadowOn, 1030);
  AddBlock(p.EnvironmentEnabled, 1037);
  AddBlock(p.ShadowsOn, 1010);
  AddBlock(p.ShadowSmooth, 1011);
  AddBlock(p.FogDensity, 1046);
  AddBlock(p.UnbakedColor, 1105);
  AddBlock(p.AmbientColor, 1081);
  AddBlock(p.RenderFlags, 1094);
  AddBlock(p.GreyColor, 1109);
  AddBlock(p.MarkAllObjects, 1110);
  AddBlock(p.ShowTangents, 1001);
  AddBlock(p.Reserved1002, 1002);
  AddBlock(p.ShowBoxes, 1003);
  AddBlock(p.Reserved1004, 1004);
  AddBlock(p.ShowNormals, 1005);
  AddBlock(p.ShowBakeRate, 1006);
  AddBlock(p.Reserved1007, 1007);
  AddBlock(p.MoveSpeed, 1062);
  AddBlock(p.UnitSize, 1061);
  AddBlock(p.OverallBright, 1057);
  AddBlock(p.ShadowOffset, 1068);
  AddBlock(p.ShadowRange, 1069);
  AddBlock(p.DirectSelect, 1066);
  AddBlock(p.GrayNoEdit, 1067);
  AddBlock(p.ShadowDark, 1065);
  AddBlock(p.GrayLevel, 1058);
  AddBlock(p.ToneHSL, 1106);
  AddBlock(p.AlwaysUpdate, 1008);
  AddBlock(p.FastResponse, 1009);
  AddBlock(p.ParallelZoom, 1064);
  AddBlock(p.ShadowLevel, 1012);
  AddBlock(p.ShadowRes, 1013);
  AddBlock(p.ShadowDepthCorrection, 1014);
  AddBlock(p.ShadowPriority, 1015);
  AddBlock(p.FieldOfView, 1016);
  AddBlock(p.LockClipPlanes, 1059);
  AddBlock(p.ViewerSwapMode, 1018);
  AddBlock(p.StereoLeftColor, 1019);
  AddBlock(p.StereoRightColor, 1020);
  AddBlock(p.StereoEyeDist, 1021);
  AddBlock(p.HDRBrightMiddle, 1024);
  AddBlock(p.FSAA, 1025);
  AddBlock(p.Reserved1026, 1026);
  AddBlock(p.DoubleSidedRays, 1027);
  AddBlock(p.Reserved1028, 1028);
  AddBlock(p.NearFarRatio, 1029);
  AddBlock(p.Reserved1031, 1031);
  AddBlock(p.Reserved1032, 1032);
  AddBlock(p.CameraEye, 1034);
  AddBlock(p.CameraCenter, 1035);
  AddBlock(p.CameraUp, 1036);
  AddBlock(p.SunAttenuation, 1038);
  AddBlock(p.SunBrightness, 1039);
  AddBlock(p.AnimationSpeed, 1084);
  AddBlock(p.SunPow1, 1040);
  AddBlock(p.SunGlow1, 1041);
  AddBlock(p.DuskIntensity, 1042);
  AddBlock(p.SunTime, 1044);
  AddBlock(p.SunAngleH, 1045);
  AddBlock(p.FogColor, 1098);
  AddBlock(p.GroundHeight, 1047);
  AddBlock(p.EditMode, 1050);
  AddBlock(p.CloudDensity, 1051);
  AddBlock(p.CloudSpeed, 1060);
  AddBlock(p.WindAngleH, 1099);
  AddBlock(p.WindAngleV, 1100);
  AddBlock(p.WindSpeed, 1055);
  AddBlock(p.TextureDetail, 1056);
  AddBlock(p.SunLightColor, 1049);
  AddBlock(p.SunLightBright, 1077);
  AddBlock(p.SkyColor, 1083);
  AddBlock(p.SkyLightBright, 1082);
  AddBlock(p.UnbloomedFactor, 1078);
  AddBlock(p.GlareType, 1072);
  AddBlock(p.GlareFilter, 1097);
  AddBlock(p.GlareIntensity, 1074);
  AddBlock(p.HDRBlur, 1073);
  AddBlock(p.HDRBloom1, 1075);
  AddBlock(p.HDRBloom2, 1076);
  AddBlock(p.HDRBrightLimit, 1079);
  AddBlock(p.HDRBrightOffset, 1080);
  AddBlock(p.DOFBlur, 1091);
  AddBlock(p.DOFFocalDist, 1092);
  AddBlock(p.DOFFocalRange, 1093);
  AddBlock(p.SSAOPower, 1101);
  AddBlock(p.SSAOMultiplier, 1102);
  AddBlock(p.SSAOTolerance, 1103);
  AddBlock(p.SSAOLimit, 1104);
  AddBlock(p.SSAORange, 1107);
}

void CSerializeBlockRenderParams::BindLoadOnly() {
  AddBlock(m_droppedVector, 1054);
  for (short id : {1043, 1086, 1087, 1088, 1089, 1095, 1096}) AddBlock(m_droppedFloat, id);
  for (short id : {1017, 1022, 1023, 1070, 1071, 1085, 1090}) AddBlock(m_droppedInt, id);
}

}  // namespace FileSerializer
