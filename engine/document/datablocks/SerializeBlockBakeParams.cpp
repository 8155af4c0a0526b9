#include "document/datablocks/SerializeBlockBakeParams.h"

#include "foundation/math/PixelTypes.h"

namespace FileSerializer {

namespace {

// Placeholder ids that no reader uses. Ids of one letter share one value for
// the process: a save writes what was last read into it (0 at first).
float s_placeholderA = 0.0f;  // 1125, 1126
PixelFloat s_placeholderB;    // 1127, 1150
int32_t s_placeholderC = 0;   // 1133, 1138

}  // namespace

void CSerializeBlockDesParam::InitSubBlocks(bool) {
  BakingParam& p = *m_pParams;
  AddBlock(p.Reserved1113, 1113);
  AddBlock(p.EdgeFilterOn, 1114);
  AddBlock(p.EdgeThreshold, 1115);
  AddBlock(p.Reserved1116, 1116);
  AddBlock(p.DIPower, 1117);
  AddBlock(p.GIPower, 1118);
  AddBlock(p.Reserved1119, 1119);
  AddBlock(p.DilatePasses, 1120);
  AddBlock(p.QualityCount, 1121);
  AddBlock(p.FetchStep, 1122);
  AddBlock(p.QualityScale, 1123);
  AddBlock(p.InterpThreshold, 1124);
  AddBlock(s_placeholderA, 1125);
  AddBlock(s_placeholderA, 1126);
  AddBlock(s_placeholderB, 1127);
  AddBlock(p.Reserved1128, 1128);
  AddBlock(p.Reserved1129, 1129);
  AddBlock(p.Reserved1130, 1130);
  AddBlock(p.ExposureFactor, 1131);
  AddBlock(p.ExposureOn, 1132);
  AddBlock(s_placeholderC, 1133);
  AddBlock(p.OutputMask, 1163);
  AddBlock(p.PathReach, 1134);
  AddBlock(p.Reserved1135, 1135);
  AddBlock(p.SurfaceOffset, 1136);
  AddBlock(p.SecondOffset, 1137);
  AddBlock(s_placeholderC, 1138);
  AddBlock(p.QualityCountD, 1139);
  AddBlock(p.Reserved1140, 1140);
  AddBlock(p.Reserved1141, 1141);
  AddBlock(p.Reserved1142, 1142);
  AddBlock(p.Reserved1143, 1143);
  AddBlock(p.Reserved1144, 1144);
  AddBlock(p.Reserved1145, 1145);
  AddBlock(p.OcclusionRays, 1146);
  AddBlock(p.AORange, 1147);
  AddBlock(p.ShadowThickness, 1148);
  AddBlock(p.OcclusionFill, 1149);
  AddBlock(s_placeholderB, 1150);
  AddBlock(p.EarlyOutOn, 1151);
  AddBlock(p.EarlyOutRays, 1152);
  AddBlock(p.EarlyOutThreshold, 1153);
  AddBlock(p.DISmallBlurPasses, 1154);
  AddBlock(p.AOSmallBlurPasses, 1155);
  AddBlock(p.GISmallBlurPasses, 1156);
  AddBlock(p.DILargeBlurPasses, 1157);
  AddBlock(p.GILargeBlurPasses, 1158);
  AddBlock(p.AOLargeBlurPasses, 1159);
  AddBlock(p.PathSamples, 1160);
  AddBlock(p.PathDepth, 1161);
  AddBlock(p.AreaLightSamples, 1162);
}

void CSerializeBlockInputParam::InitSubBlocks(bool) {
  InputStageParam& p = *m_pParams;
  AddBlock(p.AreaPerLightmap, 1214);
  AddBlock(p.SmallestChartArea, 1215);
  AddBlock(p.LightmapSize, 1216);
  AddBlock(p.Reserved1217, 1217);
  AddBlock(p.TexelArea, 1218);
  AddBlock(p.Padding, 1219);
  AddBlock(p.JoinRatio, 1220);
  AddBlock(p.NormalThreshold, 1221);
  AddBlock(p.SmallChartArea, 1222);
  AddBlock(p.ThinChartOn, 1223);
  AddBlock(p.ThinChartRatio, 1224);
  AddBlock(p.ThinChartMaxStretch, 1225);
  AddBlock(p.SmallChartScale, 1226);
  AddBlock(p.Reserved1227, 1227);
}

}  // namespace FileSerializer
