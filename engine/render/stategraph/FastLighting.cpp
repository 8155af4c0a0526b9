#include "render/stategraph/FastLighting.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/params/RenderingParam.h"
#include "render/effects/ShaderFx.h"
#include "render/VertexBufferObjects.h"

namespace RavelStateGraph {

namespace {

// The terms follow the sun pass: D = colour x diffuse texel; lit =
// D (sun diffuse + ambient x occlusion) + D x baked light, where the
// lightmap's alpha is its occlusion and an unbaked surface has the unbaked
// colour x D as its baked light and no occlusion.
constexpr const char* kSource = R"(
varying vec3 vNormal;
varying vec4 vColour;
varying vec2 vDiffuseUV;
varying vec2 vLightmapUV;
#ifdef TIRVANE_VERTEX
void FastVS() {
  gl_Position = ftransform();
  vNormal = gl_NormalMatrix * gl_Normal;
  vColour = gl_Color;
  vDiffuseUV = gl_MultiTexCoord0.xy;
  vLightmapUV = gl_MultiTexCoord1.xy;
}
#endif
#ifdef TIRVANE_FRAGMENT
uniform sampler2D uDiffuse;
uniform sampler2D uLightmap;
uniform float uTextured;
uniform float uBaked;
uniform vec3 uSunEye;
uniform vec3 uSunColour;
uniform vec3 uAmbient;
uniform vec3 uUnbaked;
uniform float uLightness;
void FastPS() {
  vec4 D = vColour;
  if (uTextured > 0.5) D *= texture2D(uDiffuse, vDiffuseUV);
  if (D.a <= 0.1) discard;
  vec4 E = uBaked > 0.5 ? texture2D(uLightmap, vLightmapUV) : vec4(uUnbaked * D.rgb, 1.0);
  float sun = max(dot(normalize(vNormal), uSunEye), 0.0);
  vec3 lit = D.rgb * (sun * uSunColour + uAmbient * E.a) + D.rgb * E.rgb;
  gl_FragColor = vec4(lit * uLightness, D.a);
}
#endif
)";

// The same per-channel power as the full frame's final output.
constexpr const char* kGammaSource = R"(
varying vec2 vUV;
#ifdef TIRVANE_VERTEX
void GammaVS() {
  gl_Position = gl_Vertex;
  vUV = gl_MultiTexCoord0.xy;
}
#endif
#ifdef TIRVANE_FRAGMENT
uniform sampler2D uFrame;
uniform float uInverseGamma;
void GammaPS() {
  vec3 shown = clamp(texture2D(uFrame, vUV).rgb, 0.0, 1.0);
  gl_FragColor = vec4(pow(shown, vec3(uInverseGamma)), 1.0);
}
#endif
)";

}  // namespace

void FastLighting::SetTextured(bool on) const { glUniform1f(textured, on ? 1.0f : 0.0f); }

void FastLighting::SetBaked(bool on) const { glUniform1f(baked, on ? 1.0f : 0.0f); }

CFastLitProgram::~CFastLitProgram() {
  if (m_Program != 0 && m_Names.IsLive()) glDeleteProgram(m_Program);
}

bool CFastLitProgram::Build() {
  FxPass pass;
  pass.name = "fast";
  pass.vertex = "FastVS";
  pass.fragment = "FastPS";
  std::string logs;
  m_Program = LinkGlslPass(kSource, pass, "fast frame", logs);
  m_Names.Renew();
  if (m_Program == 0) {
    std::printf("%s", logs.c_str());
    m_bFailed = true;
    return false;
  }
  auto at = [this](const char* name) { return glGetUniformLocation(m_Program, name); };
  m_Switches.textured = at("uTextured");
  m_Switches.baked = at("uBaked");
  m_SunEye = at("uSunEye");
  m_SunColour = at("uSunColour");
  m_Ambient = at("uAmbient");
  m_Unbaked = at("uUnbaked");
  m_Lightness = at("uLightness");
  glUseProgram(m_Program);
  glUniform1i(at("uDiffuse"), 0);
  glUniform1i(at("uLightmap"), 1);
  glUseProgram(0);
  return true;
}

