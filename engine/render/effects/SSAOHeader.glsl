// SSAOHeader.cgh: screen-space ambient occlusion from the G-buffer's
// normal-depth target.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#endif

#ifdef bUseSSAO
uniform vec2 camerarange = vec2(0.025, 1.0);
uniform vec2 screensize = vec2(908.0, 496.0);
uniform float aoCap = 1.0;
uniform float aoMultiplier = 10000.0;
uniform float depthTolerance = 0.0;
uniform float aorange = 1.0;
uniform sampler2D SamplerSSAONmDe;
sampler_state SamplerSSAONmDe { filter = nearest; wrap = repeat; lodbias = 0; }
uniform sampler2D rnm;
sampler_state rnm { filter = nearest; wrap = repeat; }

float SSAOCompare(float d1, float d2) {
  float r = camerarange.y - camerarange.x;
  float f = clamp((d1 - d2) / (r * aorange), 0.0, 1.0);
  return min(aoCap, max(0.0, (d1 - d2 - depthTolerance) / r) * aoMultiplier) * sqrt(1.0 - f);
}

// Occlusion at screen position uv, 0 (open) to 1.
float CaculateSSAO1(vec2 uv) {
  float d = SampleDepth(uv, SamplerSSAONmDe);
  float pw = 1.0 / screensize.x;
  float ph = 1.0 / screensize.y;
  float scale = 1.0;
  float ao = 0.0;
  for (int ring = 0; ring < 4; ++ring) {
    ao += SSAOCompare(d, SampleDepth(uv + vec2(pw, ph), SamplerSSAONmDe)) / scale;
    ao += SSAOCompare(d, SampleDepth(uv + vec2(-pw, ph), SamplerSSAONmDe)) / scale;
    ao += SSAOCompare(d, SampleDepth(uv + vec2(pw, -ph), SamplerSSAONmDe)) / scale;
    ao += SSAOCompare(d, SampleDepth(uv + vec2(-pw, -ph), SamplerSSAONmDe)) / scale;
    pw *= 2.0;
    ph *= 2.0;
    scale *= 1.2;
  }
  return ao / 16.0;
}
#endif
