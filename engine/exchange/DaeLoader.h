#pragma once
// CDaeLoader: turns one COLLADA document into engine objects: texture
// images, materials with their kinds and texture slots, the light table,
// unindexed triangle geometry, and one SGNode tree with its instances,
// resolved node references, lights, start view, probes and light maps.
//
// One loader serves one document: construct, Load once, take GetRoot, drop.
// Load builds everything before it touches the scene: a document that cannot
// be read, or is malformed, makes Load return false with GetError set and
// leaves the scene as it was. On success the probes go into the scene.
//
// Frames: a Y-up (or X-up) document is turned to Z-up, and the document's
// unit is taken to metres, for vertices, normals, node transforms, lights,
// probes and the start view alike. The system's own exports ("Tirvane" as
// authoring tool) hold engine coordinates and are not scaled.
//
// Threads: the calling (UI) thread.

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/DaeSceneObjects.h"
#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

class UICallBack;
class SGTextureImage;
namespace TirvaneEngineAPI {
class IScene;
class iTirvaneEngine;
}  // namespace TirvaneEngineAPI
namespace Collada {
class Document;
struct CommonProfile;
struct Geometry;
struct Node;
struct Instance;
struct Technique;
}  // namespace Collada

// The unindexed triangle geometries of one mesh, by primitive-group index.
class DaeGeometryEntry {
 public:
  std::string name = "NULL";
  std::map<int, ref_pointer<SGGeometryTri>> front;
  // Flipped copies for double-sided materials, made on first use.
  std::map<int, ref_pointer<SGGeometryTri>> back;

  // A new renderable "Instance of <geometry>_Front" (or "_Back") with the
  // material (may be null); null when the group has no geometry.
  SGRenderable* CreateRenderable(int index, bool front, SGAdvanceMaterial* material);
};

// The start view of the document's camera technique.
struct DaeStartView {
  bool valid = false;
  float perspective[4] = {};
  VERTEX3D eye, target, up;
};

class CDaeLoader : public Refobj {
 public:
  CDaeLoader(TirvaneEngineAPI::iTirvaneEngine* engine, TirvaneEngineAPI::IScene* scene);
  ~CDaeLoader() override;
  CDaeLoader(const CDaeLoader&) = delete;
  CDaeLoader& operator=(const CDaeLoader&) = delete;

  bool Load(const char* path, UICallBack* progress);
  // The imported tree (null when the document instantiates no visual scene).
  ref_pointer<SGNode> GetRoot() { return m_root; }
  // Why the last Load failed, naming the file and the place; "" after success.
  const std::string& GetError() const { return m_error; }
  // Notes on what was left out (cyclic node references, lights or probes
  // that the engine cannot make yet), one per line.
  const std::vector<std::string>& GetWarnings() const { return m_warnings; }

  const DaeStartView& GetStartView() const { return m_startView; }
  bool GetSimpleEnvMode() const { return m_simpleEnvMode; }
  bool IsOwnDocument() const { return m_own; }

  // The tables Load built, for callers that inspect an import.
  struct LightEntry {
    DaeLightRecord record;
    ref_pointer<Attatchment> light;  // null without the light hook
  };
  const std::map<std::string, LightEntry>& GetLights() const { return m_lights; }
  const std::map<std::string, DaeGeometryEntry>& GetGeometries() const { return m_geometries; }
  const std::vector<ref_pointer<SGAdvanceMaterial>>& GetMaterials() const { return m_materials; }
  const std::vector<ref_pointer<SGTextureImage>>& GetImages() const { return m_images; }
  const std::vector<DaePlaneProbe>& GetProbes() const { return m_probes; }

  // The first image or material of that exact name, or null.
  SGTextureImage* FindImageByName(const std::string& name) const;
  SGAdvanceMaterial* FindMaterialByName(const std::string& name) const;

 private:
  // Document frame -> engine frame: p' = p * K with K the axis turn times
  // the unit scale; directions take the turn only.
  struct Frame {
    MATH_LIB::Matrixd turn;
    float scale = 1.0f;
    VERTEX3D Point(const VERTEX3D& p) const { return turn.transform3x3(p) * scale; }
    VERTEX3D Direction(const VERTEX3D& d) const { return turn.transform3x3(d); }
    MATH_LIB::Matrixd Matrix(const MATH_LIB::Matrixd& m) const;
  };
  // A malformed part of the document ends Load with this message.
  struct Fault {
    std::string message;
  };

