// COLLADA reader over pugixml: the text is turned into UTF-8 first and parsed
// in place, so that every position in a message is a line of the file.
//
// Sections: errors and small readers; free content and asset; images,
// effects, materials, lights, cameras; geometry and its checks; nodes and
// scenes; entry points.

#include "ColladaReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <pugixml.hpp>

#include "ColladaAnimationReader.h"
#include "ColladaText.h"

namespace Collada {

namespace {

// ---- errors and small readers ----------------------------------------------------

struct Fault {
  ptrdiff_t offset;
  std::string message;
};

[[noreturn]] void Fail(pugi::xml_node at, std::string message) { throw Fault{at.offset_debug(), std::move(message)}; }

bool Is(pugi::xml_node n, const char* name) { return std::strcmp(n.name(), name) == 0; }

std::string Attr(pugi::xml_node n, const char* name) { return n.attribute(name).value(); }

// A local reference without its '#'; other references keep their text.
std::string Url(const char* text) { return text[0] == '#' ? std::string(text + 1) : std::string(text); }

std::string Trimmed(const char* text) {
  std::string_view v(text);
  const size_t b = v.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const size_t e = v.find_last_not_of(" \t\r\n");
  return std::string(v.substr(b, e - b + 1));
}

std::string Describe(pugi::xml_node n) {
  std::string d = std::string("<") + n.name() + ">";
  if (const char* id = n.attribute("id").value(); *id) d += " \"" + std::string(id) + "\"";
  return d;
}

// An unsigned attribute; fallback when it is missing.
size_t Count(pugi::xml_node n, const char* name, size_t fallback) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) return fallback;
  std::vector<uint32_t> v;
  std::string bad;
  if (!ParseIndices(a.value(), v, bad) || v.size() != 1) Fail(n, Describe(n) + ": " + name + " is not a count");
  return v[0];
}

int SetAttr(pugi::xml_node n) { return n.attribute("set") ? static_cast<int>(Count(n, "set", 0)) : -1; }

// hint: the declared number of values; never more is reserved than the
// text can hold.
std::vector<float> Floats(pugi::xml_node n, size_t hint = 0) {
  std::vector<float> v;
  if (hint) v.reserve(std::min(hint, std::strlen(n.child_value()) / 2 + 1));
  std::string bad;
  if (!ParseFloats(n.child_value(), v, bad)) Fail(n, Describe(n) + ": \"" + bad + "\" is not a number");
  return v;
}

// Exactly k numbers, or (for colours) k - 1 with the last one defaulting.
std::vector<float> FixedFloats(pugi::xml_node n, size_t k, bool lastOptional = false, float last = 1.0f) {
  std::vector<float> v = Floats(n);
  if (lastOptional && v.size() + 1 == k) v.push_back(last);
  if (v.size() != k) Fail(n, Describe(n) + ": needs " + std::to_string(k) + " numbers, holds " + std::to_string(v.size()));
  return v;
}

float OneFloat(pugi::xml_node n) { return FixedFloats(n, 1)[0]; }

std::vector<uint32_t> Indices(pugi::xml_node n) {
  std::vector<uint32_t> v;
  std::string bad;
  if (!ParseIndices(n.child_value(), v, bad)) Fail(n, Describe(n) + ": \"" + bad + "\" is not an index");
  return v;
}

// ---- free content and asset ------------------------------------------------------------

void ReadElement(pugi::xml_node n, Element& e, int depth) {
  if (depth > kMaxDepth) Fail(n, "free content nested deeper than " + std::to_string(kMaxDepth) + " levels");
  e.name = n.name();
  for (pugi::xml_attribute a : n.attributes()) e.attributes.emplace_back(a.name(), a.value());
  e.text = n.child_value();
  for (pugi::xml_node c : n.children()) {
    if (c.type() != pugi::node_element) continue;
    e.children.emplace_back();
    ReadElement(c, e.children.back(), depth + 1);
  }
}

