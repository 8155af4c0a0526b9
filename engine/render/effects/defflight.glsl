// The local-light effect: one point, spot or IES light, or one radiance
// sample of an area light, added to the lit frame.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#include "DefferredHeader.cgh"
#include "DefferredLights.cgh"
#endif

#ifdef TIRVANE_FRAGMENT
void DefferredPS() {
  vec2 uv = vScreenUV;
  vec4 diffuse, specular;
  SampleAndUnPack(uv, SamplerDiAlSpSh, diffuse, specular);
  float shininess = specular.a * 255.0 * 2.0;
  vec4 nd = SampleNormalDepth(uv, SamplerNmDe);
  vec3 viewDir;
  vec3 worldPos = ReConstructWorldPos(vScreenPos, gViewPosWorld, nd.w, gMirrowRefMatrix, viewDir);
  vec3 P = (gViewXf * vec4(worldPos, 1.0)).xyz;
  vec3 V = normalize(P);
  vec3 N = normalize(mat3(gViewXf[0].xyz, gViewXf[1].xyz, gViewXf[2].xyz) * nd.xyz);
#ifdef PointLightGroup
  vec4 light = vec4(0.0);
  for (int i = 0; i < 4; ++i) light += GroupLightTerm(i, P, V, N, diffuse, specular.rgb, shininess);
#else
  vec4 light = vec4(0.0, 0.0, 0.0, 1.0) +
               LightTerm(P, V, N, worldPos, diffuse, specular.rgb, shininess, m_bAnimatedLight >= 0.5);
#endif
  gl_FragData[0] = vec4(light.rgb * diffuse.a, light.a);
}
#endif

technique LightDefferedNV40 { pass p0 { vertex = DefferredVS; fragment = DefferredPS; } }
technique LightDefferedARB { pass p0 { vertex = DefferredVS; fragment = DefferredPS; } }
