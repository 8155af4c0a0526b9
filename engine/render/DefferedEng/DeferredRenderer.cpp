// CDeferredRenderer: the frame, the fast frame, render-to-texture, cube faces
// and tiled images.

#include "render/DefferedEng/DeferredRenderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "api/ILightSourceMan.h"
#include "api/IScene.h"
#include "api/PluginManager.h"
#include "api/iTirvaneEngine.h"
#include "foundation/system/UICallBack.h"
#include "objects/cubemap/CubeMap.h"
#include "objects/lights/LightSources.h"
#include "render/DefferedEng/ShadowMapMan.h"
#include "render/DefferedEng/SubProcessors/TileCaptureContext.h"
#include "render/IRenderScene.h"
#include "render/IShaderState.h"
#include "render/GLContext.h"
#include "render/GLContextGeneration.h"
#include "render/HWCapability.h"
#include "render/SceneRenderParts.h"
#include "render/stategraph/SGStateGraph.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/geometry/ViewFrustum.h"

namespace {

void LoadMatrix(GLenum mode, const MATH_LIB::Matrixd& m) {
  glMatrixMode(mode);
  glPushMatrix();
  glLoadMatrixf(m.ptr());
}

void PopMatrices() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

RavelStateGraph::SGStateGraph* StateGraphOf(TirvaneEngineAPI::IScene& scene) {
  auto* data = dynamic_cast<IRenderScene*>(&scene);
  return data ? data->GetStateGraph() : nullptr;
}

TirvaneEngineAPI::CPluginManager* PluginsOf(TirvaneEngineAPI::IScene& scene) {
  auto* data = dynamic_cast<IRenderScene*>(&scene);
  TirvaneEngineAPI::iTirvaneEngine* engine = data ? data->GetEngine() : nullptr;
  return engine ? engine->GetPluginManager() : nullptr;
}

// Every light of the scene's light manager brought up to date for the frame.
void RefreshLights(TirvaneEngineAPI::IScene& scene) {
  TirvaneEngineAPI::ILightSourceMan* lights = scene.GetLightSourceMan();
  if (lights == nullptr) return;
  const int count = lights->GetLightCount();
  for (int i = 0; i < count; ++i) {
    if (Local_LightSource* light = lights->GetLight(i)) light->Update(false);
  }
}

// Directions and up vectors of the six cube faces, in GL face order.
struct FaceView {
  VERTEX3D direction;
  VERTEX3D up;
};
const FaceView kFaceViews[6] = {
    {{1, 0, 0}, {0, -1, 0}}, {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
    {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}}, {{0, 0, -1}, {0, -1, 0}},
};

// Puts a value into a slot for the scope and the earlier value back at its end.
template <typename T>
class SlotScope {
 public:
  SlotScope(T& slot, T value) : m_Slot(slot), m_Before(slot) { m_Slot = value; }
  ~SlotScope() { m_Slot = m_Before; }
  SlotScope(const SlotScope&) = delete;
  SlotScope& operator=(const SlotScope&) = delete;

 private:
  T& m_Slot;
  T m_Before;
};

}  // namespace

CDeferredRenderer::CDeferredRenderer(CGLContext* context, int mode)
    : m_Mode(mode), m_FrameBuffer(new CFrameBufferObject()), m_pContext(context) {}

CDeferredRenderer::~CDeferredRenderer() {
  m_FrameBuffer = nullptr;
  m_Depth = nullptr;
  m_Controller = nullptr;
  m_Processor = nullptr;
}

void CDeferredRenderer::SetEffectSource(CEffectsProcessor::EffectSource source) {
  m_EffectSource = std::move(source);
  if (m_Processor) m_Processor->SetEffectSource(m_EffectSource);
}

bool CDeferredRenderer::UsesPassChain(TirvaneEngineAPI::IScene& scene) {
  auto* data = dynamic_cast<IRenderScene*>(&scene);
  CShaderManager* shaders = data ? data->GetShaderManager() : nullptr;
  return shaders && shaders->EffectsOn() && KeepEffectsWithin(shaders, MissingForPassChain());
}

const std::string& CDeferredRenderer::MissingForPassChain() {
  static CGLNameGeneration read;
  static std::string missing;
  static bool known = false;
  if (!known || !read.IsLive()) {
    missing = MissingForDeferredFrame(ReadDriverFacts(""));
    read.Renew();
    known = true;
  }
  return missing;
}

