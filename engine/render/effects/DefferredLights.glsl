// DefferredLights.cgh: the local-light terms in view space, one set per
// light switch (the transparent effect defines none and gets nothing).
// `surface` is the diffuse RGBA, `specular` the specular colour, P the
// view-space point, V the view direction, N the view-space normal.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#endif

#if defined(PointLight) || defined(SpotLight) || defined(IESLight) || defined(RadianceLight)
uniform vec4 m_LightColor = vec4(1.0, 1.0, 1.0, 1.0);
uniform vec3 m_LightPosInView;
uniform float m_range = 1.0;
uniform float m_attenuation1 = 0.0;
uniform float m_bAnimatedLight = 1.0;  // 0: baked into the light maps
#if defined(SpotLight) || defined(IESLight) || defined(RadianceLight)
uniform vec3 m_direction = vec3(0.0, 0.0, -1.0);
#endif
#if defined(SpotLight) || defined(IESLight)
uniform float m_falloff = 1.0;
#endif
#ifdef SpotLight
uniform float m_CosPhi = 0.5;
uniform float m_Costheta = 0.8;
#endif
#ifdef IESLight
uniform samplerCube IesCube;
sampler_state IesCube { filter = linear; wrap = clamp; }
uniform mat4 m_InvRotMatrix = mat4(1.0);
uniform vec3 m_LightPosInWorld;
#endif
#ifdef RadianceLight
uniform float m_fArea = 1.0;
#endif

struct LightGeom {
  vec3 L;
  vec3 H;
  float dist;
  float a;  // distance attenuation, 0 at and beyond the range
};

LightGeom LightGeometryOf(vec3 P, vec3 V, vec3 position, float attenuation1, float range) {
  LightGeom g;
  vec3 L = position - P;
  g.dist = length(L);
  g.L = g.dist > 0.0 ? L / g.dist : vec3(0.0, 0.0, 1.0);
  g.H = normalize(g.L - V);
  g.a = 1.0 / (0.3 + attenuation1 * g.dist) * max(0.0, (range - g.dist) / range);
  return g;
}

LightGeom LightGeometry(vec3 P, vec3 V) { return LightGeometryOf(P, V, m_LightPosInView, m_attenuation1, m_range); }

#ifdef SpotLight
// Cone factor; a cone whose inner and outer angles are equal is a hard edge.
float SpotFactor(vec3 L) {
  float width = clamp(m_Costheta - m_CosPhi, 0.0, 1.0);
  float inside = clamp(dot(-L, m_direction) - m_CosPhi, 0.0, 1.0);
  if (width <= 0.0) return inside > 0.0 ? 1.0 : 0.0;
  return pow(inside / width, m_falloff);
}
#endif

#ifdef IESLight
float IesFactor(vec3 worldPos) {
  vec3 d = (vec4(normalize(worldPos - m_LightPosInWorld), 1.0) * m_InvRotMatrix).xyz;
  return textureCube(IesCube, d).r;
}
#endif

// The light's own factor on top of the distance attenuation (spot cone,
// IES profile; 1 for a point light); `valid` false where the IES functions
// give nothing.
float ShapeFactor(LightGeom g, vec3 N, vec3 worldPos, out bool valid) {
  valid = true;
#if defined(SpotLight)
  return SpotFactor(g.L);
#elif defined(IESLight)
  valid = !(dot(g.L, N) < 0.0 || g.dist > m_range);
  return IesFactor(worldPos);
#else
  return 1.0;
#endif
}

#ifdef RadianceLight
vec4 RadianceTerm(vec3 P, vec3 N, vec4 surface) {
  vec3 F = m_LightPosInView - P;
  float r2 = max(m_fArea, dot(F, F));
  F = normalize(F);
  float fd = dot(F, m_direction);
  float fn = dot(F, N);
  if (fd > 0.0 || fn < 0.0) return vec4(0.0, 0.0, 0.0, 1.0);
  return m_LightColor * abs(fd * fn / (3.14159265 * r2)) * m_fArea * surface;
}
#endif

#ifdef PointLightGroup
// Up to four point lights shaded in one draw: colour; view-space position
// and range; attenuation, 1 for a real-time light (0 baked), 1 for a light
// of the group (0 for an unused slot, whose colour is 0).
uniform vec4 m_GroupColor[4];
uniform vec4 m_GroupPosRange[4];
uniform vec4 m_GroupShape[4];

// Light `i` of the group, as LightTerm gives it for a point light, with the
// 1 every light adds to the alpha.
vec4 GroupLightTerm(int i, vec3 P, vec3 V, vec3 N, vec4 surface, vec3 specular, float shininess) {
  vec4 colour = m_GroupColor[i];
  vec4 shape = m_GroupShape[i];
  LightGeom g = LightGeometryOf(P, V, m_GroupPosRange[i].xyz, shape.x, m_GroupPosRange[i].w);
  bool shiny = shininess > 0.0;
  float nl = clamp(dot(g.L, N), 0.0, 1.0);
  float nh = clamp(dot(g.H, N), 0.0, 1.0);
  vec4 highlight = vec4(specular, 1.0) * pow(nh, shininess);
  vec4 baked = shiny ? g.a * vec4(specular, 1.0) * pow(nh * colour, vec4(shininess)) : vec4(0.0);
  vec4 lit = shiny ? g.a * (surface * nl + highlight) * colour : vec4((g.a * surface * nl * colour).rgb, 0.0);
  // A group of one kind takes its term alone (an unused slot, without
  // colour and beyond its range, adds nothing to either); a software
  // rasteriser would otherwise work out both.
#if defined(PointLightGroupRealtime)
  return lit + vec4(0.0, 0.0, 0.0, shape.z);
#elif defined(PointLightGroupBaked)
  return baked + vec4(0.0, 0.0, 0.0, shape.z);
#else
  return (shape.y >= 0.5 ? lit : baked) + vec4(0.0, 0.0, 0.0, shape.z);
#endif
}
#endif

// What the light adds to a surface point: a light baked into the light maps
// (animated false) only its highlight on shiny surfaces, a real-time light
// its diffuse light and, on shiny surfaces, its highlight. Every term is
// worked out once and the right one chosen at the end: a software
// rasteriser runs every side of a branch.
vec4 LightTerm(vec3 P, vec3 V, vec3 N, vec3 worldPos, vec4 surface, vec3 specular, float shininess, bool animated) {
  bool shiny = shininess > 0.0;
#ifdef RadianceLight
  vec4 term = RadianceTerm(P, N, surface);
  vec4 baked = shiny ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(0.0);
  vec4 lit = shiny ? term : vec4(term.rgb, 0.0);
#else
  LightGeom g = LightGeometry(P, V);
  bool valid;
  float k = ShapeFactor(g, N, worldPos, valid);
  float nl = clamp(dot(g.L, N), 0.0, 1.0);
  float nh = clamp(dot(g.H, N), 0.0, 1.0);  // a negative base has no power
  vec4 highlight = vec4(specular, 1.0) * pow(nh, shininess);
#ifdef PointLight
  vec4 baked = g.a * vec4(specular, 1.0) * pow(nh * m_LightColor, vec4(shininess));
#else
  vec4 baked = g.a * k * highlight * m_LightColor;
#endif
  vec4 diffuse = g.a * k * surface * nl * m_LightColor;
  vec4 lit = shiny ? g.a * k * (surface * nl + highlight) * m_LightColor : vec4(diffuse.rgb, 0.0);
  baked = shiny ? baked : vec4(0.0);
  if (!valid) {
    baked = vec4(0.0);
    lit = vec4(0.0);
  }
#endif
  return animated ? lit : baked;
}
#endif
