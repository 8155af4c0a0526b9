#pragma once
// The renderer's parts that a scene owns: ground, sky dome, shadow-map and
// shader managers and the water manager, with the data and operations the
// scene calls. Their drawing comes with the renderer.
//
// Sections: ground; sky dome; shadow maps; shaders; water.

#include <cstdint>
#include <functional>
#include <vector>

#include "api/IScene.h"
#include "foundation/Observer.h"
#include "foundation/Refobj.h"
#include "foundation/VertexTypes.h"
#include "scenegraph/SGNode.h"
#include "scenegraph/SGTextureImage.h"

namespace TirvaneEngineAPI {
class IXContext;
class IShaderState;
}
class IShaderForward;

// ---- ground -----------------------------------------------------------------
// The ground plane node of a scene: "Ground Node" with the material
// "GroundMaterial", which the scene lists in its material library.
class CGround : public SGNode {
 public:
  CGround();
  float m_fTexScale = 0.001f;
  // While set, the next ground update keeps m_fTexScale, then clears it.
  bool m_bKeepScale = false;
};

// ---- sky dome ---------------------------------------------------------------
// Observes its scene; keeps the current sky texture and the list of skies.
class CSkyDom : public Refobj, public CObserver {
 public:
  explicit CSkyDom(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) {}
  void OnChange(DWORD) override {}
  TirvaneEngineAPI::IScene* GetScene() const { return m_pScene; }

  ref_pointer<SGTextureImage> m_CurTexture;
  std::vector<ref_pointer<SGTextureImage>> m_SkyTextures;

 private:
  TirvaneEngineAPI::IScene* m_pScene;
};

// ---- shadow maps ------------------------------------------------------------
class CShadowMapMan : public Refobj {
 public:
  explicit CShadowMapMan(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) {}

 private:
  TirvaneEngineAPI::IScene* m_pScene;
};

// ---- shaders ----------------------------------------------------------------
// Kinds of the geometry effects.
namespace ShaderKind {
constexpr unsigned kTransForward = 1;
constexpr unsigned kGenSM = 2;
constexpr unsigned kGBuffer = 11;
}  // namespace ShaderKind

// The scene's effect caches, keyed by state bits; observes the scene.
class CShaderManager : public Refobj, public CObserver {
 public:
  // A maker of geometry variants: kind, full state mask, clip planes, state.
  using ForwardSource = std::function<IShaderForward*(unsigned kind, uint32_t mask,
                                                      const TirvaneEngineAPI::AttIncList& clips,
                                                      TirvaneEngineAPI::IShaderState& state)>;

  // The context is not owned and may be null (no GL yet).
  explicit CShaderManager(TirvaneEngineAPI::IXContext* context) : m_pContext(context) {}
  void OnChange(DWORD) override {}

  // The geometry variant of the kind (1 transparent forward, 11 G-buffer)
  // for the local state under the render state, with the clip planes. Null
  // while no variant source is installed: the renderers then draw with the
  // fixed-function rule. The source keeps the variants it hands out.
  IShaderForward* GetForwardShader(unsigned kind, uint32_t localState, const TirvaneEngineAPI::AttIncList& clips,
                                   TirvaneEngineAPI::IShaderState& state);
  // The shadow-map variant of a geometry variant (its mask reduced to the
  // bits the shadow variant keeps); null for null.
  IShaderForward* GetShaderGenSMForShader(IShaderForward* shader, TirvaneEngineAPI::IShaderState& state);
  void SetForwardSource(ForwardSource source) { m_ForwardSource = std::move(source); }
  TirvaneEngineAPI::ShaderCache& StateCache() { return m_StateCache; }
  TirvaneEngineAPI::ShaderCache& EffectCache() { return m_EffectCache; }
  int GetShaderCount() const { return static_cast<int>(m_StateCache.size() + m_EffectCache.size()); }

 private:
  TirvaneEngineAPI::IXContext* m_pContext;
  ForwardSource m_ForwardSource;
  TirvaneEngineAPI::ShaderCache m_StateCache;
  TirvaneEngineAPI::ShaderCache m_EffectCache;
};

// ---- water ------------------------------------------------------------------
enum WaterHeightGenMode : int32_t { WATER_HEIGHT_FFT = 0, WATER_HEIGHT_PERLIN };
enum WaterNormalMapGenMode : int32_t { WATER_NORMAL_NONE = 0, WATER_NORMAL_FFT };

// Water generation parameters, with the defaults of a new manager.
class WaterGenParam {
 public:
  virtual ~WaterGenParam() = default;
  bool operator!=(const WaterGenParam& o) const;

  int32_t m_Enabled = 1;
  int32_t m_GridSize = 64;
  float m_Scale = 1.0f;
  int32_t m_Octaves = 4;
  int32_t m_Seed = 14;
  float m_Choppiness = 1.9f;
  WaterNormalMapGenMode m_NormalMode = WATER_NORMAL_FFT;
  WaterHeightGenMode m_HeightMode = WATER_HEIGHT_FFT;
  VERTEX2D m_Wind{0.7f, 0.7f};
  int32_t m_Detail = 2;
};

namespace WATER_ENGINE {

class CWaterSurface : public Refobj {
 public:
  WaterGenParam m_Param;
};

class CWaterSurfaceMan : public Refobj {
 public:
  explicit CWaterSurfaceMan(const WaterGenParam& param) : m_Param(param) {}
  // Adds the surface unless it is present already; null is ignored.
  void AddSurface(CWaterSurface* surface);
  WaterGenParam& Param() { return m_Param; }
  const std::vector<ref_pointer<CWaterSurface>>& Surfaces() const { return m_Surfaces; }

 private:
  WaterGenParam m_Param;
  std::vector<ref_pointer<CWaterSurface>> m_Surfaces;
};

}  // namespace WATER_ENGINE
