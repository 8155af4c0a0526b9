// Separable Gaussian blur: ten taps and the centre, `basis` apart in texture
// coordinates; GaussBlurV steps along x, GaussBlurH along y.
varying vec2 vPostUV;
#ifdef TIRVANE_VERTEX
void PostVS() {
  gl_Position = ftransform();
  vPostUV = gl_MultiTexCoord0.xy;
}
#endif

uniform float basis = 0.0;
uniform sampler2D framebuffer;
sampler_state framebuffer { filter = nearest; wrap = clamp; }

#ifdef TIRVANE_FRAGMENT
vec4 GaussBlur(vec2 axis) {
  const float offsets[5] = float[5](0.5, 1.5, 2.5, 3.5, 4.5);
  const float weights[5] = float[5](0.843, 0.532, 0.358, 0.22, 0.1);
  vec4 sum = texture2D(framebuffer, vPostUV);
  for (int i = 0; i < 5; ++i) {
    vec2 d = axis * (offsets[i] * basis);
    sum += weights[i] * (texture2D(framebuffer, vPostUV + d) + texture2D(framebuffer, vPostUV - d));
  }
  return vec4((sum / 5.0).rgb, 1.0);
}
// Each variant defines only its own program, so the other's techniques do
// not validate.
#ifdef GaussBlurTypeV
void GaussBlurV() { gl_FragColor = GaussBlur(vec2(1.0, 0.0)); }
#endif
#ifdef GaussBlurTypeH
void GaussBlurH() { gl_FragColor = GaussBlur(vec2(0.0, 1.0)); }
#endif
#endif

#ifdef GaussBlurTypeV
technique GaussBlurVNV { pass p0 { vertex = PostVS; fragment = GaussBlurV; } }
technique GaussBlurV { pass p0 { vertex = PostVS; fragment = GaussBlurV; } }
#endif
#ifdef GaussBlurTypeH
technique GaussBlurHNV { pass p0 { vertex = PostVS; fragment = GaussBlurH; } }
technique GaussBlurH { pass p0 { vertex = PostVS; fragment = GaussBlurH; } }
#endif
