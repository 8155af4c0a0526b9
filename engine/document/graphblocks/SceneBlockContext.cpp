#include "document/graphblocks/SceneBlockContext.h"

#include <map>

#include "scenegraph/nodes/SGVisitor.h"

namespace FileSerializer {

SceneBlockContext::SceneBlockContext(MaterialMap& materials, GeometryMap& geometries, ComponentList& components,
                                     SGTextureManager& textures, TirvaneEngineAPI::IScene* scene)
    : m_Materials(materials),
      m_Geometries(geometries),
      m_Components(components),
      m_Textures(textures),
      m_pScene(scene) {}

SGNode* SceneBlockContext::Root() {
  if (m_pRoot == nullptr && m_pScene != nullptr) return m_pScene->GetRoot();
  return m_pRoot;
}

namespace {

const std::string& NameOf(const SGAdvanceMaterial& material) { return material.m_Name; }
const std::string& NameOf(const SGGeometry& geometry) { return geometry.m_Name; }
const std::string& NameOf(const SGTextureImage& texture) { return texture.GetName(); }

}  // namespace

template <class T>
void SceneBlockContext::SaveNames<T>::Add(T* object) {
  if (object == nullptr || !seen.insert(object).second) return;
  order.emplace_back(object);
}

template <class T>
void SceneBlockContext::SaveNames<T>::AssignNames() {
  std::set<std::string> used;
  for (const auto& object : order) used.insert(NameOf(*object));
  std::set<std::string> claimed;
  // The next suffix to try per name: every smaller one is taken already, so
  // each name is found in a step or two however many objects share it.
  std::map<std::string, int> nextSuffix;
  for (const auto& object : order) {
    const std::string& own = NameOf(*object);
    if (claimed.insert(own).second) {
      names[object.get()] = own;
      continue;
    }
    int& k = nextSuffix.try_emplace(own, 2).first->second;
    std::string unique;
    for (;; ++k) {
      unique = own + " (" + std::to_string(k) + ")";
      if (used.count(unique) == 0) break;
    }
    ++k;
    used.insert(unique);
    names[object.get()] = unique;
  }
}

void SceneBlockContext::CollectFromTree(SGNode* node, std::set<SGNode*>& walked) {
  if (node == nullptr) return;
  VisitSubtree(*node, [&](SGNode& n) {
    // A reference node shares its original's content: walk that once.
    SGNode* content = n.GetOriNode();
    if (!walked.insert(content).second) return false;
    m_MaterialNames.Add(content->Material().get());
    if (auto* renderable = dynamic_cast<SGRenderable*>(content)) m_GeometryNames.Add(renderable->Geometry().get());
    return true;
  });
}

void SceneBlockContext::BuildSaveNames() {
  if (m_bNamesBuilt) return;
  m_bNamesBuilt = true;
  // The libraries are refreshed from the tree once per save, before anything
  // is named.
  if (rebuildGeometryLib) rebuildGeometryLib();
  if (rebuildMaterialLib) rebuildMaterialLib();
  for (const auto& [name, material] : m_Materials) m_MaterialNames.Add(material.get());
  for (const auto& [name, geometry] : m_Geometries) m_GeometryNames.Add(geometry.get());
  std::set<SGNode*> walked;
  CollectFromTree(Root(), walked);
  for (const auto& component : m_Components) CollectFromTree(component.get(), walked);
  m_MaterialNames.AssignNames();
  m_GeometryNames.AssignNames();
}

const std::vector<ref_pointer<SGAdvanceMaterial>>& SceneBlockContext::MaterialsToSave() {
  BuildSaveNames();
  return m_MaterialNames.order;
}

const std::vector<ref_pointer<SGGeometry>>& SceneBlockContext::GeometriesToSave() {
  BuildSaveNames();
  return m_GeometryNames.order;
}

template <class T>
std::string SceneBlockContext::SaveNames<T>::Of(const T* object) const {
  auto it = names.find(object);
  return it == names.end() ? NameOf(*object) : it->second;
}

std::string SceneBlockContext::SavedName(SGAdvanceMaterial* material) {
  if (material == nullptr) return {};
  BuildSaveNames();
  return m_MaterialNames.Of(material);
}

std::string SceneBlockContext::SavedName(SGGeometry* geometry) {
  if (geometry == nullptr) return {};
  BuildSaveNames();
  return m_GeometryNames.Of(geometry);
}

void SceneBlockContext::NameTextures(const std::vector<ref_pointer<SGTextureImage>>& textures) {
  m_TextureNames = {};
  for (const auto& texture : textures) m_TextureNames.Add(texture.get());
  m_TextureNames.AssignNames();
}

std::string SceneBlockContext::SavedName(SGTextureImage* texture) {
  return texture == nullptr ? std::string() : m_TextureNames.Of(texture);
}

SGAdvanceMaterial* SceneBlockContext::FindMaterial(const std::string& name) {
  auto it = m_Materials.find(name);
  return it == m_Materials.end() ? nullptr : it->second.get();
}

SGGeometryTri* SceneBlockContext::FindGeometryTri(const std::string& name) {
  auto it = m_Geometries.find(name);
  return it == m_Geometries.end() ? nullptr : AsGeometryTri(it->second.get());
}

}  // namespace FileSerializer
