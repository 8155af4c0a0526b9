#pragma once
// IShaderState: the value record of one frame to draw. The camera and
// projection, the viewport and the tile being drawn, the render switches of
// the scene's RenderingParam, the stereo eye, the mirror plane of a
// reflection pass, the scene bounds and the culling frustum.
//
// The viewer builds one per frame; every sub-pass (shadow cascades,
// reflections, cube faces, tiles, stereo eyes) works on its own copy, so a
// caller's state is never changed by a pass. No GL calls.
//
// Sections: switch block; shadow settings; mirror; eye parameter; the record.

#include <array>
#include <cstdint>

#include "foundation/math/MathLib.h"
#include "foundation/math/VertexTypes.h"
#include "foundation/math/SGBoundingBox.h"
#include "scenegraph/geometry/ViewFrustum.h"

struct RenderingParamData;

namespace TirvaneEngineAPI {

class IScene;

// ---- switch block -----------------------------------------------------------
// The first 48 bytes of RenderingParam, field by field. The values the
// renderer does not read are carried unchanged.
struct RenderSwitchBlock {
  int32_t m_Leading = 0;            // RenderingParam's own (simple environment)
  uint8_t m_ParallelProjection = 0; // mask bit 0x20000000
  uint8_t m_Pad[3] = {0, 0, 0};
  int32_t m_LightMap = 0;           // lets local bits 0x2 and 0x1000000 through
  int32_t m_Wind = 0;               // lets local bit 0x100 through
  int32_t m_CloudShadow = 0;        // mask bit 0x1000
  int32_t m_Sun = 1;                // mask bit 0x10000000
  int32_t m_ShadowMap = 1;          // mask bit 0x80000000
  int32_t m_SoftShadow = 0;         // mask bit 0x1000000
  int32_t m_Carried[3] = {0, 0, 0}; // RenderingParam's own
  float m_FogDensity = 0.0f;        // mask bit 0x20000 above 0

  void CopyFrom(const RenderingParamData& param);
};
static_assert(sizeof(RenderSwitchBlock) == 48);

// ---- shadow settings ----------------------------------------------------------
struct ShadowSettings {
  bool m_bShadowPass = false;
  float m_SplitWeight = 1.0f;
  bool m_bFilter = false;           // the soft-shadow switch again
  float m_DepthBias = 0.0f;         // glPolygonOffset factor for shadow maps
  int32_t m_CascadeCount = 1;
  int32_t m_MapSize = 1;            // in units of 256 texels
  float m_DistanceFactor = 1.0f;
  bool m_bShadowsOn = false;
  float m_OffsetX = 0.0f;
  float m_OffsetY = 0.0f;
  bool m_bDepthPass = false;
  MATH_LIB::Matrixd m_LightView;
  MATH_LIB::Matrixd m_LightProjection;
};

// ---- mirror -------------------------------------------------------------------
struct MirrorRecord {
  bool m_bActive = false;
  VERTEX3D m_Point;
  VERTEX3D m_Normal;                // unit normal
  bool m_bUpdateEnvProbes = true;
  bool m_bPlanarReflections = true;
  bool m_bRenderingEnvMap = false;
  MATH_LIB::Plane m_Plane;
};

// ---- eye parameter --------------------------------------------------------------
// Small-object culling: a box is culled when its diagonal over its distance
// from the eye is below the threshold.
struct EyeParam {
  VERTEX3D m_Eye;
  float m_Threshold = 0.0f;
  int32_t m_Culled = 0;
  int32_t m_Reserved = 0;

  // True (and the culled count raised) for a box that is culled.
  bool IsBoxCulled(const SGBoundingBox& box);
};

// ---- the record -------------------------------------------------------------------
class IShaderState {
 public:
  IShaderState() { Reset(); }
  // Reset, then the scene's switches, camera, projection, bounds, shadow
  // settings and stereo values.
  explicit IShaderState(IScene& scene);
  IShaderState(const IShaderState&) = default;
  IShaderState& operator=(const IShaderState&) = default;

