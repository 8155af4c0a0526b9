// The skinned-character loader.
//
// Sections: the scene tree (instance_node expanded); libraries and
// materials; skeleton and keys; skinned meshes and their skins; geometry;
// the up axis; Load.

#include "exchange/characters/ColladaCharacterLoader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <unordered_map>

#include "api/iTirvaneEngine.h"
#include "exchange/DaeLoader.h"
#include "exchange/VertexWeld.h"
#include "exchange/collada/ColladaReader.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"

using MATH_LIB::Matrixd;

namespace {

struct Refusal {
  std::string reason;
};

// A flattened scene tree bigger than this is refused (instance_node may
// multiply a small document).
constexpr size_t kMaxSceneNodes = 1u << 20;

struct TreeNode {
  const Collada::Node* node = nullptr;  // null for the scene root
  int parent = -1;
  std::vector<int> children;
};

// One skinned mesh with the document records it came from.
struct Pairing {
  ref_pointer<SkinnedMesh> mesh;
  const Collada::Controller* controller = nullptr;
  const Collada::Geometry* geometry = nullptr;
  const Collada::Instance* instance = nullptr;
  std::vector<std::array<float, 4>> weights;
  std::vector<std::array<int32_t, 4>> jointIndices;
};

class CharacterBuild {
 public:
  CharacterBuild(const Collada::Document& doc, const std::string& path, TirvaneEngineAPI::iTirvaneEngine* engine,
                 CCallodaMesh& out, std::string& notes)
      : m_doc(doc), m_path(path), m_engine(engine), m_out(out), m_notes(notes) {}

  void Run(const Collada::VisualScene& scene) {
    for (const Collada::Animation& a : m_doc.animations)
      if (!a.fault.empty()) throw Refusal{a.fault};
    BuildTree(scene);
    LoadTextures();
    if (m_doc.hasAnimationLibrary) BuildSkeleton();
    WalkScene(0, Matrixd());
    for (Pairing& p : m_pairs) ReadSkin(p);
    for (Pairing& p : m_pairs) BuildGeometry(p);
    TurnUpAxis();
    // Placed, it could be neither seen nor picked.
    if (m_out.skinnedMeshes.empty()) throw Refusal{"the document holds no skinned mesh"};
    const std::string fault = CheckCharacter(m_out);
    if (!fault.empty()) throw Refusal{fault};
    m_out.MergeKeys();
    m_out.ExtendBox();
    m_out.clips = DefaultClipTable();
  }

 private:
  // ---- the scene tree -------------------------------------------------------------------

  int AddTreeNode(const Collada::Node* node, int parent) {
    if (m_tree.size() >= kMaxSceneNodes) throw Refusal{"the scene instances more than 2^20 nodes"};
    m_tree.push_back({node, parent, {}});
    return static_cast<int>(m_tree.size() - 1);
  }

  bool OnPath(int at, const Collada::Node* node) const {
    for (; at >= 0; at = m_tree[static_cast<size_t>(at)].parent)
      if (m_tree[static_cast<size_t>(at)].node == node) return true;
    return false;
  }

  void Expand(int at, int depth) {
    if (depth > Collada::kMaxDepth) throw Refusal{"nodes nested deeper than 256 levels"};
    const Collada::Node& node = *m_tree[static_cast<size_t>(at)].node;
    std::vector<const Collada::Node*> children;
    for (const Collada::Node& c : node.children) children.push_back(&c);
    for (const Collada::Instance& inst : node.instances) {
      if (inst.type != Collada::InstanceType::kNode) continue;
      const Collada::Node* target = m_doc.FindNode(inst.url);
      if (!target) continue;
      if (OnPath(at, target)) throw Refusal{"node \"" + target->id + "\" instances itself: the skeleton is cyclic"};
      children.push_back(target);
    }
    for (const Collada::Node* c : children) {
      const int child = AddTreeNode(c, at);
      m_tree[static_cast<size_t>(at)].children.push_back(child);
      Expand(child, depth + 1);
    }
  }

  void BuildTree(const Collada::VisualScene& scene) {
    AddTreeNode(nullptr, -1);
    for (const Collada::Node& n : scene.nodes) {
      const int child = AddTreeNode(&n, 0);
      m_tree[0].children.push_back(child);
      Expand(child, 1);
    }
  }

  const Collada::Node* NodeAt(int i) const { return m_tree[static_cast<size_t>(i)].node; }

  // ---- libraries and materials ------------------------------------------------------------

