// ModelArchiveImporter: a COLLADA document as an exporter of architectural
// models writes it, turned into engine objects: materials by name,
// unindexed triangle geometry, back faces of double-sided materials, node
// trees, components from the visual scenes and library nodes, and the links
// that stand for component instances until they are resolved.
//
// Unlike the COLLADA plug-in's loader, objects are named by their COLLADA
// names, the up axis is not turned, and older documents keep their normals
// and their transparency factor. As that loader does, the document's unit is
// applied: points and placements come out in metres.

#include <cstdio>
#include <unordered_set>

#include "ModelArchiveImporter.h"
#include "exchange/collada/ColladaDocument.h"
#include "foundation/math/MathHelpers.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace {

constexpr const char* kDefaultMaterial = "DEFAULT_MATERIAL";

std::array<float, 4> ColourOf(const Collada::ColorOrTexture& channel, std::array<float, 4> fallback) {
  return channel.color ? *channel.color : fallback;
}

}  // namespace

SGNode* ModelArchiveImporter::BuildScene(const Collada::Document& doc) {
  m_root = nullptr;
  BuildMaterials(doc);
  BuildGeometryTable(doc);
  BuildComponents(doc);
  ChooseRoot(doc);
  ResolveAllLinks();
  PrefixNames();
  return m_root.get();
}

SGAdvanceMaterial* ModelArchiveImporter::FindMaterial(const std::string& name) const {
  auto it = m_materialByName.find(name);
  return it == m_materialByName.end() ? nullptr : it->second;
}

// ---- materials ----------------------------------------------------------------

void ModelArchiveImporter::BuildMaterials(const Collada::Document& doc) {
  m_materials.clear();
  m_materialByName.clear();
  auto add = [&](ref_pointer<SGAdvanceMaterial> m) {
    m_materialByName.emplace(m->m_Name, m.get());
    m_materials.push_back(std::move(m));
  };
  for (const Collada::Material& source : doc.materials) {
    const Collada::Effect* effect = doc.FindEffect(source.effect);
    if (!effect || !effect->common) continue;
    const Collada::CommonProfile& profile = *effect->common;
    ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
    m->m_Name = source.name;

    // A channel the document leaves out is white for the diffuse colour (a
    // texture then shows as it is) and black for the others.
    const std::array<float, 4> diffuse = ColourOf(profile.diffuse, {1, 1, 1, 1});
    std::copy(diffuse.begin(), diffuse.end(), m->m_Color);
    if (m_oldVersion) {
      const float translucency = profile.transparency.value_or(0.0f);
      if (translucency > 0) {
        m->m_FeatureMask |= MaterialFeature::kTransparent;
        m->m_Color[3] = 1.0f - translucency;
      }
    } else if (m->m_Color[3] < 1.0f) {
      m->m_FeatureMask |= MaterialFeature::kTransparent;
    }

    const std::array<float, 4> specular = ColourOf(profile.specular, {0, 0, 0, 1});
    m->m_SpecularColor = PixelFloat(specular[0], specular[1], specular[2], specular[3]);
    if (profile.shininess) m->m_Shininess = *profile.shininess;
    if (Illumin(m->m_SpecularColor) > 0) m->m_FeatureMask |= MaterialFeature::kSpecular;

    const std::array<float, 4> emission = ColourOf(profile.emission, {0, 0, 0, 1});
    std::copy(emission.begin(), emission.end(), m->m_SelfIllumColor);
    m->m_SelfIllumIntensity = 1.0f;  // the common profile has no emission factor
    if (Illumin(PixelFloat(emission[0], emission[1], emission[2], emission[3])) * m->m_SelfIllumIntensity > 0) {
      m->m_FeatureMask |= MaterialFeature::kSelfIllumColor;
    }

    // The diffuse picture, found among the archive's textures by its file name.
    const Collada::Image* image =
        profile.diffuse.texture ? doc.FindImage(profile.ImageOfTexture(*profile.diffuse.texture)) : nullptr;
    auto texture = image ? m_textureByName.find(ArchiveKey(ResolveDaeImageFile("", image->initFrom)))
                         : m_textureByName.end();
    if (texture != m_textureByName.end()) {
      m->SetComponentTex(texture->second, CM_DIFFUSE_TEXTURE);
      const TextureMap* map = texture->second->GetTextureMap();
      if (map && map->m_bHasAlpha) {
        m->m_FeatureMask |= MaterialFeature::kTransparent;
        m->m_Color[3] *= 0.99f;
      }
    }
    add(m);
  }
  ref_pointer<SGAdvanceMaterial> fallback = new SGAdvanceMaterial();
  fallback->m_Name = kDefaultMaterial;
  add(fallback);
}