bool CDeferredRenderer::KeepEffectsWithin(CShaderManager* shaders, const std::string& missing) {
  if (shaders == nullptr || !shaders->EffectsOn() || missing.empty()) return true;
  std::printf("The graphics driver lacks %s: frames are drawn forward, without effects\n", missing.c_str());
  shaders->SetEffectsOn(false);
  return false;
}

void CDeferredRenderer::UpdateShadowMaps(const TirvaneEngineAPI::IShaderState& state,
                                         TirvaneEngineAPI::IScene& scene) {
  auto* data = dynamic_cast<IRenderScene*>(&scene);
  CShadowMapMan* shadows = data ? data->GetShadowMapMan() : nullptr;
  if (shadows == nullptr || !UsesPassChain(scene) || !state.m_Shadow.m_bShadowsOn || !(scene.GetSunDir().z < 0.0f))
    return;
  TirvaneEngineAPI::IShaderState pass = state;
  pass.m_Shadow.m_bShadowPass = true;
  shadows->UpdateCascades(pass);
  shadows->RenderShadowMaps(pass);
}

bool CDeferredRenderer::ShadowMapsLost(TirvaneEngineAPI::IScene& scene) {
  auto* data = dynamic_cast<IRenderScene*>(&scene);
  CShadowMapMan* shadows = data ? data->GetShadowMapMan() : nullptr;
  return shadows && shadows->GetDepthTexture(0) == 0;
}

void CDeferredRenderer::PrepareChain(const TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) {
  if (!m_Processor) {
    m_Processor = new CEffectsProcessor(m_pContext);
    if (m_EffectSource) m_Processor->SetEffectSource(m_EffectSource);
  }
  m_Processor->SetSize(state.m_ViewportWidth, state.m_ViewportHeight);
  RenderingParam& param = scene.GetRenderingParam();
  if (!m_Controller) {
    m_Controller = new CDefferedController(m_Mode);
    m_Controller->Build(m_Processor.get(), param);
  } else if (m_Controller->Param().RenderFlags != param.RenderFlags) {
    m_Controller->Build(m_Processor.get(), param);
  }
}

// ---- fixed states -----------------------------------------------------------------

void CDeferredRenderer::ApplyFixedStates(const RenderingParam& param, const TirvaneEngineAPI::IShaderState& state) {
  glDisable(GL_MULTISAMPLE);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (param.LightmapCoverage || state.m_bColorChannel) {
    glDisableClientState(GL_NORMAL_ARRAY);
  } else {
    glEnableClientState(GL_NORMAL_ARRAY);
  }
  glPolygonMode(GL_FRONT_AND_BACK, param.Wireframe ? GL_LINE : GL_FILL);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
}

// ---- the frame ----------------------------------------------------------------------

int FitCubeFaceSize(int wanted, int deviceLargest) {
  if (deviceLargest <= 0 || wanted <= deviceLargest) return wanted;
  static int reported = 0;
  if (reported != wanted) {
    std::printf("Reflection probes: the device accepts cube maps of at most %d texels a side; %d is drawn at %d\n",
                deviceLargest, wanted, deviceLargest);
    reported = wanted;
  }
  return deviceLargest;
}

void CDeferredRenderer::UpdateEnvProbes(const TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) {
  // Lowered first: the probes' own faces are drawn without probe updates,
  // and a change while they are drawn raises it again for the next frame.
  EnvMapsDirty() = false;
  GLint largest = 0;
  glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &largest);
  std::vector<EnvReflectProbe*> done;
  for (const auto& inc : scene.CollectAttachmentIncs(ATT_REFLECT_PROBE)) {
    auto* probe = inc ? dynamic_cast<EnvReflectProbe*>(inc->GetAttatchment()) : nullptr;
    // A probe on several paths is drawn once, from its first placement.
    if (!probe || std::find(done.begin(), done.end(), probe) != done.end()) continue;
    done.push_back(probe);
    if (!probe->m_CubeMap) probe->m_CubeMap = new CCubeMap();
    VERTEX3D centre = probe->GetPos() * inc->GetMatrix();
    TirvaneEngineAPI::IShaderState faces = state;
    faces.m_Mirror.m_bUpdateEnvProbes = false;
    faces.m_Mirror.m_bRenderingEnvMap = true;
    const int size = FitCubeFaceSize(EnvProbeFaceSize(probe->GetDetailLevel()), largest);
    CDeferredRenderer renderer(m_pContext, m_Mode);
    renderer.RenderCubeFaces(probe->m_CubeMap.get(), &centre, static_cast<unsigned>(size), scene, faces, false, 0);
    if (const uint32_t cube = probe->m_CubeMap->GetTexture()) {
      glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
      glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
      glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
  }
}

