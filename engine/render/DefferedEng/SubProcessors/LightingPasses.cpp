// The G-buffer, sun and lights passes and the light collection.

#include "render/DefferedEng/SubProcessors/LightingPasses.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/params/RenderingParam.h"
#include "objects/lights/LightSources.h"
#include "objects/lights/RadAttInc.h"
#include "render/DefferedEng/SubProcessors/DeferredPassFx.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/DefferedEng/SubProcessors/TransparencyPasses.h"
#include "render/IRenderScene.h"
#include "render/IShaderState.h"
#include "render/SceneRenderParts.h"
#include "render/effects/ShaderFx.h"
#include "render/VertexBufferObjects.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/stategraph/StateGraphRenderers.h"
#include "render/stategraph/StateNodes.h"
#include "scenegraph/geometry/ViewFrustum.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"

using TirvaneEngineAPI::IScene;
using TirvaneEngineAPI::IShaderState;

namespace {

constexpr GLenum kFloatTarget = GL_RGBA16F_ARB;

ref_pointer<SGTextureImage> FloatTarget(CEffectsProcessor& p, int id) {
  return p.GetTarget(kFloatTarget, GL_RGBA, GL_FLOAT, id, GL_TEXTURE_2D);
}

// The state a pass draws with: the processor's, for the pass's stereo eye.
IShaderState PassState(CEffectsProcessor& p, uint8_t eye, bool always) {
  IShaderState s = p.State();
  if (always || s.m_bStereo) s.m_bCurrentEye = eye != 0;
  return s;
}

bool SimpleEnvironment(const IShaderState& s) { return s.m_Switches.m_Leading != 0; }

// Draws the effect's first pass over the quad; false when the pass could
// not be set (nothing is drawn then).
bool DrawEffectQuad(IShaderFx* fx, const IShaderState& s, bool withRays) {
  if (fx == nullptr || fx->SetPassState() != 0) return false;
  CEffectsProcessor::DrawQuadWithRays(s, withRays);
  fx->ReSetPassState();
  return true;
}

}  // namespace

bool GroundIsTransparent(IScene& scene) {
  auto* data = dynamic_cast<IRenderScene*>(&scene);
  CGround* ground = data ? data->GetGround() : nullptr;
  SGAdvanceMaterial* material = ground ? ground->Material().get() : nullptr;
  return material && material->IsTransparent();
}

GBufferIds DefaultGBufferIds() {
  return {TargetId::kDiAlSpSh, TargetId::kEmAO, TargetId::kRefRsTransBump, TargetId::kNmDe};
}

float PackClearPair(float a, float b) { return (std::floor((a - 0.5f) * 128.0f) + std::min(b, 0.9375f)) * 128.0f; }

float GBufferClearValue() { return PackClearPair(0.0f, 0.0f); }

// ---- G-buffer ---------------------------------------------------------------------

CGBufferGenProcessor::CGBufferGenProcessor(GBufferIds ids, bool opaqueLayer, bool antiAliasing, uint8_t eye)
    : CSubProcessor(eye), m_Ids(ids), m_bOpaqueLayer(opaqueLayer), m_bAntiAliasing(antiAliasing) {}

std::string CGBufferGenProcessor::Describe() const {
  if (m_bAntiAliasing) return DescribePass("CGBufferGenProcessor", {m_Ids[3]});
  return DescribePass("CGBufferGenProcessor", {m_Ids[0], m_Ids[1], m_Ids[2], m_Ids[3]});
}

