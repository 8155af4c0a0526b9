// The document model's own operations: look-ups, free-content values,
// triangulation of primitive groups, transforms in the engine's form.

#include "ColladaDocument.h"

#include <algorithm>
#include <charconv>
#include <cctype>

namespace Collada {

namespace {

template <class Children>
const Element* FindChild(const Children& children, std::string_view name) {
  for (const Element& c : children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string_view TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return text.substr(i);
}

// Appends the fan (0, k, k + 1) of a polygon of n vertices whose tuples
// start at first.
void AppendFan(const uint32_t* first, size_t n, unsigned stride, std::vector<uint32_t>& out) {
  for (size_t k = 1; k + 1 < n; ++k) {
    out.insert(out.end(), first, first + stride);
    out.insert(out.end(), first + k * stride, first + (k + 1) * stride);
    out.insert(out.end(), first + (k + 1) * stride, first + (k + 2) * stride);
  }
}

// Every other triangle of a strip is turned round so that all keep the
// strip's winding.
void AppendStrip(const uint32_t* first, size_t n, unsigned stride, std::vector<uint32_t>& out) {
  for (size_t k = 0; k + 2 < n; ++k) {
    const size_t a = (k % 2 == 0) ? k : k + 1;
    const size_t b = (k % 2 == 0) ? k + 1 : k;
    out.insert(out.end(), first + a * stride, first + (a + 1) * stride);
    out.insert(out.end(), first + b * stride, first + (b + 1) * stride);
    out.insert(out.end(), first + (k + 2) * stride, first + (k + 3) * stride);
  }
}

}  // namespace

// ---- free content ------------------------------------------------------------

const Element* Element::Child(std::string_view childName) const { return FindChild(children, childName); }

std::string_view Element::Attribute(std::string_view attributeName) const {
  for (const auto& a : attributes) {
    if (a.first == attributeName) return a.second;
  }
  return {};
}

const Element* Technique::Child(std::string_view childName) const { return FindChild(children, childName); }

const Technique* FindTechnique(const Extras& extras, std::string_view profile) {
  for (const Extra& e : extras) {
    if (!e.type.empty()) continue;
    for (const Technique& t : e.techniques) {
      if (t.profile == profile) return &t;
    }
  }
  return nullptr;
}

float ToFloat(std::string_view text) {
  text = TrimLeft(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float value = 0.0f;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : 0.0f;
}

bool ToBoolean(std::string_view text) {
  text = TrimLeft(text);
  std::string lower;
  for (char c : text.substr(0, 4)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "true") return true;
  return ToFloat(text) != 0.0f;
}

// ---- effects ---------------------------------------------------------------------

std::string CommonProfile::ImageOfTexture(const TextureRef& texture) const {
  // sampler -> surface -> image; a name that is no parameter is taken as
  // the image itself.
  std::string name = texture.texture;
  for (int hop = 0; hop < 3; ++hop) {
    auto it = std::find_if(newParams.begin(), newParams.end(), [&](const NewParam& p) { return p.sid == name; });
    if (it == newParams.end()) return name;
    if (it->kind == NewParam::Kind::kOther) return {};
    name = it->reference;
    if (it->kind == NewParam::Kind::kSurface) return name;
  }
  return {};
}

bool CommonProfile::IsDoubleSided() const {
  for (const Extras* list : {&extras, &techniqueExtras}) {
    const Technique* t = FindTechnique(*list, "GOOGLEEARTH");
    const Element* e = t ? t->Child("double_sided") : nullptr;
    if (e && e->text == "1") return true;
  }
  return false;
}

// ---- geometry ------------------------------------------------------------------

bool Source::Holds(size_t components) const {
  if (accessor.stride < components) return false;
  return accessor.count == 0 || accessor.offset + (accessor.count - 1) * accessor.stride + components <= floats.size();
}

unsigned Primitives::Stride() const {
  unsigned stride = 0;
  for (const Input& in : inputs) stride = std::max(stride, in.offset + 1);
  return std::max(stride, 1u);
}

const Input* Primitives::FindInput(std::string_view semantic, int set) const {
  for (const Input& in : inputs) {
    if (in.semantic == semantic && (set == -1 || in.set == set)) return &in;
  }
  return nullptr;
}

const Source* Mesh::FindSource(std::string_view id) const {
  for (const Source& s : sources) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

std::vector<uint32_t> TriangleCorners(const Primitives& prim) {
  const unsigned stride = prim.Stride();
  std::vector<uint32_t> out;
  switch (prim.type) {
    case PrimitiveType::kTriangles:
      out.assign(prim.p.begin(), prim.p.begin() + (prim.p.size() / (3 * stride)) * 3 * stride);
      break;
    case PrimitiveType::kPolylist: {
      size_t at = 0;
      for (uint32_t n : prim.vcount) {
        if (at + size_t(n) * stride > prim.p.size()) break;
        AppendFan(prim.p.data() + at, n, stride, out);
        at += size_t(n) * stride;
      }
      break;
    }
    case PrimitiveType::kPolygons:
    case PrimitiveType::kTrifans:
    case PrimitiveType::kTristrips:
      for (size_t i = 0; i < prim.pStarts.size(); ++i) {
        const size_t begin = prim.pStarts[i];
        const size_t end = i + 1 < prim.pStarts.size() ? prim.pStarts[i + 1] : prim.p.size();
        if (begin > end || end > prim.p.size()) break;
        const size_t n = (end - begin) / stride;
        if (prim.type == PrimitiveType::kTristrips) {
          AppendStrip(prim.p.data() + begin, n, stride, out);
        } else {
          AppendFan(prim.p.data() + begin, n, stride, out);
        }
      }
      break;
    case PrimitiveType::kLines:
    case PrimitiveType::kLinestrips:
      break;
  }
  return out;
}

std::vector<ResolvedInput> ResolveInputs(const Mesh& mesh, const Primitives& prim) {
  std::vector<ResolvedInput> out;
  for (const Input& in : prim.inputs) {
    if (in.semantic == "VERTEX") {
      for (const Input& v : mesh.vertexInputs) {
        out.push_back({v.semantic, in.set != -1 ? in.set : v.set, in.offset, mesh.FindSource(v.source)});
      }
    } else {
      out.push_back({in.semantic, in.set, in.offset, mesh.FindSource(in.source)});
    }
  }
  return out;
}

const ResolvedInput* FindResolved(const std::vector<ResolvedInput>& inputs, std::string_view semantic) {
  for (const ResolvedInput& in : inputs) {
    if (in.semantic == semantic) return &in;
  }
  return nullptr;
}

const ResolvedInput* FindFirstUVSet(const std::vector<ResolvedInput>& inputs) {
  const ResolvedInput* best = nullptr;
  for (const ResolvedInput& in : inputs) {
    if (in.semantic != "TEXCOORD") continue;
    if (!best || std::max(in.set, 0) < std::max(best->set, 0)) best = &in;
  }
  return best;
}

// ---- nodes ---------------------------------------------------------------------

MATH_LIB::Matrixd Transform::ToEngineMatrix() const {
  using MATH_LIB::Matrixd;
  auto v = [&](size_t i) { return i < values.size() ? values[i] : 0.0f; };
  switch (type) {
    case TransformType::kTranslate:
      return Matrixd::translate(v(0), v(1), v(2));
    case TransformType::kScale:
      return Matrixd::scale(v(0), v(1), v(2));
    case TransformType::kRotate:
      return Matrixd::rotate(v(3) * 3.1415927f / 180.0f, v(0), v(1), v(2));
    case TransformType::kMatrix: {
      if (values.size() < 16) return Matrixd();
      // Written row by row for column vectors: the engine's form is the
      // transpose.
      return Matrixd::transposed(Matrixd(values.data()));
    }
    case TransformType::kLookAt: {
      // Places the node at the eye looking at the interest point: the
      // inverse of the view matrix.
      const VERTEX3D eye(v(0), v(1), v(2)), interest(v(3), v(4), v(5)), up(v(6), v(7), v(8));
      return Matrixd::inverse(Matrixd::lookAt(eye, interest, up));
    }
    case TransformType::kSkew:
      // Shears are rare in architectural models; they are not applied.
      return Matrixd();
  }
  return Matrixd();
}

MATH_LIB::Matrixd Node::LocalMatrix() const {
  // COLLADA applies the last transform first (T1 T2 ... Tn on column
  // vectors); for row vectors that is Rn x ... x R1, where a x b applies a
  // first.
  MATH_LIB::Matrixd m;
  for (const Transform& t : transforms) m = t.ToEngineMatrix() * m;
  return m;
}

const InstanceMaterial* Instance::FindMaterial(std::string_view symbol) const {
  for (const InstanceMaterial& m : materials) {
    if (m.symbol == symbol) return &m;
  }
  return nullptr;
}

// ---- the document ------------------------------------------------------------

Document::Document(const Document& other) { *this = other; }

Document& Document::operator=(const Document& other) {
  if (this == &other) return *this;
  version = other.version;
  asset = other.asset;
  images = other.images;
  effects = other.effects;
  materials = other.materials;
  lights = other.lights;
  cameras = other.cameras;
  geometries = other.geometries;
  controllers = other.controllers;
  animations = other.animations;
  hasAnimationLibrary = other.hasAnimationLibrary;
  libraryNodes = other.libraryNodes;
  visualScenes = other.visualScenes;
  scene = other.scene;
  extras = other.extras;
  Reindex();
  return *this;
}

void Document::Reindex() {
  auto fill = [](auto& index, const auto& records) {
    index.clear();
    index.reserve(records.size());
    for (const auto& r : records) {
      if (!r.id.empty()) index.emplace(r.id, &r);
    }
  };
  fill(m_images, images);
  fill(m_effects, effects);
  fill(m_materials, materials);
  fill(m_lights, lights);
  fill(m_cameras, cameras);
  fill(m_geometries, geometries);
  fill(m_controllers, controllers);
  fill(m_visualScenes, visualScenes);

  // Every node at any depth, without recursion.
  m_nodes.clear();
  std::vector<const Node*> todo;
  auto pushAll = [&](const std::vector<Node>& nodes) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) todo.push_back(&*it);
  };
  auto drain = [&]() {
    while (!todo.empty()) {
      const Node* n = todo.back();
      todo.pop_back();
      if (!n->id.empty()) m_nodes.emplace(n->id, n);
      pushAll(n->children);
    }
  };
  pushAll(libraryNodes);
  drain();
  for (const VisualScene& s : visualScenes) {
    pushAll(s.nodes);
    drain();
  }
}

std::string Document::AuthoringTool() const {
  return asset.contributors.empty() ? std::string() : asset.contributors.front().authoringTool;
}

}  // namespace Collada