int PlaneProbeWidth(int baseWidth, int detail) {
  return detail >= 0 && detail <= 3 ? std::max(1, baseWidth >> (3 - detail)) : 1;
}

void CDeferredRenderer::UpdatePlaneProbes(const TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) {
  const int base = std::max(1, static_cast<int>(state.m_ViewportWidth));
  const float aspect = static_cast<float>(std::max(1, static_cast<int>(state.m_ViewportHeight))) / static_cast<float>(base);
  const MATH_LIB::Matrixd view = state.GetViewMatrix() * state.GetProjectionMatrix();
  std::vector<PlaneReflectProbe*> done;
  for (const auto& inc : scene.CollectAttachmentIncs(ATT_REFLECT_PROBE)) {
    auto* probe = inc ? dynamic_cast<PlaneReflectProbe*>(inc->GetAttatchment()) : nullptr;
    if (!probe || std::find(done.begin(), done.end(), probe) != done.end()) continue;
    done.push_back(probe);
    const int width = PlaneProbeWidth(base, probe->GetDetailLevel());
    const int height = std::max(1, static_cast<int>(static_cast<float>(width) * aspect));
    SGTextureImage* mirror = probe->m_MirrorTexture.get();
    const bool fits = mirror && mirror->GetID() != 0 && mirror->Width() == width && mirror->Height() == height;
    // Drawn again only when what it shows changed: the view, the scene or
    // the texture.
    if (fits && !probe->m_bStale && probe->m_DrawnView == view) continue;
    if (!fits) {
      probe->m_MirrorTexture = new SGTextureImage(true, GL_TEXTURE_2D);
      probe->m_MirrorTexture->BuildAsFrameBuffer(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true);
    }
    const MATH_LIB::Matrixd world = inc->GetMatrix();
    VERTEX3D normal = world.transform3x3(probe->m_Plane.getNormal());
    if (normal.length() > 0.0f) normal.normalize();
    TirvaneEngineAPI::IShaderState mirrored = state;
    mirrored.SetMirror(probe->GetPos() * world, normal);
    mirrored.m_Mirror.m_bUpdateEnvProbes = false;
    mirrored.m_Mirror.m_bPlanarReflections = false;
    mirrored.SetViewport(0, 0, width, height);
    CDeferredRenderer renderer(m_pContext, m_Mode);
    renderer.RenderToTexture(probe->m_MirrorTexture.get(), mirrored, scene);
    // The effects sample probes with mipmaps (trilinear): without its levels
    // the texture would be incomplete and read as black.
    glBindTexture(GL_TEXTURE_2D, probe->GetID());
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    probe->m_DrawnView = view;
    probe->m_bStale = false;
  }
}

void CDeferredRenderer::BeginFrame(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) {
  m_RenderFlags = scene.GetRenderingParam().RenderFlags;
  if (RavelStateGraph::SGStateGraph* graph = StateGraphOf(scene)) graph->DoUpdateFlush();
  RefreshLights(scene);
  LoadMatrix(GL_PROJECTION, state.GetProjectionMatrix());
  LoadMatrix(GL_MODELVIEW, state.GetViewMatrix());
  glViewport(state.m_ViewportX, state.m_ViewportY, state.m_ViewportWidth, state.m_ViewportHeight);
  if (!state.m_bColorChannel && state.m_Mirror.m_bUpdateEnvProbes && EnvMapsDirty()) UpdateEnvProbes(state, scene);
  if (!state.m_bColorChannel && state.m_Mirror.m_bPlanarReflections && !state.m_Mirror.m_bActive)
    UpdatePlaneProbes(state, scene);
  if (!state.m_bColorChannel) {
    const TirvaneEngineAPI::IShaderState* shadowState = m_pImageShadowState ? m_pImageShadowState : &state;
    if (shadowState == &state || ShadowMapsLost(scene)) UpdateShadowMaps(*shadowState, scene);
    PrepareChain(state, scene);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
}

void CDeferredRenderer::Render(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) {
  ApplyFixedStates(scene.GetRenderingParam(), state);
  glViewport(state.m_ViewportX, state.m_ViewportY, state.m_ViewportWidth, state.m_ViewportHeight);
  TirvaneEngineAPI::IShaderState copy = state;
  if (state.m_bColorChannel) {
    scene.RenderChannel(copy);
    return;
  }
  if (m_Processor && UsesPassChain(scene)) {
    // The passes set blending, alpha and stencil tests as each needs; the
    // frame leaves them as found, so that a fast frame or an overlay drawn
    // after it starts from the caller's state.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (state.m_bTiling && !state.m_Mirror.m_bActive) {
      m_Processor->RunTile(scene, copy);
    } else {
      m_Processor->Run(scene, copy);
    }
    glPopAttrib();
    return;
  }
  scene.Render(copy);
}

