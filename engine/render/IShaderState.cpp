#include "render/IShaderState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/IScene.h"
#include "foundation/params/RenderingParam.h"

namespace TirvaneEngineAPI {

namespace {

constexpr float kDegreesPerRadian = 57.2957795f;
constexpr uint32_t kRenderFlagStereo = 0x20;
constexpr float kEyeParamThreshold = 0.005f;

// Edge of a tile at pixel position pos of an image of size pixels, on a view
// of the given half extent. Forming pos / size first makes adjacent tiles
// share their edge exactly and the last tile end exactly at the half extent.
float TileEdge(float half, float pos, float size) { return 2.0f * half * (pos / size) - half; }

VERTEX3D Normalized(VERTEX3D v) {
  v.normalize();
  return v;
}

VERTEX3D ReflectThrough(const MATH_LIB::Plane& plane, const VERTEX3D& p) {
  const VERTEX3D n = plane.getNormal();
  return p - n * (2.0f * (n * p + plane.d));
}

}  // namespace

void RenderSwitchBlock::CopyFrom(const RenderingParamData& p) {
  m_Leading = p.SimpleEnv;
  m_ParallelProjection = p.ParallelProjection ? 1 : 0;
  m_LightMap = p.UseUnbakedColor;
  m_Wind = p.WindOn;
  m_CloudShadow = p.CloudShadowOn;
  m_Sun = p.EnvironmentEnabled;
  m_ShadowMap = p.ShadowsOn;
  m_SoftShadow = p.ShadowSmooth;
  m_Carried[0] = p.RefreshFlag;
  m_Carried[1] = p.LightmapCoverage;
  m_Carried[2] = p.Wireframe;
  m_FogDensity = p.FogDensity;
}

bool EyeParam::IsBoxCulled(const SGBoundingBox& box) {
  const float distance = (box.Center() - m_Eye).length();
  if (!(distance > 0.0f)) return false;
  const bool culled = box.GetDiagonalLength() / distance < m_Threshold;
  if (culled) ++m_Culled;
  return culled;
}

// ---- construction -------------------------------------------------------------

void IShaderState::Reset() {
  m_PassMode = 1;
  m_Switches = RenderSwitchBlock();
  m_NearRatio = 0.0001f;
  m_FieldOfView = 37.0f;
  m_SceneRadius = 0.0f;
  m_Shadow = ShadowSettings();
  m_bOrtho = false;
  m_OrthoScale = 1.0f;
  m_bStereo = false;
  m_bCurrentEye = false;
  m_EyeSeparation = 0.1f;
  m_bDrawTransparent = true;
  m_bDrawOpaque = true;
  m_bFixedClipRange = false;
  m_FixedFar = 1.0f;
  m_ViewportX = 0;
  m_ViewportY = 0;
  m_ViewportWidth = 128;
  m_ViewportHeight = 128;
  m_TileX = m_TileY = m_TileWidth = m_TileHeight = 0;
  m_ImageWidth = 128.0f;
  m_ImageHeight = 128.0f;
  m_bTiling = false;
  m_SuperSampling = 4;
  m_Mirror = MirrorRecord();
  m_bColorChannel = false;
  m_bForwardPass = false;
  std::fill(m_LightMapValue, m_LightMapValue + 4, 0.0f);
  m_SceneBox.MakeEmpty();
  m_SceneCenter = VERTEX3D();
  m_Eye = m_Center = m_Up = VERTEX3D();
  m_Frustum = CViewFrustum(1.0f);
  m_EyeParam = EyeParam();
}

// Which RenderingParam field feeds which shadow setting: the depth bias is
// the shadow offset, the split weight the shadow priority and the distance
// factor the shadow range.
IShaderState::IShaderState(IScene& scene) {
  Reset();
  const RenderingParam& p = scene.GetRenderingParam();
  m_Switches.CopyFrom(p);
  if (m_Switches.m_LightMap) {
    m_LightMapValue[0] = p.UnbakedColor.r;
    m_LightMapValue[1] = p.UnbakedColor.g;
    m_LightMapValue[2] = p.UnbakedColor.b;
    m_LightMapValue[3] = p.UnbakedColor.a;
  } else {
    m_LightMapValue[3] = 1.0f;
  }
  SetCamera(p.CameraEye, p.CameraCenter, p.CameraUp);
  m_NearRatio = p.NearFarRatio;
  m_FieldOfView = p.FieldOfView;
  m_SceneBox = scene.GetBoundBox();
  m_SceneRadius = scene.GetRadius();
  m_SceneCenter = scene.GetCenter();
  m_Shadow.m_SplitWeight = p.ShadowPriority;
  m_Shadow.m_bFilter = m_Switches.m_SoftShadow != 0;
  m_Shadow.m_DepthBias = p.ShadowOffset;
  m_Shadow.m_CascadeCount = p.ShadowLevel;
  m_Shadow.m_MapSize = p.ShadowRes;
  m_Shadow.m_DistanceFactor = p.ShadowRange;
  m_Shadow.m_bShadowsOn = m_Switches.m_ShadowMap != 0;
  m_bOrtho = p.ParallelProjection;
  m_OrthoScale = p.ParallelZoom;
  m_bStereo = (p.RenderFlags & kRenderFlagStereo) != 0;
  m_EyeSeparation = p.StereoEyeDist;
  m_bCurrentEye = false;
}

bool IShaderState::SetViewport(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) {
    std::printf("IShaderState::SetViewport: a viewport of %d x %d is refused\n", width, height);
    return false;
  }
  m_ViewportX = x;
  m_ViewportY = y;
  m_ViewportWidth = width;
  m_ViewportHeight = height;
  return true;
}

