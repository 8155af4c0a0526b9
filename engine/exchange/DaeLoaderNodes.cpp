// CDaeLoader: the node tree, its geometry instances and the techniques read
// on the way (start view, probes, simple environment), node references and
// their resolution, and the light maps of own documents.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "exchange/DaeLoaderInternal.h"
#include "scenegraph/nodes/Attatchment.h"

namespace {

constexpr const char* kOwnProfile = "Quillan";

using dae_loader::Finite;

// Base64 parameters name1 and name2 of the technique decoded over copies of
// the two destinations; both are written only when both names were met with
// at least one byte each.
bool ReadEncodedPair(const Collada::Technique* t, void* d1, int size1, void* d2, int size2, const char* name1,
                     const char* name2) {
  if (!t) return false;
  std::vector<char> a(static_cast<const char*>(d1), static_cast<const char*>(d1) + size1);
  std::vector<char> b(static_cast<const char*>(d2), static_cast<const char*>(d2) + size2);
  bool gotA = false, gotB = false;
  auto decode = [](const std::string& text, std::vector<char>& into) {
    return dae_loader::DecodeInto(text, into.data(), static_cast<int>(into.size())) > 0;
  };
  for (const Collada::Element& p : t->children) {
    if (p.text.empty()) continue;
    if (p.name == name1) gotA = decode(p.text, a) || gotA;
    if (p.name == name2) gotB = decode(p.text, b) || gotB;
  }
  if (!gotA || !gotB) return false;
  std::memcpy(d1, a.data(), a.size());
  std::memcpy(d2, b.data(), b.size());
  return true;
}

}  // namespace

// ---- visual scenes and nodes ----------------------------------------------------------

void CDaeLoader::LoadVisualScenes(const Collada::Document& doc) {
  const Collada::VisualScene* instantiated = doc.InstantiatedScene();
  for (const Collada::VisualScene& scene : doc.visualScenes) {
    ref_pointer<SGNode> n = new SGNode();
    n->m_Name = scene.id;
    for (const Collada::Node& node : scene.nodes) n->AddChild(BuildNode(doc, node));
    if (&scene == instantiated) {
      m_linkTargets.push_back(n);
      m_root = n;
    } else if (m_own) {
      // The components of an own export: each child is a target; the scene
      // node only held them, so a target stands in no list until it is
      // placed (placing it then needs no look through its new list).
      for (auto& child : n->Children()) m_linkTargets.push_back(child);
      n->ClearChildren();
    } else {
      m_linkTargets.push_back(n);
    }
  }
  for (const Collada::Node& node : doc.libraryNodes) m_linkTargets.push_back(BuildNode(doc, node));
  for (auto& t : m_linkTargets) m_targetByName.emplace(t->m_Name, t.get());
  if (m_startView.valid) {
    m_startView.eye = m_frame.Point(m_startView.eye);
    m_startView.target = m_frame.Point(m_startView.target);
    m_startView.up = m_frame.Direction(m_startView.up);
    if (!Finite(m_startView.eye) || !Finite(m_startView.target) || !Finite(m_startView.up) ||
        !Finite(m_startView.perspective, 4)) {
      m_warnings.push_back("the start view has values that are no finite numbers: it is left out");
      m_startView = DaeStartView();
    }
  }
}

ref_pointer<SGNode> CDaeLoader::BuildNode(const Collada::Document& doc, const Collada::Node& node) {
  ref_pointer<SGNode> n = new SGNode();
  // Nodes without an id (no reference can name them) keep their name.
  n->m_Name = node.id.empty() ? node.name : node.id;
  if (!node.id.empty()) m_nodeById.emplace(node.id, n.get());
  if (!node.transforms.empty()) {
    const MATH_LIB::Matrixd placement = m_frame.Matrix(node.LocalMatrix());
    if (!Finite(placement.ptr(), 16)) throw Fault{"node \"" + n->m_Name + "\": its placement in metres is too large"};
    n->GetOrCreateTransform() = placement;
  }
  for (const Collada::Instance& inst : node.instances) {
    if (inst.type != Collada::InstanceType::kNode) continue;
    ref_pointer<SGNode> link = new SGNodeToLink();
    link->m_Name = inst.url;
    n->AddChild(link);
  }
  for (const Collada::Instance& inst : node.instances) {
    if (inst.type == Collada::InstanceType::kCamera) ReadCamera(doc, inst);
    if (inst.type == Collada::InstanceType::kGeometry) AddGeometryInstance(doc, inst, *n);
  }
  ReadNodeTechniques(node);
  // Nesting is bounded by the reader (Collada::kMaxDepth).
  for (const Collada::Node& child : node.children) n->AddChild(BuildNode(doc, child));
  return n;
}