void CDeferredRenderer::EndFrame() { PopMatrices(); }

// ---- the fast frame -------------------------------------------------------------------

namespace {

// The world direction through a point of the screen (x, y in -1..1): the
// far point of p x inverse(view x projection), row vectors, minus the eye.
VERTEX3D ScreenRay(const float* inverse, float x, float y, const VERTEX3D& eye) {
  const float p[4] = {x, y, 1.0f, 1.0f};
  float q[4] = {0, 0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) q[j] += p[i] * inverse[i * 4 + j];
  }
  const float w = q[3] != 0.0f ? q[3] : 1.0f;
  VERTEX3D d(q[0] / w - eye.x, q[1] / w - eye.y, q[2] / w - eye.z);
  d.normalize();
  return d;
}

}  // namespace

float CDeferredRenderer::FastExposure(TirvaneEngineAPI::IScene& scene) const {
  const RenderingParam& param = scene.GetRenderingParam();
  float exposure = param.OverallBright;
  if (param.IsPostHDR()) {
    // The tone mapping of the last full frame's output (its adapted
    // brightness; 0.5 until one was measured).
    float adapted = 0.5f;
    if (m_Processor && m_Processor->HasFloatValue(FloatValueId::kAdaptedLuminance))
      adapted = m_Processor->GetFloatValue(FloatValueId::kAdaptedLuminance);
    exposure *= param.HDRBrightMiddle / (adapted + 0.01f) * param.UnbloomedFactor;
  }
  return exposure;
}

// The sky behind the fast frame: the day (or, with the sun down, the
// sunset) gradient the sky pass reads, looked up as it does (across by the
// view's azimuth from the sun, up by its elevation) at the corners of a grid
// over the screen, tinted by the sky and fog colours. It lies on the far
// plane, drawn after the opaque surfaces where nothing was drawn (the depth
// test passes only where the cleared depth is left); no depth is written.
// The program bound is unbound while it draws and bound again after.
void CDeferredRenderer::DrawFastSky(const TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) {
  const RenderingParam& param = scene.GetRenderingParam();
  if (!m_pContext || param.SimpleEnv != 0) return;
  m_pContext->LoadSharedImages();
  const VERTEX3D sun = scene.GetSunDir();
  SGTextureImage* gradient = m_pContext->GetSharedImage(sun.z < 0.0f ? kImageDaySky : kImageSunsetSky);
  if (!gradient || !gradient->Validate()) return;
  constexpr int kColumns = 16, kRows = 12;
  const MATH_LIB::Matrixd inverse = MATH_LIB::Matrixd::inverse(state.GetViewMatrix() * state.GetProjectionMatrix());
  const VERTEX3D eye = state.GetStereoEye();
  VERTEX3D l(-sun.x, -sun.y, 0.0f);
  l.normalize();
  std::vector<float> positions, coords;
  positions.reserve(kColumns * kRows * 12);
  coords.reserve(kColumns * kRows * 8);
  auto corner = [&](int i, int j) {
    const float x = -1.0f + 2.0f * static_cast<float>(i) / kColumns, y = -1.0f + 2.0f * static_cast<float>(j) / kRows;
    const VERTEX3D d = ScreenRay(inverse.ptr(), x, y, eye);
    VERTEX3D e(d.x, d.y, 0.0f);
    e.normalize();
    positions.insert(positions.end(), {x, y, 1.0f});
    coords.insert(coords.end(), {1.0f - (l * e + 1.0f) * 0.5f, std::max(0.0f, d.z)});
  };
  for (int j = 0; j < kRows; ++j) {
    for (int i = 0; i < kColumns; ++i) {
      corner(i, j);
      corner(i + 1, j);
      corner(i + 1, j + 1);
      corner(i, j + 1);
    }
  }
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (program != 0) glUseProgram(0);
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The sky pass tints the gradient by the sky colour and mixes in the fog
  // colour times the gradient: both scale the texel, so one tint does.
  const float k = param.SkyLightBright;
  float tint[3] = {param.SkyColor.r * k, param.SkyColor.g * k, param.SkyColor.b * k};
  if (param.FogDensity > 0.0f) {
    const float x = state.m_SceneRadius * 5.0f * param.FogDensity;
    const float clear = std::exp(-x * x);
    const float fog[3] = {param.FogColor.r, param.FogColor.g, param.FogColor.b};
    for (int i = 0; i < 3; ++i) tint[i] = fog[i] * (1.0f - clear) + tint[i] * clear;
  }
  // The output's exposure; the texture unit's scale carries what lies above 1.
  const float exposure = FastExposure(scene);
  const float scale = exposure > 2.0f ? 4.0f : exposure > 1.0f ? 2.0f : 1.0f;
  for (float& t : tint) t = std::min(1.0f, t * exposure / scale);
  glColor4f(tint[0], tint[1], tint[2], 1.0f);
  ApplyTextureImage(gradient, 0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions.data());
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, coords.data());
  glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(positions.size() / 3));
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopClientAttrib();
  glPopAttrib();
  if (program != 0) glUseProgram(static_cast<GLuint>(program));
}

