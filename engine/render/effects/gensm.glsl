// Shadow-map generation: the depth of casters into a shadow cascade.
// Stream: position, set 0 diffuse coordinates, sets 1-3 world rows, set 4
// bone weights or wind values, set 5 bone indices.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#include "StructAndDefines.cgh"
#include "SunRendering.cgh"
#endif

uniform float AlphaTestPassValue = 0.5;
uniform float gSurfaceAlpha = 1.0;
uniform float gShadowDepthScale = 0.0;
varying vec2 vShadowUV;

#ifdef TIRVANE_VERTEX
void ShadowGenVS() {
  mat4 world = mat4(vec4(gl_MultiTexCoord1.x, gl_MultiTexCoord2.x, gl_MultiTexCoord3.x, 0.0),
                    vec4(gl_MultiTexCoord1.y, gl_MultiTexCoord2.y, gl_MultiTexCoord3.y, 0.0),
                    vec4(gl_MultiTexCoord1.z, gl_MultiTexCoord2.z, gl_MultiTexCoord3.z, 0.0),
                    vec4(gl_MultiTexCoord1.w, gl_MultiTexCoord2.w, gl_MultiTexCoord3.w, 1.0));
#ifdef bUseSkeletalAni
  vec4 w = gl_MultiTexCoord4;
  vec4 idx = gl_MultiTexCoord5;
  world = world * (w.x * MatrixPallette[int(idx.x)] + w.y * MatrixPallette[int(idx.y)] +
                   w.z * MatrixPallette[int(idx.z)] + w.w * MatrixPallette[int(idx.w)]) * BindShape;
#endif
  vec4 worldPos = world * gl_Vertex;
#ifdef bWindAnimated
  vec3 wind = gl_MultiTexCoord4.xyz;
  worldPos.xyz += gWindDir * (abs(sin((gtime * wind.y + wind.x) * 10.0)) * 0.5 + 0.5) * wind.z;
#endif
  gl_Position = gViewProjXf * worldPos;
  gl_Position.z += gShadowDepthScale * 0.01;
#ifndef bUseDiffuseMap
  // Without a texture the alpha test passes or fails for the whole surface:
  // a failing one is moved outside the clip volume, so that the fragment
  // program needs no discard (which would keep the depth test after it).
  if (gSurfaceAlpha < AlphaTestPassValue) gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
#endif
  vShadowUV = gl_MultiTexCoord0.xy;
}
#endif

#ifdef TIRVANE_FRAGMENT
void ShadowGenPS() {
#ifdef bUseDiffuseMap
  float alpha = gSurfaceAlpha * texture2D(gColorSampler, vShadowUV).a;
  if (alpha < AlphaTestPassValue) discard;
#endif
  gl_FragData[0] = vec4(1.0);
}
#endif

technique ShadowGen_NV40 { pass p0 { vertex = ShadowGenVS; fragment = ShadowGenPS; } }
technique ShadowGen_glsl { pass p0 { vertex = ShadowGenVS; fragment = ShadowGenPS; } }
technique ShadowGen_arb { pass p0 { vertex = ShadowGenVS; fragment = ShadowGenPS; } }
