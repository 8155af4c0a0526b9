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

// The depth that the surface through the centre pixel (at depth d, with
// normal n) has at a tap offset by `offset` in the texture coordinates of
// the occlusion sampler: a plane does not occlude itself, however steeply
// it runs away from the eye. Screen positions step linearly over the quad,
// so the tap's view ray comes from the derivatives of the interpolated ones.
float PlaneDepthAt(vec2 offset, vec3 n, float d) {
#ifdef TIRVANE_FRAGMENT
#ifdef bParallelProj
  vec3 centre = vScreenPos + gParallelViewDir * d;
#else
  vec3 centre = gViewPosWorld + ViewDir(vScreenPos) * d;
#endif
  vec2 perPixel = vec2(dFdx(vScreenUV.x), dFdy(vScreenUV.y)) * TiledScale;
  vec2 pixels = offset / perPixel;
  vec3 screenPos = vScreenPos + dFdx(vScreenPos) * pixels.x + dFdy(vScreenPos) * pixels.y;
  vec3 ray = ViewDir(screenPos);
#ifdef bParallelProj
  vec3 origin = screenPos;
#else
  vec3 origin = gViewPosWorld;
#endif
  float across = dot(n, ray);
  // Seen edge-on the plane gives no depth: the centre's stands in.
  if (abs(across) < 1e-3) return d;
  return dot(n, centre - origin) / across;
#else
  return d;
#endif
}

// Occlusion at screen position uv, 0 (open) to 1, of the surface with
// normal n there: each tap's depth against the depth of that surface at the
// tap.
float CaculateSSAO1(vec2 uv, vec3 n) {
  float d = SampleDepth(uv, SamplerSSAONmDe);
  float pw = 1.0 / screensize.x;
  float ph = 1.0 / screensize.y;
  float scale = 1.0;
  float ao = 0.0;
  for (int ring = 0; ring < 4; ++ring) {
    for (int k = 0; k < 4; ++k) {
      vec2 offset = vec2(k < 2 ? pw : -pw, (k == 0 || k == 2) ? ph : -ph);
      vec2 at = uv + offset;
      // A tap beyond the image's border sees nothing there (the sampler
      // repeats: it would read the far side of the image).
      float inside = at.x >= 0.0 && at.y >= 0.0 && at.x <= 1.0 && at.y <= 1.0 ? 1.0 : 0.0;
      ao += inside * SSAOCompare(PlaneDepthAt(offset, n, d), SampleDepth(at, SamplerSSAONmDe)) / scale;
    }
    pw *= 2.0;
    ph *= 2.0;
    scale *= 1.2;
  }
  return ao / 16.0;
}
#endif
