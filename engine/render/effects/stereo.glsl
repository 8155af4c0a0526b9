// Stereo combine: the two eyes mixed channel by channel (red-cyan by default).
varying vec2 vPostUV;
#ifdef TIRVANE_VERTEX
void PostVS() {
  gl_Position = ftransform();
  vPostUV = gl_MultiTexCoord0.xy;
}
#endif

uniform vec4 vMixLeft = vec4(1.0, 0.0, 0.0, 1.0);
uniform vec4 vMixRight = vec4(0.0, 1.0, 1.0, 1.0);
uniform sampler2D LeftImage;
sampler_state LeftImage { filter = nearest; wrap = clamp; }
uniform sampler2D RightImage;
sampler_state RightImage { filter = nearest; wrap = clamp; }

#ifdef TIRVANE_FRAGMENT
void StereoPS() {
  vec4 c = texture2D(LeftImage, vPostUV) * vMixLeft + texture2D(RightImage, vPostUV) * vMixRight;
  gl_FragColor = vec4(c.rgb, 1.0);
}
#endif

technique stereo_NV40 { pass p0 { vertex = PostVS; fragment = StereoPS; } }
technique stereo_glsl { pass p0 { vertex = PostVS; fragment = StereoPS; } }
technique stereo_arb { pass p0 { vertex = PostVS; fragment = StereoPS; } }
