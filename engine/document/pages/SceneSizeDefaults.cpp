#include "document/pages/SceneSizeDefaults.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp(double v, float lo, float hi) { return std::min(std::max(static_cast<float>(v), lo), hi); }

void ApplyBakeDefaults(double d, double m, bool advancedGpu, BakingParam& b) {
  b.PathReach = static_cast<float>(d);                 // 1134
  b.Reserved1142 = static_cast<float>(d / 20.0);       // 1142
  b.Reserved1145 = 1.0f;                               // 1145
  b.Reserved1141 = 4;                                  // 1141
  b.Reserved1140 = 40000;                              // 1140
  b.Reserved1143 = 10;                                 // 1143
  b.Reserved1144 = 1500;                               // 1144
  b.OcclusionRays = 64;                                // 1146
  b.ShadowThickness = 1.0f;                            // 1148
  b.AORange = static_cast<float>(m * 0.05);            // 1147
  b.EarlyOutRays = 32;                                 // 1152
  b.EarlyOutThreshold = 0.1f;                          // 1153
  b.PathSamples = 32;                                  // 1160
  b.PathDepth = 1;                                     // 1161
  b.QualityCountD = 128;                               // 1139
  b.SurfaceOffset = Clamp(m * 0.0001, 0.0001f, 5.0f);  // 1136
  b.SecondOffset = Clamp(m * 0.001, 1.0f, 5.0f);       // 1137
  b.Reserved1135 = advancedGpu ? 1 : 0;                // 1135
  b.QualityCount = advancedGpu ? 512 : 32;             // 1121
  b.Reserved1128 = 0;                                  // 1128
  b.Reserved1130 = 0;                                  // 1130
  b.Reserved1119 = 1;                                  // 1119
  b.Reserved1113 = 0;                                  // 1113
  b.EdgeFilterOn = 1;                                  // 1114
  b.EdgeThreshold = 0.5f;                              // 1115
  b.FetchStep = 4;                                     // 1122
  b.OutputMask = 8;                                    // 1163
  b.AreaLightSamples = 128;                            // 1162
  b.ExposureOn = 0;                                    // 1132
}

void ApplyRenderDefaults(const SGBoundingBox& box, double r, RenderingParam& p) {
  p.StereoEyeDist = std::max(static_cast<float>(r * 1e-8), 0.1f);  // 1021
  if (p.UnitSize > 0.0f) p.MoveSpeed = 0.5f / p.UnitSize;           // 1062
  if (r > 0.0) {
    p.FogDensity = static_cast<float>((2.0 / static_cast<float>(r)) * 0.01);  // 1046
  }
  p.GroundHeight = box.Min().z - std::min(static_cast<float>(r) * 0.004f, 3.0f);  // 1047
}

}  // namespace

void ApplySizeDefaults(const SGBoundingBox& box, float radius, bool advancedGpu, BakingParam& bake,
                       RenderingParam& render) {
  if (!box.IsValidate()) return;
  const VERTEX3D e = box.Max() - box.Min();
  const double d = std::sqrt(double(e.x) * e.x + double(e.y) * e.y + double(e.z) * e.z);
  const double m = std::min({e.x, e.y, e.z});
  ApplyBakeDefaults(d, m, advancedGpu, bake);
  const double r = std::isfinite(radius) && radius > 0.0f ? radius : 0.0;
  ApplyRenderDefaults(box, r, render);
}