bool IShaderState::SetImageSize(float width, float height) {
  if (!(width >= 1.0f) || !(height >= 1.0f)) {
    std::printf("IShaderState::SetImageSize: an image of %g x %g is refused\n", width, height);
    return false;
  }
  m_ImageWidth = width;
  m_ImageHeight = height;
  return true;
}

void IShaderState::SetMirror(const VERTEX3D& point, const VERTEX3D& normal) {
  m_Mirror.m_bActive = true;
  m_Mirror.m_Point = point;
  m_Mirror.m_Normal = normal;
  m_Mirror.m_Plane.set(normal, point);
}

// ---- camera ---------------------------------------------------------------------

void IShaderState::SetCamera(const VERTEX3D& eye, const VERTEX3D& center, const VERTEX3D& up) {
  m_Eye = eye;
  m_Center = center;
  m_Up = up;
}

void IShaderState::ComputeStereoCamera(VERTEX3D& eye, VERTEX3D& center) const {
  const VERTEX3D d = Normalized(m_Center - m_Eye);
  const VERTEX3D right = Normalized(d ^ m_Up);
  const float focal = std::clamp(m_SceneRadius, 0.1f, 100.0f);
  eye = m_bCurrentEye ? m_Eye - right * m_EyeSeparation : m_Eye + right * m_EyeSeparation;
  center = m_Eye + d * focal;
}

VERTEX3D IShaderState::GetStereoEye() const {
  if (!m_bStereo) return m_Eye;
  VERTEX3D eye, center;
  ComputeStereoCamera(eye, center);
  return eye;
}

VERTEX3D IShaderState::GetStereoCenter() const {
  if (!m_bStereo) return m_Center;
  VERTEX3D eye, center;
  ComputeStereoCamera(eye, center);
  return center;
}

VERTEX3D IShaderState::GetViewDir() const { return Normalized(GetStereoCenter() - GetStereoEye()); }

MATH_LIB::Matrixd IShaderState::GetViewMatrix() const {
  MATH_LIB::Matrixd view;
  view.makeLookAt(GetStereoEye(), GetStereoCenter(), GetStereoUp());
  return m_Mirror.m_bActive ? GetMirrorMatrix() * view : view;
}

// Turns the plane normal onto z, mirrors z and turns back, about the plane
// point; the turns are left out for a normal already along z.
MATH_LIB::Matrixd IShaderState::GetMirrorMatrix() const {
  using MATH_LIB::Matrixd;
  if (!m_Mirror.m_bActive) return Matrixd();
  const VERTEX3D& p = m_Mirror.m_Point;
  const VERTEX3D& n = m_Mirror.m_Normal;
  Matrixd m = Matrixd::translate(-p);
  const bool alongZ = std::fabs(std::fabs(n.z) - 1.0f) <= 0.001f;
  const VERTEX3D axis(n.y, -n.x, 0.0f);
  const float angle = std::acos(std::clamp(n.z, -1.0f, 1.0f));
  if (!alongZ) m = m * Matrixd::rotate(angle, axis);
  m = m * Matrixd::scale(1.0f, 1.0f, -1.0f);
  if (!alongZ) m = m * Matrixd::rotate(-angle, axis);
  return m * Matrixd::translate(p);
}

float IShaderState::GetFarPlane() const {
  float distance = (GetStereoEye() - m_SceneCenter).length() + m_SceneRadius;
  if (m_Mirror.m_bActive) distance += m_SceneRadius;
  return distance * 1.2f;
}

float IShaderState::GetNearPlane() const { return m_bFixedClipRange ? 0.1f : GetFarPlane() * m_NearRatio; }

float IShaderState::GetAspect() const { return m_ImageHeight > 0.0f ? m_ImageWidth / m_ImageHeight : 1.0f; }

VERTEX2D IShaderState::GetHalfExtents(float distance) const {
  const float a = std::tan(m_FieldOfView / 2.0f / kDegreesPerRadian);
  // A viewport without height counts as square rather than being divided by.
  const float aspect = m_bTiling ? GetAspect()
                       : m_ViewportHeight > 0
                           ? static_cast<float>(m_ViewportWidth) / static_cast<float>(m_ViewportHeight)
                           : 1.0f;
  const float halfHeight = m_bOrtho ? a * m_SceneRadius * m_OrthoScale : a * distance;
  return {halfHeight * aspect, halfHeight};
}

