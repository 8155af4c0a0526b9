#pragma once
// IRenderScene: what the renderer needs of the scene it draws. The parts of
// the renderer that a scene owns (state graph, shadow maps, effect caches,
// ground, reflection probes), the engine and GL context the scene was made
// with, and the few scene operations the renderer reads while drawing.
//
// The scene document implements it beside the scene interface; the scene
// operations here are the scene interface's own, so one implementation
// serves both. Code handed a TirvaneEngineAPI::IScene reaches this side by
// dynamic_cast (null for a scene that has no renderer parts).
//
// Threads: UI thread only, like the scene.

#include "api/IScene.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "foundation/params/RenderingParam.h"

class CGround;
class CShadowMapMan;
class CShaderManager;
class ReflectProbeManager;
class SGAdvanceMaterial;
class SGNode;
class SGTextureImage;
namespace RavelStateGraph {
class SGStateGraph;
struct FastLighting;
}  // namespace RavelStateGraph
namespace TirvaneEngineAPI {
class iTirvaneEngine;
class ILightSourceMan;
class IShaderState;
class IXContext;
}  // namespace TirvaneEngineAPI

class IRenderScene {
 public:
  virtual ~IRenderScene() = default;

  // ---- the renderer's parts the scene owns (null while absent) ----------
  virtual RavelStateGraph::SGStateGraph* GetStateGraph() = 0;
  virtual CShadowMapMan* GetShadowMapMan() = 0;
  virtual CShaderManager* GetShaderManager() = 0;
  virtual CGround* GetGround() = 0;
  virtual ReflectProbeManager* GetProbeManager() = 0;
  // Not owned by the scene; null in scenes made without an engine (tests).
  virtual TirvaneEngineAPI::iTirvaneEngine* GetEngine() = 0;
  virtual TirvaneEngineAPI::IXContext* GetXContext() = 0;
  // The ground of the fast frame (see the scene document).
  virtual void RenderGroundFast(const TirvaneEngineAPI::IShaderState& state,
                                const RavelStateGraph::FastLighting* lighting) = 0;

  // ---- scene operations the renderer reads (the scene interface's) ------
  virtual RenderingParam& GetRenderingParam() = 0;
  virtual VERTEX3D GetSunDir() = 0;
  virtual VERTEX3D GetViewDir() = 0;
  virtual ref_pointer<SGTextureImage> GetSkyTexture() = 0;
  virtual TirvaneEngineAPI::ILightSourceMan* GetLightSourceMan() = 0;
  virtual bool IsGround(SGNode* node) = 0;
  virtual void DrawLinePoints(bool flag) = 0;
  virtual TirvaneEngineAPI::RenderableInfo GetRenderableInfo(ref_pointer<SGAdvanceMaterial> material) = 0;
  // The same scene as the scene interface, for the calls that take one
  // (plug-ins drawing into a pass).
  virtual TirvaneEngineAPI::IScene& GetSceneInterface() = 0;
};
