#include "render/DefferedEng/ShadowMapMan.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "api/PluginManager.h"
#include "api/iTirvaneEngine.h"
#include "render/FrameBufferObject.h"
#include "render/IRenderScene.h"
#include "render/IShaderState.h"
#include "render/stategraph/SGStateGraph.h"

namespace {

// The smallest polygon offset of the shadow-map draw.
constexpr float kMinSlopeOffset = 2.0f;
constexpr float kMinUnitsOffset = 4.0f;
constexpr float kDefaultDepthCorrection = 1.3f;

MATH_LIB::Matrixd BiasMatrix() {
  MATH_LIB::Matrixd b = MATH_LIB::Matrixd::scale(0.5f, 0.5f, 0.5f);
  b.setTrans(VERTEX3D(0.5f, 0.5f, 0.5f));
  return b;
}

// From bias space with x, y in [-1.5, 1.5] and z in [0, 1] to clip space, so
// that the clip planes of the product are the cascade's culling planes.
MATH_LIB::Matrixd CullSpaceToClip() {
  MATH_LIB::Matrixd m = MATH_LIB::Matrixd::scale(1.0f / 1.5f, 1.0f / 1.5f, 2.0f);
  m.setTrans(VERTEX3D(0.0f, 0.0f, -1.0f));
  return m;
}

}  // namespace

std::pair<float, float> ShadowPolygonOffset(float depthBias, float depthCorrection) {
  // A value outside the page's range (or none) counts as its nearest end
  // (or as the default).
  float c = std::isfinite(depthCorrection) ? std::clamp(depthCorrection, 0.05f, 3.0f) : kDefaultDepthCorrection;
  c /= kDefaultDepthCorrection;
  // The bias (the light page's "Offset", -1 to 3) moves the slope factor
  // from the floor in either direction, so that every setting of it acts;
  // the factor stays at or above 0.
  const float bias = std::isfinite(depthBias) ? depthBias : 0.0f;
  return {std::max(0.0f, kMinSlopeOffset * c + bias), kMinUnitsOffset * c};
}

CShadowMapMan::CShadowMapMan(IRenderScene* scene) : m_pScene(scene) { m_SceneBox.MakeEmpty(); }

CShadowMapMan::~CShadowMapMan() {
  ForgetStaleNames();
  if (m_Framebuffer) glDeleteFramebuffers(1, &m_Framebuffer);
  DeleteTextures();
}

void CShadowMapMan::ForgetStaleNames() {
  if (m_Names.IsLive()) return;
  m_Framebuffer = 0;
  m_DepthTexture = 0;
  m_Names.Renew();
}

void CShadowMapMan::DeleteTextures() {
  if (m_DepthTexture) glDeleteTextures(1, &m_DepthTexture);
  m_DepthTexture = 0;
}

float CShadowMapMan::SplitDistance(int i, int n, float nearDistance, float farDistance, float lambda) {
  const float t = static_cast<float>(i) / static_cast<float>(n);
  const float logarithmic = nearDistance * std::pow(farDistance / nearDistance, t);
  const float uniform = nearDistance + (farDistance - nearDistance) * t;
  return lambda * logarithmic + (1.0f - lambda) * uniform;
}

MATH_LIB::Matrixd CShadowMapMan::LightView(const VERTEX3D& sunDir) {
  VERTEX3D dir = sunDir;
  dir.normalize();
  VERTEX3D up(0.0f, 0.0f, 1.0f);
  if ((dir ^ up).length() < 1.0e-3f) up = VERTEX3D(0.0f, 1.0f, 0.0f);
  return MATH_LIB::Matrixd::lookAt(VERTEX3D(0.0f, 0.0f, 0.0f), dir, up);
}

