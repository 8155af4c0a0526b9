// Transparent forward effect: transparent surfaces shaded directly.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#include "StructAndDefines.cgh"
#include "DefferredLights.cgh"
#include "SunRendering.cgh"
#endif

#ifdef TIRVANE_FRAGMENT
void TransMain() {
  ClipFragment(vWorldPos);
#ifdef bUseDiffuseMap
  vec4 surface = gSurfaceColor * texture2D(gColorSampler, vTex.xy);
#else
  vec4 surface = gSurfaceColor;
#endif
  if (gFadeOut > 0) surface = vec4(0.5, 0.6, 0.5, 1.0);
  if (surface.a <= 0.1) discard;
  vec4 colour = vec4(SelfIllumination(), surface.a);
  vec3 env = gAmbiColor.rgb;
#ifdef bUseSunLight
  env = ComputeEnvColor(normalize(vWorldPos - gViewPosWorld)).rgb;
#endif
  colour.rgb += gAmbiColor.rgb * surface.rgb * env.b;
  gl_FragData[0] = colour;
}
#endif

technique TransForward_NV40 { pass NormalPass { vertex = mainVS; fragment = TransMain; } }
technique TransForward_glsl { pass NormalPass { vertex = mainVS; fragment = TransMain; } }
technique TransForward_arb { pass NormalPass { vertex = mainVS; fragment = TransMain; } }