void ReadExtras(pugi::xml_node parent, Extras& extras, int depth) {
  for (pugi::xml_node x : parent.children("extra")) {
    Extra& extra = extras.emplace_back();
    extra.type = Attr(x, "type");
    for (pugi::xml_node t : x.children("technique")) {
      Technique& tech = extra.techniques.emplace_back();
      tech.profile = Attr(t, "profile");
      for (pugi::xml_node c : t.children()) {
        if (c.type() != pugi::node_element) continue;
        tech.children.emplace_back();
        ReadElement(c, tech.children.back(), depth + 1);
      }
    }
  }
}

void ReadAsset(pugi::xml_node n, Asset& asset) {
  for (pugi::xml_node c : n.children("contributor")) {
    Contributor& who = asset.contributors.emplace_back();
    who.author = c.child_value("author");
    who.authoringTool = c.child_value("authoring_tool");
    who.comments = c.child_value("comments");
    who.copyright = c.child_value("copyright");
  }
  asset.created = Trimmed(n.child_value("created"));
  asset.modified = Trimmed(n.child_value("modified"));
  if (pugi::xml_node unit = n.child("unit")) {
    if (unit.attribute("name")) asset.unitName = Attr(unit, "name");
    if (unit.attribute("meter")) {
      // The unit is optional: one that does not read leaves the document in
      // metres. A decimal comma, as some writers put it, reads as a point.
      std::string text = unit.attribute("meter").value();
      if (text.find('.') == std::string::npos && std::count(text.begin(), text.end(), ',') == 1)
        text[text.find(',')] = '.';
      std::vector<float> v;
      std::string bad;
      if (ParseFloats(text.c_str(), v, bad) && v.size() == 1 && v[0] > 0.0f && v[0] <= 1e30f) {
        asset.unitMeter = v[0];
      } else {
        asset.unitNote = "<unit> meter=\"" + text.substr(0, 40) + "\" is no positive number; the document is read in metres";
      }
    }
  }
  const std::string up = Trimmed(n.child_value("up_axis"));
  if (up == "X_UP") asset.upAxis = UpAxis::kX;
  if (up == "Y_UP") asset.upAxis = UpAxis::kY;
  if (up == "Z_UP") asset.upAxis = UpAxis::kZ;
}

// ---- images, effects, materials, lights, cameras ---------------------------------------

void ReadImage(pugi::xml_node n, Image& image) {
  image.id = Attr(n, "id");
  image.name = Attr(n, "name");
  pugi::xml_node from = n.child("init_from");
  // 1.5 wraps the file in <ref>.
  image.initFrom = Trimmed(from.child("ref") ? from.child_value("ref") : from.child_value());
  ReadExtras(n, image.extras, 0);
}

void ReadChannel(pugi::xml_node n, ColorOrTexture& channel) {
  if (pugi::xml_node c = n.child("color")) {
    const std::vector<float> v = FixedFloats(c, 4, true);
    channel.color = std::array<float, 4>{v[0], v[1], v[2], v[3]};
  }
  if (pugi::xml_node t = n.child("texture")) {
    TextureRef& ref = channel.texture.emplace();
    ref.texture = Attr(t, "texture");
    ref.texcoord = Attr(t, "texcoord");
    ReadExtras(t, ref.extras, 0);
  }
  channel.opaque = Attr(n, "opaque");
}

void ReadNewParam(pugi::xml_node n, NewParam& param) {
  param.sid = Attr(n, "sid");
  if (pugi::xml_node s = n.child("surface")) {
    param.kind = NewParam::Kind::kSurface;
    if (s.attribute("type")) param.surfaceType = Attr(s, "type");
    param.reference = Trimmed(s.child_value("init_from"));
  } else if (pugi::xml_node s = n.child("sampler2D")) {
    param.kind = NewParam::Kind::kSampler2D;
    if (pugi::xml_node image = s.child("instance_image")) {
      // A name as the <source> text form reads it, so both forms write and
      // read back alike.
      param.reference = Trimmed(Url(image.attribute("url").value()).c_str());
    } else {
      param.reference = Trimmed(s.child_value("source"));
    }
  }
}