  void LoadTextures() {
    for (const Collada::Image& image : m_doc.images) {
      if (!m_engine || m_textures.count(image.id)) continue;
      const std::string file = ResolveDaeImageFile(m_path, image.initFrom);
      if (!std::ifstream(file, std::ios::binary)) continue;
      ref_pointer<SGTextureImage> texture = m_engine->LoadTextureImage(file, true);
      if (!texture) continue;
      texture->BuildGLTextureObj(false, false, true);
      m_textures.emplace(image.id, texture);
    }
  }

  ref_pointer<SGAdvanceMaterial> MakeMaterial(const Collada::Material& source) {
    ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
    const Collada::Effect* effect = m_doc.FindEffect(source.effect);
    if (!effect || !effect->common) return m;
    const Collada::CommonProfile& p = *effect->common;
    m->m_Name = m_path + source.id;
    if (p.emission.color) std::copy(p.emission.color->begin(), p.emission.color->end(), m->m_SelfIllumColor);
    if (p.diffuse.color) std::copy(p.diffuse.color->begin(), p.diffuse.color->begin() + 3, m->m_Color);
    m->m_Color[3] = 1.0f;
    if (p.specular.color) {
      const auto& s = *p.specular.color;
      m->m_SpecularColor = PixelFloat(s[0] * 0.1f, s[1] * 0.1f, s[2] * 0.1f, s[3] * 0.1f);
    }
    m->m_Shininess = static_cast<float>(static_cast<double>(p.shininess.value_or(0.0f)) * (1.0 / 255.0));
    if (p.diffuse.texture) {
      auto it = m_textures.find(p.ImageOfTexture(*p.diffuse.texture));
      if (it != m_textures.end()) m->SetComponentTex(it->second.get(), MaterialFeature::kDiffuseTexture);
    }
    return m;
  }

  // ---- skeleton and keys -------------------------------------------------------------------

  int FindFirstJoint(int at) const {
    if (NodeAt(at) && NodeAt(at)->joint) return at;
    for (int c : m_tree[static_cast<size_t>(at)].children) {
      const int found = FindFirstJoint(c);
      if (found >= 0) return found;
    }
    return -1;
  }

  // The channels by their target node and transform, in document order, so
  // that reading the keys stays linear in the joints and the channels.
  // An animation nests its children into one record: its samplers are
  // looked up by id once, not per channel.
  void IndexChannels() {
    for (const Collada::Animation& a : m_doc.animations) {
      std::unordered_map<std::string_view, const Collada::Sampler*> samplers;
      for (const Collada::Sampler& s : a.samplers) samplers.emplace(s.id, &s);  // the first of an id wins
      for (const Collada::Channel& c : a.channels) {
        const auto s = samplers.find(c.sampler);
        if (s != samplers.end()) m_channels[{c.targetNode, c.targetSid}].push_back({s->second, &c});
      }
    }
  }

  // Appends the keys of every animated matrix transform of the node.
  void ReadNodeKeys(const Collada::Node& node, int jointIndex, std::vector<CallodaKey>& out) {
    if (node.id.empty()) return;
    for (const Collada::Transform& t : node.transforms) {
      if (t.sid.empty()) continue;
      const auto targeted = m_channels.find({node.id, t.sid});
      if (targeted == m_channels.end()) continue;
      for (const auto& [s, channel] : targeted->second) {
        if (t.type != Collada::TransformType::kMatrix || !channel->member.empty() || s->outputStride != 16) {
          m_notes += "the animation of " + node.id + "/" + t.sid + " drives no whole matrix and is left out\n";
          continue;
        }
        for (size_t k = 0; k < s->input.size(); ++k) {
          const Matrixd m = Collada::MatrixFromCollada(&s->output[k * 16]);
          auto values = std::make_shared<std::vector<float>>(m.ptr(), m.ptr() + 16);
          out.push_back({s->input[k], std::move(values), 16, jointIndex});
        }
      }
    }
  }

  int AddJoint(int treeIndex, std::string name, std::string sid, int parent) {
    const Collada::Node& node = *NodeAt(treeIndex);
    Joint j(std::move(name), std::move(sid));
    // The rest pose is the node's whole transform list (not its first
    // transform alone), so a translate-rotate-scale joint rests where the
    // document puts it.
    j.localMatrix = node.LocalMatrix();
    j.parentIndex = parent < 0 ? 0 : parent;
    m_out.joints.push_back(std::move(j));
    m_jointIds.push_back(node.id);
    const int index = static_cast<int>(m_out.joints.size() - 1);
    // The first joint of a name wins, as a search in list order would find.
    m_jointById.emplace(node.id, index);
    m_jointByName.emplace(m_out.joints.back().name, index);
    m_jointByName.emplace(m_out.joints.back().sid, index);
    return index;
  }

