// Down-sampling: a 4 x 4 box starting at the pixel ("bSimple"), or one axis
// of a weighted filter in texel coordinates (ss x filterradius taps each
// side, at most 24).
varying vec2 vPostUV;
#ifdef TIRVANE_VERTEX
void PostVS() {
  gl_Position = ftransform();
  vPostUV = gl_MultiTexCoord0.xy;
}
#endif

uniform sampler2D framebuffer;
sampler_state framebuffer { filter = nearest; wrap = clamp; }
#ifdef bSimple
uniform float dx = 0.003;
uniform float dy = 0.003;
#else
const int kMaxReach = 24;
uniform float ss = 4.0;
uniform vec2 InputRect = vec2(640.0, 480.0);
uniform float filterradius = 1.0;
uniform float weights[49];
#endif

#ifdef TIRVANE_FRAGMENT
void DownSamplePS() {
#ifdef bSimple
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) sum += texture2D(framebuffer, vPostUV + vec2(float(i) * dx, float(j) * dy));
  gl_FragColor = sum / 16.0;
#else
  int r = int(min(ss * filterradius, float(kMaxReach)));
  vec2 centre = vPostUV * InputRect;
  float stride = 0.2 + 0.05 * ss;
  vec4 sum = vec4(0.0);
  for (int p = -kMaxReach; p <= kMaxReach; ++p) {
    if (p < -r || p > r) continue;
#ifdef bFilter_Horizontal
    vec2 at = centre + vec2(float(p) * stride, 0.0);
#else
    vec2 at = centre + vec2(0.0, float(p) * stride);
#endif
    at = clamp(at, vec2(0.5), InputRect - vec2(0.5));
    sum += weights[p + r] * texture2D(framebuffer, at / InputRect);
  }
  gl_FragColor = sum;
#endif
}
#endif

technique DownSample_glsl { pass p0 { vertex = PostVS; fragment = DownSamplePS; } }
