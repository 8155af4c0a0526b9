// ModelArchiveImporter: the archive walk, the texture pass, the COLLADA
// entries, the version test and the KML views.

#include "ModelArchiveImporter.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "KmlViews.h"
#include "KmzArchive.h"
#include "exchange/collada/ColladaDocument.h"
#include "exchange/collada/ColladaReader.h"
#include "foundation/system/Settings.h"
#include "foundation/text/Encodings.h"
#include "foundation/system/UICallBack.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/images/TextureLoaders.h"

namespace {

// The text from the last '.' of a name, the point included; "" without one.
std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool IsPictureExtension(const std::string& ext) {
  static const char* const kPictures[] = {".bmp", ".jpg", ".png", ".tif", ".tiff", ".tga",
                                          ".BMP", ".JPG", ".PNG", ".TIF", ".TIFF", ".TGA"};
  for (const char* p : kPictures) {
    if (ext == p) return true;
  }
  return false;
}

// Authoring tools whose version number (characters 16 to 18) is below 7.09
// wrote the older layout; a text without a number there counts as old.
bool IsOldAuthoringTool(const std::string& tool) {
  const std::string head = tool.substr(0, 19);
  const float version = head.size() > 16 ? Collada::ToFloat(std::string_view(head).substr(16, 3)) : 0.0f;
  return version < 7.09;
}

}  // namespace

ModelArchiveImporter::ModelArchiveImporter(UICallBack* progress, CMemManager* memManager, bool doubleSided,
                                           float previousUnit, bool previousOld)
    : m_progress(progress),
      m_memManager(memManager),
      m_doubleSided(doubleSided),
      m_unitMeter(previousUnit),
      m_oldVersion(previousOld),
      m_previousUnit(previousUnit),
      m_previousOld(previousOld) {}

ModelArchiveImporter::~ModelArchiveImporter() = default;

std::string ModelArchiveImporter::ArchiveKey(const std::string& name) const {
  const size_t slash = name.find_last_of("/\\");
  return m_prefix + ":" + (slash == std::string::npos ? name : name.substr(slash + 1));
}

void ModelArchiveImporter::Report(const char* message) {
  std::printf("%s", message);
  std::fflush(stdout);
}

void ModelArchiveImporter::Fail(const std::string& reason) {
  if (m_error.empty()) m_error = reason;
  std::printf("KMZ import: %s: %s\n", m_path.c_str(), reason.c_str());
  std::fflush(stdout);
}

SGNode* ModelArchiveImporter::Load(const std::string& path) {
  Reset(path);
  KmzArchive archive;
  DWORD limitMB = 0;
  if (CSettingsStore::Instance().GetRegDword(SettingNames::kArchiveEntryLimitMB, &limitMB) && limitMB > 0)
    archive.SetEntryLimit(static_cast<uint64_t>(limitMB) << 20);
  std::string error;
  bool openFailed = false;
  if (!archive.Open(path, error, &openFailed)) {
    if (openFailed) Report("unzOpen Fail \n");
    Fail(error);
    return nullptr;
  }
  if (m_progress) m_progress->SetProgress(0.0f);
  bool whole = LoadTextures(archive);
  if (m_progress) m_progress->SetProgress(0.8f);
  size_t kml = archive.Entries().size();
  whole = whole && ReadDocuments(archive, kml);
  whole = whole && ReadViews(archive, kml);
  if (m_progress) m_progress->SetProgress(1.0f);
  for (const std::string& note : m_notes) std::printf("KMZ import: %s: %s\n", m_path.c_str(), note.c_str());
  std::fflush(stdout);
  if (!whole) {
    // Nothing of a damaged archive is kept, not even its document's unit.
    Reset(path);
    m_unitMeter = m_previousUnit;
    m_oldVersion = m_previousOld;
    m_documentRead = false;
    return nullptr;
  }
  if (m_root) {
    // A later document that did not read leaves the earlier one's model.
    if (!m_error.empty()) m_notes.push_back(m_error);
    m_error.clear();
  } else if (m_error.empty()) {
    Fail(m_documentRead ? "the document places no model" : "the archive holds no COLLADA document");
  }
  return m_root.get();
}

void ModelArchiveImporter::Reset(const std::string& path) {
  m_materials.clear();
  m_materialByName.clear();
  m_textures.clear();
  m_textureByName.clear();
  m_pageViews.clear();
  m_components.clear();
  m_geometries.clear();
  m_root = nullptr;
  m_currentView.makeIdentity();
  m_path = path;
  m_prefix = MD5Codec(path);
}

