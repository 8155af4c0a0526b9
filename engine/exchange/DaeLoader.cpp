// CDaeLoader: the load entry with its order of steps, the document frame,
// the final names and the scene objects handed to the scene.

#include "exchange/DaeLoaderInternal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>

#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "exchange/collada/ColladaReader.h"
#include "foundation/system/UICallBack.h"
#include "foundation/text/Encodings.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace {

// The authoring tool the system's own exporter writes.
constexpr const char* kOwnTool = "Tirvane";

}  // namespace

DaeSceneObjectHooks& GetDaeSceneObjectHooks() {
  static DaeSceneObjectHooks hooks;
  return hooks;
}

SGRenderable* DaeGeometryEntry::CreateRenderable(int index, bool isFront, SGAdvanceMaterial* material) {
  auto& table = isFront ? front : back;
  auto it = table.find(index);
  if (it == table.end() || !it->second) return nullptr;
  auto* r = new SGRenderable(it->second.get(), material);
  r->m_Name = "Instance of " + it->second->m_Name + (isFront ? "_Front" : "_Back");
  return r;
}

CDaeLoader::CDaeLoader(TirvaneEngineAPI::iTirvaneEngine* engine, TirvaneEngineAPI::IScene* scene)
    : m_engine(engine), m_scene(scene) {}

CDaeLoader::~CDaeLoader() = default;

void CDaeLoader::Reset() {
  m_error.clear();
  m_warnings.clear();
  m_own = false;
  m_simpleEnvMode = false;
  m_geometries.clear();
  m_lights.clear();
  m_materials.clear();
  m_materialByName.clear();
  m_images.clear();
  m_imageByName.clear();
  m_imageFiles.clear();
  m_lightmapTextures.clear();
  m_lightmapUVs.clear();
  m_startView = DaeStartView();
  m_probes.clear();
  m_linkTargets.clear();
  m_targetByName.clear();
  m_placedTargets.clear();
  m_nodeById.clear();
  m_root = nullptr;
}

bool CDaeLoader::Load(const char* path, UICallBack* progress) {
  Reset();
  m_path = path ? path : "";
  m_progress = progress;
  if (m_progress) m_progress->SetProgress(0.0f);

  Collada::Document doc;
  if (!Collada::ReadFile(m_path, doc, m_error)) {
    std::fprintf(stderr, "COLLADA import: %s\n", m_error.c_str());
    return false;
  }
  m_own = doc.AuthoringTool() == kOwnTool;
  SetFrame(doc);
  try {
    LoadImages(doc);
    if (m_progress) m_progress->SetProgress(0.8f);
    LoadMaterials(doc);
    LoadLights(doc);
    LoadGeometries(doc);
    LoadVisualScenes(doc);
  } catch (const Fault& fault) {
    // Nothing built so far survives; the scene was not touched.
    Reset();
    m_error = m_path + ": " + fault.message;
    std::fprintf(stderr, "COLLADA import: %s\n", m_error.c_str());
    return false;
  }
  if (m_root) {
    FinishTree();
    AttachLightmaps();
  }
  RenameAndMeasure();
  AddProbesToScene();
  for (const std::string& w : m_warnings) std::fprintf(stderr, "COLLADA import: %s: %s\n", m_path.c_str(), w.c_str());
  return true;
}

// ---- the document frame -----------------------------------------------------------

MATH_LIB::Matrixd CDaeLoader::Frame::Matrix(const MATH_LIB::Matrixd& m) const {
  // p' = p * K for points, so a node matrix M becomes K^-1 M K.
  const MATH_LIB::Matrixd k = turn * MATH_LIB::Matrixd::scale(scale, scale, scale);
  return MATH_LIB::Matrixd::inverse(k) * m * k;
}

