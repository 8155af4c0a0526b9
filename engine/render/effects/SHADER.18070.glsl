// SunRendering.cgh: fog, the sky gradient, sun light and the sky's
// environment colour.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#endif

#ifdef bUseSunLight
uniform sampler2D SurfSamplerSkyTextureNight;
sampler_state SurfSamplerSkyTextureNight { filter = linear; wrap = clamp; }
uniform sampler2D SurfSamplerSkyTextureSunset;
sampler_state SurfSamplerSkyTextureSunset { filter = linear; wrap = clamp; }
uniform sampler2D SurfSamplerSkyTextureDay;
sampler_state SurfSamplerSkyTextureDay { filter = linear; wrap = clamp; }
uniform float dayToSunsetSharpness = 1.0;
uniform vec3 SunLightDir = vec3(0.0, 0.0, 1.0);

// The sky's colour seen in direction `dir`: the day, sunset and night
// gradients by the sun's height, read at the direction's height.
vec4 ComputeEnvColor(vec3 dir) {
  float sunHeight = clamp(SunLightDir.z, -1.0, 1.0);
  vec2 uv = vec2(sunHeight * 0.5 + 0.5, clamp(dir.z, 0.0, 1.0));
  vec4 day = texture2D(SurfSamplerSkyTextureDay, uv);
  vec4 sunset = texture2D(SurfSamplerSkyTextureSunset, uv);
  vec4 night = texture2D(SurfSamplerSkyTextureNight, uv);
  float toSunset = clamp(1.0 - sunHeight * dayToSunsetSharpness, 0.0, 1.0);
  vec4 lit = mix(day, sunset, toSunset);
  return sunHeight > 0.0 ? lit : mix(sunset, night, clamp(-sunHeight * 4.0, 0.0, 1.0));
}

float SunDiffuse(vec3 n) { return max(dot(normalize(n), normalize(SunLightDir)), 0.0); }
#endif

#ifdef bUseFog
vec3 ApplyFog(vec3 colour, float distance) {
  return mix(FogColor.rgb, colour, exp(-fDensity * distance));
}
#endif
