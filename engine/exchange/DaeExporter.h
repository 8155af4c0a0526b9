#pragma once
// The COLLADA export of a scene with its baked lightmaps: one document
// (".dae") and the PNG files of its textures in a folder beside it.
//
//   DocumentExporter  the document, its asset record, the order of the steps
//                     and the save; the one id counter ("BakeID1", ...)
//   NodeExporter      the visual scene, nodes, matrices, node references
//                     (their holders go into the node library; baked copies
//                     are written in full) and instances
//   GeometryExporter  one library geometry per exported renderable node
//   MaterialExporter  effects, materials, lightmaps turned into ambient
//                     textures, colour textures and the PNG files
//
// One export is one object life: construct, Export once, drop. The document
// and the PNG files are written beside their targets and moved into place
// only when all are complete, so a failed export leaves the earlier export
// as it was, pictures included; the PNG files go only into the
// export's own folder (the document's name without its extension) and are
// numbered, so no name from the scene reaches a file name.
//
// The system's own loader reads such a document back: the authoring tool
// "Tirvane" marks it, node references name their holders, and the ambient
// channel read through coordinate set 1 carries the lightmap.
//
// Threads: the calling (UI) thread; one export at a time per exporter.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/collada/ColladaDocument.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

class BakeInfo;
class SGAdvanceMaterial;
class SGGeometry;
class SGNode;
class SGTextureImage;
class TextureMap;
class UICallBack;
namespace TirvaneEngineAPI {
class IScene;
class iTirvaneEngine;
}  // namespace TirvaneEngineAPI

class DocumentExporter;

class BaseExporter : public Refobj {
 public:
  explicit BaseExporter(DocumentExporter& owner) : m_Owner(owner) {}

 protected:
  DocumentExporter& m_Owner;
};

// How the material written for one node reads its texture coordinates.
struct MaterialBinding {
  bool diffuseBound = false;   // a diffuse or colour texture reads set 0
  bool lightmapBound = false;  // the lightmap texture reads set 1
  std::string material;        // the library material's id
};

class MaterialExporter : public BaseExporter {
 public:
  using BaseExporter::BaseExporter;

  // The material of a baked occurrence: a copy of the node's material with
  // the lightmap as its ambient texture. Nothing for a record without a
  // lightmap, a lightmap of a format without a conversion, or a node
  // without a material.
  void ExportBakedMaterial(SGNode* node, BakeInfo* bakeInfo);
  // One library material and effect for the node; the binding is recorded.
  void ExportMaterial(SGNode* node, SGAdvanceMaterial* material, MaterialBinding binding, bool colourTexture);
  // The binding recorded for the node, or null.
  const MaterialBinding* FindBinding(SGNode* node) const;
  // Forgets the node's binding (before the node is written again for
  // another occurrence).
  void ForgetBinding(SGNode* node) { m_Bindings.erase(node); }
  // The texture-coordinate bindings of a material instance.
  static void BindVertexInputs(Collada::InstanceMaterial& instance, const MaterialBinding& binding);

 private:
  struct Conversion {
    ref_pointer<TextureMap> target;  // null: the lightmap is written as it is
    bool blend = false;
  };
  void MakeLightmapMaterial(const Conversion& conversion, TextureMap* lightmap, SGNode* node);
  void ApplyLightmap(SGNode* node, SGAdvanceMaterial* lightmapMaterial);
  void WriteEffect(Collada::CommonProfile& profile, SGAdvanceMaterial& material, MaterialBinding& binding,
                   bool colourTexture);
  bool AddTexture(int channel, SGTextureImage* texture, Collada::CommonProfile& profile);
  void AddColorTexture(Collada::CommonProfile& profile, const float colour[4]);
  // The id of the library image written for the texture, "" when none.
  std::string ExportImage(SGTextureImage* texture);

  std::unordered_map<std::string, std::string> m_Images;  // texture key -> image id
  std::unordered_map<TextureMap*, Conversion> m_LightmapConversions;
  std::unordered_map<SGNode*, MaterialBinding> m_Bindings;
  std::unordered_map<TextureMap*, ref_pointer<SGAdvanceMaterial>> m_LightmapMaterials;
  std::map<std::array<float, 4>, int> m_Colors;  // colour -> its number, in order of first use
  // Made for the export only; kept alive while their images may be asked for.
  std::vector<ref_pointer<SGTextureImage>> m_MadeTextures;
  int m_ImageCounter = -1;
  int m_AmbientCounter = -1;
  int m_ColorCounter = -1;
};

class GeometryExporter : public BaseExporter {
 public:
  using BaseExporter::BaseExporter;

  // Adds one library geometry for the node's triangle geometry; its id, or
  // "" when the node or geometry is null or not made of triangles.
  std::string ExportGeometry(SGNode* node, SGGeometry* geometry, BakeInfo* bakeInfo);
  // The material instances of a geometry instance of the node.
  void BindMaterialInstances(SGNode* node, Collada::Instance& instance);
};

