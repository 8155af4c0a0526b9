// G-buffer techniques: the four G-buffer targets, or with bMatChannel the
// material channel (surface colour, alpha times the diffuse texel's).
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#include "StructAndDefines.cgh"
#include "normalmap.cgh"
#endif

#if defined(TIRVANE_FRAGMENT) && defined(bMatChannel)
void MatCoPS() {
  vec4 c = gSurfaceColor;
#ifdef bUseDiffuseMap
  c.a = texture2D(gColorSampler, vTex.xy).a * gSurfaceColor.a;
#endif
  gl_FragData[0] = c;
}
#endif

// Techniques are chosen by the first that links: the G-buffer program exists
// only without bMatChannel, the material-channel program only with it.
technique gbuffer_gen_NV40 { pass p0 { vertex = mainVS; fragment = GBufferPS; } }
technique gbuffer_gen_glsl { pass p0 { vertex = mainVS; fragment = GBufferPS; } }
technique gbuffer_gen_arb { pass p0 { vertex = mainVS; fragment = GBufferPS; } }
technique MatChannel_arb { pass p0 { vertex = mainVS; fragment = MatCoPS; } }
