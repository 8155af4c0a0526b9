// Depth-of-field blur factor: how far the pixel lies from the focal plane,
// in focal ranges, saturated.
varying vec2 vPostUV;
#ifdef TIRVANE_VERTEX
void PostVS() {
  gl_Position = ftransform();
  vPostUV = gl_MultiTexCoord0.xy;
}
#endif

uniform float focalDist = 0.0;
uniform float focalRange = 0.0;
uniform sampler2D depthTex;
sampler_state depthTex { filter = linear; wrap = clamp; }

#ifdef TIRVANE_FRAGMENT
void DOFPS() {
  float b = clamp(abs(SampleDepth(vPostUV, depthTex) - focalDist) / focalRange, 0.0, 1.0);
  gl_FragColor = vec4(b);
}
#endif

technique DOF_NV40 { pass p0 { vertex = PostVS; fragment = DOFPS; } }
technique DOF_glsl { pass p0 { vertex = PostVS; fragment = DOFPS; } }
technique DOF_arb { pass p0 { vertex = PostVS; fragment = DOFPS; } }
