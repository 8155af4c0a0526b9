// SceneData: the effect lookups forwarded to the scene's shader cache, the
// sky-texture services and the texture refresh. UI thread only.

#include <atomic>
#include <cstdio>

#include "api/iTirvaneEngine.h"
#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "render/GroundSkyDom.h"
#include "render/SceneRenderParts.h"
#include "render/effects/ShaderForward.h"
#include "scenegraph/materials/SGTextureManager.h"

using namespace TirvaneEngineAPI;

namespace {

IShaderFx* AsEffect(IShaderForward* forward) { return dynamic_cast<IShaderFx*>(forward); }

}  // namespace

// ---- effects ------------------------------------------------------------------------

CShaderEffect* SceneData::EffectHandle(IShaderFx* effect) { return reinterpret_cast<CShaderEffect*>(effect); }

IShaderFx* SceneData::EffectOf(CShaderEffect* handle) { return reinterpret_cast<IShaderFx*>(handle); }

CShaderEffect* SceneData::GetShaderForMaterial(SGAdvanceMaterial*, unsigned long state, IShaderState* renderState) {
  if (!renderState || !m_ShaderManager) return nullptr;
  return EffectHandle(m_ShaderManager->GetShaderGenSM(static_cast<uint32_t>(state), *renderState));
}

CShaderEffect* SceneData::GetShaderVariant(int kind, unsigned long mask, int) {
  if (!m_ShaderManager) return nullptr;
  return EffectHandle(m_ShaderManager->GetPostShader(static_cast<unsigned>(kind), static_cast<uint32_t>(mask)));
}

CShaderEffect* SceneData::GetShaderForState(int kind, int mask, const std::vector<std::string>&,
                                            IShaderState* renderState) {
  if (!renderState || !m_ShaderManager) return nullptr;
  // The variants take their clip planes from the state graph's effect
  // nodes; a lookup from outside asks for the variant without clip planes.
  return EffectHandle(AsEffect(m_ShaderManager->GetForwardShader(static_cast<unsigned>(kind),
                                                                 static_cast<uint32_t>(mask), {}, *renderState)));
}

// ---- sky ----------------------------------------------------------------------------

void SceneData::UpdateSkyCubeMap() {
  static std::atomic<bool> s_told{false};
  if (!s_told.exchange(true)) std::printf("cube map updates are switched off for now\n");
  if (m_SkyDom) m_SkyDom->UpdateCubeMap();
}

ref_pointer<SGTextureImage> SceneData::GetSkyTexture() {
  return m_SkyDom ? m_SkyDom->SkyTexture() : ref_pointer<SGTextureImage>();
}

void SceneData::SetSkyTextures(ref_pointer<SGTextureImage> texture) {
  if (!m_SkyDom) return;
  m_SkyDom->SkyTexture() = texture;
  m_TextureManager->UpdateTextureList(this, nullptr, false);
  Notify(SceneChange::kRenderables);
}

ref_pointer<SGTextureImage> SceneData::LoadSkyTexture(std::string name) {
  return m_SkyDom ? m_SkyDom->LoadSkyTexture(name) : ref_pointer<SGTextureImage>();
}

// ---- textures -----------------------------------------------------------------------

void SceneData::RefreshTextures() {
  m_TextureManager->UpdateTextureList(this, m_pCallback, true);
  if (m_pEngine) m_pEngine->UpdateTexImgLists(this, true);
}
