// SunRendering.cgh: fog, the sky gradients and the sky's environment colour,
// sun diffuse and specular, cloud shadows.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#endif

#ifdef bUseCloudShadows
uniform sampler2D gCloudsSampler;
sampler_state gCloudsSampler { filter = trilinear; wrap = repeat; anisotropy = 8; }
// scale, offset x, offset y
uniform vec3 gfCloudScaleAndOffset = vec3(0.001, 0.0, 0.0);

// 1 where no cloud is overhead, down to 0.5 under a dense one.
float CloudShadowDes(vec3 p) {
  vec2 uv = p.xy * gfCloudScaleAndOffset.x + gfCloudScaleAndOffset.yz;
  return 1.0 - 0.5 * texture2D(gCloudsSampler, uv).r;
}
#endif

#ifdef bUseFog
float ComputeFog(float d) {
  float x = d * fDensity;
  return 1.0 / exp(x * x);
}
float ComputeFog(vec3 worldPos) { return ComputeFog(distance(worldPos, gViewPosWorld)); }
#endif

uniform sampler2D SurfSamplerSkyTextureNight;
sampler_state SurfSamplerSkyTextureNight { filter = trilinear; wrap = clamp; }
uniform sampler2D SurfSamplerSkyTextureSunset;
sampler_state SurfSamplerSkyTextureSunset { filter = trilinear; wrap = clamp; }
uniform sampler2D SurfSamplerSkyTextureDay;
sampler_state SurfSamplerSkyTextureDay { filter = trilinear; wrap = clamp; }

#ifdef isSkybox
uniform vec4 gSkyBaseColor = vec4(1.0, 1.0, 1.0, 1.0);
uniform float LargeSunRadiusAttenuation = 1024.0;
uniform float LargeSunLightness = 0.15;
uniform float sunRadiusAttenuation = 8.0;
uniform float SunLightness = 0.18;
uniform vec3 SunLightDir_SunShape = vec3(0.0, 0.0, 1.0);
#endif
uniform float dayToSunsetSharpness = 2.0;
uniform vec4 SunLightColor = vec4(1.0, 1.0, 1.0, 1.0);
// The direction the sunlight travels: z < 0 while the sun is up.
uniform vec3 SunLightDir = vec3(0.0, 0.0, 1.0);

float ComputeSunLightDiff(vec3 n) { return max(dot(-SunLightDir, n), 0.0); }

// x diffuse, y specular (0 when the surface or the half vector faces away).
vec2 ComputeSunLightDiffSpec(vec3 n, vec3 viewDir, float shininess) {
  vec3 l = -SunLightDir;
  vec3 h = normalize(l - viewDir);
  float nl = dot(n, l);
  float nh = dot(n, h);
  float highlight = (nl < 0.0 || nh < 0.0) ? 0.0 : pow(nh, shininess);
  return vec2(max(nl, 0.0), highlight);
}

// The sky gradients read along the view direction, blended by the sun's
// height. With isSkybox `sky` also gets the sun discs over the base colour.
vec4 ComputeEnvColor(vec3 view, out vec4 sky) {
  vec3 l = vec3(-SunLightDir.xy, 0.0);
  l = dot(l, l) > 0.0 ? normalize(l) : l;
  vec3 e = vec3(-view.xy, 0.0);
  e = dot(e, e) > 0.0 ? normalize(e) : e;
  vec2 uv = vec2(1.0 - (dot(l, -e) + 1.0) * 0.5, max(0.0, view.z));
  vec4 day = texture2D(SurfSamplerSkyTextureDay, uv);
  vec4 sunset = texture2D(SurfSamplerSkyTextureSunset, uv);
  vec4 colour;
#ifdef bSunIsUp
  // The effect is made for a sun above the horizon: the night gradient is
  // not read (a software rasteriser reads the textures of both sides).
  colour = mix(day, sunset, min(1.0, pow(1.0 + SunLightDir.z, dayToSunsetSharpness)));
#else
  vec4 night = texture2D(SurfSamplerSkyTextureNight, uv);
  if (SunLightDir.z < 0.0)
    colour = mix(day, sunset, min(1.0, pow(1.0 + SunLightDir.z, dayToSunsetSharpness)));
  else
    colour = mix(sunset, night, min(1.0, SunLightDir.z * 4.0));
#endif
  sky = colour;
#ifdef isSkybox
  float s = max(0.0, dot(-SunLightDir_SunShape, view));
  sky = vec4((colour.rgb + pow(s, sunRadiusAttenuation) * SunLightness +
              pow(s, LargeSunRadiusAttenuation) * LargeSunLightness) * gSkyBaseColor.rgb, 1.0);
#endif
  return colour;
}

vec4 ComputeEnvColor(vec3 view) {
  vec4 sky;
  return ComputeEnvColor(view, sky);
}
