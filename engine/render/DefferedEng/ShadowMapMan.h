#pragma once
// CShadowMapMan: the sun's cascaded shadow maps. Each frame it splits the
// visible depth range into cascades (a blend of logarithmic and uniform
// splits), fits an orthographic light projection to each slice and draws
// the scene's depth from the sun into one depth texture, an atlas of one
// square tile per cascade (two columns from two cascades on, two rows from
// three on). The sun effect reads, per cascade, the far distance, the
// tile's place in the atlas and the world-to-light-clip matrix, so that a
// pixel reads only the one map it needs.
//
// Threads: the GL context's thread. GL state: RenderShadowMaps leaves the
// framebuffer, viewport and enables as found; the depth textures compare
// (lookups return the lit fraction).

#include <utility>
#include <array>
#include <cstdint>

#include "foundation/core/GLNameGeneration.h"
#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "foundation/math/SGBoundingBox.h"
#include "scenegraph/geometry/ViewFrustum.h"

class IRenderScene;
namespace TirvaneEngineAPI {
class IShaderState;
}

// The polygon offset (slope factor, units) of the shadow maps' casters: a
// floor that keeps a surface from shadowing itself, 2 and 4 at the default
// depth correction (parameter 1014, 0.05 to 3.0, 1.3 by default), which
// scales both; the scene's depth bias is added to the slope factor (which
// stays at or above 0), so that each of its settings acts.
std::pair<float, float> ShadowPolygonOffset(float depthBias, float depthCorrection);

class CShadowMapMan : public Refobj {
 public:
  static constexpr int kMaxCascades = 4;
  // Map sides are set in units of 256 texels, 1 to 8: a larger (or
  // negative) setting from a scene or page file is kept to that range.
  static constexpr int kMaxMapUnits = 8;
  static int MapSideFor(int units) { return (units < 1 ? 1 : units > kMaxMapUnits ? kMaxMapUnits : units) * 256; }

  struct Cascade {
    float m_fNear = 0.0f, m_fFar = 0.0f;
    std::array<VERTEX3D, 4> m_NearCorners{};  // bottom-left, bottom-right, top-right, top-left
    std::array<VERTEX3D, 4> m_FarCorners{};
    MATH_LIB::Matrixd m_LightView;
    MATH_LIB::Matrixd m_LightProjection;
    MATH_LIB::Matrixd m_WorldToLightClip;  // light view x projection x bias: into the tile's coordinates
    CViewFrustum m_Frustum{1.0f};
    VERTEX3D m_NearCenter, m_FarCenter;
    float m_fRelativeFar = 0.0f;  // far / far of the last cascade
  };

  // The scene is the owner (not counted); null draws nothing.
  explicit CShadowMapMan(IRenderScene* scene);
  // Deletes the framebuffer and the atlas while the GL context
  // that made them lives (it must be current then); names of a context
  // that is gone are forgotten, never deleted.
  ~CShadowMapMan() override;
  CShadowMapMan(const CShadowMapMan&) = delete;
  CShadowMapMan& operator=(const CShadowMapMan&) = delete;

  // Splits and light matrices for the frame. No GL calls besides deleting
  // textures when the count, size or filter changed.
  void UpdateCascades(TirvaneEngineAPI::IShaderState& state);
  // Draws every cascade's map into its tile of the atlas.
  void RenderShadowMaps(TirvaneEngineAPI::IShaderState& state);

  int GetCascadeCount() const { return m_nCascades; }
  int GetMapSize() const { return m_nMapSize; }
  const Cascade& GetCascade(int i) const { return m_Cascades[static_cast<size_t>(i)]; }
  float GetCascadeFar(int i) const { return GetCascade(i).m_fFar; }
  // The atlas that holds every cascade's map (the same texture for each i):
  // 0 until drawn, and after the GL context that made it is gone.
  unsigned GetDepthTexture(int = 0) const { return m_Names.IsLive() ? m_DepthTexture : 0u; }
  // The atlas's sides in texels: one map side per column and row.
  int GetAtlasWidth() const { return m_nMapSize * AtlasColumns(m_nCascades); }
  int GetAtlasHeight() const { return m_nMapSize * AtlasRows(m_nCascades); }
  // The texel at the lower left corner of cascade i's tile.
  int GetTileX(int i) const { return (i % 2) * m_nMapSize; }
  int GetTileY(int i) const { return (i / 2) * m_nMapSize; }
  static int AtlasColumns(int cascades) { return cascades > 1 ? 2 : 1; }
  static int AtlasRows(int cascades) { return cascades > 2 ? 2 : 1; }
  const MATH_LIB::Matrixd& GetWorldToLightClip(int i) const { return GetCascade(i).m_WorldToLightClip; }

  // The split distance i of n cascades over [near, far] with weight lambda
  // (1 logarithmic, 0 uniform).
  static float SplitDistance(int i, int n, float nearDistance, float farDistance, float lambda);
  // The light view from the origin along the sun direction, up (0, 0, 1);
  // a sun straight overhead or below takes the world y axis as its up.
  static MATH_LIB::Matrixd LightView(const VERTEX3D& sunDir);
  // Light view and fitted projection of one slice: the eight corners, the
  // scene box, the texel offset and map size of the state.
  static void FitLightMatrices(const VERTEX3D& sunDir, const std::array<VERTEX3D, 8>& corners,
                               const SGBoundingBox& sceneBox, float offsetX, float offsetY, int mapSize,
                               MATH_LIB::Matrixd& view, MATH_LIB::Matrixd& projection);

 private:
  void DeleteTextures();
  // After a change of rendering context the held names belong to no object
  // of ours: they are dropped (and made anew when drawn).
  void ForgetStaleNames();
  void CreateTexture();

  int32_t m_nCascades = 4;
  IRenderScene* m_pScene;
  float m_fSplitWeight = 0.5f;
  std::array<Cascade, kMaxCascades> m_Cascades;
  int32_t m_nMapSize = 512;
  unsigned m_Framebuffer = 0;
  unsigned m_DepthTexture = 0;  // the atlas
  float m_fAspect = 1.0f;
  bool m_bFilter = false;
  SGBoundingBox m_SceneBox;
  CGLNameGeneration m_Names;  // of m_Framebuffer and the atlas
};