void ReadCommonProfile(pugi::xml_node n, CommonProfile& profile) {
  for (pugi::xml_node p : n.children("newparam")) ReadNewParam(p, profile.newParams.emplace_back());
  pugi::xml_node tech = n.child("technique");
  if (tech.attribute("sid")) profile.techniqueSid = Attr(tech, "sid");
  static const std::pair<const char*, Shading> kModels[] = {
      {"constant", Shading::kConstant}, {"lambert", Shading::kLambert}, {"phong", Shading::kPhong},
      {"blinn", Shading::kBlinn}};
  for (const auto& [name, shading] : kModels) {
    pugi::xml_node m = tech.child(name);
    if (!m) continue;
    profile.shading = shading;
    const std::pair<const char*, ColorOrTexture*> channels[] = {
        {"emission", &profile.emission}, {"ambient", &profile.ambient},   {"diffuse", &profile.diffuse},
        {"specular", &profile.specular}, {"reflective", &profile.reflective}, {"transparent", &profile.transparent}};
    for (const auto& [channelName, channel] : channels) {
      if (pugi::xml_node c = m.child(channelName)) ReadChannel(c, *channel);
    }
    const std::pair<const char*, std::optional<float>*> values[] = {
        {"shininess", &profile.shininess}, {"reflectivity", &profile.reflectivity},
        {"transparency", &profile.transparency}, {"index_of_refraction", &profile.indexOfRefraction}};
    for (const auto& [valueName, value] : values) {
      if (pugi::xml_node f = m.child(valueName).child("float")) *value = OneFloat(f);
    }
    break;
  }
  ReadExtras(tech, profile.techniqueExtras, 0);
  ReadExtras(n, profile.extras, 0);
}

void ReadEffect(pugi::xml_node n, Effect& effect) {
  effect.id = Attr(n, "id");
  effect.name = Attr(n, "name");
  if (pugi::xml_node p = n.child("profile_COMMON")) ReadCommonProfile(p, effect.common.emplace());
  ReadExtras(n, effect.extras, 0);
}

void ReadMaterial(pugi::xml_node n, Material& material) {
  material.id = Attr(n, "id");
  material.name = Attr(n, "name");
  material.effect = Url(n.child("instance_effect").attribute("url").value());
  ReadExtras(n, material.extras, 0);
}

void ReadLight(pugi::xml_node n, Light& light) {
  light.id = Attr(n, "id");
  light.name = Attr(n, "name");
  static const std::pair<const char*, LightType> kTypes[] = {{"ambient", LightType::kAmbient},
                                                            {"directional", LightType::kDirectional},
                                                            {"point", LightType::kPoint},
                                                            {"spot", LightType::kSpot}};
  pugi::xml_node common = n.child("technique_common");
  for (const auto& [name, type] : kTypes) {
    pugi::xml_node t = common.child(name);
    if (!t) continue;
    light.type = type;
    if (pugi::xml_node c = t.child("color")) {
      const std::vector<float> v = FixedFloats(c, 3);
      std::copy(v.begin(), v.end(), light.color);
    }
    const std::pair<const char*, float*> values[] = {{"constant_attenuation", &light.constantAttenuation},
                                                     {"linear_attenuation", &light.linearAttenuation},
                                                     {"quadratic_attenuation", &light.quadraticAttenuation},
                                                     {"falloff_angle", &light.falloffAngle},
                                                     {"falloff_exponent", &light.falloffExponent}};
    for (const auto& [valueName, value] : values) {
      if (pugi::xml_node v = t.child(valueName)) *value = OneFloat(v);
    }
    break;
  }
  ReadExtras(n, light.extras, 0);
}