// ---- geometry ---------------------------------------------------------------------

void ModelArchiveImporter::BuildGeometryTable(const Collada::Document& doc) {
  m_geometries.clear();
  // Built on all threads when there is enough to share, entered in document
  // order; the first of an id wins.
  const long count = static_cast<long>(doc.geometries.size());
  size_t indices = 0;
  for (const Collada::Geometry& g : doc.geometries) {
    for (const Collada::Primitives& prim : g.mesh.primitives) indices += prim.p.size();
  }
  std::vector<GeometryEntry> entries(doc.geometries.size());
  std::vector<size_t> dropped(doc.geometries.size(), 0);
#pragma omp parallel for schedule(dynamic) if (count > 1 && indices > 100000)
  for (long i = 0; i < count; ++i) entries[i] = BuildGeometryEntry(doc.geometries[i], dropped[i]);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (dropped[i]) {
      m_notes.push_back("geometry \"" + doc.geometries[i].id +
                           "\": triangles left out for corners that are no finite points: " +
                           std::to_string(dropped[i]));
    }
    if (!entries[i].front.empty()) m_geometries.emplace(doc.geometries[i].id, std::move(entries[i]));
  }
}

GeometryEntry ModelArchiveImporter::BuildGeometryEntry(const Collada::Geometry& g, size_t& dropped) const {
  GeometryEntry entry;  // "NULL" unless it is a mesh
  if (!g.isMesh) return entry;
  entry.name = g.name;
  for (size_t i = 0; i < g.mesh.primitives.size(); ++i) {
    const Collada::Primitives& prim = g.mesh.primitives[i];
    if (!prim.IsSurface()) continue;  // lines and line strips
    if (SGGeometryTri* geometry = BuildTriangles(g, prim, dropped)) {
      geometry->m_Name = g.id + std::to_string(i);
      entry.front[static_cast<int>(i)] = geometry;
    }
  }
  return entry;
}