void CDeferredRenderer::RenderFast(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) {
  ApplyFixedStates(scene.GetRenderingParam(), state);
  const MATH_LIB::Matrixd view = state.GetViewMatrix();
  const MATH_LIB::Matrixd projection = state.GetProjectionMatrix();
  CViewFrustum frustum(1.0f);
  frustum.Update(projection, view);
  // Small objects are culled as in full frames: measured from the eye, with
  // the full frame's threshold, so that the fast frame shows what the full
  // frame shows (a coarser one drops every part of a large model made of
  // many small meshes).
  TirvaneEngineAPI::EyeParam* eye = state.GetEyeParam();
  glEnable(GL_DEPTH_TEST);
  LoadMatrix(GL_PROJECTION, projection);
  LoadMatrix(GL_MODELVIEW, view);
  glViewport(state.m_ViewportX, state.m_ViewportY, state.m_ViewportWidth, state.m_ViewportHeight);
  RavelStateGraph::SGStateGraph* graph = StateGraphOf(scene);
  TirvaneEngineAPI::CPluginManager* plugins = PluginsOf(scene);
  const RavelStateGraph::FastLighting* lighting = nullptr;
  if (m_bLitFastFrame) {
    // The baked light, the sun and the ambient light in one forward pass.
    lighting = m_FastLit.Begin(scene.GetRenderingParam(), scene.GetSunDir(), view, state.m_LightMapValue,
                               FastExposure(scene));
    if (auto* data = dynamic_cast<IRenderScene*>(&scene)) data->RenderGroundFast(state, lighting);
  }
  if (graph) {
    graph->DoUpdateFlush();
    // Parts whose triangles are a few pixels or less on screen draw from
    // coarser copies, in perspective views and unless every frame is a
    // fast one (compatibility mode).
    auto* data = dynamic_cast<IRenderScene*>(&scene);
    TirvaneEngineAPI::iTirvaneEngine* engine = data ? data->GetEngine() : nullptr;
    const bool coarser = !state.m_bOrtho && state.m_ViewportHeight > 0 && state.m_FieldOfView > 0.0f &&
                         !(engine && engine->GetCompabilityFlag());
    const float pixelsPerUnit =
        coarser ? state.m_ViewportHeight / (2.0f * std::tan(state.m_FieldOfView * 0.5f * 0.01745329f)) : 0.0f;
    for (const bool transparent : {false, true}) {
      // The sky goes behind the opaque surfaces, which hide most of it, and
      // before the transparent ones, which blend over it.
      if (transparent && m_bLitFastFrame) DrawFastSky(state, scene);
      RavelStateGraph::SGStateNode* root = transparent ? graph->GetTransparentRoot() : graph->GetOpaqueRoot();
      if (root && coarser) m_FastDetail.Swap(*root, state.GetStereoEye(), pixelsPerUnit, &frustum);
      graph->RenderFast(&frustum, eye, transparent, lighting);
      m_FastDetail.Restore();
      if (plugins) plugins->DoRenderFast(scene, state, !transparent);
    }
  } else if (m_bLitFastFrame) {
    DrawFastSky(state, scene);
  }
  if (lighting) m_FastLit.End();
  m_FastGamma.Apply(state.m_ViewportX, state.m_ViewportY, state.m_ViewportWidth, state.m_ViewportHeight,
                    scene.GetRenderingParam().OutputGamma());
  PopMatrices();
}