void ReadCamera(pugi::xml_node n, Camera& camera) {
  camera.id = Attr(n, "id");
  camera.name = Attr(n, "name");
  pugi::xml_node common = n.child("optics").child("technique_common");
  pugi::xml_node p = common.child("perspective");
  camera.perspective = !common.child("orthographic") || p;
  if (!p) p = common.child("orthographic");
  const std::pair<const char*, std::optional<float>*> values[] = {{"xfov", &camera.xfov},
                                                                  {"yfov", &camera.yfov},
                                                                  {"xmag", &camera.xmag},
                                                                  {"ymag", &camera.ymag},
                                                                  {"aspect_ratio", &camera.aspectRatio}};
  for (const auto& [name, value] : values) {
    if (pugi::xml_node v = p.child(name)) *value = OneFloat(v);
  }
  if (pugi::xml_node v = p.child("znear")) camera.znear = OneFloat(v);
  if (pugi::xml_node v = p.child("zfar")) camera.zfar = OneFloat(v);
  ReadExtras(n, camera.extras, 0);
}

// ---- geometry and its checks ---------------------------------------------------------

void CheckAccessor(pugi::xml_node at, const Source& s) {
  const Accessor& a = s.accessor;
  const size_t size = s.floats.empty() ? s.names.size() : s.floats.size();
  if (a.stride == 0) Fail(at, Describe(at) + ": stride 0");
  if (a.params.size() > a.stride) Fail(at, Describe(at) + ": more parameters than the stride holds");
  if (a.count == 0) return;
  const size_t used = std::max<size_t>(a.params.size(), 1);
  // count <= size first, so that the product below cannot overflow.
  if (a.count > size || a.offset > size || (a.count - 1) * a.stride + a.offset + used > size) {
    Fail(at, Describe(at) + ": the accessor of " + std::to_string(a.count) + " elements reaches past the " +
                 std::to_string(size) + " values of its array");
  }
}

void ReadSource(pugi::xml_node n, Source& s) {
  s.id = Attr(n, "id");
  s.name = Attr(n, "name");
  size_t declared = 0;
  pugi::xml_node array;
  if ((array = n.child("float_array"))) {
    s.floats = Floats(array, Count(array, "count", 0));
    declared = Count(array, "count", s.floats.size());
    if (declared != s.floats.size()) {
      Fail(array, Describe(array) + ": count " + std::to_string(declared) + " but " +
                      std::to_string(s.floats.size()) + " values");
    }
  } else if ((array = n.child("Name_array")) || (array = n.child("IDREF_array"))) {
    s.namesAreIdRefs = Is(array, "IDREF_array");
    std::string_view text = array.child_value();
    for (size_t at = 0; (at = text.find_first_not_of(" \t\r\n", at)) != std::string_view::npos;) {
      const size_t end = std::min(text.find_first_of(" \t\r\n", at), text.size());
      s.names.emplace_back(text.substr(at, end - at));
      at = end;
    }
    declared = Count(array, "count", s.names.size());
    if (declared != s.names.size()) {
      Fail(array, Describe(array) + ": count " + std::to_string(declared) + " but " +
                      std::to_string(s.names.size()) + " names");
    }
  }
  s.arrayId = Attr(array, "id");
  pugi::xml_node acc = n.child("technique_common").child("accessor");
  if (!acc) return;  // nothing can be indexed in it
  s.accessor.source = Url(acc.attribute("source").value());
  s.accessor.count = Count(acc, "count", 0);
  s.accessor.offset = Count(acc, "offset", 0);
  s.accessor.stride = Count(acc, "stride", 1);
  for (pugi::xml_node p : acc.children("param")) s.accessor.params.push_back(Attr(p, "name"));
  CheckAccessor(acc, s);
}

void ReadInputs(pugi::xml_node n, std::vector<Input>& inputs) {
  for (pugi::xml_node in : n.children("input")) {
    Input& input = inputs.emplace_back();
    input.semantic = Attr(in, "semantic");
    input.source = Url(in.attribute("source").value());
    input.offset = static_cast<unsigned>(Count(in, "offset", 0));
    input.set = SetAttr(in);
    if (input.offset >= 1024) Fail(in, "<input>: offset " + std::to_string(input.offset) + " is out of range");
  }
}