SGGeometryTri* ModelArchiveImporter::BuildTriangles(const Collada::Geometry& g, const Collada::Primitives& prim,
                                                    size_t& dropped) const {
  const std::vector<Collada::ResolvedInput> inputs = Collada::ResolveInputs(g.mesh, prim);
  const Collada::ResolvedInput* pos = Collada::FindResolved(inputs, "POSITION");
  const Collada::ResolvedInput* nor = Collada::FindResolved(inputs, "NORMAL");
  const Collada::ResolvedInput* uv = Collada::FindFirstUVSet(inputs);
  // A group whose sources cannot be read as vectors is left out.
  auto unreadable = [](const Collada::ResolvedInput* in, size_t components) {
    return in && (!in->source || !in->source->Holds(components));
  };
  if (!pos || unreadable(pos, 3) || unreadable(nor, 3) || unreadable(uv, 2)) return nullptr;
  if (uv && uv->source->floats.empty()) uv = nullptr;
  const std::vector<uint32_t> corners = Collada::TriangleCorners(prim);
  const unsigned stride = prim.Stride();
  const size_t n = corners.size() / stride;
  if (n == 0) return nullptr;

  // Unindexed: vertex k is corner k, every three form a triangle. Newer
  // documents carry exporter normals that the engine rebuilds itself.
  const bool normals = nor && m_oldVersion;
  auto* geometry = new SGGeometryTri();
  geometry->m_Name = g.name;
  geometry->InitBuffer(GeoAttr::kPosition | (normals ? GeoAttr::kNormal : 0) | (uv ? GeoAttr::kDiffuseCoord : 0),
                       static_cast<unsigned>(n));
  auto vector3 = [&](const Collada::ResolvedInput& in, size_t k) {
    const uint32_t v = corners[k * stride + in.offset];
    return VERTEX3D(in.source->Value(v, 0), in.source->Value(v, 1), in.source->Value(v, 2));
  };
  VERTEX3D* vertices = geometry->VertexBuffer();
  for (size_t k = 0; k < n; ++k) {
    const VERTEX3D p = vector3(*pos, k);
    vertices[k] = VERTEX3D(p.x * m_unitMeter, p.y * m_unitMeter, p.z * m_unitMeter);
  }
  if (normals) {
    VERTEX3D* out = geometry->NormalBuffer();
    for (size_t k = 0; k < n; ++k) out[k] = vector3(*nor, k);
  }
  if (!nor) std::printf("no normal");
  if (uv) {
    VERTEX2D* out = geometry->DiffuseCoordBuffer();
    for (size_t k = 0; k < n; ++k) {
      const uint32_t v = corners[k * stride + uv->offset];
      out[k] = VERTEX2D(uv->source->Value(v, 0), uv->source->Value(v, 1));
    }
  }
  dropped += DropNonFiniteValues(*geometry, nullptr);
  if (geometry->Vertices().empty()) {
    delete geometry;
    return nullptr;
  }
  geometry->ReBuildBoundBox();
  return geometry;
}

// ---- nodes and components -----------------------------------------------------------

void ModelArchiveImporter::BuildComponents(const Collada::Document& doc) {
  m_components.clear();
  // The visual scenes and the library nodes, each named by its id.
  for (const Collada::VisualScene& scene : doc.visualScenes) {
    ref_pointer<SGNode> n = new SGNode();
    for (const Collada::Node& node : scene.nodes) n->AddChild(BuildNode(doc, node));
    n->m_Name = scene.id;
    m_components.push_back(n);
  }
  for (const Collada::Node& node : doc.libraryNodes) {
    ref_pointer<SGNode> n = BuildNode(doc, node);
    n->m_Name = node.id;
    m_components.push_back(n);
  }
}

ref_pointer<SGNode> ModelArchiveImporter::BuildNode(const Collada::Document& doc, const Collada::Node& node) {
  ref_pointer<SGNode> n = new SGNode();
  n->m_Name = node.name;
  // Composed as COLLADA applies them, the last transform first.
  // In metres: p' = p * K for points, so a placement M becomes K^-1 M K.
  if (!node.transforms.empty()) {
    const MATH_LIB::Matrixd k = MATH_LIB::Matrixd::scale(m_unitMeter, m_unitMeter, m_unitMeter);
    n->GetOrCreateTransform() = MATH_LIB::Matrixd::inverse(k) * node.LocalMatrix() * k;
  }
  for (const Collada::Instance& inst : node.instances) {
    if (inst.type != Collada::InstanceType::kNode) continue;
    ref_pointer<SGNode> link = new SGNodeToLink();
    link->m_Name = inst.url;
    n->AddChild(link);
  }
  for (const Collada::Instance& inst : node.instances) {
    if (inst.type == Collada::InstanceType::kGeometry) AddGeometryInstance(doc, inst, *n);
  }
  // Nesting is bounded by the reader (Collada::kMaxDepth).
  for (const Collada::Node& child : node.children) n->AddChild(BuildNode(doc, child));
  return n;
}

