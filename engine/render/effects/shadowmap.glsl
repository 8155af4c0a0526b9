// shadowmap.cgh: the sun's cascaded shadows. Four separate samplers (no
// sampler array); only the first nShadowMaps are read.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#endif

#ifdef bUseShadowMap
uniform vec4 ShadowmapFars;  // window depth of each cascade's far end
uniform sampler2DShadow shadowmap0;
sampler_state shadowmap0 { filter = linear; wrap = clamp; }
uniform sampler2DShadow shadowmap1;
sampler_state shadowmap1 { filter = linear; wrap = clamp; }
uniform sampler2DShadow shadowmap2;
sampler_state shadowmap2 { filter = linear; wrap = clamp; }
uniform sampler2DShadow shadowmap3;
sampler_state shadowmap3 { filter = linear; wrap = clamp; }
uniform mat4 WorldToLightClipMatrix[4];
uniform float offset = 0.04;
uniform float ShadowPower = 0.5;

float ShadowTap(int k, vec4 c) {
  if (k == 0) return shadow2DProj(shadowmap0, c).r;
#if nShadowMaps > 1
  if (k == 1) return shadow2DProj(shadowmap1, c).r;
#endif
#if nShadowMaps > 2
  if (k == 2) return shadow2DProj(shadowmap2, c).r;
#endif
#if nShadowMaps > 3
  if (k == 3) return shadow2DProj(shadowmap3, c).r;
#endif
  return 1.0;
}

// The first cascade whose far window depth lies beyond z (nShadowMaps when
// none does).
int ShadowCascade(float z) {
  int k = nShadowMaps;
  for (int i = nShadowMaps - 1; i >= 0; --i)
    if (z < ShadowmapFars[i]) k = i;
  return k;
}

// Lit fraction of world point p at window depth z: 1 lit, 0 shadowed.
float ComputeShadow(vec3 p, float z) {
  int k = ShadowCascade(z);
  if (k >= nShadowMaps) return 1.0;
  mat4 m = WorldToLightClipMatrix[0];
  if (k == 1) m = WorldToLightClipMatrix[1];
  if (k == 2) m = WorldToLightClipMatrix[2];
  if (k == 3) m = WorldToLightClipMatrix[3];
  vec4 c = m * vec4(p, 1.0);
#ifdef bUseShadowPCF
  float sum = ShadowTap(k, vec4(c.xy + vec2(0.5, 0.5) * offset, c.zw)) +
              ShadowTap(k, vec4(c.xy + vec2(-1.5, -1.5) * offset, c.zw)) +
              ShadowTap(k, vec4(c.xy + vec2(0.5, -1.5) * offset, c.zw)) +
              ShadowTap(k, vec4(c.xy + vec2(-1.5, 0.5) * offset, c.zw));
  return sum * 0.25;
#else
  return ShadowTap(k, c);
#endif
}
#endif
