// DofFinal.cgh: the depth-of-field gather of the final output. Twelve taps
// spread by the pixel's blur factor; a tap behind the pixel counts fully, one
// in front by its own blur factor.
#ifdef bUseDOF
uniform float maxCoC = 0.1;
uniform vec2 filterTaps[12];
uniform sampler2D BlurTex;
sampler_state BlurTex { filter = nearest; wrap = clamp; }
uniform sampler2D BlurColorTex;
sampler_state BlurColorTex { filter = nearest; wrap = clamp; }

#ifdef TIRVANE_FRAGMENT
vec4 DofGather(vec2 g, vec4 c) {
  float size = texture2D(BlurTex, g).r * maxCoC;
  float centreDepth = SampleDepth(g, SamplerNmDe);
  vec4 sum = c;
  float total = 1.0;
  for (int i = 0; i < 12; ++i) {
    vec2 at = g + filterTaps[i] * size;
    float k = SampleDepth(at, SamplerNmDe) > centreDepth ? 1.0 : texture2D(BlurTex, at).r;
    sum += texture2D(BlurColorTex, at) * k;
    total += k;
  }
  return sum / total;
}
#endif
#endif
