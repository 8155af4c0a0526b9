// shadowmap.cgh: the sun's cascaded shadows. Every cascade's map lies in one
// depth texture (an atlas); a pixel picks its cascade arithmetically and
// reads only that cascade's tile, so each filter tap is one fetch whatever
// the cascade count (a software rasteriser runs every side of a branch).
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#endif

#ifdef bUseShadowMap
uniform vec4 ShadowmapFars;  // window depth of each cascade's far end
uniform sampler2DShadow shadowAtlas;
sampler_state shadowAtlas { filter = linear; wrap = clamp; }
uniform mat4 WorldToLightClipMatrix[4];
// Per cascade: the atlas coordinates of its tile's corner (xy) and the
// tile's size (zw).
uniform vec4 ShadowTiles[4];
// Half a texel of one cascade's map, in that map's own coordinates: taps
// are kept that far inside their tile, so that the linear filter reads the
// tile's border texels as a map of its own would (clamped at its edges).
uniform float ShadowHalfTexel = 0.001;
uniform float offset = 0.04;
uniform float ShadowPower = 0.5;

float ShadowTap(vec4 tile, vec2 uv, float z) {
  uv = clamp(uv, vec2(ShadowHalfTexel), vec2(1.0 - ShadowHalfTexel));
  return shadow2D(shadowAtlas, vec3(tile.xy + uv * tile.zw, z)).r;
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
  int m = k < nShadowMaps ? k : nShadowMaps - 1;
  vec4 c = WorldToLightClipMatrix[m] * vec4(p, 1.0);
  vec3 q = c.xyz / c.w;
  vec4 tile = ShadowTiles[m];
#ifdef bUseShadowPCF
  float lit = (ShadowTap(tile, q.xy + vec2(0.5, 0.5) * offset, q.z) +
               ShadowTap(tile, q.xy + vec2(-1.5, -1.5) * offset, q.z) +
               ShadowTap(tile, q.xy + vec2(0.5, -1.5) * offset, q.z) +
               ShadowTap(tile, q.xy + vec2(-1.5, 0.5) * offset, q.z)) * 0.25;
#else
  float lit = ShadowTap(tile, q.xy, q.z);
#endif
  return k < nShadowMaps ? lit : 1.0;
}
#endif
