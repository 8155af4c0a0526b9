// DefferredLights.cgh: point, spot and radiance light terms (each under its
// switch; the transparent effect calls none without one).
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#endif

#ifdef bPointLight
float PointLightFalloff(float distance, float radius) {
  return clamp(1.0 - distance / max(radius, 0.0001), 0.0, 1.0);
}
#endif
#ifdef bSpotLight
float SpotLightCone(vec3 toPoint, vec3 axis, float cosInner, float cosOuter) {
  return smoothstep(cosOuter, cosInner, dot(normalize(toPoint), normalize(axis)));
}
#endif