// ---- off-screen pictures ------------------------------------------------------------------

void CDeferredRenderer::RenderToTexture(SGTextureImage* texture, TirvaneEngineAPI::IShaderState& state,
                                        TirvaneEngineAPI::IScene& scene) {
  if (texture == nullptr || !texture->Validate()) return;
  CRenderTarget target(texture->Width(), texture->Height());
  target.SetAttachment(GL_COLOR_ATTACHMENT0, texture);
  DrawFrameInto(target, state, scene);
}

void CDeferredRenderer::DrawFrameInto(CRenderTarget& target, TirvaneEngineAPI::IShaderState& state,
                                      TirvaneEngineAPI::IScene& scene) {
  if (!m_Depth) m_Depth = new CDepthBuffer(false);
  target.SetDepthBuffer(m_Depth.get());
  if (!m_FrameBuffer->Begin(target)) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  BeginFrame(state, scene);
  Render(state, scene);
  EndFrame();
  m_FrameBuffer->End();
}

void CDeferredRenderer::RenderCubeFaces(CCubeMap* cube, VERTEX3D* centre, unsigned faceSize,
                                        TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state,
                                        bool toImages, int format) {
  if (cube == nullptr || centre == nullptr) return;
  const int size = cube->SetFaceSize(static_cast<int>(faceSize));
  if (size <= 0) return;
  cube->CreateFaces(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, toImages || format != 0);
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 6; ++i) {
    CCubeMapFace* face = cube->GetFace(i);
    if (face == nullptr) continue;
    TirvaneEngineAPI::IShaderState s = state;
    s.SetCamera(*centre, *centre + kFaceViews[i].direction, kFaceViews[i].up);
    s.m_FieldOfView = 90.0f;
    s.m_Mirror.m_bUpdateEnvProbes = false;
    s.m_Mirror.m_bPlanarReflections = true;
    s.SetViewport(0, 0, size, size);
    if (toImages) {
      pixels.assign(static_cast<size_t>(size) * size * 3, 0);
      if (RenderTiledImage(pixels.data(), nullptr, size, size, 4, scene, s) != 0) continue;
      TextureMap* store = face->GetPixelStore();
      for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
          const uint8_t* bgr = pixels.data() + (static_cast<size_t>(row) * size + col) * 3;
          store->SetFloatData(row, col, PixelFloat(bgr[2] / 255.0f, bgr[1] / 255.0f, bgr[0] / 255.0f, 1.0f));
        }
      }
      continue;
    }
    CRenderTarget target(size, size);
    target.SetAttachment(GL_COLOR_ATTACHMENT0, face);
    DrawFrameInto(target, s, scene);
  }
}

