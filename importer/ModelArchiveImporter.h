#pragma once
// ModelArchiveImporter: one import of a model archive (KMZ) into engine
// objects.
//
// The archive is walked twice: the texture pass loads every picture entry
// into an engine texture (in memory, named by ArchiveKey), the document pass
// reads each COLLADA entry into the document model and turns it into
// materials, unindexed triangle geometry, component trees and the root node;
// the KML entry is read last into the current view and the page views.
// Names of textures, materials and geometries carry a prefix made from the
// archive path so that two archives never share a name.
//
// A damaged or hostile archive (no zip, an unsafe entry name, an entry that
// lies about its size, data that is cut short or fails its check sum) makes
// Load return null with Error() set and nothing of it kept. A COLLADA entry
// that does not read ends the walk; problems of the KML text only leave the
// views unset. Diagnostics go to standard output.
//
// One object serves one Load; it is used by one thread. Every object built
// is an engine object counted by reference: the lists hold references while
// the importer lives, the returned tree holds the rest.

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "exchange/DaeLoader.h"
#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

class CMemManager;
class KmzArchive;
class SGAdvanceMaterial;
class SGNode;
class SGTextureImage;
class UICallBack;
namespace Collada {
class Document;
struct Geometry;
struct Instance;
struct Node;
struct Primitives;
}  // namespace Collada

// The triangle geometries of one mesh by primitive-group index, with their
// back-face copies made on first use.
using GeometryEntry = DaeGeometryEntry;

class ModelArchiveImporter {
 public:
  // previousUnit and previousOld are what the last document read left; they
  // stay the results when this import reads no document.
  ModelArchiveImporter(UICallBack* progress, CMemManager* memManager, bool doubleSided, float previousUnit = 0.0254f,
                       bool previousOld = false);
  ~ModelArchiveImporter();
  ModelArchiveImporter(const ModelArchiveImporter&) = delete;
  ModelArchiveImporter& operator=(const ModelArchiveImporter&) = delete;

  // Imports the archive; the root node (count 0 beyond the importer's own
  // references), or null.
  SGNode* Load(const std::string& path);

  // MD5Codec of the archive path, ":", and the part of name after its last
  // '/' or '\\'.
  std::string ArchiveKey(const std::string& name) const;

  // Builds materials, geometry, components and the root of a document,
  // resolves the component links and prefixes the names (the steps of each
  // COLLADA entry after it was read). The root, or null.
  SGNode* BuildScene(const Collada::Document& doc);
  // Reads the views of a KML text into currentView and pageViews. 0, or
  // E_FAIL when the text does not parse or has no outer Folder.
  HRESULT ProcessKML(const std::string& text);

  // ---- results ----
  const MATH_LIB::Matrixd& CurrentView() const { return m_currentView; }
  const std::vector<MATH_LIB::Matrixd>& PageViews() const { return m_pageViews; }
  const std::vector<ref_pointer<SGNode>>& Components() const { return m_components; }
  const std::vector<ref_pointer<SGAdvanceMaterial>>& Materials() const { return m_materials; }
  const std::vector<ref_pointer<SGTextureImage>>& Textures() const { return m_textures; }
  // Geometry entries by the COLLADA geometry's id.
  const std::map<std::string, GeometryEntry>& Geometries() const { return m_geometries; }
  ref_pointer<SGNode> Root() const { return m_root; }
  // Metres per document unit and the old-version flag of the last document
  // read (the previous values when none was, or the archive is damaged).
  float UnitInMeter() const { return m_unitMeter; }
  bool OldVersion() const { return m_oldVersion; }
  bool DocumentRead() const { return m_documentRead; }
  // Why Load returned null; "" otherwise.
  const std::string& Error() const { return m_error; }
  // Notes on what was left out (cyclic component links, views the KML text
  // lacks), one per line.
  const std::vector<std::string>& Notes() const { return m_notes; }

  // For tests that build a scene without an archive.
  void SetTexturesForTesting(std::vector<ref_pointer<SGTextureImage>> textures);
  void SetOldVersionForTesting(bool old) { m_oldVersion = old; }

 private:
  enum class EntryResult { kRead, kUnreadable, kDamaged };

  void Reset(const std::string& path);
  bool LoadTextures(KmzArchive& archive);
  // The COLLADA entries in archive order, and where the last KML entry is;
  // false when an entry is damaged.
  bool ReadDocuments(KmzArchive& archive, size_t& kml);
  // The KML entry's views; false when the entry is damaged.
  bool ReadViews(KmzArchive& archive, size_t kml);
  EntryResult ReadDocument(KmzArchive& archive, size_t index);
  void Fail(const std::string& reason);
  void Report(const char* message);

  // COLLADA to scene graph.
  void BuildMaterials(const Collada::Document& doc);
  void BuildGeometryTable(const Collada::Document& doc);
  // dropped counts the triangles left out for corners of no finite number.
  GeometryEntry BuildGeometryEntry(const Collada::Geometry& geometry, size_t& dropped) const;
  SGGeometryTri* BuildTriangles(const Collada::Geometry& geometry, const Collada::Primitives& prim,
                                size_t& dropped) const;
  void BuildComponents(const Collada::Document& doc);
  ref_pointer<SGNode> BuildNode(const Collada::Document& doc, const Collada::Node& node);
  void AddGeometryInstance(const Collada::Document& doc, const Collada::Instance& instance, SGNode& parent);
  void ChooseRoot(const Collada::Document& doc);
  void ResolveAllLinks();
  void PrefixNames();
  SGAdvanceMaterial* FindMaterial(const std::string& name) const;

  UICallBack* m_progress;
  CMemManager* m_memManager;
  bool m_doubleSided;
  std::string m_path;
  std::string m_prefix;  // MD5Codec of the path

  MATH_LIB::Matrixd m_currentView;
  std::vector<ref_pointer<SGAdvanceMaterial>> m_materials;
  std::unordered_map<std::string, SGAdvanceMaterial*> m_materialByName;  // first of a name
  std::vector<ref_pointer<SGTextureImage>> m_textures;
  std::unordered_map<std::string, SGTextureImage*> m_textureByName;  // first of a name
  std::map<std::string, GeometryEntry> m_geometries;
  std::vector<ref_pointer<SGNode>> m_components;
  std::vector<MATH_LIB::Matrixd> m_pageViews;
  ref_pointer<SGNode> m_root;

  float m_unitMeter;
  bool m_oldVersion;
  const float m_previousUnit;  // kept when the archive turns out damaged
  const bool m_previousOld;
  bool m_documentRead = false;
  std::string m_error;
  std::vector<std::string> m_notes;
};