bool ReadPrimitiveType(pugi::xml_node n, PrimitiveType& type) {
  static const std::pair<const char*, PrimitiveType> kTypes[] = {
      {"triangles", PrimitiveType::kTriangles}, {"polylist", PrimitiveType::kPolylist},
      {"polygons", PrimitiveType::kPolygons},   {"tristrips", PrimitiveType::kTristrips},
      {"trifans", PrimitiveType::kTrifans},     {"lines", PrimitiveType::kLines},
      {"linestrips", PrimitiveType::kLinestrips}};
  for (const auto& [name, t] : kTypes) {
    if (Is(n, name)) {
      type = t;
      return true;
    }
  }
  return false;
}

void AppendP(pugi::xml_node p, Primitives& prim, size_t hint) {
  prim.pStarts.push_back(prim.p.size());
  if (hint > prim.p.size()) prim.p.reserve(std::min(hint, prim.p.size() + std::strlen(p.child_value()) / 2 + 1));
  std::string bad;
  if (!ParseIndices(p.child_value(), prim.p, bad)) Fail(p, "<p>: \"" + bad + "\" is not an index");
}

// Lengths of the index lists against the declared counts.
void CheckLengths(pugi::xml_node n, const Primitives& prim) {
  const size_t stride = prim.Stride();
  const std::string what = Describe(n);
  auto expect = [&](size_t want, size_t have, const char* of) {
    if (want != have) {
      Fail(n, what + ": " + std::to_string(prim.count) + " primitives need " + std::to_string(want) + " " + of +
                  ", found " + std::to_string(have));
    }
  };
  switch (prim.type) {
    case PrimitiveType::kTriangles:
    case PrimitiveType::kLines: {
      const size_t corners = prim.type == PrimitiveType::kTriangles ? 3 : 2;
      expect(prim.count * corners * stride, prim.p.size(), "indices");
      break;
    }
    case PrimitiveType::kPolylist: {
      expect(prim.count, prim.vcount.size(), "vertex counts");
      uint64_t total = 0;
      for (uint32_t v : prim.vcount) total += v;
      if (total * stride != prim.p.size()) {
        Fail(n, what + ": the vertex counts need " + std::to_string(total * stride) + " indices, found " +
                    std::to_string(prim.p.size()));
      }
      break;
    }
    case PrimitiveType::kPolygons:
    case PrimitiveType::kTristrips:
    case PrimitiveType::kTrifans:
    case PrimitiveType::kLinestrips:
      expect(prim.count, prim.pStarts.size(), "index lists");
      for (size_t i = 0; i < prim.pStarts.size(); ++i) {
        const size_t end = i + 1 < prim.pStarts.size() ? prim.pStarts[i + 1] : prim.p.size();
        if ((end - prim.pStarts[i]) % stride != 0) Fail(n, what + ": an index list is not a whole number of vertices");
      }
      break;
  }
}

// Every index against the source it reads.
void CheckIndices(pugi::xml_node n, const Mesh& mesh, const Primitives& prim) {
  const unsigned stride = prim.Stride();
  std::vector<uint32_t> highest(stride, 0);
  const size_t tuples = prim.p.size() / stride;
  const uint32_t* p = prim.p.data();
  for (size_t t = 0; t < tuples; ++t, p += stride) {
    for (unsigned o = 0; o < stride; ++o) highest[o] = std::max(highest[o], p[o]);
  }
  for (const ResolvedInput& in : ResolveInputs(mesh, prim)) {
    if (!in.source) Fail(n, Describe(n) + ": the " + in.semantic + " input names no source of the mesh");
    if (tuples > 0 && highest[in.offset] >= in.source->accessor.count) {
      Fail(n, Describe(n) + ": index " + std::to_string(highest[in.offset]) + " of the " + in.semantic +
                  " input is beyond the " + std::to_string(in.source->accessor.count) + " elements of source \"" +
                  in.source->id + "\"");
    }
  }
}