void CDaeLoader::AddGeometryInstance(const Collada::Document& doc, const Collada::Instance& inst, SGNode& parent) {
  auto entry = m_geometries.find(inst.url);
  const Collada::Geometry* geometry = doc.FindGeometry(inst.url);
  if (entry == m_geometries.end() || entry->second.front.empty() || !geometry || !geometry->isMesh) return;
  ref_pointer<SGNode> g = new SGNode();
  g->m_Name = inst.url;
  for (size_t i = 0; i < geometry->mesh.primitives.size(); ++i) {
    const int index = static_cast<int>(i);
    const Collada::InstanceMaterial* bind = inst.FindMaterial(geometry->mesh.primitives[i].material);
    SGAdvanceMaterial* material = FindMaterialByName(bind ? bind->target : std::string("DEFAULT_MATERIAL"));
    if (SGRenderable* r = entry->second.CreateRenderable(index, true, material)) g->AddChild(r);
    if (!m_doubleSided || !bind) continue;
    const Collada::Material* source = doc.FindMaterial(bind->target);
    const Collada::Effect* effect = source ? doc.FindEffect(source->effect) : nullptr;
    if (!effect || !effect->common || !effect->common->IsDoubleSided()) continue;
    auto& back = entry->second.back;
    if (!back.count(index) && entry->second.front.count(index)) {
      back[index] = AsGeometryTri(BuildFlipTriRenderable(entry->second.front[index].get()));
    }
    if (SGRenderable* r = entry->second.CreateRenderable(index, false, material)) g->AddChild(r);
  }
  parent.AddChild(g);
}

void CDaeLoader::ReadCamera(const Collada::Document& doc, const Collada::Instance& inst) {
  const Collada::Camera* camera = doc.FindCamera(inst.url);
  if (!camera) return;
  float look[9];
  std::memcpy(look, &m_startView.eye, sizeof(VERTEX3D));
  std::memcpy(look + 3, &m_startView.target, sizeof(VERTEX3D));
  std::memcpy(look + 6, &m_startView.up, sizeof(VERTEX3D));
  if (!ReadEncodedPair(Collada::FindTechnique(camera->extras, kOwnProfile), look, sizeof look,
                       m_startView.perspective, sizeof m_startView.perspective, "LookAT", "PersPective")) {
    return;
  }
  m_startView.eye = VERTEX3D(look[0], look[1], look[2]);
  m_startView.target = VERTEX3D(look[3], look[4], look[5]);
  m_startView.up = VERTEX3D(look[6], look[7], look[8]);
  m_startView.valid = true;
}

void CDaeLoader::ReadNodeTechniques(const Collada::Node& node) {
  const Collada::Technique* t = Collada::FindTechnique(node.extras, kOwnProfile);
  if (!t) return;
  if (node.id.find("RefProb") != std::string::npos) {
    VERTEX3D position, normal;
    if (ReadEncodedPair(t, position.ptr(), sizeof(float) * 3, normal.ptr(), sizeof(float) * 3, "MatRefPos",
                        "MatRefNor")) {
      const DaePlaneProbe probe{m_frame.Point(position), m_frame.Direction(normal), 3};
      if (Finite(probe.position) && Finite(probe.normal)) {
        m_probes.push_back(probe);
      } else {
        m_warnings.push_back("node \"" + node.id + "\": its probe has values that are no finite numbers: it is left out");
      }
    }
  }
  if (node.id.find("SimpleEnvMode") != std::string::npos) {
    for (const Collada::Element& p : t->children) {
      if (p.name == "SimpleEnvMode") m_simpleEnvMode = Collada::ToBoolean(p.text);
    }
  }
}

// ---- node references ---------------------------------------------------------------

