#include "scenegraph/SGTextureManager.h"

#include <cstdio>

#include "api/IScene.h"
#include "foundation/UICallBack.h"
#include "scenegraph/SGAdvanceMaterial.h"
#include "scenegraph/SGNode.h"

SGTextureManager::SGTextureManager(std::function<bool()> contextReady) : m_ContextReady(std::move(contextReady)) {}

bool SGTextureManager::AddTexture(SGTextureImage* texture) {
  if (texture == nullptr || m_Listed.count(texture) != 0) return false;
  if (texture->GetName().empty()) {
    char name[64];
    std::snprintf(name, sizeof name, "unnamed texture %d", m_UnnamedCount++);
    texture->SetName(name);
  }
  m_Textures.emplace_back(texture);
  m_Listed.insert(texture);
  return true;
}

SGTextureImage* SGTextureManager::FindTexture(const std::string& name) const {
  for (const auto& texture : m_Textures) {
    if (texture->GetName() == name) return texture.get();
  }
  return nullptr;
}

void SGTextureManager::ClearScene() {
  m_Textures.clear();
  m_Listed.clear();
}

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
  TirvaneEngineAPI::RenIncList all;
  scene->CollectAllRenIncs(all, true);
  for (const auto& instance : all) {
    SGRenderable* renderable = instance ? instance->GetRenderable() : nullptr;
    if (renderable != nullptr && scene->IsGround(renderable)) {
      CollectNodeTextures(renderable, kAllTextureBits, {});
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
