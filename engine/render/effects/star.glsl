// Star lines: eight weighted samples along a line ("bUseStar"); the merge of
// up to six line textures ("bUseNMerge").
varying vec2 vPostUV;
#ifdef TIRVANE_VERTEX
void PostVS() {
  gl_Position = ftransform();
  vPostUV = gl_MultiTexCoord0.xy;
}
#endif

uniform vec4 g_avSampleWeights[8];
#ifdef bUseStar
uniform vec2 g_avSampleOffsets[8];
uniform sampler2D framebuffer;
sampler_state framebuffer { filter = nearest; wrap = clamp; }
#endif
#ifdef bUseNMerge
uniform int glarelines = 0;
uniform sampler2D s0;
sampler_state s0 { filter = nearest; wrap = clamp; }
uniform sampler2D s1;
sampler_state s1 { filter = nearest; wrap = clamp; }
uniform sampler2D s2;
sampler_state s2 { filter = nearest; wrap = clamp; }
uniform sampler2D s3;
sampler_state s3 { filter = nearest; wrap = clamp; }
uniform sampler2D s4;
sampler_state s4 { filter = nearest; wrap = clamp; }
uniform sampler2D s5;
sampler_state s5 { filter = nearest; wrap = clamp; }
#endif

#ifdef TIRVANE_FRAGMENT
#ifdef bUseStar
void StarPS() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 8; ++i) sum += g_avSampleWeights[i] * texture2D(framebuffer, vPostUV + g_avSampleOffsets[i]);
  gl_FragColor = sum;
}
#endif
#ifdef bUseNMerge
// Eight lines merge the six textures bound (the pass binds no more).
void MergeTexturesPS() {
  vec4 c = vec4(0.0, 0.0, 0.0, 1.0);
  if (glarelines >= 2) c += g_avSampleWeights[0] * texture2D(s0, vPostUV) + g_avSampleWeights[1] * texture2D(s1, vPostUV);
  if (glarelines >= 4) c += g_avSampleWeights[2] * texture2D(s2, vPostUV) + g_avSampleWeights[3] * texture2D(s3, vPostUV);
  if (glarelines >= 6) c += g_avSampleWeights[4] * texture2D(s4, vPostUV) + g_avSampleWeights[5] * texture2D(s5, vPostUV);
  gl_FragColor = c;
}
#endif
#endif

#ifdef bUseStar
technique Star_NV40 { pass p0 { vertex = PostVS; fragment = StarPS; } }
technique Star_glsl { pass p0 { vertex = PostVS; fragment = StarPS; } }
technique Star { pass p0 { vertex = PostVS; fragment = StarPS; } }
#endif
#ifdef bUseNMerge
technique MergeTextures_N_NV40 { pass p0 { vertex = PostVS; fragment = MergeTexturesPS; } }
technique MergeTextures_N_glsl { pass p0 { vertex = PostVS; fragment = MergeTexturesPS; } }
technique MergeTextures_N { pass p0 { vertex = PostVS; fragment = MergeTexturesPS; } }
#endif