const FastLighting* CFastLitProgram::Begin(const RenderingParam& param, const VERTEX3D& sunDir,
                                           const MATH_LIB::Matrixd& view, const float unbaked[4],
                                           float exposure) {
  if (!m_Names.IsLive()) {
    // The names belonged to a context that is gone.
    m_Program = 0;
    m_bFailed = false;
  }
  if (m_bFailed || (m_Program == 0 && !Build())) return nullptr;
  glUseProgram(m_Program);
  // Toward the sun, in eye space (row vectors: v x view).
  VERTEX3D toSun = view.transform3x3(VERTEX3D(-sunDir.x, -sunDir.y, -sunDir.z));
  toSun.normalize();
  const bool sunUp = sunDir.z < 0.0f && param.EnvironmentEnabled && param.SimpleEnv == 0;
  const float k = sunUp ? param.SunLightBright : 0.0f;
  glUniform3f(m_SunEye, toSun.x, toSun.y, toSun.z);
  glUniform3f(m_SunColour, param.SunLightColor.r * k, param.SunLightColor.g * k, param.SunLightColor.b * k);
  // The sun pass scales the ambient light by the sky's light (0.3 without a sun).
  const float sky = sunUp ? 1.0f : 0.3f;
  glUniform3f(m_Ambient, param.AmbientColor.r * sky, param.AmbientColor.g * sky, param.AmbientColor.b * sky);
  glUniform3f(m_Unbaked, unbaked[0], unbaked[1], unbaked[2]);
  glUniform1f(m_Lightness, exposure);
  return &m_Switches;
}

void CFastLitProgram::End() { glUseProgram(0); }

// ---- quads ----------------------------------------------------------------------

void DrawClientQuad(const float (&corners)[4][3], const float (&coords)[4][2], const float (*unit1)[3]) {
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  DisableSecondaryColorArray();
  for (int unit = 1; unit < 5; ++unit) DisableTexCoordArray(unit);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, corners);
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, coords);
  if (unit1) {
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(3, GL_FLOAT, 0, unit1);
    glClientActiveTexture(GL_TEXTURE0);
  }
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glPopClientAttrib();
}

// ---- gamma ----------------------------------------------------------------------

CFastGamma::~CFastGamma() {
  if (!m_Names.IsLive()) return;
  if (m_Program != 0) glDeleteProgram(m_Program);
  if (m_Texture != 0) glDeleteTextures(1, &m_Texture);
}

bool CFastGamma::Build() {
  FxPass pass;
  pass.name = "gamma";
  pass.vertex = "GammaVS";
  pass.fragment = "GammaPS";
  std::string logs;
  m_Program = LinkGlslPass(kGammaSource, pass, "fast frame gamma", logs);
  m_Names.Renew();
  m_Texture = 0;
  m_Width = m_Height = 0;
  if (m_Program == 0) {
    std::printf("%s", logs.c_str());
    m_bFailed = true;
    return false;
  }
  m_InverseGamma = glGetUniformLocation(m_Program, "uInverseGamma");
  glUseProgram(m_Program);
  glUniform1i(glGetUniformLocation(m_Program, "uFrame"), 0);
  glUseProgram(0);
  return true;
}

void CFastGamma::Apply(int x, int y, int width, int height, float gamma) {
  if (!(gamma > 0.0f) || !std::isfinite(gamma) || gamma == 1.0f || width <= 0 || height <= 0) return;
  if (!m_Names.IsLive()) {
    // The names belonged to a context that is gone.
    m_Program = 0;
    m_Texture = 0;
    m_bFailed = false;
  }
  if (m_bFailed || (m_Program == 0 && !Build())) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glActiveTexture(GL_TEXTURE0);
  if (m_Texture == 0) glGenTextures(1, &m_Texture);
  glBindTexture(GL_TEXTURE_2D, m_Texture);
  if (width != m_Width || height != m_Height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_Width = width;
    m_Height = height;
  }
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
  glViewport(x, y, width, height);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glUseProgram(m_Program);
  glUniform1f(m_InverseGamma, 1.0f / gamma);
  static constexpr float kCorners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  static constexpr float kCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  DrawClientQuad(kCorners, kCoords);
  glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopAttrib();
}

}  // namespace RavelStateGraph