void CShadowMapMan::FitLightMatrices(const VERTEX3D& sunDir, const std::array<VERTEX3D, 8>& corners,
                                     const SGBoundingBox& sceneBox, float offsetX, float offsetY, int mapSize,
                                     MATH_LIB::Matrixd& view, MATH_LIB::Matrixd& projection) {
  view = LightView(sunDir);
  float minZ = std::numeric_limits<float>::max(), maxZ = -std::numeric_limits<float>::max();
  for (const VERTEX3D& c : corners) {
    const float z = view.preMult(c).z;
    minZ = std::min(minZ, z);
    maxZ = std::max(maxZ, z);
  }
  float diagonal = 0.0f;
  if (sceneBox.IsValidate()) {
    for (const VERTEX3D& c : {sceneBox.Min(), sceneBox.Max()}) {
      const float z = view.preMult(c).z;
      minZ = std::min(minZ, z);
      maxZ = std::max(maxZ, z);
    }
    diagonal = sceneBox.GetDiagonalLength();
  }
  const float size = static_cast<float>(std::max(mapSize, 1));
  MATH_LIB::Matrixd ortho = MATH_LIB::Matrixd::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -maxZ - diagonal * 0.5f, -minZ);
  float* p = ortho.ptr();
  p[12] += 2.0f * offsetX / size;
  p[13] += 2.0f * offsetY / size;

  const MATH_LIB::Matrixd viewOrtho = view * ortho;
  float x0 = std::numeric_limits<float>::max(), x1 = -x0, y0 = x0, y1 = -x0;
  for (const VERTEX3D& c : corners) {
    const VERTEX3D q = viewOrtho.preMult(c);
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  const float sx = 2.0f / std::max(x1 - x0, 1.0e-6f);
  const float sy = 2.0f / std::max(y1 - y0, 1.0e-6f);
  MATH_LIB::Matrixd crop = MATH_LIB::Matrixd::scale(sx, sy, 1.0f);
  crop.setTrans(VERTEX3D(-(x0 + x1) * 0.5f * sx, -(y0 + y1) * 0.5f * sy, 0.0f));
  projection = ortho * crop;
}

void CShadowMapMan::UpdateCascades(TirvaneEngineAPI::IShaderState& state) {
  ForgetStaleNames();
  const float lambda = m_fSplitWeight;
  m_fSplitWeight = state.m_Shadow.m_SplitWeight;
  float nearDistance = 0.0f, farDistance = 0.0f;
  state.GetShadowRange(nearDistance, farDistance);
  nearDistance = std::max(nearDistance, 1.0e-4f);
  farDistance = std::max(farDistance, nearDistance * 1.001f);

  const int count = std::clamp(static_cast<int>(state.m_Shadow.m_CascadeCount), 1, kMaxCascades);
  const int size = MapSideFor(state.m_Shadow.m_MapSize);
  if (state.m_Shadow.m_bFilter != m_bFilter || count != m_nCascades || size != m_nMapSize) {
    m_bFilter = state.m_Shadow.m_bFilter;
    m_nCascades = count;
    m_nMapSize = size;
    DeleteTextures();
  }
  m_SceneBox = state.GetSceneBox();
  if (state.m_bTiling)
    m_fAspect = state.GetAspect();
  else
    m_fAspect = state.m_ViewportHeight > 0 ? static_cast<float>(state.m_ViewportWidth) / state.m_ViewportHeight : 1.0f;

  m_Cascades[0].m_fNear = nearDistance;
  for (int i = 1; i < m_nCascades; ++i) {
    const float split = SplitDistance(i, m_nCascades, nearDistance, farDistance, lambda);
    m_Cascades[static_cast<size_t>(i)].m_fNear = split;
    m_Cascades[static_cast<size_t>(i - 1)].m_fFar = split * 1.005f;
  }
  m_Cascades[static_cast<size_t>(m_nCascades - 1)].m_fFar = farDistance;

  const VERTEX3D sun = m_pScene ? m_pScene->GetSunDir() : VERTEX3D(0.0f, 0.0f, -1.0f);
  const MATH_LIB::Matrixd bias = BiasMatrix();
  for (int i = 0; i < m_nCascades; ++i) {
    Cascade& c = m_Cascades[static_cast<size_t>(i)];
    const std::array<VERTEX3D, 5> nearRect = state.GetViewCorners(c.m_fNear);
    const std::array<VERTEX3D, 5> farRect = state.GetViewCorners(c.m_fFar);
    c.m_NearCenter = nearRect[0];
    c.m_FarCenter = farRect[0];
    std::array<VERTEX3D, 8> corners;
    for (size_t k = 0; k < 4; ++k) {
      c.m_NearCorners[k] = corners[k] = nearRect[k + 1];
      c.m_FarCorners[k] = corners[k + 4] = farRect[k + 1];
    }
    c.m_fRelativeFar = c.m_fFar / farDistance;
    FitLightMatrices(sun, corners, m_SceneBox, state.m_Shadow.m_OffsetX, state.m_Shadow.m_OffsetY, m_nMapSize,
                     c.m_LightView, c.m_LightProjection);
    c.m_WorldToLightClip = c.m_LightView * c.m_LightProjection * bias;
    c.m_Frustum.ExtractPlanes(c.m_WorldToLightClip * CullSpaceToClip());
  }
}