  void Reset();
  void SetFrame(const Collada::Document& doc);
  // Steps of Load, in their order.
  void LoadImages(const Collada::Document& doc);
  void LoadMaterials(const Collada::Document& doc);
  void AssignTextures(const Collada::CommonProfile& profile, SGAdvanceMaterial& material);
  void ApplyMaterialKind(const Collada::Document& doc, const std::string& materialId, SGAdvanceMaterial& material);
  void LoadLights(const Collada::Document& doc);
  void LoadGeometries(const Collada::Document& doc);
  using LightmapUVList = std::vector<std::pair<SGGeometry*, std::vector<VERTEX2D>>>;
  // Safe to run on several threads at once; faults are thrown as Fault.
  // dropped counts the triangles left out for corners of no finite number.
  DaeGeometryEntry BuildGeometryEntry(const Collada::Geometry& geometry, LightmapUVList& lightmapUVs,
                                      size_t& dropped) const;
  void LoadVisualScenes(const Collada::Document& doc);
  ref_pointer<SGNode> BuildNode(const Collada::Document& doc, const Collada::Node& node);
  void AddGeometryInstance(const Collada::Document& doc, const Collada::Instance& inst, SGNode& parent);
  void ReadCamera(const Collada::Document& doc, const Collada::Instance& inst);
  void ReadNodeTechniques(const Collada::Node& node);
  void FinishTree();
  ref_pointer<SGNode> LinkReplacement(SGNodeToLink& link);
  void AttachLightmaps();
  void RenameAndMeasure();
  void AddProbesToScene();

  TirvaneEngineAPI::iTirvaneEngine* m_engine;  // not owned
  TirvaneEngineAPI::IScene* m_scene;          // not owned
  UICallBack* m_progress = nullptr;
  std::string m_path;
  bool m_own = false;
  bool m_simpleEnvMode = false;
  bool m_doubleSided = false;
  Frame m_frame;
  std::string m_error;
  std::vector<std::string> m_warnings;

  std::map<std::string, DaeGeometryEntry> m_geometries;
  std::map<std::string, LightEntry> m_lights;
  std::vector<ref_pointer<SGAdvanceMaterial>> m_materials;  // document order, "DEFAULT_MATERIAL" last
  std::unordered_map<std::string, SGAdvanceMaterial*> m_materialByName;
  std::vector<ref_pointer<SGTextureImage>> m_images;
  std::unordered_map<std::string, SGTextureImage*> m_imageByName;
  std::unordered_map<std::string, std::string> m_imageFiles;  // image id -> resolved file
  std::unordered_set<SGTextureImage*> m_lightmapTextures;
  std::unordered_map<SGGeometry*, std::vector<VERTEX2D>> m_lightmapUVs;
  DaeStartView m_startView;  // document frame until Load turns it
  std::vector<DaePlaneProbe> m_probes;

  // Link targets by name (first wins), whether each is placed yet, every
  // built node by id for references into the middle of a tree, and the
  // link placeholders in the order they were built.
  std::vector<ref_pointer<SGNode>> m_linkTargets;
  std::unordered_map<std::string, SGNode*> m_targetByName;
  std::unordered_set<SGNode*> m_placedTargets;
  std::unordered_map<std::string, SGNode*> m_nodeById;
  ref_pointer<SGNode> m_root;
};

// Walks the content below start depth first, without recursion, each
// content node once however many reference nodes show it (walked keeps them
// across calls), and puts replacement(link) in the place of every link
// placeholder met, then walks the replacement too. A null replacement leaves
// the placeholder; one that would make the tree contain itself is left out
// together with the placeholder, and refused(parent, link, replacement) is
// told.
void ReplaceLinkPlaceholders(SGNode* start, std::unordered_set<SGNode*>& walked,
                             const std::function<ref_pointer<SGNode>(SGNodeToLink& link)>& replacement,
                             const std::function<void(SGNode& parent, SGNodeToLink& link, SGNode& replacement)>& refused);

// Leaves out of an unindexed geometry every triangle with a corner that is
// no finite point, with its entries in extra (per-corner coordinates beside
// the geometry's own; may be null), and drops the normals, the diffuse
// coordinates or extra whole when any of their values is no finite number.
// The number of triangles left out.
size_t DropNonFiniteValues(SGGeometryTri& geometry, std::vector<VERTEX2D>* extra);

// The file an image's URI names, for a document at documentPath: "file:"
// URIs and %-escapes decoded, '\' taken as '/', relative names resolved
// against the document's folder.
std::string ResolveDaeImageFile(const std::string& documentPath, const std::string& uri);