void CDaeLoader::FinishTree() {
  std::unordered_set<SGNode*> walked;
  auto replacement = [this](SGNodeToLink& link) { return LinkReplacement(link); };
  auto refused = [this](SGNode& parent, SGNodeToLink& link, SGNode& target) {
    m_warnings.push_back("node \"" + parent.m_Name + "\" refers to \"" + link.m_Name +
                         "\", which contains it: the reference is left out");
    if (!target.IsRefNode()) m_placedTargets.erase(&target);
  };
  ReplaceLinkPlaceholders(m_root.get(), walked, replacement, refused);
  // The lights hang on the root at the positions of their techniques.
  for (auto& [id, entry] : m_lights) {
    if (entry.light) m_root->Attatch(entry.light, nullptr);
  }
  for (auto& target : m_linkTargets) ReplaceLinkPlaceholders(target.get(), walked, replacement, refused);
}

ref_pointer<SGNode> CDaeLoader::LinkReplacement(SGNodeToLink& link) {
  auto t = m_targetByName.find(link.m_Name);
  if (t != m_targetByName.end()) {
    // The first reference places the target's own tree; later ones show it
    // through reference nodes.
    if (m_placedTargets.insert(t->second).second) return t->second;
    return t->second->CreateRefNode();
  }
  auto n = m_nodeById.find(link.m_Name);
  if (n != m_nodeById.end()) return n->second->CreateRefNode();
  return nullptr;
}

void ReplaceLinkPlaceholders(SGNode* start, std::unordered_set<SGNode*>& walked,
                             const std::function<ref_pointer<SGNode>(SGNodeToLink& link)>& replacement,
                             const std::function<void(SGNode& parent, SGNodeToLink& link, SGNode& replacement)>& refused) {
  struct Frame {
    SGNode* node;
    SGNode::ChildList::iterator next;
  };
  std::vector<Frame> stack;
  auto enter = [&](SGNode* n) {
    SGNode* content = n->GetOriNode();
    if (walked.insert(content).second) stack.push_back({content, content->Children().begin()});
  };
  enter(start);
  while (!stack.empty()) {
    SGNode* parent = stack.back().node;
    if (stack.back().next == parent->Children().end()) {
      stack.pop_back();
      continue;
    }
    const auto at = stack.back().next++;
    auto* link = dynamic_cast<SGNodeToLink*>(at->get());
    ref_pointer<SGNode> with = link ? replacement(*link) : nullptr;
    if (!with) {
      enter(at->get());  // a placeholder that names nothing stays empty
      continue;
    }
    // Kept alive until the placeholder has been dealt with.
    ref_pointer<SGNode> placeholder = *at;
    if (parent->WouldContainItself(with.get())) {
      refused(*parent, *link, *with);
      parent->RemoveChildAt(at);
      continue;
    }
    // In place of the placeholder, at its position in the list.
    if (parent->ReplaceChildAt(at, with)) {
      enter(with.get());
    } else {
      enter(placeholder.get());  // already a child there: the placeholder stays
    }
  }
}

// ---- light maps ------------------------------------------------------------------

void CDaeLoader::AttachLightmaps() {
  if (!m_own || m_lightmapTextures.empty()) return;
  // Every node path from the root, depth first without recursion; the path
  // is the chain of nodes from the root to the node visited.
  struct Frame {
    SGNode* node;
    SGNode::ChildList::iterator next;
  };
  std::vector<Frame> stack;
  std::vector<SGNode*> path;
  auto visit = [&](SGNode* n) {
    path.push_back(n);
    auto* r = dynamic_cast<SGRenderable*>(n);
    SGGeometry* geometry = r ? r->Geometry().get() : nullptr;
    SGAdvanceMaterial* material = r ? r->Material().get() : nullptr;
    if (geometry && material && m_lightmapTextures.count(material->m_NormalMapTex.get())) {
      auto uv = m_lightmapUVs.find(geometry);
      if (uv != m_lightmapUVs.end()) {
        ref_pointer<BakeInfo> info = new BakeInfo(path, 0, 1);
        info->SetLightMapInfo(material->m_NormalMapTex.get(), uv->second);
        geometry->AddBakeInfo(info);
      }
    }
    stack.push_back({n, n->Children().begin()});
  };
  visit(m_root.get());
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.node->Children().end()) {
      stack.pop_back();
      path.pop_back();
      continue;
    }
    SGNode* child = (f.next++)->get();
    visit(child);
  }
}
