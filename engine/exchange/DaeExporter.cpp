// COLLADA export: the document, its asset, the steps in their order, the
// visual scene with its nodes and the node references.

#include "DaeExporter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "api/IScene.h"
#include "exchange/collada/ColladaWriter.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

constexpr const char* kSceneId = "ColladaScene";

std::vector<SGNode*> PathOf(SGNode* node) {
  std::vector<SGNode*> path;
  for (SGNode* n = node; n; n = n->Parent()) path.push_back(n);
  std::reverse(path.begin(), path.end());
  return path;
}

bool HasDaeExtension(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  return ext == ".dae" || ext == ".DAE";
}

}  // namespace

std::string DaeImageFolder(const std::string& documentPath) {
  const std::filesystem::path p(documentPath);
  return (p.parent_path() / p.stem()).string();
}

std::string EscapeUriPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// ---- the document -------------------------------------------------------------------

DocumentExporter::DocumentExporter(TirvaneEngineAPI::iTirvaneEngine* engine, UICallBack* callback,
                                   TirvaneEngineAPI::IScene* scene)
    : m_GeometryExporter(std::make_unique<GeometryExporter>(*this)),
      m_MaterialExporter(std::make_unique<MaterialExporter>(*this)),
      m_NodeExporter(std::make_unique<NodeExporter>(*this)),
      m_Scene(scene),
      m_Callback(callback),
      m_Engine(engine) {}

DocumentExporter::~DocumentExporter() = default;

std::string DocumentExporter::MakeId() {
  char id[32];
  std::snprintf(id, sizeof id, "%s%d", "BakeID", ++m_IdCounter);
  return id;
}

void DocumentExporter::Fail(const std::string& why) {
  if (m_Error.empty()) m_Error = why;
}

HRESULT DocumentExporter::Export(const char* path) {
  m_Path = path ? path : "";
  const std::string savePath = HasDaeExtension(m_Path) ? m_Path : m_Path + ".dae";
  m_ImageFolder = DaeImageFolder(m_Path);
  m_ImageFolderName = std::filesystem::path(m_ImageFolder).filename().string();
  m_DocumentFileName = std::filesystem::path(m_Path).filename().string();
  WriteAsset();
  m_NodeExporter->SetRoot(m_Scene ? m_Scene->GetRoot() : nullptr);
  if (m_Selection.empty()) {
    m_NodeExporter->CollectReferences(m_Scene ? m_Scene->GetRoot() : nullptr);
  } else {
    m_NodeExporter->SetSelection(m_Selection);
    for (SGNode* node : m_Selection) m_NodeExporter->CollectReferences(node);
  }
  // Unique within the process too: two exporters may share a target.
  static std::atomic<int> serial{0};
  // Short names of their own beside the target, so that a target name near
  // the file system's limit still has room for them.
  const std::filesystem::path parent = std::filesystem::path(savePath).parent_path();
  const std::string part =
      (parent / (".export-" + std::to_string(getpid()) + "-" + std::to_string(++serial))).string();
  m_StagingFolder = part;
  m_NodeExporter->ExportVisualScenes();
  const std::string stagedDocument = part + ".dae";
  std::string error;
  if (m_Error.empty() && !Collada::WriteFile(m_Document, stagedDocument, error)) Fail(error);
  const bool published = m_Error.empty() && Publish(stagedDocument, savePath);
  std::error_code ec;
  std::filesystem::remove_all(m_StagingFolder, ec);
  std::filesystem::remove(stagedDocument, ec);
  return published ? 0 : E_FAIL;
}

bool DocumentExporter::Publish(const std::string& stagedDocument, const std::string& savePath) {
  std::error_code ec;
  if (!m_StagedImages.empty()) std::filesystem::create_directory(m_ImageFolder, ec);
  for (const std::string& file : m_StagedImages) {
    std::filesystem::rename(m_StagingFolder + "/" + file, m_ImageFolder + "/" + file, ec);
    if (ec) {
      Fail(m_ImageFolder + "/" + file + ": cannot be written (" + ec.message() + ")");
      return false;
    }
  }
  std::filesystem::rename(stagedDocument, savePath, ec);
  if (ec) Fail(savePath + ": cannot be written (" + ec.message() + ")");
  return !ec;
}

HRESULT DocumentExporter::ExportNodes(const char* path, const std::vector<SGNode*>& nodes) {
  m_Selection.clear();
  for (SGNode* node : nodes) {
    if (node) m_Selection.push_back(node);
  }
  if (m_Selection.empty()) {
    Fail("nothing to export");
    return E_FAIL;
  }
  return Export(path);
}

void DocumentExporter::WriteAsset() {
  Collada::Contributor who;
  for (const char* name : {"USERNAME", "USER"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      who.author = value;
      break;
    }
  }
  who.authoringTool = "Tirvane";
  m_Document.asset.contributors.push_back(who);
  m_Document.asset.unitName = "centimeter";
  m_Document.asset.unitMeter = 0.01;
  m_Document.asset.upAxis = Collada::UpAxis::kZ;
}

// ---- nodes -------------------------------------------------------------------------------