void CDaeLoader::SetFrame(const Collada::Document& doc) {
  m_frame = Frame();
  // Rows are the images of the document's x, y and z axes.
  switch (doc.asset.upAxis) {
    case Collada::UpAxis::kY:
      m_frame.turn.set(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
      break;
    case Collada::UpAxis::kX:
      m_frame.turn.set(0, 0, 1, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1);
      break;
    case Collada::UpAxis::kZ:
      break;
  }
  // Own exports carry engine coordinates whatever unit they name.
  m_frame.scale = m_own ? 1.0f : static_cast<float>(doc.asset.unitMeter);
  m_doubleSided = m_engine && m_engine->GetImportDouble() != 0;
}

// ---- names, boxes, scene objects -----------------------------------------------------

void CDaeLoader::RenameAndMeasure() {
  // Look-ups during the build used the bare ids.
  m_materialByName.clear();
  for (auto& m : m_materials) {
    m->m_Name = m_path + ":" + m->m_Name;
    m_materialByName.emplace(m->m_Name, m.get());
  }
  for (auto& [id, entry] : m_geometries) {
    for (auto* table : {&entry.front, &entry.back}) {
      for (auto& [index, g] : *table) g->m_Name = m_path + g->m_Name;
    }
  }
  if (m_root) m_root->ReBuildBoundBoxByChild();
}

void CDaeLoader::AddProbesToScene() {
  if (m_probes.empty()) return;
  auto& hooks = GetDaeSceneObjectHooks();
  if (!hooks.addPlaneProbe || !m_scene) {
    m_warnings.push_back(std::to_string(m_probes.size()) +
                         " reflection probes are kept as records: the scene cannot take probes yet");
    return;
  }
  for (const DaePlaneProbe& probe : m_probes) hooks.addPlaneProbe(*m_scene, probe);
}

SGTextureImage* CDaeLoader::FindImageByName(const std::string& name) const {
  auto it = m_imageByName.find(name);
  return it == m_imageByName.end() ? nullptr : it->second;
}

SGAdvanceMaterial* CDaeLoader::FindMaterialByName(const std::string& name) const {
  auto it = m_materialByName.find(name);
  return it == m_materialByName.end() ? nullptr : it->second;
}

// ---- image files -------------------------------------------------------------------

std::string ResolveDaeImageFile(const std::string& documentPath, const std::string& uri) {
  std::string file = uri;
  if (file.rfind("file:", 0) == 0) {
    file.erase(0, 5);
    if (file.rfind("//", 0) == 0) file.erase(0, 2);
    // file:///C:/x names a drive.
    if (file.size() > 3 && file[0] == '/' && file[2] == ':') file.erase(0, 1);
  }
  std::string decoded;
  for (size_t i = 0; i < file.size(); ++i) {
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (file[i] == '%' && i + 2 < file.size() && hex(file[i + 1]) && hex(file[i + 2])) {
      decoded += static_cast<char>(std::stoi(file.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += file[i] == '\\' ? '/' : file[i];
    }
  }
  const bool absolute = !decoded.empty() && (decoded[0] == '/' || (decoded.size() > 1 && decoded[1] == ':'));
  if (absolute || decoded.empty()) return decoded;
  if (decoded.rfind("./", 0) == 0) decoded.erase(0, 2);
  const size_t slash = documentPath.find_last_of("/\\");
  return slash == std::string::npos ? decoded : documentPath.substr(0, slash + 1) + decoded;
}

// ---- readers the loader's files share ------------------------------------------------

namespace dae_loader {

int DecodeInto(const std::string& text, void* destination, int size) {
  std::vector<char> out(static_cast<size_t>(size));
  int length = size;
  Base64Decode(text.c_str(), static_cast<int>(text.size()), out.data(), &length);
  const int written = std::clamp(length, 0, size);
  std::memcpy(destination, out.data(), static_cast<size_t>(written));
  return written;
}

bool Finite(const float* values, size_t count) {
  return std::all_of(values, values + count, [](float f) { return std::isfinite(f); });
}
bool Finite(const VERTEX3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const VERTEX2D& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace dae_loader