  void AddChildJoints(int treeIndex, int jointIndex) {
    for (int c : m_tree[static_cast<size_t>(treeIndex)].children) {
      const Collada::Node& child = *NodeAt(c);
      if (!child.joint) continue;
      const int index = AddJoint(c, child.name, child.sid, jointIndex);
      ReadNodeKeys(child, index, m_out.joints[static_cast<size_t>(index)].keys);
      AddChildJoints(c, index);
    }
  }

  void BuildSkeleton() {
    const int root = FindFirstJoint(0);
    if (root < 0) return;
    IndexChannels();
    std::vector<CallodaKey> rootKeys;
    const int parent = m_tree[static_cast<size_t>(root)].parent;
    const Collada::Node* p = parent > 0 ? NodeAt(parent) : nullptr;
    if (p && !p->transforms.empty() && !p->joint) {
      // A transformed holder of the skeleton becomes a prefix joint.
      m_out.ancestorCount = 1;
      AddJoint(parent, p->id, p->name, -1);
      ReadNodeKeys(*p, 0, rootKeys);
    }
    const int rootJoint = AddJoint(root, NodeAt(root)->id, NodeAt(root)->sid, m_out.ancestorCount ? 0 : -1);
    ReadNodeKeys(*NodeAt(root), rootJoint, rootKeys);
    m_out.joints[static_cast<size_t>(rootJoint)].keys = std::move(rootKeys);
    AddChildJoints(root, rootJoint);
  }

  // ---- skinned meshes and their skins ----------------------------------------------------------

  void WalkScene(int at, const Matrixd& parentWorld) {
    const Collada::Node* node = NodeAt(at);
    const Matrixd world = node ? node->LocalMatrix() * parentWorld : parentWorld;
    if (node) {
      for (const Collada::Instance& inst : node->instances) {
        if (inst.type != Collada::InstanceType::kController) continue;
        const Collada::Controller* c = m_doc.FindController(inst.url);
        if (c && !c->fault.empty()) throw Refusal{c->fault};
        if (!c || !c->isSkin) continue;
        const Collada::Geometry* g = m_doc.FindGeometry(c->skin.source);
        if (!g || !g->isMesh) {
          m_notes += "controller \"" + c->id + "\" skins no mesh geometry and is left out\n";
          break;
        }
        Pairing& p = m_pairs.emplace_back();
        p.mesh = new SkinnedMesh(world);
        p.controller = c;
        p.geometry = g;
        p.instance = &inst;
        m_out.skinnedMeshes.push_back(p.mesh);
        break;  // one skinned mesh per node
      }
    }
    for (int c : m_tree[static_cast<size_t>(at)].children)
      if (!NodeAt(c)->joint) WalkScene(c, world);
  }

  int FindJoint(const Collada::Skin& skin, const std::string& id) const {
    if (!skin.jointsAreIdRefs) {
      const auto named = m_jointByName.find(id);
      if (named != m_jointByName.end()) return named->second;
    }
    // An IDREF array, or a name array that holds node ids, as some writers do.
    const auto byId = m_jointById.find(id);
    return byId == m_jointById.end() ? -1 : byId->second;
  }

  void ReadSkin(Pairing& p) {
    const Collada::Skin& skin = p.controller->skin;
    SkinnedMesh& mesh = *p.mesh;
    mesh.bindShapeMatrix = Collada::MatrixFromCollada(skin.bindShapeMatrix.data());
    // Only the joints that weights name enter the palette, so a big
    // skeleton of which a skin uses a part still fits the effects.
    std::vector<int> used(skin.jointNames.size(), -1);
    for (const auto& influences : skin.influences)
      for (const Collada::JointWeight& w : influences) used[static_cast<size_t>(w.joint)] = 0;
    for (size_t i = 0; i < skin.jointNames.size(); ++i) {
      if (used[i] < 0) continue;
      // Without a skeleton (no animations) every joint stands for joint 0.
      const int joint = m_out.joints.empty() ? 0 : FindJoint(skin, skin.jointNames[i]);
      if (joint < 0) {
        throw Refusal{"skin \"" + p.controller->id + "\" binds joint \"" + skin.jointNames[i] +
                      "\", which no joint node of the scene answers"};
      }
      used[i] = static_cast<int>(mesh.jointMap.size());
      mesh.jointMap.push_back(joint);
      mesh.inverseBindMatrices.push_back(Collada::MatrixFromCollada(skin.inverseBindMatrices[i].data()));
    }
    if (mesh.jointMap.size() > kMaxSkinJoints) {
      throw Refusal{"skin \"" + p.controller->id + "\" moves its vertices by " + std::to_string(mesh.jointMap.size()) +
                    " joints; the effects blend at most " + std::to_string(kMaxSkinJoints)};
    }
    p.weights.assign(skin.influences.size(), {0.0f, 0.0f, 0.0f, 0.0f});
    p.jointIndices.assign(skin.influences.size(), {0, 0, 0, 0});
    for (size_t v = 0; v < skin.influences.size(); ++v) SetInfluences(skin.influences[v], used, p, v);
  }