void CShadowMapMan::CreateTexture() {
  glGenTextures(1, &m_DepthTexture);
  glBindTexture(GL_TEXTURE_2D, m_DepthTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32, GetAtlasWidth(), GetAtlasHeight(), 0, GL_DEPTH_COMPONENT,
               GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void CShadowMapMan::RenderShadowMaps(TirvaneEngineAPI::IShaderState& state) {
  ForgetStaleNames();
  if (!m_Framebuffer) glGenFramebuffers(1, &m_Framebuffer);
  GLint viewport[4] = {0, 0, 0, 0};
  GLint savedFramebuffer = 0;
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
  glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_SCISSOR_BIT);
  glDisable(GL_CULL_FACE);
  glDisable(GL_MULTISAMPLE);
  glEnable(GL_DEPTH_TEST);
  // Without an offset a surface compared with its own depth in the map
  // (rebuilt from the frame's half-float depth) shadows itself in speckles.
  const float correction = m_pScene ? m_pScene->GetRenderingParam().ShadowDepthCorrection : kDefaultDepthCorrection;
  const auto [slope, units] = ShadowPolygonOffset(state.m_Shadow.m_DepthBias, correction);
  glPolygonOffset(slope, units);
  glEnable(GL_POLYGON_OFFSET_FILL);

  if (!m_DepthTexture) CreateTexture();
  glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_DepthTexture, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  CheckFramebufferStatus();
  glDisable(GL_SCISSOR_TEST);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  // Each cascade draws within its tile only (the scissor also holds back
  // points and lines wider than the viewport's edge).
  glEnable(GL_SCISSOR_TEST);

  RavelStateGraph::SGStateGraph* graph = m_pScene ? m_pScene->GetStateGraph() : nullptr;
  TirvaneEngineAPI::CPluginManager* plugins =
      m_pScene && m_pScene->GetEngine() ? m_pScene->GetEngine()->GetPluginManager() : nullptr;
  for (int i = 0; i < m_nCascades; ++i) {
    Cascade& c = m_Cascades[static_cast<size_t>(i)];
    c.m_Frustum.ResetCulledCount();
    TirvaneEngineAPI::EyeParam eye;
    eye.m_Eye = state.GetStereoEye();
    eye.m_Threshold = 0.005f;
    TirvaneEngineAPI::IShaderState pass = state;
    pass.m_Shadow.m_bDepthPass = true;
    pass.m_Shadow.m_LightView = c.m_LightView;
    pass.m_Shadow.m_LightProjection = c.m_LightProjection;
    glViewport(GetTileX(i), GetTileY(i), m_nMapSize, m_nMapSize);
    glScissor(GetTileX(i), GetTileY(i), m_nMapSize, m_nMapSize);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(c.m_LightProjection.ptr());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(c.m_LightView.ptr());
    if (graph) {
      graph->RenderDepth(&c.m_Frustum, &eye, &pass, false);
      if (plugins) plugins->DoRenderDepth(m_pScene->GetSceneInterface(), pass, true);
      graph->RenderDepth(&c.m_Frustum, &eye, &pass, true);
      if (plugins) plugins->DoRenderDepth(m_pScene->GetSceneInterface(), pass, false);
    }
    if (m_pScene) m_pScene->DrawLinePoints(true);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPopAttrib();
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