void ReadPrimitives(pugi::xml_node n, PrimitiveType type, const Mesh& mesh, Primitives& prim) {
  prim.type = type;
  prim.name = Attr(n, "name");
  prim.material = Attr(n, "material");
  ReadInputs(n, prim.inputs);
  for (const Input& in : prim.inputs) {
    if (in.semantic == "VERTEX" ? in.source != mesh.verticesId : mesh.FindSource(in.source) == nullptr) {
      Fail(n, Describe(n) + ": input " + in.semantic + " names a missing source \"" + in.source + "\"");
    }
  }
  if (pugi::xml_node v = n.child("vcount")) prim.vcount = Indices(v);
  // The declared size, to reserve once (bounded by the text in AppendP).
  size_t hint = Count(n, "count", 0) * prim.Stride();
  if (type == PrimitiveType::kTriangles) hint *= 3;
  if (type == PrimitiveType::kLines) hint *= 2;
  if (type == PrimitiveType::kPolylist) {
    hint = 0;
    for (uint32_t c : prim.vcount) hint += size_t(c) * prim.Stride();
  }
  for (pugi::xml_node c : n.children()) {
    if (Is(c, "p")) AppendP(c, prim, hint);
    if (Is(c, "ph")) AppendP(c.child("p"), prim, hint);  // the outline; holes are not cut
  }
  prim.count = Count(n, "count", prim.pStarts.size());
  if (type == PrimitiveType::kTriangles || type == PrimitiveType::kLines || type == PrimitiveType::kPolylist) {
    prim.pStarts.clear();
  }
  CheckLengths(n, prim);
  CheckIndices(n, mesh, prim);
  ReadExtras(n, prim.extras, 0);
}

void ReadMesh(pugi::xml_node n, Mesh& mesh) {
  for (pugi::xml_node s : n.children("source")) ReadSource(s, mesh.sources.emplace_back());
  if (pugi::xml_node v = n.child("vertices")) {
    mesh.verticesId = Attr(v, "id");
    mesh.verticesName = Attr(v, "name");
    ReadInputs(v, mesh.vertexInputs);
    for (const Input& in : mesh.vertexInputs) {
      if (!mesh.FindSource(in.source)) Fail(v, "<vertices>: input " + in.semantic + " names a missing source \"" + in.source + "\"");
    }
  }
  for (pugi::xml_node c : n.children()) {
    PrimitiveType type;
    if (ReadPrimitiveType(c, type)) ReadPrimitives(c, type, mesh, mesh.primitives.emplace_back());
  }
  ReadExtras(n, mesh.extras, 0);
}

void ReadGeometry(pugi::xml_node n, Geometry& g) {
  g.id = Attr(n, "id");
  g.name = Attr(n, "name");
  pugi::xml_node mesh = n.child("mesh");
  g.isMesh = bool(mesh);
  if (mesh) ReadMesh(mesh, g.mesh);
  ReadExtras(n, g.extras, 0);
}

// ---- nodes and scenes --------------------------------------------------------------

bool ReadTransform(pugi::xml_node n, Transform& t) {
  static const struct {
    const char* name;
    TransformType type;
    size_t values;
  } kTypes[] = {{"translate", TransformType::kTranslate, 3}, {"rotate", TransformType::kRotate, 4},
                {"scale", TransformType::kScale, 3},         {"matrix", TransformType::kMatrix, 16},
                {"lookat", TransformType::kLookAt, 9},       {"skew", TransformType::kSkew, 7}};
  for (const auto& k : kTypes) {
    if (!Is(n, k.name)) continue;
    t.type = k.type;
    t.sid = Attr(n, "sid");
    t.values = FixedFloats(n, k.values);
    return true;
  }
  return false;
}

