#pragma once
// What the scene-graph blocks of one load or save work on: the scene's
// material, geometry and component libraries, its texture manager, the root
// node, and the names under which materials and geometries are saved.
//
// Blocks refer to materials, geometries and textures by name. Two different
// objects may carry the same name in memory; a save gives every object after
// the first of a name a name of its own ("<name> (2)", "<name> (3)", ...) in
// the file, so that a reload does not merge them. Names in memory are never
// changed by a save.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/IScene.h"
#include "document/stream/SerializeBlock.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureManager.h"

namespace FileSerializer {

using MaterialMap = TirvaneEngineAPI::MaterialMap;
using GeometryMap = std::map<std::string, ref_pointer<SGGeometry>>;
using ComponentList = std::vector<ref_pointer<SGNode>>;

class SceneBlockContext {
 public:
  // Makes the block of an object that another part of the file owns (the
  // shader animation state, 54) for a node. When saving it returns null unless
  // the node has such an object; when loading it creates the object on the
  // node and returns the block that reads it.
  using NodeBlockFactory = std::function<CSerializeBlock*(SGNode& node, short id, bool saving)>;

  // Every reference must outlive the transfer. scene may be null: texture
  // collection then walks the root node alone.
  SceneBlockContext(MaterialMap& materials, GeometryMap& geometries, ComponentList& components,
                    SGTextureManager& textures, TirvaneEngineAPI::IScene* scene = nullptr);

  MaterialMap& Materials() { return m_Materials; }
  GeometryMap& Geometries() { return m_Geometries; }
  ComponentList& Components() { return m_Components; }
  SGTextureManager& Textures() { return m_Textures; }
  TirvaneEngineAPI::IScene* Scene() { return m_pScene; }

  // The root node of the tree being saved (the scene's when not set).
  void SetRoot(SGNode* root) { m_pRoot = root; }
  SGNode* Root();

  // Steps of the scene object (each may be empty): the two rebuilds run once
  // per save before the first name is given out; the replacement runs when
  // the component library is written or read.
  std::function<void()> rebuildMaterialLib;
  std::function<void()> rebuildGeometryLib;
  std::function<void()> replaceOriginalsByRefs;

  // Further node child blocks by id (54 shader animation state).
  std::map<short, NodeBlockFactory> nodeBlocks;

  // ---- saving -------------------------------------------------------------
  // The materials and geometries a save writes, each once: the library's
  // entries in name order, then those of the tree and the component library
  // that the library lacks, in tree order (through reference nodes to their
  // originals). Built on first use.
  const std::vector<ref_pointer<SGAdvanceMaterial>>& MaterialsToSave();
  const std::vector<ref_pointer<SGGeometry>>& GeometriesToSave();
  // The name a save writes for the object (its own name unless another
  // object took that name first).
  std::string SavedName(SGAdvanceMaterial* material);
  std::string SavedName(SGGeometry* geometry);
  // Names the textures a save writes (the texture manager's list, in its
  // order); until then every texture is saved under its own name.
  void NameTextures(const std::vector<ref_pointer<SGTextureImage>>& textures);
  std::string SavedName(SGTextureImage* texture);

  // ---- loading ------------------------------------------------------------
  SGAdvanceMaterial* FindMaterial(const std::string& name);
  SGGeometryTri* FindGeometryTri(const std::string& name);

 private:
  template <class T>
  struct SaveNames {
    std::vector<ref_pointer<T>> order;
    std::map<const T*, std::string> names;
    std::set<const T*> seen;
    void Add(T* object);
    // The first object of each name keeps it; later ones get the first free
    // "<name> (k)", free of every name in the list.
    void AssignNames();
    std::string Of(const T* object) const;
  };
  void BuildSaveNames();
  void CollectFromTree(SGNode* node, std::set<SGNode*>& walked);

  MaterialMap& m_Materials;
  GeometryMap& m_Geometries;
  ComponentList& m_Components;
  SGTextureManager& m_Textures;
  TirvaneEngineAPI::IScene* m_pScene;
  SGNode* m_pRoot = nullptr;
  bool m_bNamesBuilt = false;
  SaveNames<SGAdvanceMaterial> m_MaterialNames;
  SaveNames<SGGeometry> m_GeometryNames;
  SaveNames<SGTextureImage> m_TextureNames;
};

}  // namespace FileSerializer
