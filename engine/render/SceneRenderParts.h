#pragma once
// The renderer's parts that a scene owns: ground, sky dome, shadow-map and
// shader managers and the water manager, with the data and operations the
// scene calls. Their drawing comes with the renderer.
//
// Sections: ground; sky dome; shadow maps; shaders; water.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "api/IScene.h"
#include "foundation/core/GLNameGeneration.h"
#include "foundation/core/Observer.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "render/GroundSkyDom.h"
#include "render/water/WaterSurface.h"

namespace TirvaneEngineAPI {
class IXContext;
class IShaderState;
}
class IShaderForward;
class CShadowMapMan;

// ---- ground and sky dome -----------------------------------------------------
// CGround and CSkyDom: render/GroundSkyDom.h.

// ---- shadow maps ------------------------------------------------------------
// CShadowMapMan: render/DefferedEng/ShadowMapMan.h (the deferred frame draws
// the shadow maps).

// ---- shaders ----------------------------------------------------------------
// Kinds of the geometry effects.
namespace ShaderKind {
constexpr unsigned kTransForward = 1;
constexpr unsigned kGenSM = 2;
constexpr unsigned kGBuffer = 11;
}  // namespace ShaderKind

// The scene's effect caches, keyed by (state mask << 32) | kind; observes
// the scene. Geometry variants (kinds 1, 2, 11) share a key when only their
// clip-plane lists differ. Variants whose build failed stay cached (they
// draw nothing) until the full reset or until the geometry cache passes
// kMaxGeometryVariants, when it is emptied. Both caches are emptied at the
// first request after a change of GL context.
class IShaderFx;
class CShaderGenSM;
class CShaderManager : public Refobj, public CObserver {
 public:
  // A maker of geometry variants that replaces the cache (tests).
  using ForwardSource = std::function<IShaderForward*(unsigned kind, uint32_t mask,
                                                      const TirvaneEngineAPI::AttIncList& clips,
                                                      TirvaneEngineAPI::IShaderState& state)>;
  using GeometryCache = std::multimap<uint64_t, ref_pointer<IShaderFx>>;
  using FullScreenCache = std::map<uint64_t, ref_pointer<IShaderFx>>;
  static constexpr size_t kMaxGeometryVariants = 4096;

  // The context is not owned and may be null (no GL yet).
  explicit CShaderManager(TirvaneEngineAPI::IXContext* context);
  ~CShaderManager() override;
  // Every geometry variant gets UpdateExtraState; -1 empties the geometry
  // cache.
  void OnChange(DWORD flags) override;

  static uint64_t Key(uint32_t mask, unsigned kind) { return (static_cast<uint64_t>(mask) << 32) | kind; }

  // The geometry variant of the kind (1 transparent forward, 11 G-buffer)
  // for the local state under the render state, with the clip planes; made
  // and built on first request. Null while effects are off (the renderers
  // then draw with the fixed-function rule), without a context, or for
  // other kinds.
  IShaderForward* GetForwardShader(unsigned kind, uint32_t localState, const TirvaneEngineAPI::AttIncList& clips,
                                   TirvaneEngineAPI::IShaderState& state);
  // The shadow-map variant for the local state under the render state.
  CShaderGenSM* GetShaderGenSM(uint32_t localState, TirvaneEngineAPI::IShaderState& state);
  // The shadow-map variant of a geometry variant (its mask reduced to the
  // bits the shadow variant keeps); null for null.
  IShaderForward* GetShaderGenSMForShader(IShaderForward* shader, TirvaneEngineAPI::IShaderState& state);
  // The full-screen variant of a kind and mask, made and built on first
  // request: the sun and sky (12) and local-light (13) effects and the post
  // effects (final output, blur, bright pass, star, down-sampling, depth of
  // field, stereo); null for other kinds or without a context.
  IShaderFx* GetPostShader(unsigned kind, uint32_t mask);

  // Effects drawn by the state-graph renderers, on from the start: the
  // frame is the deferred one, whose passes read the G-buffer the effects
  // fill. Off, the lookups answer null and the renderers draw with the
  // fixed-function rule (the forward frame, also where the driver lacks
  // what the deferred frame needs).
  void SetEffectsOn(bool on) { m_bEffectsOn = on; }
  bool EffectsOn() const { return m_bEffectsOn; }
  void SetScene(TirvaneEngineAPI::IScene* scene) { m_pScene = scene; }
  // The geometry cache's bound (kMaxGeometryVariants by default).
  void SetGeometryLimit(size_t limit) { m_GeometryLimit = limit; }
  void SetForwardSource(ForwardSource source) { m_ForwardSource = std::move(source); }
  const GeometryCache& GetShaderCache() const { return m_Geometry; }
  const FullScreenCache& GetShaderStateCache() const { return m_FullScreen; }
  // The two caches as the scene hands them out: the full-screen variants,
  // and the geometry variants (the first of each key); refreshed at each
  // call.
  TirvaneEngineAPI::ShaderCache& StateCache();
  TirvaneEngineAPI::ShaderCache& EffectCache();
  // Geometry variants, the shadow-map ones included.
  int GetShaderCount() const { return static_cast<int>(m_Geometry.size()); }

 private:
  IShaderFx* FindGeometry(uint64_t key, unsigned kind, const TirvaneEngineAPI::AttIncList& clips) const;
  void InsertGeometry(uint64_t key, IShaderFx* variant);
  CShaderGenSM* GenSMFor(uint32_t mask);
  void ForgetVariantsOfAnEarlierContext();

  TirvaneEngineAPI::IXContext* m_pContext;
  TirvaneEngineAPI::IScene* m_pScene = nullptr;
  bool m_bEffectsOn = true;
  size_t m_GeometryLimit = kMaxGeometryVariants;
  ForwardSource m_ForwardSource;
  GeometryCache m_Geometry;
  FullScreenCache m_FullScreen;
  CGLNameGeneration m_Built;  // the context the cached variants were built in
  TirvaneEngineAPI::ShaderCache m_StateCache;
  TirvaneEngineAPI::ShaderCache m_EffectCache;
};

// ---- water ------------------------------------------------------------------
// WaterGenParam and WATER_ENGINE::CWaterSurfaceMan: render/water/WaterSurface.h.
