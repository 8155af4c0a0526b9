// paramsdef.cgh: uniforms shared by the geometry and deferred effects, the
// G-buffer packing, world-position helpers and the super-resolution
// anti-aliasing filter.

// ---- derived switches --------------------------------------------------------
#if defined(bUseImposter) && !defined(bUseDiffuseCoord)
#define bUseDiffuseCoord true
#endif
#if defined(bUseWaterWave) && !defined(bUseNMMap)
#define bUseNMMap true
#endif
#if (defined(bUseParallaxMap) || defined(bUseReliefMap)) && !defined(bUseNMMap)
#define bUseNMMap true
#endif
#if (defined(bUseNMMap) || defined(bUSeSelfilluminMap) || defined(bUseDiffuseMap)) && !defined(bUseDiffuseCoord)
#define bUseDiffuseCoord true
#endif
#ifndef nShadowMaps
#define nShadowMaps 4
#endif

// ---- uniforms for all ------------------------------------------------------
uniform mat4 gViewProjXf;
uniform vec3 gViewPosWorld;
uniform mat4 gViewXf;
uniform vec4 gAmbiColor = vec4(0.07, 0.07, 0.07, 1.0);
#ifdef DeferredShader
uniform mat4 gViewProjXf_QUAD;
uniform mat4 gMirrowRefMatrix = mat4(1.0);
#endif
#ifdef bUseFog
uniform vec4 FogColor = vec4(1.0, 1.0, 1.0, 1.0);
uniform float fDensity = 0.00028;
#endif
#ifdef bUseDiffuseMap
uniform sampler2D gColorSampler;
sampler_state gColorSampler { filter = trilinear; wrap = repeat; sampling = texture; }
#endif
uniform float zfar = 100.0;
uniform float znear = 0.0;
uniform float FresnelNView = 1.000293;
uniform vec2 TiledScale = vec2(1.0, 1.0);
uniform vec2 TiledTrans = vec2(0.0, 0.0);
#ifdef bParallelProj
uniform vec3 gParallelViewDir;
#endif
uniform vec3 FinalModulate = vec3(1.0, 1.0, 1.0);
uniform float fTotalLightness = 1.0;
uniform vec4 garmma_inv_rgba = vec4(1.0, 1.0, 1.0, 1.0);
uniform vec4 gUnBakedCo = vec4(0.0, 0.0, 0.0, 0.0);

// ---- geometry effects only -------------------------------------------------
#ifndef DeferredShader
#define kMaxClipPlanes 6
uniform mat4 gViewProjIXf;
uniform mat4 gViewIXf;
uniform mat4 gproj;
uniform vec4 gSurfaceColor = vec4(1.0, 1.0, 1.0, 1.0);
uniform vec4 gSelfIlluminColor = vec4(0.0, 0.0, 0.0, 1.0);
uniform int gFadeOut = 0;
uniform float gtime = 0.0;
#ifdef bComputeSpecular
uniform vec4 gSpecColor = vec4(0.75, 0.75, 0.75, 1.0);
uniform float gPhongExp = 128.0;
#endif
// refractive index, Fresnel power, Fresnel scale
uniform vec3 FresnelMatPOwScale = vec3(1.333, 5.0, 0.9);
#if defined(bUseReliefMap) || defined(bUseParallaxMap)
uniform float gDepth = 0.05;
#endif
// Unused entries hold (0, 0, 0, 1), which clips nothing.
uniform vec4 clipplanes[kMaxClipPlanes];
uniform vec4 plane = vec4(0.0, 0.0, 1.0, 0.0);
#ifdef bUseEnvMap
uniform samplerCube gEnvMapSampler;
sampler_state gEnvMapSampler { filter = trilinear; wrap = repeat; anisotropy = 8; }
#endif
#ifdef bUseReflectPlane
uniform sampler2D gReflectionSampler;
sampler_state gReflectionSampler { filter = trilinear; wrap = repeat; anisotropy = 8; }
#endif
#ifdef bUseLightMap
uniform sampler2D gLightMapSampler;
sampler_state gLightMapSampler { filter = trilinear; wrap = repeat; anisotropy = 8; }
#endif
#ifdef bUseNMMap
uniform sampler2D gNormalMapSampler;
sampler_state gNormalMapSampler { filter = trilinear; wrap = repeat; anisotropy = 8; }
#endif
#ifdef bUSeSelfilluminMap
uniform sampler2D gSelfIlluminSampler;
sampler_state gSelfIlluminSampler { filter = trilinear; wrap = repeat; sampling = texture; }
#endif
#endif

// ---- G-buffer packing --------------------------------------------------------
const float kPackStep = 32.0;
const float kPackLimit = 1.0 - 1.0 / 128.0;
const float kDepthStep = 2048.0;

float Pack2F8ToF16(vec2 v) {
  v = clamp(v, 0.0, 1.0);
  v.y = min(v.y, kPackLimit);
  v.x -= 0.5;
  return (floor(v.x * kPackStep) + v.y) * kPackStep;
}

