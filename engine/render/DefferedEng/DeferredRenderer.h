#pragma once
// The scene renderer: draws one scene for one render state, as the viewer's
// frame (BeginFrame, Render, EndFrame), as a quick forward frame while the
// camera moves (RenderFast), and off-screen: into a texture, into the six
// faces of a cube map, and as a large image tile by tile.
//
// The full frame brings the state graph up to date and sets the frame's
// matrices; its drawing goes through the deferred pass chain (the effects
// processor with the pass list the controller builds from the post-effect
// flag word) while the scene's shader manager has its effects on (as a new
// scene has), and otherwise through the scene's forward render slot, whose
// state-graph renderers draw every effect node without a variant with the
// fixed-function rule. A driver without what the chain needs gets the
// forward frame: its first frame switches the scene's effects off and says
// what is missing.
//
// Threads: the UI thread that owns the GL context. GL state: EndFrame pops
// the matrices BeginFrame pushed; RenderFast and RenderTiledImage leave the
// matrices, attributes and framebuffer binding as found.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/core/Refobj.h"
#include "foundation/params/RenderingParam.h"
#include "foundation/math/VertexTypes.h"
#include "objects/probe/ReflectProbes.h"  // EnvMapsDirty
#include "platform/WinTypes.h"
#include "render/DefferedEng/SubProcessors/DefferedController.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/stategraph/FastDetail.h"
#include "render/stategraph/FastLighting.h"
#include "render/FrameBufferObject.h"

class CGLContext;
class CCubeMap;
class CShaderManager;
class SGTextureImage;
class UICallBack;

namespace TirvaneEngineAPI {
class IScene;
class IShaderState;
}


// The face size a probe's cube map is drawn at: the wanted size, or the
// largest the device accepts (a positive deviceLargest) when it refuses the
// wanted one, which is reported once per wanted size.
int FitCubeFaceSize(int wanted, int deviceLargest);

class ISceneRender : public Refobj {
 public:
  ~ISceneRender() override = default;
  virtual void BeginFrame(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) = 0;
  virtual void Render(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) = 0;
  virtual void EndFrame() = 0;
  virtual void RenderCubeFaces(CCubeMap* cube, VERTEX3D* centre, unsigned faceSize, TirvaneEngineAPI::IScene& scene,
                               TirvaneEngineAPI::IShaderState& state, bool toImages, int format) {}
  virtual void RenderToTexture(SGTextureImage* texture, TirvaneEngineAPI::IShaderState& state,
                               TirvaneEngineAPI::IScene& scene) {}
  virtual void RenderFast(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) {}
};

class CDeferredRenderer : public ISceneRender {
 public:
  // Tiles of large images; an image has at most kMaxTiles tiles a side.
  static constexpr int kTileSize = 256;
  static constexpr int kMaxTiles = 80;

  // mode 0: the viewer's and the snapshots' renderer; 1: the sub-renderer of
  // reflections and probes. The context is not owned and may be null.
  CDeferredRenderer(CGLContext* context, int mode);
  ~CDeferredRenderer() override;
  CDeferredRenderer(const CDeferredRenderer&) = delete;
  CDeferredRenderer& operator=(const CDeferredRenderer&) = delete;

  void BeginFrame(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) override;
  void Render(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) override;
  void EndFrame() override;
  // The six faces around the centre (in GL face order), face size truncated
  // to a multiple of 4. toImages: each face drawn as a tiled image at
  // supersampling 4 into the face's pixel store; otherwise into the face's
  // GL texture directly.
  void RenderCubeFaces(CCubeMap* cube, VERTEX3D* centre, unsigned faceSize, TirvaneEngineAPI::IScene& scene,
                       TirvaneEngineAPI::IShaderState& state, bool toImages, int format) override;
  // One full frame into the texture, with a depth buffer of its size.
  void RenderToTexture(SGTextureImage* texture, TirvaneEngineAPI::IShaderState& state,
                       TirvaneEngineAPI::IScene& scene) override;
  void RenderFast(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) override;
  // The fast frame of a walk (on by default): the sky, the ground and the
  // lit forward pass (sun, ambient and baked light). Off: the plain frame of
  // the fixed-function rule over the cleared background.
  void SetLitFastFrame(bool on) { m_bLitFastFrame = on; }

