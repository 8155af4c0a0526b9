// CShaderManager: the variant caches (declared with the scene's render parts).
// It makes the variants of every effect kind, so it lives above them all.
#include "objects/AttachmentIndex.h"
#include "render/DefferedEng/ShaderClass/ShaderDeferred.h"
#include "render/DefferedEng/ShaderClass/ShaderFinOutput.h"
#include "render/IRenderScene.h"
#include "render/IShaderState.h"
#include "render/SceneRenderParts.h"
#include "render/ShaderStateMask.h"
#include "render/effects/ShaderForward.h"

CShaderManager::CShaderManager(TirvaneEngineAPI::IXContext* context) : m_pContext(context) {}

CShaderManager::~CShaderManager() = default;

void CShaderManager::OnChange(DWORD flags) {
  for (auto& [key, variant] : m_Geometry)
    if (auto* forward = dynamic_cast<IShaderForward*>(variant.get())) forward->UpdateExtraState(flags);
  if (flags == 0xFFFFFFFFu) m_Geometry.clear();
}

// Variants of a GL context that is gone are dropped, never used: their
// holders release them and the next requests build anew.
void CShaderManager::ForgetVariantsOfAnEarlierContext() {
  if (m_Built.IsLive()) return;
  m_Geometry.clear();
  m_FullScreen.clear();
  m_Built.Renew();
}

IShaderFx* CShaderManager::FindGeometry(uint64_t key, unsigned kind, const TirvaneEngineAPI::AttIncList& clips) const {
  auto [first, last] = m_Geometry.equal_range(key);
  for (auto it = first; it != last; ++it) {
    IShaderFx* variant = it->second.get();
    auto* forward = dynamic_cast<CShaderForwardBase*>(variant);
    if (!forward || forward->GetType() != kind) continue;
    if (kind == ShaderKind::kGenSM || IsSameAttIncList(forward->ClipPlanes(), clips)) return variant;
  }
  return nullptr;
}

void CShaderManager::InsertGeometry(uint64_t key, IShaderFx* variant) {
  if (m_Geometry.size() >= m_GeometryLimit) m_Geometry.clear();
  m_Geometry.emplace(key, ref_pointer<IShaderFx>(variant));
}

IShaderForward* CShaderManager::GetForwardShader(unsigned kind, uint32_t localState,
                                                 const TirvaneEngineAPI::AttIncList& clips,
                                                 TirvaneEngineAPI::IShaderState& state) {
  const uint32_t mask = StateFromGStateLState(state, localState);
  if (m_ForwardSource) return m_ForwardSource(kind, mask, clips, state);
  if (!m_bEffectsOn || !m_pContext || (kind != ShaderKind::kTransForward && kind != ShaderKind::kGBuffer))
    return nullptr;
  ForgetVariantsOfAnEarlierContext();
  const uint64_t key = Key(mask, kind);
  IShaderFx* found = FindGeometry(key, kind, clips);
  if (!found) {
    CShaderForwardBase* made = nullptr;
    if (kind == ShaderKind::kGBuffer)
      made = new CShaderGBuffer(mask, clips, m_pScene, m_pContext);
    else
      made = new CShaderTransForward(mask, clips, m_pScene, m_pContext);
    InsertGeometry(key, made);
    made->CreateShader();
    found = made;
  }
  return dynamic_cast<IShaderForward*>(found);
}

CShaderGenSM* CShaderManager::GenSMFor(uint32_t mask) {
  if (!m_bEffectsOn || !m_pContext) return nullptr;
  ForgetVariantsOfAnEarlierContext();
  const uint64_t key = Key(mask, ShaderKind::kGenSM);
  IShaderFx* found = FindGeometry(key, ShaderKind::kGenSM, {});
  if (!found) {
    auto* made = new CShaderGenSM(mask, m_pScene, {}, m_pContext);
    InsertGeometry(key, made);
    made->CreateShader();
    found = made;
  }
  return static_cast<CShaderGenSM*>(found);
}

CShaderGenSM* CShaderManager::GetShaderGenSM(uint32_t localState, TirvaneEngineAPI::IShaderState& state) {
  return GenSMFor(StateFromGStateLState(state, localState));
}

IShaderForward* CShaderManager::GetShaderGenSMForShader(IShaderForward* shader, TirvaneEngineAPI::IShaderState& state) {
  if (!shader) return nullptr;
  const uint32_t mask = shader->GetMask() & ShaderStateBit::kShadowMapVariant;
  if (m_ForwardSource) return m_ForwardSource(ShaderKind::kGenSM, mask, {}, state);
  return GenSMFor(mask);
}

IShaderFx* CShaderManager::GetPostShader(unsigned kind, uint32_t mask) {
  ForgetVariantsOfAnEarlierContext();
  const uint64_t key = Key(mask, kind);
  auto it = m_FullScreen.find(key);
  if (it != m_FullScreen.end()) return it->second.get();
  if (!m_pContext) return nullptr;
  auto* scene = dynamic_cast<IRenderScene*>(m_pScene);
  IShaderFx* made = nullptr;
  if (kind == SHADER_DEFF_SUN_LIGHT)
    made = new CShaderDeffSunLight(mask, m_pContext, scene);
  else if (kind == SHADER_DEFF_LIGHT)
    made = new CShaderDeffLight(mask, m_pContext, scene);
  else
    made = NewPostShader(kind, mask, m_pContext, scene);
  if (!made) return nullptr;
  m_FullScreen.emplace(key, ref_pointer<IShaderFx>(made));
  made->CreateShader();
  return made;
}

TirvaneEngineAPI::ShaderCache& CShaderManager::StateCache() {
  m_StateCache.clear();
  for (const auto& [key, shader] : m_FullScreen) m_StateCache.emplace(key, shader.get());
  return m_StateCache;
}

TirvaneEngineAPI::ShaderCache& CShaderManager::EffectCache() {
  m_EffectCache.clear();
  for (const auto& [key, shader] : m_Geometry) m_EffectCache.emplace(key, shader.get());
  return m_EffectCache;
}