vec2 UnPack2F8FromF16(float f) {
  f = f / kPackStep;
  vec2 r = vec2(floor(f) / kPackStep + 0.5, fract(f));
  if (r.y >= kPackLimit) r.y = 1.0;
  return r;
}

vec2 Pack4F8To2F16(vec4 rgba) { return vec2(Pack2F8ToF16(rgba.rg), Pack2F8ToF16(rgba.ba)); }
vec4 UnPack2F16To4F8(vec2 p) { return vec4(UnPack2F8FromF16(p.x), UnPack2F8FromF16(p.y)); }

vec2 UnPackF32(float d) { return vec2(floor(d) / kDepthStep, fract(d)); }
float PackF32(vec2 p) { return floor(p.x * kDepthStep) + p.y; }

vec2 PackNormal(vec3 n) {
  n = normalize(n);
  float theta = acos(clamp(n.z, -1.0, 1.0));
  float phi = (n.x == 0.0 && n.y == 0.0) ? 0.0 : atan(n.y, n.x);
  return clamp(vec2(theta, phi), -6.28, 6.28);
}

vec3 UnPackNormal(vec2 a) {
  return normalize(vec3(sin(a.x) * cos(a.y), sin(a.x) * sin(a.y), cos(a.x)));
}

// Colour 0 into diffuse RGBA and specular RGB + shininess.
void SampleAndUnPack(vec2 uv, sampler2D s, out vec4 c1, out vec4 c2) {
  vec4 t = texture2D(s, uv);
  c1 = UnPack2F16To4F8(t.xy);
  c2 = UnPack2F16To4F8(t.zw);
}

// Colour 2 into reflection RGBA; the bump offset back in [-1, 1].
vec4 SampleRefRs(sampler2D s, vec2 uv, out vec2 bump) {
  vec4 t = texture2D(s, uv);
  bump = t.zw * 2.0 - 1.0;
  return UnPack2F16To4F8(t.xy);
}

// Colour 3 into (world normal, linear depth).
vec4 SampleNormalDepth(vec2 uv, sampler2D s) {
  vec4 t = texture2D(s, uv);
  return vec4(UnPackNormal(t.xy), PackF32(t.zw));
}

float SampleDepth(vec2 uv, sampler2D s) { return PackF32(texture2D(s, uv).zw); }

// Screen texture coordinate (xy) and window depth (z) of a world point.
vec3 ComputeFragmentCoord(vec3 p) {
  vec4 c = gViewProjXf * vec4(p, 1.0);
  return c.xyz / c.w * 0.5 + 0.5;
}

// ---- super-resolution anti-aliasing ------------------------------------------
#ifdef bUseSRAA
uniform float gAADepthScale = 0.1;
uniform float gPixelW;
uniform float gPixelH;
uniform float gSubPixelW;
uniform float gSubPixelH;

float SRAABilateral(vec3 n0, float z0, vec3 n1, float z1) {
  float d = dot(n0, n1);
  if (d > 0.9) d = 1.0;
  float z = gAADepthScale * abs(z0 - z1);
  if (z < 0.01) z = 0.0;
  return exp(-500.0 * max(1.0 - d, z));
}

vec4 SRAANormalDepth(sampler2D aa, vec2 uv) {
  vec4 t = texture2D(aa, uv);
  return vec4(t.xyz * 2.0 - 1.0, t.w);
}

// The frame at uv filtered with the double-resolution normal and depth.
vec4 SRAAFilter(sampler2D frame, sampler2D aa, vec2 uv) {
  float acc[9];
  for (int k = 0; k < 9; ++k) acc[k] = 0.0;
  bool anyEdge = false;
  for (int sy = 0; sy < 2; ++sy) {
    for (int sx = 0; sx < 2; ++sx) {
      vec2 sp = uv + vec2((float(sx) + 0.5) * gSubPixelW, (float(sy) + 0.5) * gSubPixelH);
      vec4 c = SRAANormalDepth(aa, sp);
      float w[9];
      float sum = 0.0;
      bool edge = false;
      for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
          vec4 t = SRAANormalDepth(aa, sp + vec2(2.0 * float(i) * gSubPixelW, 2.0 * float(j) * gSubPixelH));
          float b = SRAABilateral(c.xyz, c.w, t.xyz, t.w);
          w[(j + 1) * 3 + i + 1] = b;
          sum += b;
          if (b < 1.0) edge = true;
        }
      }
      if (edge && sum > 0.0) {
        for (int k = 0; k < 9; ++k) acc[k] += w[k] / sum;
        anyEdge = true;
      } else {
        acc[4] += 1.0;
      }
    }
  }
  if (!anyEdge) return texture2D(frame, uv);
  vec4 result = vec4(0.0);
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      result += acc[(j + 1) * 3 + i + 1] * 0.25 *
                texture2D(frame, uv + vec2(float(i) * gPixelW, float(j) * gPixelH) * 1.2);
  return result;
}
#endif
