// Bright pass: what lies above the threshold, tone-mapped with the adapted
// brightness ("bUseAdaptive").
varying vec2 vPostUV;
#ifdef TIRVANE_VERTEX
void PostVS() {
  gl_Position = ftransform();
  vPostUV = gl_MultiTexCoord0.xy;
}
#endif

uniform float fMiddleGray = 0.0;
uniform float AdaptiveIllumin = 0.75;
uniform float BRIGHT_PASS_THRESHOLD = 1.0;
uniform float BRIGHT_PASS_OFFSET = 2.0;
uniform sampler2D framebuffer;
sampler_state framebuffer { filter = linear; wrap = clamp; }

#ifdef TIRVANE_FRAGMENT
void LightColPS() {
  vec4 c = texture2D(framebuffer, vPostUV) - vec4(BRIGHT_PASS_THRESHOLD);
#ifdef bUseAdaptive
  c.rgb *= fMiddleGray / (AdaptiveIllumin + 0.001);
  c.rgb = max(c.rgb, vec3(0.0));
  c.rgb /= vec3(BRIGHT_PASS_OFFSET) + c.rgb;
#else
  c.rgb = max(c.rgb, vec3(0.0));
#endif
  gl_FragColor = vec4(c.rgb, 1.0);
}
#endif

technique LightCol_NV40 { pass p0 { vertex = PostVS; fragment = LightColPS; } }
technique LightCol_glsl { pass p0 { vertex = PostVS; fragment = LightColPS; } }
technique LightCol_arb { pass p0 { vertex = PostVS; fragment = LightColPS; } }
