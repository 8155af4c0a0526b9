// COLLADA writer over pugixml.
//
// Sections: small writers; free content and asset; images, effects,
// materials, lights, cameras; geometry; nodes and scenes; entry points.

#include "ColladaWriter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <unistd.h>

#include "ColladaText.h"

namespace Collada {

namespace {

struct TooDeep {};

// ---- small writers -------------------------------------------------------------

pugi::xml_node Add(pugi::xml_node parent, const char* name) { return parent.append_child(name); }

// Names from the scene or the system (a file name, the user's name) may hold
// any bytes; the document holds only what XML allows.
const char* Safe(const std::string& text, std::string& scratch) {
  return MakeXmlSafe(text, scratch) ? scratch.c_str() : text.c_str();
}

void SetAttr(pugi::xml_node n, const char* name, const std::string& value) {
  std::string scratch;
  if (!value.empty()) n.append_attribute(name).set_value(Safe(value, scratch));
}

void SetText(pugi::xml_node n, const std::string& text) {
  std::string scratch;
  if (!text.empty()) n.append_child(pugi::node_pcdata).set_value(Safe(text, scratch));
}

void AddText(pugi::xml_node parent, const char* name, const std::string& text) { SetText(Add(parent, name), text); }

void AddFloats(pugi::xml_node parent, const char* name, const float* values, size_t count, const std::string& sid = {}) {
  pugi::xml_node n = Add(parent, name);
  SetAttr(n, "sid", sid);
  SetText(n, FormatFloats(values, count));
}

void AddFloat(pugi::xml_node parent, const char* name, float value) { AddFloats(parent, name, &value, 1); }

// A local reference gets its '#'; a reference into another file (text with
// a '#' after the file name) is written as it was read.
std::string Ref(const std::string& id) {
  const size_t hash = id.find('#');
  if (id.empty() || (hash != std::string::npos && hash > 0)) return id;
  return "#" + id;
}

// ---- free content and asset -------------------------------------------------------------

void WriteElement(pugi::xml_node parent, const Element& e, int depth) {
  if (depth > kMaxDepth) throw TooDeep{};
  pugi::xml_node n = Add(parent, e.name.c_str());
  for (const auto& [name, value] : e.attributes) n.append_attribute(name.c_str()).set_value(value.c_str());
  SetText(n, e.text);
  for (const Element& c : e.children) WriteElement(n, c, depth + 1);
}

void WriteExtras(pugi::xml_node parent, const Extras& extras) {
  for (const Extra& extra : extras) {
    pugi::xml_node x = Add(parent, "extra");
    SetAttr(x, "type", extra.type);
    for (const Technique& t : extra.techniques) {
      pugi::xml_node tn = Add(x, "technique");
      tn.append_attribute("profile").set_value(t.profile.c_str());
      for (const Element& c : t.children) WriteElement(tn, c, 1);
    }
  }
}

void WriteAsset(pugi::xml_node root, const Asset& asset) {
  pugi::xml_node a = Add(root, "asset");
  for (const Contributor& who : asset.contributors) {
    pugi::xml_node c = Add(a, "contributor");
    if (!who.author.empty()) AddText(c, "author", who.author);
    if (!who.authoringTool.empty()) AddText(c, "authoring_tool", who.authoringTool);
    if (!who.comments.empty()) AddText(c, "comments", who.comments);
    if (!who.copyright.empty()) AddText(c, "copyright", who.copyright);
  }
  if (!asset.created.empty()) AddText(a, "created", asset.created);
  if (!asset.modified.empty()) AddText(a, "modified", asset.modified);
  pugi::xml_node unit = Add(a, "unit");
  unit.append_attribute("name").set_value(asset.unitName.c_str());
  std::string meter;
  AppendFloat(meter, static_cast<float>(asset.unitMeter));
  unit.append_attribute("meter").set_value(meter.c_str());
  static const char* kAxes[] = {"X_UP", "Y_UP", "Z_UP"};
  AddText(a, "up_axis", kAxes[static_cast<int>(asset.upAxis)]);
}

// ---- images, effects, materials, lights, cameras ---------------------------------------

void WriteImage(pugi::xml_node lib, const Image& image) {
  pugi::xml_node n = Add(lib, "image");
  SetAttr(n, "id", image.id);
  SetAttr(n, "name", image.name);
  AddText(n, "init_from", image.initFrom);
  WriteExtras(n, image.extras);
}

void WriteChannel(pugi::xml_node model, const char* name, const ColorOrTexture& channel) {
  if (!channel.Present()) return;
  pugi::xml_node c = Add(model, name);
  SetAttr(c, "opaque", channel.opaque);
  if (channel.texture) {
    pugi::xml_node t = Add(c, "texture");
    t.append_attribute("texture").set_value(channel.texture->texture.c_str());
    t.append_attribute("texcoord").set_value(channel.texture->texcoord.c_str());
    WriteExtras(t, channel.texture->extras);
  } else {
    AddFloats(c, "color", channel.color->data(), 4);
  }
}

void WriteValue(pugi::xml_node model, const char* name, const std::optional<float>& value) {
  if (value) AddFloat(Add(model, name), "float", *value);
}

void WriteCommonProfile(pugi::xml_node effect, const CommonProfile& p) {
  pugi::xml_node profile = Add(effect, "profile_COMMON");
  for (const NewParam& param : p.newParams) {
    pugi::xml_node n = Add(profile, "newparam");
    SetAttr(n, "sid", param.sid);
    if (param.kind == NewParam::Kind::kSurface) {
      pugi::xml_node s = Add(n, "surface");
      s.append_attribute("type").set_value(param.surfaceType.c_str());
      AddText(s, "init_from", param.reference);
    } else if (param.kind == NewParam::Kind::kSampler2D) {
      AddText(Add(n, "sampler2D"), "source", param.reference);
    }
  }
  pugi::xml_node tech = Add(profile, "technique");
  tech.append_attribute("sid").set_value(p.techniqueSid.c_str());
  static const char* kModels[] = {"constant", "lambert", "phong", "blinn"};
  pugi::xml_node m = Add(tech, kModels[static_cast<int>(p.shading)]);
  const bool lit = p.shading != Shading::kConstant;
  const bool shiny = p.shading == Shading::kPhong || p.shading == Shading::kBlinn;
  WriteChannel(m, "emission", p.emission);
  if (lit) WriteChannel(m, "ambient", p.ambient);
  if (lit) WriteChannel(m, "diffuse", p.diffuse);
  if (shiny) WriteChannel(m, "specular", p.specular);
  if (shiny) WriteValue(m, "shininess", p.shininess);
  WriteChannel(m, "reflective", p.reflective);
  WriteValue(m, "reflectivity", p.reflectivity);
  WriteChannel(m, "transparent", p.transparent);
  WriteValue(m, "transparency", p.transparency);
  WriteValue(m, "index_of_refraction", p.indexOfRefraction);
  WriteExtras(tech, p.techniqueExtras);
  WriteExtras(profile, p.extras);
}

void WriteEffect(pugi::xml_node lib, const Effect& effect) {
  pugi::xml_node n = Add(lib, "effect");
  SetAttr(n, "id", effect.id);
  SetAttr(n, "name", effect.name);
  if (effect.common) WriteCommonProfile(n, *effect.common);
  WriteExtras(n, effect.extras);
}

void WriteMaterial(pugi::xml_node lib, const Material& material) {
  pugi::xml_node n = Add(lib, "material");
  SetAttr(n, "id", material.id);
  SetAttr(n, "name", material.name);
  Add(n, "instance_effect").append_attribute("url").set_value(Ref(material.effect).c_str());
  WriteExtras(n, material.extras);
}

void WriteLight(pugi::xml_node lib, const Light& light) {
  pugi::xml_node n = Add(lib, "light");
  SetAttr(n, "id", light.id);
  SetAttr(n, "name", light.name);
  static const char* kTypes[] = {"ambient", "directional", "point", "spot"};
  pugi::xml_node t = Add(Add(n, "technique_common"), kTypes[static_cast<int>(light.type)]);
  AddFloats(t, "color", light.color, 3);
  if (light.type == LightType::kPoint || light.type == LightType::kSpot) {
    AddFloat(t, "constant_attenuation", light.constantAttenuation);
    AddFloat(t, "linear_attenuation", light.linearAttenuation);
    AddFloat(t, "quadratic_attenuation", light.quadraticAttenuation);
  }
  if (light.type == LightType::kSpot) {
    AddFloat(t, "falloff_angle", light.falloffAngle);
    AddFloat(t, "falloff_exponent", light.falloffExponent);
  }
  WriteExtras(n, light.extras);
}

void WriteCamera(pugi::xml_node lib, const Camera& camera) {
  pugi::xml_node n = Add(lib, "camera");
  SetAttr(n, "id", camera.id);
  SetAttr(n, "name", camera.name);
  pugi::xml_node p = Add(Add(Add(n, "optics"), "technique_common"), camera.perspective ? "perspective" : "orthographic");
  const std::pair<const char*, const std::optional<float>*> values[] = {
      {"xfov", &camera.xfov}, {"yfov", &camera.yfov}, {"xmag", &camera.xmag}, {"ymag", &camera.ymag},
      {"aspect_ratio", &camera.aspectRatio}};
  for (const auto& [name, value] : values) {
    if (*value) AddFloat(p, name, **value);
  }
  AddFloat(p, "znear", camera.znear);
  AddFloat(p, "zfar", camera.zfar);
  WriteExtras(n, camera.extras);
}

// ---- geometry --------------------------------------------------------------------

void WriteSource(pugi::xml_node mesh, const Source& s) {
  pugi::xml_node n = Add(mesh, "source");
  SetAttr(n, "id", s.id);
  SetAttr(n, "name", s.name);
  const std::string arrayId = s.arrayId.empty() ? s.id + "-array" : s.arrayId;
  pugi::xml_node array;
  if (!s.names.empty()) {
    array = Add(n, s.namesAreIdRefs ? "IDREF_array" : "Name_array");
    std::string text;
    for (const std::string& name : s.names) text += (text.empty() ? "" : " ") + name;
    array.append_attribute("id").set_value(arrayId.c_str());
    array.append_attribute("count").set_value(static_cast<unsigned long long>(s.names.size()));
    SetText(array, text);
  } else {
    array = Add(n, "float_array");
    array.append_attribute("id").set_value(arrayId.c_str());
    array.append_attribute("count").set_value(static_cast<unsigned long long>(s.floats.size()));
    SetText(array, FormatFloats(s.floats.data(), s.floats.size()));
  }
  pugi::xml_node acc = Add(Add(n, "technique_common"), "accessor");
  acc.append_attribute("source").set_value(Ref(s.accessor.source.empty() ? arrayId : s.accessor.source).c_str());
  acc.append_attribute("count").set_value(static_cast<unsigned long long>(s.accessor.count));
  if (s.accessor.offset) acc.append_attribute("offset").set_value(static_cast<unsigned long long>(s.accessor.offset));
  acc.append_attribute("stride").set_value(static_cast<unsigned long long>(s.accessor.stride));
  for (const std::string& param : s.accessor.params) {
    pugi::xml_node p = Add(acc, "param");
    SetAttr(p, "name", param);
    p.append_attribute("type").set_value(s.names.empty() ? "float" : "name");
  }
}

void WriteInputs(pugi::xml_node parent, const std::vector<Input>& inputs, bool withOffset) {
  for (const Input& in : inputs) {
    pugi::xml_node n = Add(parent, "input");
    n.append_attribute("semantic").set_value(in.semantic.c_str());
    n.append_attribute("source").set_value(Ref(in.source).c_str());
    if (withOffset) n.append_attribute("offset").set_value(in.offset);
    if (in.set >= 0) n.append_attribute("set").set_value(in.set);
  }
}

void WritePrimitives(pugi::xml_node mesh, const Primitives& prim) {
  static const char* kTypes[] = {"triangles", "polylist", "polygons", "tristrips", "trifans", "lines", "linestrips"};
  pugi::xml_node n = Add(mesh, kTypes[static_cast<int>(prim.type)]);
  SetAttr(n, "name", prim.name);
  n.append_attribute("count").set_value(static_cast<unsigned long long>(prim.count));
  SetAttr(n, "material", prim.material);
  WriteInputs(n, prim.inputs, true);
  const bool oneList = prim.type == PrimitiveType::kTriangles || prim.type == PrimitiveType::kLines ||
                       prim.type == PrimitiveType::kPolylist;
  if (prim.type == PrimitiveType::kPolylist) AddText(n, "vcount", FormatIndices(prim.vcount.data(), prim.vcount.size()));
  if (oneList) {
    AddText(n, "p", FormatIndices(prim.p.data(), prim.p.size()));
  } else {
    for (size_t i = 0; i < prim.pStarts.size(); ++i) {
      const size_t end = i + 1 < prim.pStarts.size() ? prim.pStarts[i + 1] : prim.p.size();
      const size_t begin = std::min(prim.pStarts[i], end);
      AddText(n, "p", FormatIndices(prim.p.data() + begin, end - begin));
    }
  }
  WriteExtras(n, prim.extras);
}

void WriteGeometry(pugi::xml_node lib, const Geometry& g) {
  pugi::xml_node n = Add(lib, "geometry");
  SetAttr(n, "id", g.id);
  SetAttr(n, "name", g.name);
  if (g.isMesh) {
    pugi::xml_node mesh = Add(n, "mesh");
    for (const Source& s : g.mesh.sources) WriteSource(mesh, s);
    pugi::xml_node v = Add(mesh, "vertices");
    SetAttr(v, "id", g.mesh.verticesId);
    SetAttr(v, "name", g.mesh.verticesName);
    WriteInputs(v, g.mesh.vertexInputs, false);
    for (const Primitives& prim : g.mesh.primitives) WritePrimitives(mesh, prim);
    WriteExtras(mesh, g.mesh.extras);
  }
  WriteExtras(n, g.extras);
}

// ---- nodes and scenes ---------------------------------------------------------------

void WriteInstance(pugi::xml_node node, const Instance& inst) {
  static const char* kTypes[] = {"instance_geometry", "instance_controller", "instance_camera", "instance_light",
                                 "instance_node"};
  pugi::xml_node n = Add(node, kTypes[static_cast<int>(inst.type)]);
  n.append_attribute("url").set_value(Ref(inst.url).c_str());
  SetAttr(n, "sid", inst.sid);
  SetAttr(n, "name", inst.name);
  for (const std::string& s : inst.skeletons) AddText(n, "skeleton", Ref(s));
  if (!inst.materials.empty()) {
    pugi::xml_node common = Add(Add(n, "bind_material"), "technique_common");
    for (const InstanceMaterial& m : inst.materials) {
      pugi::xml_node im = Add(common, "instance_material");
      im.append_attribute("symbol").set_value(m.symbol.c_str());
      im.append_attribute("target").set_value(Ref(m.target).c_str());
      for (const BindVertexInput& b : m.bindVertexInputs) {
        pugi::xml_node bn = Add(im, "bind_vertex_input");
        bn.append_attribute("semantic").set_value(b.semantic.c_str());
        bn.append_attribute("input_semantic").set_value(b.inputSemantic.c_str());
        if (b.inputSet >= 0) bn.append_attribute("input_set").set_value(b.inputSet);
      }
    }
  }
  WriteExtras(n, inst.extras);
}

void WriteNode(pugi::xml_node parent, const Node& node, int depth) {
  if (depth > kMaxDepth) throw TooDeep{};
  pugi::xml_node n = Add(parent, "node");
  SetAttr(n, "id", node.id);
  SetAttr(n, "name", node.name);
  SetAttr(n, "sid", node.sid);
  if (node.joint) n.append_attribute("type").set_value("JOINT");
  static const char* kTransforms[] = {"translate", "rotate", "scale", "matrix", "lookat", "skew"};
  for (const Transform& t : node.transforms) {
    AddFloats(n, kTransforms[static_cast<int>(t.type)], t.values.data(), t.values.size(), t.sid);
  }
  // The schema's order of instance kinds; document order within a kind.
  for (InstanceType type : {InstanceType::kCamera, InstanceType::kController, InstanceType::kGeometry,
                            InstanceType::kLight, InstanceType::kNode}) {
    for (const Instance& inst : node.instances) {
      if (inst.type == type) WriteInstance(n, inst);
    }
  }
  for (const Node& child : node.children) WriteNode(n, child, depth + 1);
  WriteExtras(n, node.extras);
}

template <class T, class WriteOne>
void WriteLibrary(pugi::xml_node root, const char* library, const std::vector<T>& records, WriteOne write) {
  if (records.empty()) return;
  pugi::xml_node lib = Add(root, library);
  for (const T& r : records) write(lib, r);
}

void WriteDocument(pugi::xml_document& xml, const Document& doc) {
  pugi::xml_node decl = xml.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("utf-8");
  pugi::xml_node root = Add(xml, "COLLADA");
  root.append_attribute("xmlns").set_value("http://www.collada.org/2005/11/COLLADASchema");
  root.append_attribute("version").set_value("1.4.1");
  WriteAsset(root, doc.asset);
  WriteLibrary(root, "library_images", doc.images, WriteImage);
  WriteLibrary(root, "library_effects", doc.effects, WriteEffect);
  WriteLibrary(root, "library_materials", doc.materials, WriteMaterial);
  WriteLibrary(root, "library_lights", doc.lights, WriteLight);
  WriteLibrary(root, "library_cameras", doc.cameras, WriteCamera);
  WriteLibrary(root, "library_geometries", doc.geometries, WriteGeometry);
  WriteLibrary(root, "library_nodes", doc.libraryNodes, [](pugi::xml_node lib, const Node& n) { WriteNode(lib, n, 1); });
  WriteLibrary(root, "library_visual_scenes", doc.visualScenes, [](pugi::xml_node lib, const VisualScene& s) {
    pugi::xml_node n = Add(lib, "visual_scene");
    SetAttr(n, "id", s.id);
    SetAttr(n, "name", s.name);
    for (const Node& node : s.nodes) WriteNode(n, node, 1);
    WriteExtras(n, s.extras);
  });
  if (!doc.scene.empty()) {
    Add(Add(root, "scene"), "instance_visual_scene").append_attribute("url").set_value(Ref(doc.scene).c_str());
  }
  WriteExtras(root, doc.extras);
}

struct StringSink : pugi::xml_writer {
  std::string* out;
  void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
};

}  // namespace

// ---- entry points --------------------------------------------------------------

bool WriteString(const Document& doc, std::string& out, std::string& error) {
  out.clear();
  error.clear();
  pugi::xml_document xml;
  try {
    WriteDocument(xml, doc);
  } catch (const TooDeep&) {
    error = "the document nests deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  StringSink sink;
  sink.out = &out;
  xml.save(sink, "  ", pugi::format_indent, pugi::encoding_utf8);
  return true;
}

bool WriteFile(const Document& doc, const std::string& path, std::string& error) {
  std::string text;
  if (!WriteString(doc, text, error)) {
    error = path + ": " + error;
    return false;
  }
  static std::atomic<unsigned> serial{0};
  const std::string temp = path + ".part" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  bool ok = false;
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    ok = file && file.write(text.data(), static_cast<std::streamsize>(text.size())) && file.flush();
    // A full disk may show only when the last bytes go out.
    file.close();
    ok = ok && !file.fail();
  }
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace Collada