HRESULT CDeferredRenderer::RenderTiledImage(void* out, UICallBack* progress, unsigned width, unsigned height,
                                            int factor, TirvaneEngineAPI::IScene& scene,
                                            TirvaneEngineAPI::IShaderState& state, size_t rowStride) {
  if (out == nullptr || !scene.HasRoot()) return E_FAIL;
  // The sides are checked before the tile counts are taken from them, so
  // that a side near the type's limit cannot wrap into a small count.
  constexpr unsigned kMaxSide = kTileSize * kMaxTiles;
  const size_t stride = rowStride ? rowStride : static_cast<size_t>(width) * 3;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      stride < static_cast<size_t>(width) * 3) {
    std::printf("RenderTiledImage: an image of %u x %u (row stride %zu) is refused\n", width, height, stride);
    return E_FAIL;
  }
  const unsigned columns = (width + kTileSize - 1) / kTileSize, rows = (height + kTileSize - 1) / kTileSize;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  // Every tile is cleared to the caller's background, whatever clear colour
  // the drawing of the tile before left behind.
  GLfloat background[4] = {0, 0, 0, 0};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, background);
  const size_t tileRowBytes = static_cast<size_t>(kTileSize) * 3;
  std::vector<uint8_t> strip(static_cast<size_t>(width) * kTileSize * 3);
  std::vector<uint8_t> tile(tileRowBytes * kTileSize);
  CTileCaptureContext capture(kTileSize, kTileSize, tile.data(), static_cast<int>(width), static_cast<int>(height),
                              CTileCaptureContext::kBottomToTop, &scene);
  TirvaneEngineAPI::IShaderState tiled = state;
  tiled.SetImageSize(static_cast<float>(width), static_cast<float>(height));
  tiled.m_bTiling = true;
  tiled.m_SuperSampling = std::clamp(factor, 1, CTileCaptureContext::kMaxFactor);
  // The sun's cascades are fitted once, to the whole image's view, and kept
  // for the prepass and every tile: maps fitted to each tile's own slice
  // have other texel sizes, and shadow edges would step at the seams.
  TirvaneEngineAPI::IShaderState wholeImage = tiled;
  wholeImage.m_TileX = wholeImage.m_TileY = 0;
  wholeImage.m_TileWidth = static_cast<int32_t>(width);
  wholeImage.m_TileHeight = static_cast<int32_t>(height);
  if (!state.m_bColorChannel) {
    if (RavelStateGraph::SGStateGraph* graph = StateGraphOf(scene)) graph->DoUpdateFlush();
    UpdateShadowMaps(wholeImage, scene);
  }
  SlotScope<const TirvaneEngineAPI::IShaderState*> imageShadows(m_pImageShadowState, &wholeImage);
  // The passes that need the whole picture run once, at most 2048 on the
  // longer side, and keep their targets for the tiles.
  if (scene.GetRenderingParam().RenderFlags != 0 && !state.m_bColorChannel && m_Mode == 0 &&
      UsesPassChain(scene)) {
    int w = static_cast<int>(width), h = static_cast<int>(height);
    LimitTargetSize(w, h);
    TirvaneEngineAPI::IShaderState whole = state;
    whole.SetViewport(0, 0, w, h);
    BeginFrame(whole, scene);
    ApplyFixedStates(scene.GetRenderingParam(), whole);
    m_Processor->RunPrepass(scene, whole);
    EndFrame();
  }
  if (progress) progress->SetProgress(0.0f);
  auto* image = static_cast<uint8_t*>(out);
  const size_t stripRowBytes = static_cast<size_t>(width) * 3;
  HRESULT result = 0;
  for (unsigned t = 0; t < rows * columns; ++t) {
    TirvaneEngineAPI::IShaderState s = tiled;
    glClearColor(background[0], background[1], background[2], background[3]);
    if (!capture.BeginTile(tiled.m_SuperSampling)) {
      result = E_FAIL;
      break;
    }
    const int f = capture.Factor();
    s.m_TileX = capture.CurrentColumn() * kTileSize;
    s.m_TileY = capture.CurrentRow() * kTileSize;
    s.m_TileWidth = capture.CurrentWidth();
    s.m_TileHeight = capture.CurrentHeight();
    s.SetViewport(0, 0, f * s.m_TileWidth, f * s.m_TileHeight);
    BeginFrame(s, scene);
    Render(s, scene);
    EndFrame();
    const int column = capture.CurrentColumn(), row = capture.CurrentRow(), h = capture.CurrentHeight();
    const size_t bytes = static_cast<size_t>(capture.CurrentWidth()) * 3;
    capture.EndTile();
    for (int y = 0; y < h; ++y)
      std::memcpy(strip.data() + y * stripRowBytes + column * tileRowBytes, tile.data() + y * tileRowBytes, bytes);
    if (column == static_cast<int>(columns) - 1) {
      for (int y = 0; y < h; ++y)
        std::memcpy(image + (static_cast<size_t>(row) * kTileSize + y) * stride, strip.data() + y * stripRowBytes,
                    stripRowBytes);
    }
    if (progress) progress->StepProgress(1.0f / static_cast<float>(rows * columns));
  }
  if (m_Processor) m_Processor->EndTiled();
  glPopClientAttrib();
  glPopAttrib();
  return result;
}