  // The four strongest influences, normalised to a sum of 1.
  static void SetInfluences(std::vector<Collada::JointWeight> pairs, const std::vector<int>& used, Pairing& p,
                            size_t v) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.weight > b.weight; });
    if (pairs.size() > 4) pairs.resize(4);
    float sum = 0.0f;
    for (const auto& w : pairs) sum += std::max(w.weight, 0.0f);
    for (size_t k = 0; k < pairs.size(); ++k) {
      p.jointIndices[v][k] = used[static_cast<size_t>(pairs[k].joint)];
      p.weights[v][k] = sum > 0.0f ? std::max(pairs[k].weight, 0.0f) / sum : 0.0f;
    }
  }

  // ---- geometry --------------------------------------------------------------------------------

  void BuildGeometry(Pairing& p) {
    const Collada::Mesh& mesh = p.geometry->mesh;
    SkinnedMesh& out = *p.mesh;
    for (const Collada::Primitives& prim : mesh.primitives) {
      if (!prim.IsSurface()) continue;
      const std::vector<Collada::ResolvedInput> inputs = Collada::ResolveInputs(mesh, prim);
      const Collada::ResolvedInput* pos = Collada::FindResolved(inputs, "POSITION");
      if (!pos || !pos->source || !pos->source->Holds(3)) continue;
      const Collada::ResolvedInput* nrm = Collada::FindResolved(inputs, "NORMAL");
      if (nrm && (!nrm->source || !nrm->source->Holds(3))) nrm = nullptr;
      const Collada::ResolvedInput* uv = Collada::FindFirstUVSet(inputs);
      if (uv && (!uv->source || !uv->source->Holds(2))) uv = nullptr;
      const std::vector<uint32_t> corners = Collada::TriangleCorners(prim);
      const unsigned stride = prim.Stride();
      const size_t count = corners.size() / stride;
      std::vector<VERTEX3D> cp, cn;
      std::vector<VERTEX2D> ct;
      std::vector<std::array<float, 4>> cw;
      std::vector<std::array<int32_t, 4>> cj;
      for (size_t c = 0; c < count; ++c) {
        const uint32_t* tuple = &corners[c * stride];
        const uint32_t v = tuple[pos->offset];
        if (v >= p.weights.size()) {
          throw Refusal{"skin \"" + p.controller->id + "\" has " + std::to_string(p.weights.size()) +
                        " weighted vertices, but its mesh uses vertex " + std::to_string(v)};
        }
        cp.push_back({pos->source->Value(v, 0), pos->source->Value(v, 1), pos->source->Value(v, 2)});
        cw.push_back(p.weights[v]);
        cj.push_back(p.jointIndices[v]);
        if (nrm) {
          const uint32_t n = tuple[nrm->offset];
          cn.push_back({nrm->source->Value(n, 0), nrm->source->Value(n, 1), nrm->source->Value(n, 2)});
        }
        if (uv) {
          const uint32_t t = tuple[uv->offset];
          ct.push_back({uv->source->Value(t, 0), uv->source->Value(t, 1)});
        }
      }
      WeldInput in;
      in.positions = cp.data();
      in.normals = nrm ? cn.data() : nullptr;
      in.texCoords = uv ? ct.data() : nullptr;
      in.weights = cw.data();
      in.joints = cj.data();
      in.corners = static_cast<int>(count);
      WeldOutput welded;
      WeldVertices(in, welded);
      AppendSet(out, welded, prim, *p.instance);
    }
  }

  void AppendSet(SkinnedMesh& out, WeldOutput& welded, const Collada::Primitives& prim,
                 const Collada::Instance& instance) {
    const uint32_t base = static_cast<uint32_t>(out.positions.size());
    // A set without normals or coordinates beside sets with them gets zero
    // entries, so that the arrays stay parallel.
    auto pad = [&](auto& array, auto& part) {
      if (part.empty() && !array.empty()) part.resize(welded.positions.size());
      if (!part.empty() && array.size() < base) array.resize(base);
      array.insert(array.end(), part.begin(), part.end());
    };
    pad(out.normals, welded.normals);
    pad(out.texCoords, welded.texCoords);
    out.positions.insert(out.positions.end(), welded.positions.begin(), welded.positions.end());
    out.weights.insert(out.weights.end(), welded.weights.begin(), welded.weights.end());
    out.jointIndices.insert(out.jointIndices.end(), welded.joints.begin(), welded.joints.end());
    CCallodaTriangle& list = out.triangles.emplace_back();
    list.indices = std::move(welded.indices);
    for (uint32_t& i : list.indices) i += base;
    if (const Collada::InstanceMaterial* bound = instance.FindMaterial(prim.material)) {
      if (const Collada::Material* material = m_doc.FindMaterial(bound->target)) list.material = MakeMaterial(*material);
    }
  }

  // ---- the up axis -------------------------------------------------------------------------

  void TurnUpAxis() {
    Matrixd k;
    // Rows are the images of the document's x, y and z axes.
    if (m_doc.asset.upAxis == Collada::UpAxis::kY) k.set(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    else if (m_doc.asset.upAxis == Collada::UpAxis::kX) k.set(0, 0, 1, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    else return;
    // Points become p * K and every matrix K^-1 M K, so the skinned result
    // is the document's turned by K.
    const Matrixd inv = Matrixd::inverse(k);
    auto turn = [&](Matrixd& m) { m = inv * m * k; };
    for (Joint& j : m_out.joints) {
      turn(j.localMatrix);
      for (CallodaKey& key : j.keys) {
        Matrixd m = key.Matrix();
        turn(m);
        key.values = std::make_shared<std::vector<float>>(m.ptr(), m.ptr() + 16);
      }
    }
    for (const auto& mesh : m_out.skinnedMeshes) {
      turn(mesh->nodeMatrix);
      turn(mesh->bindShapeMatrix);
      for (Matrixd& m : mesh->inverseBindMatrices) turn(m);
      for (VERTEX3D& v : mesh->positions) v = k.preMult(v);
      for (VERTEX3D& n : mesh->normals) n = k.transform3x3(n);
    }
  }

  const Collada::Document& m_doc;
  const std::string& m_path;
  TirvaneEngineAPI::iTirvaneEngine* m_engine;
  CCallodaMesh& m_out;
  std::string& m_notes;
  std::vector<TreeNode> m_tree;
  std::map<std::string, ref_pointer<SGTextureImage>> m_textures;
  std::vector<std::string> m_jointIds;  // per joint, its node's id
  std::unordered_map<std::string, int> m_jointById, m_jointByName;
  std::map<std::pair<std::string, std::string>, std::vector<std::pair<const Collada::Sampler*, const Collada::Channel*>>>
      m_channels;
  std::vector<Pairing> m_pairs;
};

}  // namespace

ref_pointer<CCallodaMesh> COLLADALoader::Load(const std::string& path) {
  m_error.clear();
  m_notes.clear();
  ref_pointer<CCallodaMesh> character = new CCallodaMesh(VERTEX3D(0.0f, 0.0f, 0.0f));
  Collada::Document doc;
  std::string why;
  if (!Collada::ReadFile(path, doc, why)) {
    m_error = why;
    return character;
  }
  const Collada::VisualScene* scene = doc.InstantiatedScene();
  if (!scene && !doc.visualScenes.empty()) scene = &doc.visualScenes.front();
  if (!scene) {
    m_error = path + ": <library_visual_scenes> not found";
    return character;
  }
  if (!doc.hasAnimationLibrary) m_notes += "<library_animations> not found: the character does not move\n";
  try {
    CharacterBuild(doc, path, m_engine, *character, m_notes).Run(*scene);
  } catch (const Refusal& refusal) {
    m_error = path + ": " + refusal.reason;
    return new CCallodaMesh(VERTEX3D(0.0f, 0.0f, 0.0f));
  }
  if (!m_notes.empty()) std::printf("%s: %s", path.c_str(), m_notes.c_str());
  return character;
}
