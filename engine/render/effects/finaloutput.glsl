// Final output: anti-aliasing ("bUseSRAA"), edge enhancement, depth of field,
// tone mapping with blue shift and bloom ("bUseHDR"), the star, then the
// overall lightness, modulation and last the gamma (each channel raised to
// garmma_inv_rgba, 1 / RenderingParam::OutputGamma).
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#include "DefferredHeader.cgh"
#include "DofFinal.cgh"
#endif

uniform float AdaptiveIllumin = 0.75;
uniform float output_factor_bloom4 = 0.0;
uniform float output_factor_bloom16 = 0.0;
uniform float output_factor_Ori = 0.0;
uniform float fMiddleGray = 0.72;
uniform float output_factor_star = 0.0;
uniform float gThreshhold = 0.2;
uniform vec2 gPixelOffset = vec2(0.001, 0.001);
uniform float gEdgePower = 0.5;
uniform sampler2D framebuffer;
sampler_state framebuffer { filter = nearest; wrap = clamp; }
uniform sampler2D bloomtexture4;
sampler_state bloomtexture4 { filter = nearest; wrap = clamp; }
uniform sampler2D bloomtexture16;
sampler_state bloomtexture16 { filter = nearest; wrap = clamp; }
uniform sampler2D startexture;
sampler_state startexture { filter = nearest; wrap = clamp; }

#ifdef TIRVANE_FRAGMENT
#ifdef bUseEnhanceEdge
// A tap beyond the image's border reads the border (the normal-depth sampler
// repeats: a tap across the top would read the bottom row and draw a line).
vec2 EdgeTap(vec2 g) { return clamp(g, vec2(0.0), vec2(0.9999)); }

// 1 where the Sobel gradient of normal . view direction exceeds the threshold.
float EdgeAt(vec2 g) {
  vec3 v = ViewDir(vScreenPos);
  float n[9];  // [(row + 1) * 3 + column + 1], row along y, column along x
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      n[(j + 1) * 3 + i + 1] =
          dot(SampleNormalDepth(EdgeTap(g + vec2(float(i) * gPixelOffset.x, float(j) * gPixelOffset.y)), SamplerNmDe).xyz,
              v);
  float sx = -n[0] - 2.0 * n[1] - n[2] + n[6] + 2.0 * n[7] + n[8];
  float sy = -n[0] + n[2] - 2.0 * n[3] + 2.0 * n[5] - n[6] + n[8];
  return sx * sx + sy * sy > gThreshhold * gThreshhold ? 1.0 : 0.0;
}
#endif

void FinalOutput() {
  vec2 uv = vScreenUV;
#ifdef bUseSRAA
  vec4 colour = SRAAFilter(framebuffer, SamplerAANmDe, uv);
#else
  vec4 colour = texture2D(framebuffer, uv);
#endif
  vec2 g = TiledTrans + uv * TiledScale;
#ifdef bUseEnhanceEdge
  colour *= 1.0 - EdgeAt(g) * gEdgePower;
#endif
#ifdef bUseDOF
  colour = DofGather(g, colour);
#endif
  vec3 c = colour.rgb;
#ifdef bUseHDR
  float blueShift = clamp(1.0 - (AdaptiveIllumin + 2.5) / 4.1, 0.0, 1.0);
  vec3 rod = dot(c, vec3(0.2125, 0.7154, 0.0721)) * vec3(1.05, 0.97, 1.27);
  c = mix(c, rod, blueShift);
  c = c * fMiddleGray / (AdaptiveIllumin + 0.01) * output_factor_Ori;
  c += texture2D(bloomtexture4, g).rgb * output_factor_bloom4 + texture2D(bloomtexture16, g).rgb * output_factor_bloom16;
#endif
#ifdef bUseStar
  c += texture2D(startexture, g).rgb * output_factor_star;
#endif
  c *= fTotalLightness;
  c *= FinalModulate;
  gl_FragColor = vec4(pow(max(c, vec3(0.0)), garmma_inv_rgba.rgb), 1.0);
}
#endif

technique FinalOut_NV40 { pass p0 { vertex = DefferredVS; fragment = FinalOutput; } }
technique FinalOut_glsl { pass p0 { vertex = DefferredVS; fragment = FinalOutput; } }
technique FinalOut_arb { pass p0 { vertex = DefferredVS; fragment = FinalOutput; } }