bool ReadInstance(pugi::xml_node n, Instance& inst) {
  static const std::pair<const char*, InstanceType> kTypes[] = {
      {"instance_geometry", InstanceType::kGeometry}, {"instance_controller", InstanceType::kController},
      {"instance_camera", InstanceType::kCamera},     {"instance_light", InstanceType::kLight},
      {"instance_node", InstanceType::kNode}};
  auto it = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& k) { return Is(n, k.first); });
  if (it == std::end(kTypes)) return false;
  inst.type = it->second;
  inst.url = Url(n.attribute("url").value());
  inst.sid = Attr(n, "sid");
  inst.name = Attr(n, "name");
  for (pugi::xml_node s : n.children("skeleton")) inst.skeletons.push_back(Url(Trimmed(s.child_value()).c_str()));
  for (pugi::xml_node m : n.child("bind_material").child("technique_common").children("instance_material")) {
    InstanceMaterial& im = inst.materials.emplace_back();
    im.symbol = Attr(m, "symbol");
    im.target = Url(m.attribute("target").value());
    for (pugi::xml_node b : m.children("bind_vertex_input")) {
      BindVertexInput& bind = im.bindVertexInputs.emplace_back();
      bind.semantic = Attr(b, "semantic");
      bind.inputSemantic = Attr(b, "input_semantic");
      bind.inputSet = b.attribute("input_set") ? static_cast<int>(Count(b, "input_set", 0)) : -1;
    }
  }
  ReadExtras(n, inst.extras, 0);
  return true;
}

// A node's transforms must place it somewhere: every value finite, and the
// composed matrix too (values whose product overflows give none).
void CheckPlacement(pugi::xml_node n, const Node& node) {
  if (node.transforms.empty()) return;
  const MATH_LIB::Matrixd m = node.LocalMatrix();
  for (int i = 0; i < 16; ++i) {
    if (!std::isfinite(m.ptr()[i])) Fail(n, Describe(n) + ": its transforms give no finite placement");
  }
}

void ReadNode(pugi::xml_node n, Node& node, int depth) {
  if (depth > kMaxDepth) Fail(n, "nodes nested deeper than " + std::to_string(kMaxDepth) + " levels");
  node.id = Attr(n, "id");
  node.name = Attr(n, "name");
  node.sid = Attr(n, "sid");
  node.joint = Attr(n, "type") == "JOINT";
  for (pugi::xml_node c : n.children()) {
    if (c.type() != pugi::node_element) continue;
    Transform t;
    Instance inst;
    if (ReadTransform(c, t)) {
      node.transforms.push_back(std::move(t));
    } else if (ReadInstance(c, inst)) {
      node.instances.push_back(std::move(inst));
    } else if (Is(c, "node")) {
      node.children.emplace_back();
      ReadNode(c, node.children.back(), depth + 1);
    }
  }
  CheckPlacement(n, node);
  ReadExtras(n, node.extras, 0);
}

void ReadVisualScene(pugi::xml_node n, VisualScene& scene) {
  scene.id = Attr(n, "id");
  scene.name = Attr(n, "name");
  for (pugi::xml_node c : n.children("node")) ReadNode(c, scene.nodes.emplace_back(), 1);
  ReadExtras(n, scene.extras, 0);
}

template <class T, class ReadOne>
void ReadLibrary(pugi::xml_node root, const char* library, const char* element, std::vector<T>& out, ReadOne read) {
  for (pugi::xml_node lib : root.children(library)) {
    for (pugi::xml_node e : lib.children(element)) read(e, out.emplace_back());
  }
}

// Geometries hold nearly all the numbers of a document: they are read on all
// threads, and the first fault in document order is the one reported.
void ReadGeometries(pugi::xml_node root, std::vector<Geometry>& out) {
  std::vector<pugi::xml_node> nodes;
  for (pugi::xml_node lib : root.children("library_geometries")) {
    for (pugi::xml_node e : lib.children("geometry")) nodes.push_back(e);
  }
  out.resize(nodes.size());
  std::vector<std::optional<Fault>> faults(nodes.size());
  const long count = static_cast<long>(nodes.size());
#pragma omp parallel for schedule(dynamic) if (count > 1)
  for (long i = 0; i < count; ++i) {
    try {
      ReadGeometry(nodes[i], out[i]);
    } catch (const Fault& fault) {
      faults[i] = fault;
    }
  }
  for (auto& fault : faults) {
    if (fault) throw *fault;
  }
}

