// StructAndDefines.cgh: the geometry vertex stream, the geometry vertex
// program, the G-buffer pixel program, wind and skinning.
//
// Stream: position, colour 0, normal; with bUseVertexColor the baked colour
// as colour 1; sets 0 diffuse coordinates, 1 light-map coordinates,
// 2 tangent, 3 bone weights or wind values (phase, rigidity, power),
// 4 bone indices; sets 5, 6, 7 the rows of the world matrix.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#endif

#ifdef bUseSkeletalAni
#undef bWindAnimated
#define kPaletteSize 55
uniform mat4 MatrixPallette[kPaletteSize];
uniform mat4 BindShape;
#endif
#ifdef bWindAnimated
uniform vec3 gWindDir;
#endif

varying vec4 vTex;  // diffuse uv, light-map uv
varying vec3 vViewPos;
varying vec3 vViewNormal;
varying vec3 vTangent;
varying vec3 vBinormal;
varying vec3 vWorldPos;
varying vec3 vWorldNormal;
varying vec4 vColor;

float LinearDepth(vec3 viewPos) {
#ifdef bParallelProj
  return -viewPos.z;
#else
  return length(viewPos);
#endif
}

#ifdef TIRVANE_VERTEX
mat4 GeometryWorldMatrix() {
  mat4 world = mat4(vec4(gl_MultiTexCoord5.x, gl_MultiTexCoord6.x, gl_MultiTexCoord7.x, 0.0),
                    vec4(gl_MultiTexCoord5.y, gl_MultiTexCoord6.y, gl_MultiTexCoord7.y, 0.0),
                    vec4(gl_MultiTexCoord5.z, gl_MultiTexCoord6.z, gl_MultiTexCoord7.z, 0.0),
                    vec4(gl_MultiTexCoord5.w, gl_MultiTexCoord6.w, gl_MultiTexCoord7.w, 1.0));
#ifdef bUseSkeletalAni
  vec4 w = gl_MultiTexCoord3;
  vec4 idx = gl_MultiTexCoord4;
  mat4 skin = w.x * MatrixPallette[int(idx.x)] + w.y * MatrixPallette[int(idx.y)] +
              w.z * MatrixPallette[int(idx.z)] + w.w * MatrixPallette[int(idx.w)];
  world = world * skin * BindShape;
#endif
  return world;
}

void mainVS() {
  mat4 world = GeometryWorldMatrix();
  vec4 worldPos = world * gl_Vertex;
  vec3 worldNormal = normalize(mat3(world[0].xyz, world[1].xyz, world[2].xyz) * gl_Normal);
#ifdef bWindAnimated
  vec3 wind = gl_MultiTexCoord3.xyz;  // phase, rigidity, power
  worldPos.xyz += gWindDir * (abs(sin((gtime * wind.y + wind.x) * 10.0)) * 0.5 + 0.5) * wind.z;
#endif
  gl_Position = gViewProjXf * worldPos;
  vec4 viewPos = gViewXf * worldPos;
  mat4 viewWorld = gViewXf * world;
  mat3 rotation = mat3(viewWorld[0].xyz, viewWorld[1].xyz, viewWorld[2].xyz);
  vViewNormal = normalize(rotation * gl_Normal);
#ifdef bUseNMMap
  vTangent = normalize(rotation * gl_MultiTexCoord2.xyz);
  vBinormal = normalize(cross(vTangent, vViewNormal));
#else
  vTangent = vec3(1.0, 0.0, 0.0);
  vBinormal = vec3(0.0, 1.0, 0.0);
#endif
  vTex = vec4(0.0);
#ifdef bUseDiffuseCoord
  vTex.xy = gl_MultiTexCoord0.xy;
#endif
#ifdef bUseLightMap
  vTex.zw = gl_MultiTexCoord1.xy;
#endif
  vViewPos = viewPos.xyz;
  vWorldPos = worldPos.xyz;
  vWorldNormal = worldNormal;
#ifdef bUseVertexColor
  vColor = vec4(gl_SecondaryColor.rgb, 1.0);
#else
  vColor = gl_Color;
#endif
}
#endif

#ifdef TIRVANE_FRAGMENT
// Discards what the mirror plane or a clip plane cuts off.
void ClipFragment(vec3 worldPos) {
  vec4 p = vec4(worldPos, 1.0);
  if (dot(p, plane) < 0.0) discard;
  for (int i = 0; i < kMaxClipPlanes; ++i)
    if (dot(p, clipplanes[i]) < 0.0) discard;
}

