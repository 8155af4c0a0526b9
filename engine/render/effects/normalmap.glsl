// normalmap.cgh: relief and parallax mapping (height in the normal map's
// alpha). The G-buffer program calls neither unless asked by a switch.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#endif
#if defined(bUseReliefMap) || defined(bUseParallaxMap)
vec2 ReliefMapping(sampler2D nm, vec2 uv, vec3 viewTS) {
  vec2 delta = -viewTS.xy / max(abs(viewTS.z), 0.01) * gDepth;
  float depth = 0.0, step = 1.0 / 15.0;
  for (int i = 0; i < 14; ++i) {
    if (depth >= 1.0 - texture2D(nm, uv + delta * depth).a) break;
    depth += step;
  }
  for (int i = 0; i < 5; ++i) {
    step *= 0.5;
    depth += (depth >= 1.0 - texture2D(nm, uv + delta * depth).a) ? -step : step;
  }
  return uv + delta * depth;
}
vec2 ParallaxMapping(sampler2D nm, vec2 uv, vec3 viewTS) {
  float h = texture2D(nm, uv).a * gDepth - gDepth * 0.5;
  return uv + h * viewTS.xy;
}
#endif
