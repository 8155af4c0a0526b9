// CEffectsProcessor: targets, pool, values, run modes and the screen quads.

#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/IRenderScene.h"
#include "render/SceneRenderParts.h"
#include "render/effects/ShaderFx.h"
#include "render/stategraph/FastLighting.h"

std::string DescribePass(const char* name, std::initializer_list<int> ids) {
  std::string out = name;
  for (int id : ids) out += " " + std::to_string(id);
  return out;
}

// ---- kept ids -----------------------------------------------------------------

namespace {

std::vector<int>& KeptIds() {
  static std::vector<int> ids;
  return ids;
}

// Texture attributes equal to the asked ones.
bool Matches(SGTextureImage& t, int width, int height, uint32_t internalFormat, uint32_t format, uint32_t type,
             uint32_t glTarget) {
  return t.Width() == width && t.Height() == height && t.InternalFormat() == internalFormat &&
         t.Format() == format && t.DataType() == type && t.GetAttType() == glTarget;
}

}  // namespace

void RegisterKeptTargetId(int id) {
  std::vector<int>& ids = KeptIds();
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

const std::vector<int>& KeptTargetIds() { return KeptIds(); }

void LimitTargetSize(int& width, int& height) {
  const int longer = std::max(width, height);
  if (longer <= CEffectsProcessor::kMaxSide) return;
  const float scale = static_cast<float>(CEffectsProcessor::kMaxSide) / static_cast<float>(longer);
  // A side of at least one pixel keeps one: a sliver stays an image.
  width = std::max(1, static_cast<int>(static_cast<float>(width) * scale));
  height = std::max(1, static_cast<int>(static_cast<float>(height) * scale));
}

// ---- processor ------------------------------------------------------------------

CEffectsProcessor::CEffectsProcessor(TirvaneEngineAPI::IXContext* context) : m_pContext(context) {}

CEffectsProcessor::~CEffectsProcessor() = default;

void CEffectsProcessor::SetSize(int width, int height) {
  LimitTargetSize(width, height);
  if (width != m_Width || height != m_Height) ClearTargets();
  m_Width = width;
  m_Height = height;
}

ref_pointer<SGTextureImage> CEffectsProcessor::NewTexture(int width, int height, uint32_t internalFormat,
                                                          uint32_t format, uint32_t type, uint32_t glTarget) {
  ref_pointer<SGTextureImage> texture = new SGTextureImage(true, glTarget);
  texture->BuildAsFrameBuffer(width, height, internalFormat, format, type, glTarget != GL_TEXTURE_RECTANGLE_ARB);
  ++m_Allocations;
  return texture;
}

ref_pointer<SGTextureImage> CEffectsProcessor::GetSizedTarget(int width, int height, uint32_t internalFormat,
                                                              uint32_t format, uint32_t type, int id,
                                                              uint32_t glTarget) {
  ref_pointer<SGTextureImage>& slot = m_Targets[id];
  if (slot && !Matches(*slot, width, height, internalFormat, format, type, glTarget)) {
    slot = nullptr;
    ++m_Rebuilds;
    std::puts("the format or size changed: rebuilding...");
  }
  if (!slot) slot = NewTexture(width, height, internalFormat, format, type, glTarget);
  return slot;
}

ref_pointer<SGTextureImage> CEffectsProcessor::GetTarget(uint32_t internalFormat, uint32_t format, uint32_t type,
                                                         int id, uint32_t glTarget) {
  return GetSizedTarget(m_Width, m_Height, internalFormat, format, type, id, glTarget);
}

SGTextureImage* CEffectsProcessor::FindTarget(int id) const {
  if (auto it = m_Targets.find(id); it != m_Targets.end() && it->second) return it->second.get();
  if (auto it = m_KeptTargets.find(id); it != m_KeptTargets.end()) return it->second.get();
  return nullptr;
}

void CEffectsProcessor::SetTarget(int id, SGTextureImage* texture) {
  if (texture) m_Targets[id] = texture;
}

ref_pointer<SGTextureImage> CEffectsProcessor::GetTempTarget(int width, int height, uint32_t internalFormat,
                                                             uint32_t format, uint32_t type, uint32_t glTarget) {
  LimitTargetSize(width, height);
  // A texture someone still holds is in use: its contents may have to live
  // beside the new user's, so it is not handed out twice.
  for (const ref_pointer<SGTextureImage>& t : m_TempTextures) {
    if (t->GetRefCount() == 1 && Matches(*t, width, height, internalFormat, format, type, glTarget)) return t;
  }
  m_TempTextures.push_back(NewTexture(width, height, internalFormat, format, type, glTarget));
  return m_TempTextures.back();
}

bool CEffectsProcessor::BindColorTarget(int width, int height, SGTextureImage* texture) {
  CRenderTarget target(width, height);
  target.SetAttachment(GL_COLOR_ATTACHMENT0, texture);
  return m_FrameBuffer.Begin(target);
}

CDepthBuffer* CEffectsProcessor::GetDepthBuffer() {
  if (!m_DepthBuffer) m_DepthBuffer = new CDepthBuffer(true);
  return m_DepthBuffer.get();
}

CDepthBuffer* CEffectsProcessor::GetAADepthBuffer() {
  if (!m_AADepthBuffer) m_AADepthBuffer = new CDepthBuffer(true);
  return m_AADepthBuffer.get();
}

void CEffectsProcessor::ClearValues() {
  m_FloatValues.clear();
  m_IntValues.clear();
}

void CEffectsProcessor::ClearTargets() {
  m_Targets.clear();
  m_TempTextures.clear();
}

void CEffectsProcessor::Reset() {
  ClearValues();
  m_Passes.clear();
  ClearTargets();
  m_KeptTargets.clear();
}

void CEffectsProcessor::AddPass(CSubProcessor* pass) {
  if (pass) m_Passes.emplace_back(pass);
}

void CEffectsProcessor::KeepTargets() {
  for (int id : KeptTargetIds()) m_KeptTargets[id] = FindTarget(id);
}

// ---- run modes ------------------------------------------------------------------

void CEffectsProcessor::ExecutePasses(TirvaneEngineAPI::IScene& scene, int mode) {
  m_RunMode = mode;
  // What the passes of an earlier run said of their layers does not hold
  // for this one.
  for (unsigned id : {IntValueId::kLayerCovered + 4, IntValueId::kLayerCovered + 6,
                      IntValueId::kTransMapCopied, IntValueId::kTransparentRect, IntValueId::kTransparentRect + 1,
                      IntValueId::kTransparentRect + 2, IntValueId::kTransparentRect + 3})
    m_IntValues.erase(id);
  // A copy, so that a pass that rebuilds the chain cannot pull the list
  // from under the loop.
  const std::vector<ref_pointer<CSubProcessor>> passes = m_Passes;
  if (m_RunObserver) m_RunObserver();
  for (const ref_pointer<CSubProcessor>& pass : passes) {
    const bool every = pass->RunsInEveryTile(), whole = pass->NeedsWholeImage();
    const bool runs = mode == kRunFrame || (mode == kRunPrepass && (every || whole)) ||
                      (mode == kRunTile && (every || !whole));
    if (!runs) continue;
    pass->Execute(*this, scene);
    if (m_PassObserver) m_PassObserver(*pass);
  }
}

namespace {
void SetViewport(const TirvaneEngineAPI::IShaderState& s) {
  glViewport(s.m_ViewportX, s.m_ViewportY, s.m_ViewportWidth, s.m_ViewportHeight);
}
}  // namespace

void CEffectsProcessor::Run(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState state) {
  SetViewport(state);
  m_State = state;
  m_KeptTargets.clear();
  ExecutePasses(scene, kRunFrame);
  // What is drawn over the frame (the edit mode's markers, the handles of
  // a tool) meets the scene's depth, as over a fast frame; the passes
  // themselves leave the output's depth as they found it.
  if (m_DepthBuffer)
    m_FrameBuffer.BlitDepth(*m_DepthBuffer, state.m_ViewportX, state.m_ViewportY, state.m_ViewportWidth,
                            state.m_ViewportHeight);
}

void CEffectsProcessor::RunPrepass(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState state) {
  m_State = state;
  m_KeptTargets.clear();
  ClearTargets();
  SetViewport(state);
  ExecutePasses(scene, kRunPrepass);
  KeepTargets();
  ClearTargets();
}

void CEffectsProcessor::RunTile(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState state) {
  m_State = state;
  SetViewport(state);
  ExecutePasses(scene, kRunTile);
}

void CEffectsProcessor::EndTiled() {
  m_KeptTargets.clear();
  ClearTargets();
  m_KeptTargets.clear();
}

// ---- effects --------------------------------------------------------------------

IShaderFx* CEffectsProcessor::GetEffect(TirvaneEngineAPI::IScene& scene, unsigned kind, uint32_t mask) {
  if (m_EffectSource) return m_EffectSource(scene, kind, mask);
  auto* data = dynamic_cast<IRenderScene*>(&scene);
  CShaderManager* shaders = data ? data->GetShaderManager() : nullptr;
  return shaders ? shaders->GetPostShader(kind, mask) : nullptr;
}

// ---- screen quads ---------------------------------------------------------------

namespace {

constexpr float kQuadUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

void PushQuadMatrices() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, 0.1, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void PopQuadMatrices() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace

MATH_LIB::Matrixd CEffectsProcessor::QuadMatrix() {
  // glOrtho(0, 1, 0, 1, 0.1, 100) in row-vector order.
  MATH_LIB::Matrixd m;
  float* p = m.ptr();
  constexpr float n = 0.1f, f = 100.0f;
  std::fill(p, p + 16, 0.0f);
  p[0] = 2.0f;
  p[5] = 2.0f;
  p[10] = -2.0f / (f - n);
  p[12] = -1.0f;
  p[13] = -1.0f;
  p[14] = -(f + n) / (f - n);
  p[15] = 1.0f;
  return m;
}

namespace {

// The quad's four corners from client arrays (positions, unit-0 texture
// coordinates and, when given, unit-1 vectors), with the caller's client
// array state and buffer binding put back afterwards.
void DrawQuadArrays(const float (*unit1)[3]) {
  static constexpr float kCorners[4][3] = {{0, 0, -0.5f}, {1, 0, -0.5f}, {1, 1, -0.5f}, {0, 1, -0.5f}};
  RavelStateGraph::DrawClientQuad(kCorners, kQuadUV, unit1);
}

}  // namespace

void CEffectsProcessor::DrawScreenQuad() {
  glClearColor(1, 1, 1, 1);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  PushQuadMatrices();
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  DrawQuadArrays(nullptr);
  PopQuadMatrices();
}

std::array<VERTEX3D, 4> CEffectsProcessor::QuadRays(const TirvaneEngineAPI::IShaderState& state, bool withRays) {
  const VERTEX3D eye = state.GetStereoEye();
  const float farDistance = state.m_bFixedClipRange ? state.m_FixedFar : state.GetFarPlane();
  const float nearDistance = state.m_bFixedClipRange ? 0.1f : state.GetFarPlane() * state.m_NearRatio;
  const float slice = state.m_bOrtho && !withRays ? 0.0f : (nearDistance + farDistance) * 0.5f;
  const std::array<VERTEX3D, 5> view = state.GetViewCorners(slice);
  std::array<VERTEX3D, 4> corners = {view[1], view[2], view[3], view[4]};
  if (!withRays) return corners;
  const bool mirror = state.GetMirrorPlane() != nullptr;
  const MATH_LIB::Matrixd m = mirror ? state.GetMirrorMatrix() : MATH_LIB::Matrixd();
  const float* e = m.ptr();
  for (VERTEX3D& c : corners) {
    c = c - eye;
    if (c.length() > 0.0f) c = c * (1.0f / c.length());
    if (!mirror) continue;
    const VERTEX3D d = c;
    c = VERTEX3D(d.x * e[0] + d.y * e[4] + d.z * e[8], d.x * e[1] + d.y * e[5] + d.z * e[9],
                 d.x * e[2] + d.y * e[6] + d.z * e[10]);
    // The homogeneous row is taken at the point form of the direction: a
    // direction has no w, and the mirror matrix is affine, so this is 1
    // there and the rays stay finite.
    const float w = d.x * e[3] + d.y * e[7] + d.z * e[11] + e[15];
    if (w != 0.0f) c = c * (1.0f / w);
  }
  return corners;
}

void CEffectsProcessor::DrawQuadWithRays(const TirvaneEngineAPI::IShaderState& state, bool withRays,
                                         const float* colour) {
  const std::array<VERTEX3D, 4> rays = QuadRays(state, withRays);
  PushQuadMatrices();
  if (colour) {
    glColor4f(colour[0], colour[1], colour[2], colour[3]);
  } else {
    glColor4f(1, 1, 1, 1);
  }
  float unit1[4][3];
  for (int i = 0; i < 4; ++i) {
    unit1[i][0] = rays[i].x;
    unit1[i][1] = rays[i].y;
    unit1[i][2] = rays[i].z;
  }
  DrawQuadArrays(unit1);
  PopQuadMatrices();
}