vec4 SurfaceDiffuse() {
#ifdef bUseDiffuseMap
  vec4 diffuse = texture2D(gColorSampler, vTex.xy) * gSurfaceColor;
#else
  vec4 diffuse = gSurfaceColor;
#endif
#ifdef bUseWaterWave
  diffuse *= 0.7;
#endif
  if (gFadeOut > 0) diffuse = vec4(0.5, 0.6, 0.5, 1.0);
  return diffuse;
}

vec3 SelfIllumination() {
#ifdef bUSeSelfilluminMap
  return texture2D(gSelfIlluminSampler, vTex.xy).rgb * gSelfIlluminColor.rgb;
#else
  return gSelfIlluminColor.rgb;
#endif
}

#ifndef bMatChannel
void GBufferPS() {
  vec3 viewDir = normalize(vWorldPos - gViewPosWorld);
  ClipFragment(vWorldPos);
  vec3 tangentNormal = vec3(0.0, 0.0, 1.0);
  vec3 worldNormal = normalize(vWorldNormal);
#ifdef bUseNMMap
  tangentNormal = texture2D(gNormalMapSampler, vTex.xy).xyz * 2.0 - 1.0;
#ifdef bUseReflectPlane
  tangentNormal = 0.4 * tangentNormal + 0.6 * vec3(0.0, 0.0, 1.0);
#endif
  tangentNormal = normalize(tangentNormal);
  vec3 viewNormal = normalize(tangentNormal.x * vTangent - tangentNormal.y * vBinormal +
                              tangentNormal.z * normalize(vViewNormal));
  worldNormal = normalize(mat3(gViewIXf[0].xyz, gViewIXf[1].xyz, gViewIXf[2].xyz) * viewNormal);
#endif
  vec4 diffuse = SurfaceDiffuse();
#ifndef bComputeSpecular
  if (diffuse.a <= 0.1) discard;
  if (gSurfaceColor.a >= 1.0) diffuse.a = 1.0;
#endif
  vec4 emission = vec4(0.0, 0.0, 0.0, 1.0);
  emission.rgb += SelfIllumination();
#if defined(bUseLightMap)
  vec4 baked = texture2D(gLightMapSampler, vTex.zw);
  emission.rgb += baked.rgb;
  emission.a = baked.a;
#elif defined(bUseVertexColor)
  emission.rgb += vColor.rgb;
  emission.a = vColor.a;
#else
  emission.rgb += gUnBakedCo.rgb * diffuse.rgb;
#endif
  vec4 reflection = vec4(0.0);
  vec4 specular = vec4(0.0);
#ifdef bComputeSpecular
  vec3 r = reflect(viewDir, worldNormal);
#if defined(bUseEnvMap)
  reflection.rgb = textureCube(gEnvMapSampler, r).rgb;
#elif defined(bUseReflectPlane)
  vec2 screen = ComputeFragmentCoord(vWorldPos).xy;
#ifdef bUseNMMap
  screen = clamp(screen + tangentNormal.xy * 0.03 / TiledScale, 0.01, 0.99);
#endif
  reflection.rgb = texture2D(gReflectionSampler, screen).rgb;
#endif
  reflection.rgb *= gSpecColor.rgb;
  float t = dot(viewDir, worldNormal);
  float index = FresnelMatPOwScale.x;
  float rs = abs((index - FresnelNView) / (index + FresnelNView));
  reflection.a = (gSpecColor.r + gSpecColor.g + gSpecColor.b > 0.0)
                     ? (rs + (1.0 - rs) * pow(max(1.0 + t, 0.0), FresnelMatPOwScale.y)) * FresnelMatPOwScale.z
                     : 0.0;
  specular = vec4(gSpecColor.rgb, gPhongExp / 255.0);
#endif
  float depth = LinearDepth(vViewPos);
#ifdef GBufferModeAANMDe
  gl_FragData[0] = vec4((worldNormal + 1.0) * 0.5, depth);
#else
  gl_FragData[0] = vec4(Pack4F8To2F16(diffuse), Pack4F8To2F16(specular));
  gl_FragData[1] = emission;
  gl_FragData[2] = vec4(Pack4F8To2F16(reflection), tangentNormal.xy * 0.5 + 0.5);
  vec2 depthParts = UnPackF32(depth);
#ifdef bFaceCamera
  depthParts.y = -20000.0;
#endif
  gl_FragData[3] = vec4(PackNormal(worldNormal), depthParts);
#endif
}
#endif
#endif
