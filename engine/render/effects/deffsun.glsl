// The sun effect: the lit colour of the frame from the G-buffer (sun with
// cascaded and cloud shadows, ambient and sky light, emission, reflection,
// refraction behind transparent surfaces, fog, ambient occlusion, grey
// mode), or with isSkybox the sky background.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#include "DefferredHeader.cgh"
#include "SunRendering.cgh"
#include "shadowmap.cgh"
#include "SSAOHeader.cgh"
#endif

#ifdef bUseGreyMode
uniform vec4 GreyCo = vec4(0.8, 0.8, 0.8, 1.0);
#endif
#ifdef isSkybox
uniform float fSkyfog = 0.001;
#endif

#if defined(TIRVANE_FRAGMENT) && !defined(isSkybox)
void DefferredPS() {
  vec2 uv = vScreenUV;
  vec2 g = TiledTrans + uv * TiledScale;
  vec4 diffuse, specular;
  SampleAndUnPack(uv, SamplerDiAlSpSh, diffuse, specular);
  float shininess = specular.a * 255.0 * 10.0;
  vec4 emission = texture2D(SamplerEmAO, uv);
  float occlusion = emission.a;
  vec2 bump;
  vec4 reflection = SampleRefRs(SamplerRefRs, uv, bump);
  float F = reflection.a;
  vec4 nd = SampleNormalDepth(uv, SamplerNmDe);
  vec3 n = nd.xyz;
  float depth = nd.w;
  vec3 viewDir;
  vec3 worldPos = ReConstructWorldPos(vScreenPos, gViewPosWorld, depth, gMirrowRefMatrix, viewDir);

  vec3 D = diffuse.rgb;
  vec3 T = vec3(0.0);
#ifdef TransPass
  vec3 behind = texture2D(SamplerRefract, clamp(uv - bump * 0.01 / TiledScale, 0.01, 0.99)).rgb;
  T = (1.0 - diffuse.a) * behind;
  D *= diffuse.a;
#endif
  vec4 E = ComputeEnvColor(viewDir);

  vec3 sunDiffuse = vec3(0.0);
  vec3 sunSpecular = vec3(0.0);
  float sunFactor = 0.0;
#ifdef bUseSunLight
  float z = ComputeFragmentCoord(worldPos).z;
  float s = 1.0;
#ifdef bUseShadowMap
  s = ComputeShadow(worldPos, z);
  s = 1.0 - (1.0 - s) * ShadowPower;
#endif
  // Worked out once for every surface, the highlight kept for shiny ones
  // (a software rasteriser runs both sides of a branch).
  vec2 ds = ComputeSunLightDiffSpec(n, viewDir, shininess);
  float dif = ds.x * s;
  float spe = shininess > 0.0 ? ds.y * s : 0.0;
#ifdef bUseCloudShadows
  dif *= CloudShadowDes(worldPos);
#endif
  sunFactor = dif;
  sunDiffuse = dif * D * SunLightColor.rgb;
  sunSpecular = spe * specular.rgb * SunLightColor.rgb;
#endif

#ifdef bUseSunLight
  vec3 ambient = D * gAmbiColor.rgb * occlusion * E.b;
#else
  vec3 ambient = D * gAmbiColor.rgb * occlusion * 0.3;
#endif
#ifdef bUseSimpleEnvMode
  vec3 colour = T * (1.0 - F) + D * gAmbiColor.rgb * occlusion + D * emission.rgb * diffuse.a;
#else
  vec3 colour = T * (1.0 - F) + sunDiffuse + ambient + D * emission.rgb * diffuse.a + sunSpecular;
#endif
#ifndef NoRefColor
  colour += reflection.rgb * F;
#endif
#ifdef bUseFog
  colour = mix(E.rgb * FogColor.rgb, colour, ComputeFog(depth));
#endif
  float ssao = 0.0;
#ifdef bUseSSAO
  ssao = CaculateSSAO1(g, n);
  colour *= 1.0 - ssao;
#endif
  vec4 result = vec4(colour, 1.0);
#ifdef bUseGreyMode
  // Every surface in the grey colour under the same light (sun, ambient with
  // its occlusion, baked light), so that the light's gradations show.
#ifdef bUseSunLight
  vec3 light = emission.rgb + gAmbiColor.rgb * occlusion * E.b + sunFactor * SunLightColor.rgb;
#else
  vec3 light = emission.rgb + gAmbiColor.rgb * occlusion * 0.3;
#endif
#ifdef TransPass
  float alpha = diffuse.a;
#else
  float alpha = 1.0;
#endif
  result = vec4(GreyCo.rgb * light * (1.0 - ssao), alpha);
#endif
  gl_FragData[0] = result;
}
#endif

#if defined(TIRVANE_FRAGMENT) && defined(isSkybox)
void SkyPS() {
  vec3 view = normalize(vScreenPos);
  vec4 sky;
  vec4 E = ComputeEnvColor(view, sky);
  vec4 colour = sky;
#ifdef bUseDiffuseMap
  colour *= texture2D(gColorSampler, vec2((atan(view.y, view.x) / 3.14159265 + 1.0) * 0.5, max(0.01, view.z)));
#endif
#ifdef bUseFog
  colour.rgb = mix(FogColor.rgb * E.rgb, colour.rgb, fSkyfog);
#endif
  gl_FragData[0] = colour;
}
#endif

// The technique whose program exists for the variant links first.
technique SunDefferedNV { pass p0 { vertex = DefferredVS; fragment = DefferredPS; } }
technique SunDefferedglsl { pass p0 { vertex = DefferredVS; fragment = DefferredPS; } }
technique SunDefferedARB { pass p0 { vertex = DefferredVS; fragment = DefferredPS; } }
technique SkyNV { pass p0 { vertex = DefferredVS; fragment = SkyPS; } }
technique Skyglsl { pass p0 { vertex = DefferredVS; fragment = SkyPS; } }
technique SkyARB { pass p0 { vertex = DefferredVS; fragment = SkyPS; } }
