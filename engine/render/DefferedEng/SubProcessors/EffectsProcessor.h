#pragma once
// CEffectsProcessor: the workbench of the deferred frame. It owns the
// render targets of a frame by id, a pool of temporary textures, the float
// values passes hand to each other, the ordered pass list and the one
// frame-buffer object every pass draws through.
//
// Targets live from run to run: one made in a frame is reused in the next
// while its six attributes (width, height, format, internal format, pixel
// type, GL target) stay; a size change of the processor drops them all and
// the passes rebuild them lazily. Every target is at most 2048 on its
// longer side.
//
// Threads: the GL context's thread only. GL state: the quad drawing leaves
// the matrix stacks as found; DrawScreenQuad leaves lighting, depth test,
// blending and culling off.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "foundation/core/Refobj.h"
#include "render/DefferedEng/SubProcessors/SubProcessor.h"
#include "render/FrameBufferObject.h"
#include "render/IShaderState.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace TirvaneEngineAPI {
class IScene;
class IXContext;
}
class IShaderFx;

// The render-target ids every pass of the chain shares.
namespace TargetId {
constexpr int kDiAlSpSh = 157;       // G-buffer attachment 0
constexpr int kEmAO = 158;           // attachment 1
constexpr int kRefRsTransBump = 159; // attachment 2
constexpr int kNmDe = 160;           // attachment 3, normal and depth
constexpr int kAANmDe = 164;         // double-size normal and depth
constexpr int kSceneColor = 168;     // lit colour, high dynamic range
constexpr int kTransMap = 165;       // copy of 168 after the opaque layer
constexpr int kKeptNmDe = 163;       // alias of 160 kept for tiles
constexpr int kKeptColor = 144;      // alias of 168 kept for tiles
constexpr int kQuarter = 5;
constexpr int kSixteenth = 9;
constexpr int kBloom1 = 1;
constexpr int kBloom2 = 2;
constexpr int kStarBright = 3;
constexpr int kBlur1 = 151;
constexpr int kBlur2 = 154;
constexpr int kStar = 10;
constexpr int kDOFBlur = 148;
constexpr int kLeftEye = 142;
constexpr int kRightEye = 143;
}  // namespace TargetId

// Float value ids.
namespace FloatValueId {
constexpr unsigned kAverageLuminance = 1;
constexpr unsigned kAdaptedLuminance = 2;
}  // namespace FloatValueId

// Int value ids the passes of one run hand on: whether a layer's G-buffer
// pass covered any pixel (under the id of its stencil value plus
// kLayerCovered), whether the transparency map holds this run's copy, and
// where the transparent layer's pixels lie. A value that was not set counts
// as yes (as the whole target for the rectangle).
namespace IntValueId {
constexpr unsigned kLayerCovered = 100;
constexpr unsigned kTransMapCopied = 201;
// The window rectangle (x, y, width, height at 300 to 303) that holds every
// pixel of the transparent layer.
constexpr unsigned kTransparentRect = 300;
}  // namespace IntValueId

// The ids whose targets the tile prepass keeps for the tiles: one list for
// the whole library, each id once, in the order of registration.
void RegisterKeptTargetId(int id);
const std::vector<int>& KeptTargetIds();

class CEffectsProcessor : public Refobj {
 public:
  using TargetMap = std::map<int, ref_pointer<SGTextureImage>>;
  // Where the passes take their full-screen effects: (scene, kind, mask).
  using EffectSource = std::function<IShaderFx*(TirvaneEngineAPI::IScene&, unsigned, uint32_t)>;
  static constexpr int kMaxSide = 2048;
  static constexpr int kRunFrame = 0, kRunPrepass = 1, kRunTile = 2;

  // The context is not owned and may be null.
  explicit CEffectsProcessor(TirvaneEngineAPI::IXContext* context);
  ~CEffectsProcessor() override;
  CEffectsProcessor(const CEffectsProcessor&) = delete;
  CEffectsProcessor& operator=(const CEffectsProcessor&) = delete;

  // Sizes whose longer side exceeds 2048 are scaled down to it (truncated);
  // a change drops every target and the pool first.
  void SetSize(int width, int height);
  int Width() const { return m_Width; }
  int Height() const { return m_Height; }

  // The target under the id, rebuilt (with a printed line) when one of its
  // six attributes differs, made when missing.
  ref_pointer<SGTextureImage> GetSizedTarget(int width, int height, uint32_t internalFormat, uint32_t format,
                                             uint32_t type, int id, uint32_t glTarget);
  // GetSizedTarget at the processor size.
  ref_pointer<SGTextureImage> GetTarget(uint32_t internalFormat, uint32_t format, uint32_t type, int id,
                                        uint32_t glTarget);
  // The target under the id of this run, else the kept one, else null.
  SGTextureImage* FindTarget(int id) const;
  void SetTarget(int id, SGTextureImage* texture);
  // A pool texture of these attributes (the size limited as in SetSize).
  // Callers in turn share one texture; while a caller still holds the
  // returned reference, a second request gets another texture.
  ref_pointer<SGTextureImage> GetTempTarget(int width, int height, uint32_t internalFormat, uint32_t format,
                                            uint32_t type, uint32_t glTarget);
  // Begins the frame buffer with the texture at colour attachment 0 and no
  // depth buffer; the caller ends it. False when it could not begin.
  bool BindColorTarget(int width, int height, SGTextureImage* texture);