bool ModelArchiveImporter::ReadDocuments(KmzArchive& archive, size_t& kml) {
  const std::vector<KmzEntry>& entries = archive.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string ext = Extension(entries[i].name);
    if (ext == ".dae") {
      const EntryResult r = ReadDocument(archive, i);
      if (r == EntryResult::kDamaged) return false;
      if (r == EntryResult::kUnreadable) break;  // the walk ends; an earlier document stays
    } else if (ext == ".kml" || ext == ".KML") {
      kml = i;  // the last one wins
    }
  }
  return true;
}

bool ModelArchiveImporter::ReadViews(KmzArchive& archive, size_t kml) {
  // The views belong to the document this archive holds: its unit places
  // them, and older documents keep their views elsewhere.
  if (kml >= archive.Entries().size() || !m_documentRead || m_oldVersion) return true;
  KmzData text;
  std::string error;
  if (!archive.Read(kml, text, error)) {
    Fail(error);
    return false;
  }
  try {
    ProcessKML(std::string(text.Text()));
  } catch (const std::exception&) {
    Report("ProcessKML Exception\n");
  }
  return true;
}

bool ModelArchiveImporter::LoadTextures(KmzArchive& archive) {
  // Archives of one or two entries step by the whole share.
  const double entries = static_cast<double>(archive.DeclaredEntryCount());
  const float step = static_cast<float>(0.6 / (entries > 3 ? entries - 2 : 1.0));
  const std::vector<KmzEntry>& list = archive.Entries();
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string ext = Extension(list[i].name);
    if (ext.empty()) continue;
    if (IsPictureExtension(ext)) {
      KmzData data;
      std::string error;
      if (!archive.Read(i, data, error)) {
        Fail(error);
        return false;
      }
      ref_pointer<SGTextureImage> texture =
          LoadTextureImageFromBuffer(data.bytes.get(), data.size, ArchiveKey(list[i].name), m_memManager, true);
      if (texture) {
        m_textureByName.emplace(texture->GetName(), texture.get());
        m_textures.push_back(texture);
      }
    }
    if (m_progress) m_progress->StepProgress(step);
  }
  return true;
}

ModelArchiveImporter::EntryResult ModelArchiveImporter::ReadDocument(KmzArchive& archive, size_t index) {
  const std::string& name = archive.Entries()[index].name;
  std::string error;
  Collada::Document doc;
  {
    KmzData data;
    if (!archive.Read(index, data, error)) {
      Fail(error);
      return EntryResult::kDamaged;
    }
    if (!Collada::ReadBufferInPlace(reinterpret_cast<char*>(data.bytes.get()), data.size, doc, error, name)) {
      Report("LoadDocumentFromMemory Fail \n");
      Fail(error);
      return EntryResult::kUnreadable;
    }
  }
  if (!doc.asset.unitNote.empty()) m_notes.push_back(name + ": " + doc.asset.unitNote);
  m_oldVersion = IsOldAuthoringTool(doc.AuthoringTool());
  const double unit = doc.asset.unitMeter;
  const bool usable = std::isfinite(unit) && unit > 0 && static_cast<float>(unit) > 0;
  m_unitMeter = usable ? static_cast<float>(unit) : 1.0f;
  if (!usable) m_notes.push_back(name + ": the unit is no positive number; it is taken as 1 metre");
  m_documentRead = true;
  if (m_progress) m_progress->SetProgress(0.9f);
  BuildScene(doc);
  return EntryResult::kRead;
}

HRESULT ModelArchiveImporter::ProcessKML(const std::string& text) {
  KmlViews views;
  std::vector<std::string> notes;
  // The model is built in metres, the unit of the views' places too.
  const HRESULT result = ReadKmlViews(text, 1.0, views, notes);
  m_notes.insert(m_notes.end(), notes.begin(), notes.end());
  if (views.hasCurrent) m_currentView = views.current;
  m_pageViews = std::move(views.pages);
  return result;
}

void ModelArchiveImporter::SetTexturesForTesting(std::vector<ref_pointer<SGTextureImage>> textures) {
  m_textures = std::move(textures);
  m_textureByName.clear();
  for (const auto& t : m_textures) m_textureByName.emplace(t->GetName(), t.get());
}