class NodeExporter : public BaseExporter {
 public:
  using BaseExporter::BaseExporter;

  void SetRoot(SGNode* root) { m_Root = root; }
  // Export only these nodes (each with its subtree and its local matrix)
  // in place of the root's children.
  void SetSelection(const std::vector<SGNode*>& nodes) { m_Selection = nodes; }
  // The holder id of every node that a reference node in the tree shows,
  // unless that content is baked: each baked copy has its own lightmap
  // coordinates, which a shared geometry cannot carry, so such a reference
  // node is written out in full.
  void CollectReferences(SGNode* node);
  // The visual scene "ColladaScene" with the root's children, and the
  // holders of the referenced nodes in the node library.
  void ExportVisualScenes();
  // One node and its subtree; path holds the nodes from the root to the
  // node's parent (the occurrence's path, through reference nodes).
  Collada::Node ExportNode(SGNode* node, std::vector<SGNode*>& path);
  static void WriteTransform(SGNode* node, Collada::Node& target);
  // The bake record of the occurrence at path (root first, the renderable
  // last), or null.
  static BakeInfo* FindBakeInfo(const std::vector<SGNode*>& path, SGGeometry* geometry);
  // Whether a renderable in the content of the node (through nested
  // reference nodes too) has a bake record with a lightmap.
  bool IsBakedContent(SGNode* content);

 private:
  SGNode* m_Root = nullptr;
  std::vector<SGNode*> m_Selection;
  std::unordered_map<SGNode*, bool> m_BakedContent;
  struct Holder {
    int order = 0;  // the holder's id number, for a stable document order
    std::string id;
  };
  std::unordered_map<SGNode*, Holder> m_References;
};

class DocumentExporter : public Refobj {
 public:
  DocumentExporter(TirvaneEngineAPI::iTirvaneEngine* engine, UICallBack* callback, TirvaneEngineAPI::IScene* scene);
  ~DocumentExporter() override;
  DocumentExporter(const DocumentExporter&) = delete;
  DocumentExporter& operator=(const DocumentExporter&) = delete;

  // 0, or E_FAIL when a texture or the document could not be written (the
  // reason in GetError). ".dae" is appended to a path without it.
  HRESULT Export(const char* path);
  // The same for a selection of the scene's nodes: each becomes a node of
  // the visual scene with its subtree, its local matrix and the lightmaps of
  // its occurrences in the scene.
  HRESULT ExportNodes(const char* path, const std::vector<SGNode*>& nodes);
  const std::string& GetError() const { return m_Error; }

  // ---- for the library exporters ----
  std::string MakeId();
  int LastIdNumber() const { return m_IdCounter; }
  Collada::Document& Document() { return m_Document; }
  GeometryExporter& Geometries() { return *m_GeometryExporter; }
  MaterialExporter& Materials() { return *m_MaterialExporter; }
  // The folder of the PNG files and the document's file name.
  const std::string& ImageFolder() const { return m_ImageFolder; }
  // Where the PNG files are written during the export; they move into the
  // image folder only once the document is complete.
  const std::string& StagingFolder() const { return m_StagingFolder; }
  const std::string& ImageFolderName() const { return m_ImageFolderName; }
  const std::string& DocumentFileName() const { return m_DocumentFileName; }
  // Records a PNG file written into the staging folder.
  void Staged(const std::string& file) { m_StagedImages.push_back(file); }
  // Records the first failure of the export.
  void Fail(const std::string& why);

 private:
  void WriteAsset();
  // The staged document and PNG files into their places; false (with the
  // reason recorded) when one could not be moved.
  bool Publish(const std::string& stagedDocument, const std::string& savePath);

  Collada::Document m_Document;
  std::unique_ptr<GeometryExporter> m_GeometryExporter;
  std::unique_ptr<MaterialExporter> m_MaterialExporter;
  std::unique_ptr<NodeExporter> m_NodeExporter;
  int m_IdCounter = 0;
  TirvaneEngineAPI::IScene* m_Scene;
  UICallBack* m_Callback;
  TirvaneEngineAPI::iTirvaneEngine* m_Engine;
  std::string m_Path;
  std::string m_ImageFolder;
  std::string m_StagingFolder;
  std::vector<std::string> m_StagedImages;  // file names in the staging folder
  std::string m_ImageFolderName;
  std::string m_DocumentFileName;
  std::vector<SGNode*> m_Selection;
  std::string m_Error;
};

// The folder of an export's PNG files: the document's path with the file
// name's extension taken off ("out/scene.dae" -> "out/scene"); a dot in a
// folder name above it is kept.
std::string DaeImageFolder(const std::string& documentPath);
// A relative file name as a URI path: every byte but letters, digits, '/',
// '-', '_', '.' and '~' escaped as %XX.
std::string EscapeUriPath(const std::string& path);