  float& GetFloatValue(unsigned id) { return m_FloatValues[id]; }
  int& GetIntValue(unsigned id) { return m_IntValues[id]; }
  bool HasFloatValue(unsigned id) const { return m_FloatValues.count(id) != 0; }
  // The int value, or the fallback when it was not set.
  int IntValueOr(unsigned id, int fallback) const {
    const auto it = m_IntValues.find(id);
    return it == m_IntValues.end() ? fallback : it->second;
  }
  void ClearValues();

  void ClearTargets();
  void ClearKeptTargets() { m_KeptTargets.clear(); }
  void Reset();
  void ClearPasses() { m_Passes.clear(); }
  void AddPass(CSubProcessor* pass);
  const std::vector<ref_pointer<CSubProcessor>>& Passes() const { return m_Passes; }
  // Every registered kept id with the result of FindTarget (null included).
  void KeepTargets();

  // A whole frame (mode 0), the whole-image prepass of a tiled image
  // (mode 1, its results kept for the tiles) and one tile (mode 2).
  void Run(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState state);
  void RunPrepass(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState state);
  void RunTile(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState state);
  // After the last tile: drops the kept targets and the targets.
  void EndTiled();

  // A white quad over the whole target after clearing it to white.
  static void DrawScreenQuad();
  // A quad whose texture unit 1 carries, per corner, the view ray (withRays)
  // or the corner of the frustum's mid slice; colour null draws white.
  static void DrawQuadWithRays(const TirvaneEngineAPI::IShaderState& state, bool withRays,
                               const float* colour = nullptr);
  // The four texture-unit-1 vectors DrawQuadWithRays sends, lower left
  // first, counter-clockwise.
  static std::array<VERTEX3D, 4> QuadRays(const TirvaneEngineAPI::IShaderState& state, bool withRays);
  // The projection both quads are drawn with (ortho 0..1, near 0.1, far 100).
  static MATH_LIB::Matrixd QuadMatrix();

  // The effect of the kind and mask; from the scene's shader manager unless
  // a source was set.
  IShaderFx* GetEffect(TirvaneEngineAPI::IScene& scene, unsigned kind, uint32_t mask);
  void SetEffectSource(EffectSource source) { m_EffectSource = std::move(source); }
  // Called after every pass a run executes (a benchmark times the passes
  // with it); empty by default.
  using PassObserver = std::function<void(const CSubProcessor&)>;
  void SetPassObserver(PassObserver observer) { m_PassObserver = std::move(observer); }
  // Called as a run starts its passes (so that the time before them, the
  // shadow maps and probes of the frame, can be told apart); empty by default.
  void SetRunObserver(std::function<void()> observer) { m_RunObserver = std::move(observer); }

  CFrameBufferObject& FrameBuffer() { return m_FrameBuffer; }
  // The shared depth-stencil buffer of the processor size, made on first use.
  CDepthBuffer* GetDepthBuffer();
  CDepthBuffer* FindDepthBuffer() const { return m_DepthBuffer.get(); }
  // The depth-stencil buffer of the double-size normal-depth pass.
  CDepthBuffer* GetAADepthBuffer();
  TirvaneEngineAPI::IShaderState& State() { return m_State; }
  int RunMode() const { return m_RunMode; }
  TirvaneEngineAPI::IXContext* GetContext() const { return m_pContext; }
  const TargetMap& Targets() const { return m_Targets; }
  const TargetMap& KeptTargets() const { return m_KeptTargets; }
  size_t TempTextureCount() const { return m_TempTextures.size(); }
  // Textures made so far (targets and pool), and targets rebuilt because
  // their attributes changed.
  int AllocationCount() const { return m_Allocations; }
  int RebuildCount() const { return m_Rebuilds; }

 private:
  void ExecutePasses(TirvaneEngineAPI::IScene& scene, int mode);
  ref_pointer<SGTextureImage> NewTexture(int width, int height, uint32_t internalFormat, uint32_t format,
                                         uint32_t type, uint32_t glTarget);

  TirvaneEngineAPI::IXContext* m_pContext;
  CFrameBufferObject m_FrameBuffer;
  ref_pointer<CDepthBuffer> m_DepthBuffer;
  ref_pointer<CDepthBuffer> m_AADepthBuffer;
  TirvaneEngineAPI::IShaderState m_State;
  int m_RunMode = kRunFrame;
  std::map<unsigned, float> m_FloatValues;
  std::map<unsigned, int> m_IntValues;
  std::vector<ref_pointer<SGTextureImage>> m_TempTextures;
  std::vector<ref_pointer<CSubProcessor>> m_Passes;
  TargetMap m_Targets;
  TargetMap m_KeptTargets;
  int m_Width = 128;
  int m_Height = 128;
  int m_Allocations = 0;
  int m_Rebuilds = 0;
  EffectSource m_EffectSource;
  PassObserver m_PassObserver;
  std::function<void()> m_RunObserver;
};


// Limits a size to 2048 on its longer side, scaling both sides alike; a
// side scaled below one pixel keeps one.
void LimitTargetSize(int& width, int& height);