void CGBufferGenProcessor::Execute(CEffectsProcessor& processor, IScene& scene) {
  IShaderState s = PassState(processor, m_Eye, false);
  if (m_bAntiAliasing && (scene.GetRenderingParam().FSAA == 0 || s.m_bTiling)) return;
  int width = processor.Width(), height = processor.Height();
  if (m_bAntiAliasing) {
    width *= 2;
    height *= 2;
    LimitTargetSize(width, height);
  }
  CRenderTarget frame(width, height);
  if (m_bAntiAliasing) {
    frame.SetAttachment(GL_COLOR_ATTACHMENT0,
                        processor.GetSizedTarget(width, height, kFloatTarget, GL_RGBA, GL_FLOAT, m_Ids[3],
                                                 GL_TEXTURE_2D).get());
    frame.SetDepthBuffer(processor.GetAADepthBuffer());
  } else {
    // With ambient occlusion the normal-depth target holds full floats: half
    // floats step the depth by whole units beyond 2048, which the
    // occlusion's comparisons take for edges (bands on far ground).
    const bool occlusion = (scene.GetRenderingParam().RenderFlags & RenderingParam::kFlagSSAO) != 0;
    for (int i = 0; i < 3; ++i) frame.SetAttachment(GL_COLOR_ATTACHMENT0 + i, FloatTarget(processor, m_Ids[i]).get());
    frame.SetAttachment(GL_COLOR_ATTACHMENT3,
                        processor.GetTarget(occlusion ? GL_RGBA32F_ARB : kFloatTarget, GL_RGBA, GL_FLOAT, m_Ids[3],
                                            GL_TEXTURE_2D).get());
    frame.SetDepthBuffer(processor.GetDepthBuffer());
  }
  s.m_PassMode = m_bAntiAliasing ? 2 : 1;
  s.SetViewport(0, 0, width, height);
  if (!processor.FrameBuffer().Begin(frame)) return;
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glStencilMask(~0u);
  glDepthMask(GL_TRUE);
  const bool transparentGround = GroundIsTransparent(scene);
  const bool simpleEnv = SimpleEnvironment(s);
  const float clear = GBufferClearValue();
  // The opaque layer is taken as covered: knowing better would only spare
  // its sun and lights passes quads whose pixels the stencil rejects anyway,
  // and a samples query costs a pass over every tile of a software
  // rasteriser.
  if (!m_bAntiAliasing && m_bOpaqueLayer) processor.GetIntValue(IntValueId::kLayerCovered + 6) = 1;
  glClearColor(clear, clear, clear, clear);
  if (m_bOpaqueLayer) {
    s.m_bDrawOpaque = true;
    s.m_bDrawTransparent = false;
    glDisable(GL_DEPTH_TEST);
    glClearDepth(1.0);
    glClearStencil(1);
    if (m_bAntiAliasing || !GLEW_VERSION_3_0 || glClearBufferfv == nullptr) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else {
      // Only the normal-depth target is read where the layer drew nothing
      // (the occlusion's and the blur's neighbours): the other three are read
      // by the sun and lights passes on the pixels the stencil marks, each
      // of which a draw of the layer has written. Their clear would be
      // memory traffic that no pixel of the frame shows.
      const GLfloat value[4] = {clear, clear, clear, clear};
      glClearBufferfv(GL_COLOR, 3, value);
      glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    glStencilFunc(GL_ALWAYS, 6, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    if (!transparentGround && !simpleEnv) {
      glDisable(GL_DEPTH_TEST);
      scene.RenderGround(true, s);
      glEnable(GL_DEPTH_TEST);
      scene.RenderGround(false, s);
    }
  } else {
    s.m_bDrawOpaque = false;
    s.m_bDrawTransparent = true;
    if (transparentGround && !simpleEnv) {
      glStencilFunc(GL_ALWAYS, 3, ~0u);
      glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      glEnable(GL_DEPTH_TEST);
      scene.RenderGround(false, s);
      glStencilFunc(GL_GREATER, 2, ~0u);
      glDisable(GL_DEPTH_TEST);
      scene.RenderGround(true, s);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
      glStencilFunc(GL_EQUAL, 2, ~0u);
      CEffectsProcessor::DrawQuadWithRays(s, false);
      glStencilFunc(GL_EQUAL, 3, ~0u);
      CEffectsProcessor::DrawQuadWithRays(s, false);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    glStencilFunc(GL_ALWAYS, 4, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  }
  glEnable(GL_DEPTH_TEST);
  scene.Render(s);
  glDisable(GL_ALPHA_TEST);
  if (!m_bAntiAliasing && !m_bOpaqueLayer) {
    // Where the transparent layer lies (each pixel a draw of the layer
    // passed holds its stencil value 4, no other pixel does), so that its
    // sun and lights passes shade that rectangle only, or nothing: round
    // the screen boxes of what the layer draws where they bound it, else
    // read from the stencil (a read waits for the driver to finish the
    // layer, which the boxes do not).
    WindowRect r;
    if (transparentGround || !TransparentLayerBoxRect(scene, s, width, height, r)) r = StencilRect(width, height, 4);
    const bool any = r.width > 0 && r.height > 0;
    processor.GetIntValue(IntValueId::kLayerCovered + 4) = any;
    if (any) {
      const int values[4] = {r.x, r.y, r.width, r.height};
      for (unsigned i = 0; i < 4; ++i) processor.GetIntValue(IntValueId::kTransparentRect + i) = values[i];
    }
  }
  glDisable(GL_STENCIL_TEST);
  processor.FrameBuffer().End();
}

namespace {

WindowRect Union(const WindowRect& a, const WindowRect& b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width), top = std::max(a.y + a.height, b.y + b.height);
  return WindowRect{x, y, right - x, top - y};
}

// Adds the screen rectangles of the world boxes of the node's instances and
// of those below it; false where a box does not bound what is drawn: wind
// moves vertices, an imposter turns its square to the eye.
bool AddBoxRects(const RavelStateGraph::SGStateNode& node, const MATH_LIB::Matrixd& viewProjection, int width,
                 int height, WindowRect& all) {
  if (const auto* ani = dynamic_cast<const RavelStateGraph::SGStateNodeRefAni*>(&node); ani && ani->m_bHasAnimation)
    return false;
  if (const auto* mat = dynamic_cast<const RavelStateGraph::SGStateNodeCgFXMat*>(&node);
      mat && RavelStateGraph::ImposterDriverOf(mat->m_Material.get()))
    return false;
  for (const ref_pointer<SGRenderableInstance>& instance : node.Instances()) {
    if (!instance) continue;
    const SGBoundingBox& box = instance->GetWorldBox();
    if (!box.IsValidate()) return false;
    all = Union(all, BoxWindowRect(box, viewProjection, width, height));
  }
  for (const ref_pointer<RavelStateGraph::SGStateNode>& child : node.Children()) {
    if (child && !AddBoxRects(*child, viewProjection, width, height, all)) return false;
  }
  return true;
}

}  // namespace

bool TransparentLayerBoxRect(IScene& scene, const IShaderState& state, int width, int height, WindowRect& out) {
  auto* data = dynamic_cast<IRenderScene*>(&scene);
  RavelStateGraph::SGStateGraph* graph = data ? data->GetStateGraph() : nullptr;
  RavelStateGraph::SGStateNode* root = graph ? graph->GetTransparentRoot() : nullptr;
  if (root == nullptr) return false;
  // Characters are drawn by a plug-in, skinned: no box of the graph holds them.
  if (!scene.CollectAttachmentIncs(ATT_CHARACTER).empty()) return false;
  WindowRect all;
  if (!AddBoxRects(*root, state.GetViewMatrix() * state.GetProjectionMatrix(), width, height, all)) return false;
  out = all.width > 0 && all.height > 0 ? all : WindowRect{};
  return true;
}

WindowRect StencilRect(int width, int height, int ref) {
  if (width <= 0 || height <= 0) return WindowRect{};
  // One read of the stencil and a scan of its rows: a software rasteriser
  // bins every samples query (and every quad that counts samples) into
  // each of its tiles, so that a count per strip costs more than the read.
  // Without a stencil every pixel passes the layer's stencil tests.
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  if (bits <= 0) return WindowRect{0, 0, width, height};
  std::vector<uint8_t> stencil(static_cast<size_t>(width) * static_cast<size_t>(height));
  GLint packBuffer = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  glPopClientAttrib();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  const auto value = static_cast<uint8_t>(ref);
  int lowX = width, highX = -1, lowY = height, highY = -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = stencil.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    const uint8_t* end = row + width;
    const uint8_t* first = std::find(row, end, value);
    if (first == end) continue;
    int right = width - 1;
    while (row[right] != value) --right;
    lowX = std::min(lowX, static_cast<int>(first - row));
    highX = std::max(highX, right);
    lowY = std::min(lowY, y);
    highY = y;
  }
  if (highX < 0) return WindowRect{};
  return WindowRect{lowX, lowY, highX + 1 - lowX, highY + 1 - lowY};
}

WindowRect TransparentRect(const CEffectsProcessor& processor) {
  const int w = processor.IntValueOr(IntValueId::kTransparentRect + 2, -1);
  const int h = processor.IntValueOr(IntValueId::kTransparentRect + 3, -1);
  if (w < 0 || h < 0) return WindowRect{0, 0, processor.Width(), processor.Height()};
  return WindowRect{processor.IntValueOr(IntValueId::kTransparentRect, 0),
                    processor.IntValueOr(IntValueId::kTransparentRect + 1, 0), w, h};
}

WindowRect Intersect(const WindowRect& a, const WindowRect& b) {
  const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width), top = std::min(a.y + a.height, b.y + b.height);
  if (right <= x || top <= y) return WindowRect{};
  return WindowRect{x, y, right - x, top - y};
}

bool LayerCovered(const CEffectsProcessor& processor, int stencilRef) {
  return processor.IntValueOr(IntValueId::kLayerCovered + static_cast<unsigned>(stencilRef), 1) != 0;
}

// ---- sun ------------------------------------------------------------------------------

uint32_t SunLightMask(const RenderingParamData& param, const IShaderState& state, const VERTEX3D& sunDir,
                      bool transPass, bool simple) {
  const bool simpleEnv = SimpleEnvironment(state);
  const bool sunUp = sunDir.z < 0.0f;
  uint32_t mask = 0;
  if ((param.RenderFlags & RenderingParam::kFlagSSAO) && !simple) mask |= 0x2000;
  if ((param.RenderFlags & RenderingParam::kFlagGrey) && !simple) mask |= 0x40000000;
  if (state.m_Shadow.m_bShadowsOn && sunUp && !simpleEnv) {
    mask |= 0x80000000u;
    if (param.ShadowSmooth) mask |= 0x1000000;
  }
  if (transPass) mask |= 0x800;
  if (param.FogDensity > 0.0f) mask |= 0x20000;
  if (param.CloudShadowOn && !simpleEnv) mask |= 0x1000;
  if (param.EnvironmentEnabled && sunUp && !simpleEnv) mask |= 0x10000000;
  if (state.m_Mirror.m_bRenderingEnvMap) mask |= 0x10000;
  if (state.m_bOrtho) mask |= 0x20000000;
  if (simpleEnv) mask |= 0x2000000;
  return mask;
}

CDefSunLightProcessor::CDefSunLightProcessor(GBufferIds ids, int transMap, int stencilRef, int output,
                                             bool opaqueLayer, bool simple, int keptNormalDepth, uint8_t eye)
    : CSubProcessor(eye),
      m_Ids(ids),
      m_TransMap(transMap),
      m_StencilRef(stencilRef),
      m_Output(output),
      m_bOpaqueLayer(opaqueLayer),
      m_bSimple(simple),
      m_KeptNormalDepth(keptNormalDepth) {}

std::string CDefSunLightProcessor::Describe() const {
  return DescribePass("CDefSunLightProcessor",
                      {m_Ids[0], m_Ids[1], m_Ids[2], m_Ids[3], m_TransMap, m_StencilRef, m_Output, m_KeptNormalDepth});
}

void CDefSunLightProcessor::Execute(CEffectsProcessor& processor, IScene& scene) {
  IShaderState s = PassState(processor, m_Eye, false);
  ref_pointer<SGTextureImage> output = FloatTarget(processor, m_Output);
  const bool covered = LayerCovered(processor, m_StencilRef);
  // A layer without pixels has nothing to shade (the opaque layer still
  // clears the output and draws the sky).
  if (!covered && !m_bOpaqueLayer) return;
  SGTextureImage* transMap = m_TransMap ? processor.FindTarget(m_TransMap) : nullptr;
  if (transMap && !processor.IntValueOr(IntValueId::kTransMapCopied, 1)) {
    // The transparency map waits for its copy until a layer reads it; the
    // lit image it copies has not changed since the forward pass.
    if (SGTextureImage* lit = processor.FindTarget(m_Output))
      CopyTexture(processor.FrameBuffer(), m_CopyRead, *lit, *transMap);
    processor.GetIntValue(IntValueId::kTransMapCopied) = 1;
  }
  SGTextureImage* g[4];
  for (int i = 0; i < 4; ++i) g[i] = processor.FindTarget(m_Ids[i]);
  const RenderingParam& param = scene.GetRenderingParam();
  const uint32_t mask = SunLightMask(param, s, scene.GetSunDir(), m_TransMap != 0, m_bSimple);
  SGTextureImage* normalDepth =
      processor.FindTarget(processor.RunMode() == CEffectsProcessor::kRunTile ? m_KeptNormalDepth : m_Ids[3]);
  // The variant with its per-frame uploads and the G-buffer bound.
  auto prepare = [&](uint32_t variant) {
    IShaderFx* fx = processor.GetEffect(scene, SHADER_DEFF_SUN_LIGHT, variant);
    if (auto* deferred = dynamic_cast<IDeferredPassFx*>(fx)) {
      deferred->SetShadowMapCount(param.ShadowLevel);
      deferred->UpdateGlobalParam(s, CEffectsProcessor::QuadMatrix());
      deferred->BindGBuffer(g[0], g[1], g[3], g[2]);
    }
    if (fx && (variant & 0x800)) fx->UseSampler("SamplerRefract", transMap ? transMap->GetID() : 0);
    if (fx && (variant & 0x2000)) fx->UseSampler("SamplerSSAONmDe", normalDepth ? normalDepth->GetID() : 0);
    return fx;
  };
  IShaderFx* fx = prepare(mask);

  CRenderTarget target(processor.Width(), processor.Height());
  target.SetAttachment(GL_COLOR_ATTACHMENT0, output.get());
  target.SetDepthBuffer(processor.FindDepthBuffer());
  glEnable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  // Neither pass writes the stencil or tests alpha: the driver can then
  // test the stencil before it shades and skip the pixels of other layers.
  glDisable(GL_ALPHA_TEST);
  glStencilMask(0u);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glStencilFunc(GL_EQUAL, m_StencilRef, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  // In the opaque layer every pixel holds stencil 1 (sky) or the layer's
  // value, and both quads write alpha 1 unless the sky is textured or a
  // background colour: then each pixel gets its quad's colour as it is, and
  // neither the clear nor the blend with it changes a pixel (while both
  // effects exist: a quad not drawn leaves the clear).
  const bool overwrite = m_bOpaqueLayer && !SimpleEnvironment(s) && !scene.GetSkyTexture() && fx != nullptr &&
                         processor.GetEffect(scene, SHADER_DEFF_SUN_LIGHT, mask | 0x4000) != nullptr;
  if (overwrite) glDisable(GL_BLEND);
  if (processor.FrameBuffer().Begin(target)) {
    if (m_bOpaqueLayer && !overwrite) glClear(GL_COLOR_BUFFER_BIT);
    if (!m_bOpaqueLayer) {
      const WindowRect r = TransparentRect(processor);
      glEnable(GL_SCISSOR_TEST);
      glScissor(r.x, r.y, r.width, r.height);
    }
    if (covered) DrawEffectQuad(fx, s, false);
    glDisable(GL_SCISSOR_TEST);
    // The sky in the same binding of the target: each binding of another
    // target ends a batch of the driver's work.
    if (m_bOpaqueLayer) {
      glStencilFunc(GL_EQUAL, 1, ~0u);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      if (SimpleEnvironment(s)) {
        const PixelFloat& c = param.SimpleEnvBackground;
        const float colour[4] = {c.r, c.g, c.b, c.a};
        CEffectsProcessor::DrawQuadWithRays(s, false, colour);
      } else {
        const uint32_t sky = mask | 0x4000 | (scene.GetSkyTexture() ? 0x8000 : 0);
        DrawEffectQuad(prepare(sky), s, true);
      }
    }
    processor.FrameBuffer().End();
  }
  if (overwrite) glEnable(GL_BLEND);
  glStencilMask(~0u);
  glDisable(GL_STENCIL_TEST);
}

// ---- lights ----------------------------------------------------------------------------

TirvaneEngineAPI::AttIncList CollectLights(IScene& scene) {
  TirvaneEngineAPI::AttIncList out;
  for (const ref_pointer<IAttatchInc>& inc : scene.CollectAttachmentIncs(ATT_LIGHT)) {
    if (!inc) continue;
    auto* area = dynamic_cast<LightSource_Area*>(inc->GetAttatchment());
    if (area == nullptr) {
      out.push_back(inc);
      continue;
    }
    const float size = area->m_fWidth * area->m_fHeight;
    const MATH_LIB::Matrixd world = inc->GetMatrix();
    const bool drawn = inc->IsDynamic() || !area->m_bParticipateInBake;
    for (const CRadiance& sample : area->m_Samples) out.emplace_back(new CRadAttInc(sample, size, world, drawn));
  }
  return out;
}

CDefLightsProcessor::CDefLightsProcessor(int stencilRef, GBufferIds ids, int output, uint8_t eye)
    : CSubProcessor(eye), m_StencilRef(stencilRef), m_Ids(ids), m_Output(output) {}

std::string CDefLightsProcessor::Describe() const {
  return DescribePass("CDefLightsProcessor", {m_StencilRef, m_Ids[0], m_Ids[1], m_Ids[2], m_Ids[3], m_Output});
}

namespace {

// The variant bit of the light kind; 0 for placements the pass skips.
uint32_t LightKindBit(Attatchment* light, bool radianceSample) {
  if (radianceSample) return 0x8;
  if (dynamic_cast<LightSource_IES*>(light)) return 0x4;
  if (dynamic_cast<LightSource_Spot*>(light)) return 0x2;
  if (dynamic_cast<LightSource_Point*>(light)) return 0x1;
  return 0;
}

float Determinant3(const MATH_LIB::Matrixd& m) {
  const float* e = m.ptr();
  return e[0] * (e[5] * e[10] - e[6] * e[9]) - e[1] * (e[4] * e[10] - e[6] * e[8]) +
         e[2] * (e[4] * e[9] - e[5] * e[8]);
}

void LoadMatrix(GLenum mode, const MATH_LIB::Matrixd& m) {
  glMatrixMode(mode);
  glPushMatrix();
  glLoadMatrixf(m.ptr());
}

}  // namespace

WindowRect BoxWindowRect(const SGBoundingBox& box, const MATH_LIB::Matrixd& viewProjection, int width, int height) {
  const WindowRect whole{0, 0, std::max(width, 0), std::max(height, 0)};
  float lowX = 1.0f, lowY = 1.0f, highX = -1.0f, highY = -1.0f;
  for (int i = 0; i < 8; ++i) {
    const VERTEX4D c = VERTEX4D(box.Corner(i), 1.0f) * viewProjection;
    // Not finite, or at or behind the eye plane: no bound from the corners.
    if (!(c.w > 1e-6f) || !std::isfinite(c.x) || !std::isfinite(c.y)) return whole;
    lowX = std::min(lowX, c.x / c.w);
    lowY = std::min(lowY, c.y / c.w);
    highX = std::max(highX, c.x / c.w);
    highY = std::max(highY, c.y / c.w);
  }
  lowX = std::max(lowX, -1.0f), lowY = std::max(lowY, -1.0f);
  highX = std::min(highX, 1.0f), highY = std::min(highY, 1.0f);
  if (!(lowX < highX && lowY < highY)) return WindowRect{};
  WindowRect r;
  r.x = static_cast<int>(std::floor((lowX + 1.0f) * 0.5f * width));
  r.y = static_cast<int>(std::floor((lowY + 1.0f) * 0.5f * height));
  r.width = std::min(width, static_cast<int>(std::ceil((highX + 1.0f) * 0.5f * width)) + 1) - r.x;
  r.height = std::min(height, static_cast<int>(std::ceil((highY + 1.0f) * 0.5f * height)) + 1) - r.y;
  return r;
}

void CDefLightsProcessor::Execute(CEffectsProcessor& processor, IScene& scene) {
  m_Shaded = m_Culled = m_GroupDraws = 0;
  if (!LayerCovered(processor, m_StencilRef)) return;
  const TirvaneEngineAPI::AttIncList lights = CollectLights(scene);
  if (lights.empty()) return;
  IShaderState s = PassState(processor, m_Eye, false);
  ref_pointer<SGTextureImage> output = FloatTarget(processor, m_Output);
  SGTextureImage* g[4];
  for (int i = 0; i < 4; ++i) g[i] = processor.FindTarget(m_Ids[i]);
  const MATH_LIB::Matrixd projection = s.GetProjectionMatrix();
  const MATH_LIB::Matrixd view = s.GetViewMatrix();
  GLint depthFunc = GL_LESS;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  const bool depthClamp = GLEW_VERSION_3_2 || GLEW_ARB_depth_clamp;
  CViewFrustum frustum(0.0f);
  const bool cull = !s.m_bTiling;
  if (cull) frustum.Update(s.GetProjectionMatrix(), view);

  CRenderTarget target(processor.Width(), processor.Height());
  target.SetAttachment(GL_COLOR_ATTACHMENT0, output.get());
  target.SetDepthBuffer(processor.GetDepthBuffer());
  if (!processor.FrameBuffer().Begin(target)) return;
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  const MATH_LIB::Matrixd viewProjection = view * s.GetProjectionMatrix();
  const WindowRect layer = TransparentRect(processor);
  std::vector<IShaderFx*> prepared;
  // The G-buffer and the frame's parameters once per variant and pass.
  auto prepare = [&](IShaderFx* fx) {
    auto* deferred = dynamic_cast<IDeferredPassFx*>(fx);
    if (deferred && std::find(prepared.begin(), prepared.end(), fx) == prepared.end()) {
      deferred->BindGBuffer(g[0], g[1], g[3], g[2]);
      deferred->UpdateGlobalParam(s, CEffectsProcessor::QuadMatrix());
      prepared.push_back(fx);
    }
    return deferred;
  };
  // One light: its volume marked (local lights), then shaded over the
  // marked pixels of its rectangle.
  auto shadeOne = [&](IAttatchInc* inc, const WindowRect& rect) {
    auto* sample = dynamic_cast<CRadAttInc*>(inc);
    auto* local = dynamic_cast<Local_LightSource*>(inc->GetAttatchment());
    const MATH_LIB::Matrixd world = inc->GetMatrix();
    glScissor(rect.x, rect.y, rect.width, rect.height);
    const uint32_t kind = LightKindBit(local, sample != nullptr);
    if (kind == 0) return;
    if (local) {
      // Only the layer's pixels whose surface lies inside the volume are
      // marked: those in front of its far side (back faces at or behind
      // the surface), less those in front of its near side (front faces
      // behind the surface). Depth clamping keeps the sides that reach past
      // the near or the far plane; the volume is drawn with the frame's own
      // projection, so that its depths compare with the layer's.
      // A driver without depth clamping marks the volume's whole outline.
      glDisable(GL_BLEND);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      const MATH_LIB::Matrixd modelView = world * view;
      LoadMatrix(GL_MODELVIEW, modelView);
      LoadMatrix(GL_PROJECTION, projection);
      glStencilFunc(GL_EQUAL, m_StencilRef, ~0u);
      glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
      if (depthClamp) {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_DEPTH_CLAMP);
        glEnable(GL_CULL_FACE);
        // A mirroring transform (the mirror's, or a mirrored placement)
        // reverses the winding.
        const bool reversed = Determinant3(modelView) < 0.0f;
        glCullFace(reversed ? GL_BACK : GL_FRONT);
        glDepthFunc(GL_GEQUAL);
        local->Draw_Stencil();
        glCullFace(reversed ? GL_FRONT : GL_BACK);
        glDepthFunc(GL_GREATER);
        glStencilFunc(GL_EQUAL, m_StencilRef + 1, ~0u);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        local->Draw_Stencil();
        glDepthFunc(depthFunc);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_CLAMP);
        glDisable(GL_DEPTH_TEST);
      } else {
        // Each pixel is raised once: a second face finds it raised already.
        glDisable(GL_DEPTH_TEST);
        local->Draw_Stencil();
      }
      glDepthRange(0.0, 1.0);
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
    }
    const uint32_t mask = kind | (s.m_bOrtho ? 0x20000000u : 0u);
    IShaderFx* fx = processor.GetEffect(scene, SHADER_DEFF_LIGHT, mask);
    if (IDeferredPassFx* deferred = prepare(fx)) deferred->UpdateLightParam(inc, view);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    const bool set = fx && fx->SetPassState() == 0;
    // Without an effect the quad still runs with colour writes off, so that
    // the marked volume returns to the layer's value for the next lights.
    const GLboolean write = set ? GL_TRUE : GL_FALSE;
    glColorMask(write, write, write, write);
    if (sample) {
      glStencilFunc(GL_EQUAL, m_StencilRef, ~0u);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    } else {
      glStencilFunc(GL_EQUAL, m_StencilRef + 1, ~0u);
      glStencilOp(GL_KEEP, GL_DECR, GL_DECR);
    }
    if (set || local) CEffectsProcessor::DrawQuadWithRays(s, false);
    if (set) fx->ReSetPassState();
    glPopAttrib();
    if (set) ++m_Shaded;
  };
  // The pending point lights: one draw over the rectangle around them all,
  // limited by the layer's stencil only (a light adds nothing beyond its
  // range), when that rectangle is no larger than theirs together; else
  // one by one.
  std::vector<std::pair<IAttatchInc*, WindowRect>> group;
  auto flushGroup = [&] {
    std::vector<IAttatchInc*> members;
    WindowRect all;
    long long sum = 0;
    for (const auto& [inc, rect] : group) {
      members.push_back(inc);
      sum += static_cast<long long>(rect.width) * rect.height;
      all = Union(all, rect);
    }
    const bool together = group.size() > 1 && static_cast<long long>(all.width) * all.height <= sum;
    // The point-light group variant: point (0x1) with group (0x10), and
    // 0x40 or 0x80 when its lights are all drawn in real time or all baked.
    int realtime = 0;
    for (IAttatchInc* inc : members) {
      auto* point = dynamic_cast<LightSource_Point*>(inc->GetAttatchment());
      realtime += point && (inc->IsDynamic() || !point->m_bParticipateInBake) ? 1 : 0;
    }
    const uint32_t kind = realtime == static_cast<int>(members.size()) ? 0x40u : realtime == 0 ? 0x80u : 0u;
    IShaderFx* fx = together ? processor.GetEffect(scene, SHADER_DEFF_LIGHT,
                                                   0x11u | kind | (s.m_bOrtho ? 0x20000000u : 0u))
                             : nullptr;
    IDeferredPassFx* deferred = prepare(fx);
    if (deferred && deferred->UpdateLightGroupParam(members, view)) {
      glScissor(all.x, all.y, all.width, all.height);
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_ONE, GL_ONE);
      glDisable(GL_DEPTH_TEST);
      if (fx->SetPassState() == 0) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilFunc(GL_EQUAL, m_StencilRef, ~0u);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        CEffectsProcessor::DrawQuadWithRays(s, false);
        fx->ReSetPassState();
        m_Shaded += static_cast<int>(group.size());
        ++m_GroupDraws;
        group.clear();
      }
      glPopAttrib();
    }
    for (const auto& [inc, rect] : group) shadeOne(inc, rect);
    group.clear();
  };
  for (const ref_pointer<IAttatchInc>& inc : lights) {
    auto* sample = dynamic_cast<CRadAttInc*>(inc.get());
    auto* local = dynamic_cast<Local_LightSource*>(inc->GetAttatchment());
    if (sample == nullptr && local == nullptr) continue;
    if (sample && !sample->IsDrawn()) continue;
    const VERTEX3D position = sample ? sample->GetSample().m_Position : local->GetPos();
    const float range = sample ? sample->GetEffectRange() : local->GetRange().x;
    const MATH_LIB::Matrixd world = inc->GetMatrix();
    const VERTEX3D reach(1.1f * range, 1.1f * range, 1.1f * range);
    SGBoundingBox box(position - reach, position + reach);
    box.Transform(world);
    if (cull && frustum.IsBoxCulled(box)) {
      ++m_Culled;
      continue;
    }
    // Only pixels that can show the light's reach are shaded (and marked).
    WindowRect rect = BoxWindowRect(box, viewProjection, processor.Width(), processor.Height());
    if (m_StencilRef == 4) rect = Intersect(rect, layer);
    if (rect.width <= 0 || rect.height <= 0) {
      ++m_Culled;
      continue;
    }
    // Point lights go in groups of up to four, shaded in one draw where
    // that touches fewer pixels than their own rectangles do.
    if (local && LightKindBit(local, false) == 0x1) {
      group.emplace_back(inc.get(), rect);
      if (group.size() == 4) flushGroup();
      continue;
    }
    shadeOne(inc.get(), rect);
  }
  flushGroup();
  processor.FrameBuffer().End();
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
}