  // width x height pixels into out: blue, green, red bytes, bottom row
  // first, rowStride bytes from one row to the next (0: width x 3). Tiles of
  // 256 x 256 are drawn at factor (1..8) times their size and reduced. The
  // sun's shadow maps are drawn once, for the whole image's view, and every
  // tile reads them (a tile after a loss of the rendering context draws them
  // again for that view).
  // E_FAIL, without drawing, for a null buffer, a scene without root, a
  // size of 0, a stride below width x 3, or more than 80 tiles a side;
  // E_FAIL also when a tile's target cannot be made.
  HRESULT RenderTiledImage(void* out, UICallBack* progress, unsigned width, unsigned height, int factor,
                           TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state,
                           size_t rowStride = 0);

  // The GL states every frame and tile starts from.
  static void ApplyFixedStates(const RenderingParam& param, const TirvaneEngineAPI::IShaderState& state);

  int GetMode() const { return m_Mode; }
  // Made by the first full frame; null before.
  CEffectsProcessor* GetEffectsProcessor() const { return m_Processor.get(); }
  CDefferedController* GetController() const { return m_Controller.get(); }
  // Where the processor takes its full-screen effects (tests); kept for a
  // processor made later.
  void SetEffectSource(CEffectsProcessor::EffectSource source);
  // True when the scene's frames go through the pass chain (the GL context
  // current: a driver without what the chain needs has the scene's effects
  // switched off here).
  static bool UsesPassChain(TirvaneEngineAPI::IScene& scene);
  // What the current context lacks for the pass chain ("" when nothing),
  // read once per rendering context.
  static const std::string& MissingForPassChain();
  // Switches the effects off, with a message naming what is missing, when
  // something is; true when they are left as they were.
  static bool KeepEffectsWithin(CShaderManager* shaders, const std::string& missing);

 private:
  // One cleared frame into the target, with the renderer's depth buffer.
  void DrawFrameInto(CRenderTarget& target, TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene);

  // The sun's cascades for the frame drawn through the chain, while shadows
  // are on and the sun is up.
  void UpdateShadowMaps(const TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene);
  // Draws the cube map of every environment probe placed in the scene (each
  // probe once) and lowers EnvMapsDirty.
  void UpdateEnvProbes(const TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene);
  // Draws the mirror image of every plane probe placed in the scene whose
  // image is missing, stale, of another size or drawn for another view.
  void UpdatePlaneProbes(const TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene);
  // True when the scene's shadow maps hold no depth texture of the current
  // rendering context (never drawn, or drawn in a context that is gone).
  static bool ShadowMapsLost(TirvaneEngineAPI::IScene& scene);
  // What the full frame's output multiplies the lit colour by: the overall
  // lightness and, with HDR, the tone mapping at the last adapted brightness.
  float FastExposure(TirvaneEngineAPI::IScene& scene) const;
  // The fast frame's sky (fixed function).
  void DrawFastSky(const TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene);
  // The processor and its chain for the frame's viewport and flag word.
  void PrepareChain(const TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene);

  int32_t m_Mode;
  ref_pointer<CEffectsProcessor> m_Processor;
  ref_pointer<CDefferedController> m_Controller;
  CEffectsProcessor::EffectSource m_EffectSource;
  ref_pointer<CFrameBufferObject> m_FrameBuffer;
  ref_pointer<CDepthBuffer> m_Depth;  // of RenderToTexture and cube faces
  CGLContext* m_pContext;
  RavelStateGraph::CFastLitProgram m_FastLit;  // the fast frame's light
  RavelStateGraph::CFastGamma m_FastGamma;  // and its gamma
  RavelStateGraph::CFastDetail m_FastDetail;  // and its coarser copies of far parts
  bool m_bLitFastFrame = true;
  uint32_t m_RenderFlags = 0;  // the scene's post-effect flag word as the frame began
  // While a tiled image is drawn: the state its shadow maps were drawn for
  // (the whole image's view; not owned). Its frames read those maps instead
  // of drawing their own, and draw them again for that state only when the
  // rendering context that held them is gone. Null between images.
  const TirvaneEngineAPI::IShaderState* m_pImageShadowState = nullptr;
};