void IShaderState::GetFrustumExtents(float& left, float& right, float& top, float& bottom) const {
  const VERTEX2D half = GetHalfExtents(GetNearPlane());
  const float w = half.x, h = half.y;
  if (!m_bTiling || !(m_ImageWidth > 0.0f) || !(m_ImageHeight > 0.0f)) {
    left = -w;
    right = w;
    bottom = -h;
    top = h;
    return;
  }
  const float tx = static_cast<float>(m_TileX), ty = static_cast<float>(m_TileY);
  left = TileEdge(w, tx, m_ImageWidth);
  right = TileEdge(w, tx + static_cast<float>(m_TileWidth), m_ImageWidth);
  bottom = TileEdge(h, ty, m_ImageHeight);
  top = TileEdge(h, ty + static_cast<float>(m_TileHeight), m_ImageHeight);
}

MATH_LIB::Matrixd IShaderState::GetProjectionMatrix() const {
  const float farDistance = m_bFixedClipRange ? m_FixedFar : GetFarPlane();
  const float nearDistance = m_bFixedClipRange ? 0.1f : GetFarPlane() * m_NearRatio;
  float left, right, top, bottom;
  GetFrustumExtents(left, right, top, bottom);
  MATH_LIB::Matrixd projection;
  if (m_bOrtho) {
    projection.makeOrtho(left, right, bottom, top, nearDistance, farDistance);
  } else {
    projection.makeFrustum(left, right, bottom, top, nearDistance, farDistance);
  }
  return projection;
}

CViewFrustum* IShaderState::GetFrustum() {
  if (m_bTiling) return nullptr;
  m_Frustum.Update(GetProjectionMatrix(), GetViewMatrix());
  return &m_Frustum;
}

EyeParam* IShaderState::GetEyeParam() {
  if (m_bTiling) return nullptr;
  m_EyeParam.m_Eye = GetStereoEye();
  m_EyeParam.m_Threshold = kEyeParamThreshold;
  return &m_EyeParam;
}

std::array<VERTEX3D, 5> IShaderState::GetViewCorners(float distance) const {
  const VERTEX3D eye = GetStereoEye();
  const VERTEX3D d = GetViewDir();
  const VERTEX3D right = Normalized(d ^ m_Up);
  VERTEX3D up = Normalized(right ^ d);
  if (up.isZero()) up = m_Up;
  const VERTEX2D half = GetHalfExtents(distance);
  const float w = half.x, h = half.y;
  VERTEX3D bottomLeft = eye + d * distance - right * w - up * h;
  float width = 2.0f * w, height = 2.0f * h;
  if (m_bTiling && m_ImageWidth > 0.0f && m_ImageHeight > 0.0f) {
    bottomLeft += right * (2.0f * w * (static_cast<float>(m_TileX) / m_ImageWidth)) +
                  up * (2.0f * h * (static_cast<float>(m_TileY) / m_ImageHeight));
    width = 2.0f * w * (static_cast<float>(m_TileWidth) / m_ImageWidth);
    height = 2.0f * h * (static_cast<float>(m_TileHeight) / m_ImageHeight);
  }
  const VERTEX3D across = right * width, upward = up * height;
  return {bottomLeft + across * 0.5f + upward * 0.5f, bottomLeft, bottomLeft + across,
          bottomLeft + across + upward, bottomLeft + upward};
}

VERTEX2D IShaderState::GetTileScale() const {
  if (!m_bTiling || !(m_ImageWidth > 0.0f) || !(m_ImageHeight > 0.0f)) return {1.0f, 1.0f};
  return {static_cast<float>(m_TileWidth) / m_ImageWidth, static_cast<float>(m_TileHeight) / m_ImageHeight};
}

VERTEX2D IShaderState::GetTileOffset() const {
  if (!m_bTiling || !(m_ImageWidth > 0.0f) || !(m_ImageHeight > 0.0f)) return {0.0f, 0.0f};
  return {static_cast<float>(m_TileX) / m_ImageWidth, static_cast<float>(m_TileY) / m_ImageHeight};
}

SGBoundingBox IShaderState::GetSceneBox() const {
  if (!m_Mirror.m_bActive || !m_SceneBox.IsValidate()) return m_SceneBox;
  SGBoundingBox box = m_SceneBox;
  box.AddPoint(ReflectThrough(m_Mirror.m_Plane, m_SceneBox.Min()));
  box.AddPoint(ReflectThrough(m_Mirror.m_Plane, m_SceneBox.Max()));
  return box;
}

void IShaderState::GetShadowRange(float& nearDistance, float& farDistance) const {
  const VERTEX3D eye = GetStereoEye();
  const VERTEX3D d = GetViewDir();
  farDistance = (m_SceneCenter + d * m_SceneRadius - eye).length() * 1.1f;
  if ((eye - m_SceneCenter).length() < 2.0f * m_SceneRadius) {
    farDistance *= m_Shadow.m_DistanceFactor;
    nearDistance = farDistance * 0.001f;
  } else {
    nearDistance = (m_SceneCenter - d * m_SceneRadius - eye).length() * 0.6f;
  }
}

}  // namespace TirvaneEngineAPI