void ReadDocument(pugi::xml_node root, Document& doc) {
  if (!Is(root, "COLLADA")) Fail(root, "the root element is <" + std::string(root.name()) + ">, not <COLLADA>");
  if (root.attribute("version")) doc.version = Attr(root, "version");
  ReadAsset(root.child("asset"), doc.asset);
  ReadLibrary(root, "library_images", "image", doc.images, ReadImage);
  ReadLibrary(root, "library_effects", "effect", doc.effects, ReadEffect);
  ReadLibrary(root, "library_materials", "material", doc.materials, ReadMaterial);
  ReadLibrary(root, "library_lights", "light", doc.lights, ReadLight);
  ReadLibrary(root, "library_cameras", "camera", doc.cameras, ReadCamera);
  ReadGeometries(root, doc.geometries);
  detail::ReadSkinsAndAnimations(root, doc);
  ReadLibrary(root, "library_nodes", "node", doc.libraryNodes, [](pugi::xml_node e, Node& n) { ReadNode(e, n, 1); });
  ReadLibrary(root, "library_visual_scenes", "visual_scene", doc.visualScenes, ReadVisualScene);
  doc.scene = Url(root.child("scene").child("instance_visual_scene").attribute("url").value());
  ReadExtras(root, doc.extras, 0);
}

size_t LineOf(std::string_view text, ptrdiff_t offset) {
  if (offset < 0) return 0;
  const size_t end = std::min<size_t>(static_cast<size_t>(offset), text.size());
  return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + end, '\n'));
}

std::string Where(const std::string& name, std::string_view text, ptrdiff_t offset) {
  const size_t line = LineOf(text, offset);
  return line ? name + ":" + std::to_string(line) + ": " : name + ": ";
}

// ---- entry points --------------------------------------------------------------

// Parses UTF-8 text in place (the text is changed) into the model.
bool ParseInPlace(char* text, size_t size, Document& out, std::string& error, const std::string& name) {
  out = Document();
  error.clear();
  const std::string_view view(text, size);
  pugi::xml_document xml;
  const pugi::xml_parse_result parsed = xml.load_buffer_inplace(text, size, pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    error = Where(name, view, parsed.offset) + "not a well-formed XML document (" + parsed.description() + ")";
    return false;
  }
  try {
    ReadDocument(xml.document_element(), out);
  } catch (const Fault& fault) {
    error = Where(name, view, fault.offset) + fault.message;
    out = Document();
    return false;
  }
  out.Reindex();
  return true;
}

}  // namespace

bool detail::ReaderReadSource(pugi::xml_node n, Source& s, std::string& error) {
  try {
    ReadSource(n, s);
    return true;
  } catch (const Fault& fault) {
    error = fault.message;
    return false;
  }
}

bool ReadBuffer(const void* data, size_t size, Document& out, std::string& error, const std::string& name) {
  std::string text = ToUtf8(data, size);
  return ParseInPlace(text.data(), text.size(), out, error, name);
}

bool ReadBufferInPlace(char* bytes, size_t size, Document& out, std::string& error, const std::string& name) {
  const size_t start = Utf8Start(bytes, size);
  if (start != std::string::npos) return ParseInPlace(bytes + start, size - start, out, error, name);
  return ReadBuffer(bytes, size, out, error, name);
}

bool ReadFile(const std::string& path, Document& out, std::string& error) {
  // Read without clearing the buffer first: the file fills it.
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff length = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (length >= 0) {
      size = static_cast<size_t>(length);
      bytes = std::make_unique_for_overwrite<char[]>(size + 1);
      file.seekg(0);
      if (!file.read(bytes.get(), length)) bytes.reset();
    }
  }
  if (!bytes) {
    out = Document();
    error = path + ": cannot be read";
    return false;
  }
  return ReadBufferInPlace(bytes.get(), size, out, error, path);
}

}  // namespace Collada