void ModelArchiveImporter::AddGeometryInstance(const Collada::Document& doc, const Collada::Instance& inst,
                                               SGNode& parent) {
  const Collada::Geometry* geometry = doc.FindGeometry(inst.url);
  auto entry = geometry ? m_geometries.find(geometry->id) : m_geometries.end();
  if (entry == m_geometries.end() || entry->second.front.empty()) return;
  GeometryEntry& e = entry->second;
  ref_pointer<SGNode> group = new SGNode();
  group->m_Name = e.name;
  for (size_t i = 0; i < geometry->mesh.primitives.size(); ++i) {
    const int index = static_cast<int>(i);
    const Collada::InstanceMaterial* bind = inst.FindMaterial(geometry->mesh.primitives[i].material);
    const Collada::Material* source = bind ? doc.FindMaterial(bind->target) : nullptr;
    SGAdvanceMaterial* material = bind ? (source ? FindMaterial(source->name) : nullptr) : FindMaterial(kDefaultMaterial);
    if (SGRenderable* r = e.CreateRenderable(index, true, material)) group->AddChild(r);
    const Collada::Effect* effect = source ? doc.FindEffect(source->effect) : nullptr;
    if (!m_doubleSided || !effect || !effect->common || !effect->common->IsDoubleSided()) continue;
    // One flipped copy per group, shared by every double-sided instance.
    if (!e.back.count(index) && e.front.count(index)) {
      e.back[index] = AsGeometryTri(BuildFlipTriRenderable(e.front[index].get()));
    }
    if (SGRenderable* r = e.CreateRenderable(index, false, material)) group->AddChild(r);
  }
  parent.AddChild(group);
}

void ModelArchiveImporter::ChooseRoot(const Collada::Document& doc) {
  m_root = nullptr;
  if (!m_oldVersion) {
    // A tree of its own, apart from the copy among the components.
    const Collada::VisualScene* scene = doc.InstantiatedScene();
    if (!scene) return;
    m_root = new SGNode();
    m_root->m_Name = scene->name;
    for (const Collada::Node& node : scene->nodes) m_root->AddChild(BuildNode(doc, node));
    return;
  }
  // Older documents: the "Model" node of the "SketchUpScene" scene.
  for (const auto& c : m_components) {
    if (c->m_Name != "SketchUpScene") continue;
    if (!c->Children().empty() && c->Children().front()->m_Name == "Model") m_root = c->Children().front();
    return;
  }
}

// ---- component links ---------------------------------------------------------------

void ModelArchiveImporter::ResolveAllLinks() {
  std::unordered_map<std::string, SGNode*> byName;  // the first component of a name
  for (const auto& c : m_components) byName.emplace(c->m_Name, c.get());
  // The first instance takes the component itself, later ones show it
  // through reference nodes; a link to no component stays an empty node.
  auto replacement = [&](SGNodeToLink& link) -> ref_pointer<SGNode> {
    auto component = byName.find(link.m_Name);
    if (component == byName.end()) return nullptr;
    SGNode* target = component->second;
    return target->Parent() ? target->CreateRefNode() : ref_pointer<SGNode>(target);
  };
  auto refused = [&](SGNode& parent, SGNodeToLink&, SGNode& target) {
    m_notes.push_back("node \"" + parent.m_Name + "\" refers to component \"" + target.m_Name +
                      "\", which contains it: the reference is left out");
  };
  std::unordered_set<SGNode*> walked;
  if (m_root) ReplaceLinkPlaceholders(m_root.get(), walked, replacement, refused);
  for (const auto& c : m_components) ReplaceLinkPlaceholders(c.get(), walked, replacement, refused);
}

void ModelArchiveImporter::PrefixNames() {
  for (auto& m : m_materials) m->m_Name = m_prefix + ":" + m->m_Name;
  for (auto& [id, entry] : m_geometries) {
    for (auto* table : {&entry.front, &entry.back}) {
      for (auto& [index, g] : *table) g->m_Name = m_prefix + g->m_Name;
    }
  }
}