void NodeExporter::CollectReferences(SGNode* start) {
  if (!start) return;
  // Pre-order, without recursion; the content of a node shown by several
  // reference nodes is walked once, so shared components nested in shared
  // components keep the walk linear.
  std::unordered_set<SGNode*> walked;
  std::vector<SGNode*> stack{start};
  while (!stack.empty()) {
    SGNode* node = stack.back();
    stack.pop_back();
    if (node->IsRefNode() && !IsBakedContent(node->GetOriNode())) {
      const std::string id = m_Owner.MakeId();
      m_References[node->GetOriNode()] = {m_Owner.LastIdNumber(), id};
    }
    if (!walked.insert(node->GetOriNode()).second) continue;
    auto& children = node->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
  }
}

void NodeExporter::ExportVisualScenes() {
  Collada::Document& doc = m_Owner.Document();
  std::vector<std::pair<SGNode*, Holder>> holders(m_References.begin(), m_References.end());
  std::sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
  for (const auto& [target, holder] : holders) {
    // Each referencing node carries its own matrix: the target's placement
    // is left out of the holder.
    std::vector<SGNode*> path = PathOf(target);
    path.pop_back();
    Collada::Node content = ExportNode(target, path);
    content.transforms.clear();
    Collada::Node held;
    held.id = holder.id;
    held.children.push_back(std::move(content));
    doc.libraryNodes.push_back(std::move(held));
  }
  Collada::VisualScene scene;
  scene.id = kSceneId;
  if (!m_Selection.empty()) {
    // Each selected node at its place in the scene, for its bake records.
    for (SGNode* node : m_Selection) {
      std::vector<SGNode*> path = PathOf(node);
      path.pop_back();
      scene.nodes.push_back(ExportNode(node, path));
    }
  } else if (m_Root) {
    std::vector<SGNode*> path{m_Root};
    for (auto& child : m_Root->Children()) scene.nodes.push_back(ExportNode(child.get(), path));
  }
  doc.visualScenes.push_back(std::move(scene));
  doc.scene = kSceneId;
}

Collada::Node NodeExporter::ExportNode(SGNode* node, std::vector<SGNode*>& path) {
  Collada::Node out;
  out.id = m_Owner.MakeId();
  WriteTransform(node, out);
  auto holder = node->IsRefNode() ? m_References.find(node->GetOriNode()) : m_References.end();
  if (holder != m_References.end()) {
    Collada::Instance reference;
    reference.type = Collada::InstanceType::kNode;
    reference.url = holder->second.id;
    out.instances.push_back(std::move(reference));
    return out;  // its content is the target's, written under the holder
  }
  // Any other node, and a baked copy, is written with its content.
  auto* renderable = dynamic_cast<SGRenderable*>(node);
  SGGeometry* geometry = renderable ? renderable->Geometry().get() : nullptr;
  path.push_back(node);
  if (geometry) {
    m_Owner.Materials().ForgetBinding(node);
    BakeInfo* bake = FindBakeInfo(path, geometry);
    // A record without a lightmap (vertex colours) carries nothing the
    // document can hold: the node is written as an unbaked one, with its
    // own material.
    if (bake && !(bake->Lightmap() && bake->Lightmap()->GetTextureMap())) bake = nullptr;
    if (bake) {
      m_Owner.Materials().ExportBakedMaterial(node, bake);
    } else if (SGAdvanceMaterial* material = node->Material().get()) {
      m_Owner.Materials().ExportMaterial(node, material, MaterialBinding(), false);
    }
    const std::string id = m_Owner.Geometries().ExportGeometry(node, geometry, bake);
    if (!id.empty()) {
      Collada::Instance instance;
      instance.type = Collada::InstanceType::kGeometry;
      instance.url = id;
      m_Owner.Geometries().BindMaterialInstances(node, instance);
      out.instances.push_back(std::move(instance));
    }
  }
  for (auto& child : node->Children()) out.children.push_back(ExportNode(child.get(), path));
  path.pop_back();
  return out;
}

void NodeExporter::WriteTransform(SGNode* node, Collada::Node& target) {
  const MATH_LIB::Matrixd* m = node->GetTransform();
  if (!m) return;
  const float* v = m->ptr();
  bool identity = true;
  for (int i = 0; i < 16; ++i) identity = identity && v[i] == ((i % 5 == 0) ? 1.0f : 0.0f);
  if (identity) return;
  // The engine keeps row vectors (translation in 12..14); COLLADA writes
  // the matrix for column vectors, row by row.
  Collada::Transform t;
  t.type = Collada::TransformType::kMatrix;
  t.values.resize(16);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) t.values[static_cast<size_t>(row * 4 + col)] = v[col * 4 + row];
  target.transforms.push_back(std::move(t));
}

BakeInfo* NodeExporter::FindBakeInfo(const std::vector<SGNode*>& path, SGGeometry* geometry) {
  return geometry->GetBakInfo(path);
}

bool NodeExporter::IsBakedContent(SGNode* content) {
  auto known = m_BakedContent.find(content);
  if (known != m_BakedContent.end()) return known->second;
  bool baked = false;
  if (auto* renderable = dynamic_cast<SGRenderable*>(content)) {
    if (SGGeometry* g = renderable->Geometry().get()) {
      for (const auto& [key, info] : g->BakeInfos()) baked = baked || (info && info->Lightmap());
    }
  }
  for (auto& child : content->Children()) baked = IsBakedContent(child->GetOriNode()) || baked;
  m_BakedContent.emplace(content, baked);
  return baked;
}
