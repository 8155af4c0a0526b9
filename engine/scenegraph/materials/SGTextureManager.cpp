#include "scenegraph/materials/SGTextureManager.h"

#include <cstdio>

#include "api/IScene.h"
#include "foundation/system/UICallBack.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"

SGTextureManager::SGTextureManager(std::function<bool()> contextReady, std::function<SGNode*()> ground)
    : m_ContextReady(std::move(contextReady)), m_Ground(std::move(ground)) {}

bool SGTextureManager::AddTexture(SGTextureImage* texture) {
  if (texture == nullptr || m_Listed.count(texture) != 0) return false;
  if (texture->GetName().empty()) {
    char name[64];
    std::snprintf(name, sizeof name, "unnamed texture %d", m_UnnamedCount++);
    texture->SetName(name);
  }
  m_Textures.emplace_back(texture);
  m_Listed.insert(texture);
  texture->m_nListed.fetch_add(1, std::memory_order_relaxed);
  if (m_bSamplingSet) texture->SetSampling(m_Sampling);
  if (m_bIndexValid) m_ByName.try_emplace(texture->GetName(), texture);
  return true;
}

void SGTextureManager::SetSampling(const TextureSampling& sampling) {
  m_Sampling = sampling;
  m_bSamplingSet = true;
  for (const auto& texture : m_Textures) texture->SetSampling(sampling);
}

SGTextureImage* SGTextureManager::FindTexture(const std::string& name) const {
  const uint64_t renames = SGTextureImage::s_listedRenames.load(std::memory_order_relaxed);
  if (!m_bIndexValid || renames != m_IndexedRenames) {
    m_ByName.clear();
    for (const auto& texture : m_Textures) m_ByName.try_emplace(texture->GetName(), texture.get());
    m_IndexedRenames = renames;
    m_bIndexValid = true;
  }
  auto it = m_ByName.find(name);
  return it == m_ByName.end() ? nullptr : it->second;
}

void SGTextureManager::ClearScene() {
  for (const auto& texture : m_Textures) texture->m_nListed.fetch_sub(1, std::memory_order_relaxed);
  m_Textures.clear();
  m_Listed.clear();
  m_ByName.clear();
}

SGTextureManager::~SGTextureManager() { ClearScene(); }

void SGTextureManager::CollectNodeTextures(SGNode* node, unsigned mask, const std::vector<SGNode*>&) {
  if (node == nullptr) return;
  if (SGAdvanceMaterial* material = node->Material().get()) {
    for (unsigned bit : {0x2u, 0x8u, 0x100u}) {
      if (mask & bit) AddTexture(material->GetComponentTex(bit));
    }
    if ((material->m_FeatureMask & MaterialFeature::kTexListDriver) && material->m_TexListDriver) {
      for (const auto& texture : material->m_TexListDriver->QueryAllTextures()) AddTexture(texture.get());
    }
  }
  for (auto& [type, attachment] : node->Attatches()) {
    if (!attachment) continue;
    for (const auto& texture : attachment->GetAttTextures()) AddTexture(texture.get());
  }
}

void SGTextureManager::CollectSceneTextures(TirvaneEngineAPI::IScene* scene) {
  if (scene == nullptr) return;
  if (m_Ground) {
    // The ground alone, without an instance for every path of the tree.
    CollectNodeTextures(m_Ground(), kAllTextureBits, {});
  } else {
    TirvaneEngineAPI::RenIncList all;
    scene->CollectAllRenIncs(all, true);
    for (const auto& instance : all) {
      SGRenderable* renderable = instance ? instance->GetRenderable() : nullptr;
      if (renderable != nullptr && scene->IsGround(renderable)) {
        CollectNodeTextures(renderable, kAllTextureBits, {});
      }
    }
  }
  std::vector<SGNode*> path;
  CollectSubTreeTextures(scene->GetRoot(), path);
}

void SGTextureManager::CollectSubTreeTextures(SGNode* node, std::vector<SGNode*>& path) {
  if (node == nullptr) return;
  SGTextureCollector collector(*this);
  collector.NodePath() = path;
  node->accept(collector);
}

void SGTextureManager::BuildGLTextures(UICallBack* progress, bool pageOut) {
  if (!m_ContextReady || !m_ContextReady() || m_Textures.empty()) return;
  const float step = 1.0f / static_cast<float>(m_Textures.size());
  for (const auto& texture : m_Textures) {
    if (progress != nullptr) progress->StepProgress(step);
    texture->BuildGLTextureObj(false, false, pageOut);
  }
}

void SGTextureManager::UpdateTextureList(TirvaneEngineAPI::IScene* scene, UICallBack* progress, bool pageOut) {
  ClearScene();
  CollectSceneTextures(scene);
  BuildGLTextures(progress, pageOut);
}

void SGTextureCollector::apply(SGNode& node) {
  m_Manager.CollectNodeTextures(&node, SGTextureManager::kAllTextureBits, m_NodePath);
  traverse(node);
}