  void Reset();

  // The viewer's window rectangle; a size below 1 x 1 is refused (false,
  // printed) and the viewport kept.
  bool SetViewport(int x, int y, int width, int height);
  // The whole image while tiling; a size below 1 x 1 is refused likewise.
  bool SetImageSize(float width, float height);
  // Activates the mirror plane through the point with the unit normal.
  void SetMirror(const VERTEX3D& point, const VERTEX3D& normal);

  // ---- camera (stereo-aware: the current eye while stereo is on) -------------
  void SetCamera(const VERTEX3D& eye, const VERTEX3D& center, const VERTEX3D& up);
  VERTEX3D GetStereoEye() const;
  VERTEX3D GetStereoCenter() const;
  VERTEX3D GetStereoUp() const { return m_Up; }
  VERTEX3D GetViewDir() const;
  MATH_LIB::Matrixd GetViewMatrix() const;
  MATH_LIB::Matrixd GetMirrorMatrix() const;
  const MATH_LIB::Plane* GetMirrorPlane() const { return m_Mirror.m_bActive ? &m_Mirror.m_Plane : nullptr; }
  float GetFarPlane() const;
  float GetNearPlane() const;
  // Half width and half height of the view at a distance.
  VERTEX2D GetHalfExtents(float distance) const;
  // The near plane's extents, narrowed to the tile while tiling.
  void GetFrustumExtents(float& left, float& right, float& top, float& bottom) const;
  MATH_LIB::Matrixd GetProjectionMatrix() const;
  // The rebuilt world-space frustum; null while tiling.
  CViewFrustum* GetFrustum();
  // The eye parameter with threshold 0.005; null while tiling.
  EyeParam* GetEyeParam();
  // Centre, then bottom-left, bottom-right, top-right and top-left corner of
  // the view (or tile) rectangle at a distance.
  std::array<VERTEX3D, 5> GetViewCorners(float distance) const;
  float GetAspect() const;
  VERTEX2D GetTileScale() const;
  VERTEX2D GetTileOffset() const;
  // The scene box, grown by its mirror image while a mirror is active.
  SGBoundingBox GetSceneBox() const;
  VERTEX3D GetSceneCenter() const { return m_SceneCenter; }
  void GetShadowRange(float& nearDistance, float& farDistance) const;

  // ---- fields, in record order ------------------------------------------------
  int32_t m_PassMode;               // 2: the anti-aliased normal-and-depth G-buffer
  RenderSwitchBlock m_Switches;
  float m_NearRatio;
  float m_FieldOfView;              // vertical, degrees
  float m_SceneRadius;
  ShadowSettings m_Shadow;
  bool m_bOrtho;
  float m_OrthoScale;
  bool m_bStereo;
  bool m_bCurrentEye;               // false: first eye, true: second
  float m_EyeSeparation;
  bool m_bDrawTransparent;
  bool m_bDrawOpaque;
  bool m_bFixedClipRange;
  float m_FixedFar;
  int32_t m_ViewportX, m_ViewportY, m_ViewportWidth, m_ViewportHeight;
  int32_t m_TileX, m_TileY, m_TileWidth, m_TileHeight;
  float m_ImageWidth, m_ImageHeight;
  bool m_bTiling;
  int32_t m_SuperSampling;          // at most 8
  MirrorRecord m_Mirror;
  bool m_bColorChannel;
  // Set by the transparent forward pass while it draws: the state graph's
  // effect nodes then take the transparent forward variants.
  bool m_bForwardPass;
  float m_LightMapValue[4];
  SGBoundingBox m_SceneBox;
  VERTEX3D m_SceneCenter;
  VERTEX3D m_Eye, m_Center, m_Up;
  CViewFrustum m_Frustum{1.0f};
  EyeParam m_EyeParam;

 private:
  // Eye and convergence point of the current stereo eye.
  void ComputeStereoCamera(VERTEX3D& eye, VERTEX3D& center) const;
};

}  // namespace TirvaneEngineAPI
