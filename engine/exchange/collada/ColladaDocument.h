#pragma once
// The COLLADA document model: plain records of the parts of a COLLADA 1.4.1
// (and 1.5) document that the engine and the importer library read and
// write. ColladaReader fills a Document from a file, ColladaWriter writes one
// back; neither keeps any XML around.
//
// Sections: free content (extra); asset; images, effects, materials; lights,
// cameras; geometry (sources, inputs, primitive groups); nodes and visual
// scenes; the document with its id look-ups.
//
// Conventions: ids are stored without '#'; url fields hold the fragment id
// of a local reference (a reference into another file keeps its full text
// and resolves to nothing). Colours are RGBA. Matrices keep COLLADA's own
// order (row-major, column vectors); ToEngineMatrix turns them into the
// engine's row-vector form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ColladaAnimation.h"
#include "foundation/math/MathLib.h"

namespace Collada {

// ---- free content ------------------------------------------------------------

// An element of free content (the parameters of an extra technique).
struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<Element> children;

  const Element* Child(std::string_view childName) const;
  // "" when the attribute is missing.
  std::string_view Attribute(std::string_view attributeName) const;
};

// One <technique profile="..."> of an <extra>; its children are the
// parameters.
struct Technique {
  std::string profile;
  std::vector<Element> children;

  const Element* Child(std::string_view childName) const;
};

struct Extra {
  std::string type;  // "" for the default type
  std::vector<Technique> techniques;
};
using Extras = std::vector<Extra>;

// The first technique of that profile in an extra of the default type.
const Technique* FindTechnique(const Extras& extras, std::string_view profile);

// Number and truth values of free content: the leading decimal number (0
// when there is none); true for "true" in any letter case or a non-zero
// number.
float ToFloat(std::string_view text);
bool ToBoolean(std::string_view text);

// ---- asset ------------------------------------------------------------------

struct Contributor {
  std::string author;
  std::string authoringTool;
  std::string comments;
  std::string copyright;
};

enum class UpAxis { kX, kY, kZ };

struct Asset {
  std::vector<Contributor> contributors;
  std::string created;
  std::string modified;
  std::string unitName = "meter";
  double unitMeter = 1.0;  // metres per document unit
  std::string unitNote;    // why a unit that was given is not used ("" when it is)
  UpAxis upAxis = UpAxis::kY;
};

// ---- images, effects, materials ---------------------------------------------

struct Image {
  std::string id;
  std::string name;
  std::string initFrom;  // the file URI as written
  Extras extras;
};

// A texture reference of a colour channel.
struct TextureRef {
  std::string texture;   // a sampler's sid, or (as some exporters write) an image id
  std::string texcoord;  // the symbol a material instance binds to a coordinate set
  Extras extras;
};

// A colour channel: a colour, a texture, or neither.
struct ColorOrTexture {
  std::optional<std::array<float, 4>> color;
  std::optional<TextureRef> texture;
  std::string opaque;  // the transparent channel's mode ("A_ONE", "RGB_ZERO", ...), "" when unset
  bool Present() const { return color.has_value() || texture.has_value(); }
};

enum class Shading { kConstant, kLambert, kPhong, kBlinn };

// A <newparam> of the common profile: a surface naming an image, or a
// sampler naming a surface (1.4) or an image (1.5).
struct NewParam {
  enum class Kind { kSurface, kSampler2D, kOther };
  std::string sid;
  Kind kind = Kind::kOther;
  std::string surfaceType = "2D";
  std::string reference;  // surface: image id; sampler: surface sid or image id
};

struct CommonProfile {
  std::vector<NewParam> newParams;
  std::string techniqueSid = "common";
  Shading shading = Shading::kPhong;
  ColorOrTexture emission, ambient, diffuse, specular, reflective, transparent;
  std::optional<float> shininess, reflectivity, transparency, indexOfRefraction;
  Extras techniqueExtras;  // the extras inside <technique>
  Extras extras;           // the extras of the profile itself

  // The image id a texture reference ends at (through sampler and surface),
  // "" when it resolves to nothing.
  std::string ImageOfTexture(const TextureRef& texture) const;
  // True when an extra of the profile (or of its technique) carries the
  // "GOOGLEEARTH" technique with "double_sided" exactly "1": both faces of
  // its surfaces are seen.
  bool IsDoubleSided() const;
};

struct Effect {
  std::string id;
  std::string name;
  std::optional<CommonProfile> common;
  Extras extras;
};

struct Material {
  std::string id;
  std::string name;
  std::string effect;  // instance_effect url
  Extras extras;
};

// ---- lights, cameras ------------------------------------------------------------

enum class LightType { kAmbient, kDirectional, kPoint, kSpot };

struct Light {
  std::string id;
  std::string name;
  LightType type = LightType::kPoint;
  float color[3] = {1.0f, 1.0f, 1.0f};
  float constantAttenuation = 1.0f;
  float linearAttenuation = 0.0f;
  float quadraticAttenuation = 0.0f;
  float falloffAngle = 180.0f;
  float falloffExponent = 0.0f;
  Extras extras;
};

struct Camera {
  std::string id;
  std::string name;
  bool perspective = true;
  // Perspective: xfov, yfov (degrees); orthographic: xmag, ymag.
  std::optional<float> xfov, yfov, xmag, ymag, aspectRatio;
  float znear = 0.1f;
  float zfar = 1000.0f;
  Extras extras;
};

// ---- geometry ------------------------------------------------------------------

struct Accessor {
  std::string source;  // the array's id
  size_t count = 0;
  size_t offset = 0;
  size_t stride = 1;
  std::vector<std::string> params;  // parameter names, "" for a skipped component
};

struct Source {
  std::string id;
  std::string name;
  std::string arrayId;
  std::vector<float> floats;       // float_array
  std::vector<std::string> names;  // Name_array or IDREF_array
  bool namesAreIdRefs = false;
  Accessor accessor;

  // Component c of element i (callers stay below accessor.count and stride).
  float Value(size_t i, size_t c) const { return floats[accessor.offset + i * accessor.stride + c]; }
  // True when the first `components` values of every element lie inside
  // the array (the stride holds at least that many).
  bool Holds(size_t components) const;
};

struct Input {
  std::string semantic;  // VERTEX, POSITION, NORMAL, TEXCOORD, ...
  std::string source;    // id of a source (of the vertices for VERTEX)
  unsigned offset = 0;
  int set = -1;  // -1 when the document gives none
};

enum class PrimitiveType { kTriangles, kPolylist, kPolygons, kTristrips, kTrifans, kLines, kLinestrips };

// One primitive group. Index lists of all its <p> elements lie back to back
// in p; pStarts holds where each one begins (polygons, strips, fans).
struct Primitives {
  PrimitiveType type = PrimitiveType::kTriangles;
  std::string name;
  std::string material;  // the material symbol
  size_t count = 0;
  std::vector<Input> inputs;
  std::vector<uint32_t> vcount;  // polylist
  std::vector<uint32_t> p;
  std::vector<size_t> pStarts;
  Extras extras;

  // Indices per vertex: the largest input offset + 1 (1 without inputs).
  unsigned Stride() const;
  bool IsSurface() const { return type != PrimitiveType::kLines && type != PrimitiveType::kLinestrips; }
  // The first input of that semantic (and set, unless set is -1), or null.
  const Input* FindInput(std::string_view semantic, int set = -1) const;
};

struct Mesh {
  std::vector<Source> sources;
  std::string verticesId;
  std::string verticesName;
  std::vector<Input> vertexInputs;
  std::vector<Primitives> primitives;
  Extras extras;

  const Source* FindSource(std::string_view id) const;
};

struct Geometry {
  std::string id;
  std::string name;
  bool isMesh = true;  // false for convex meshes and splines, which are not read
  Mesh mesh;
  Extras extras;
};

// A vertex's index tuple (one index per input offset) for each corner of
// each triangle of a surface group: polygons and polylists are split into
// fans, strips and fans into their triangles. Empty for lines.
std::vector<uint32_t> TriangleCorners(const Primitives& primitives);

// An input of a primitive group with the source its indices read: inputs of
// semantic VERTEX stand for the vertices' inputs, at the VERTEX offset.
struct ResolvedInput {
  std::string semantic;
  int set = -1;
  unsigned offset = 0;
  const Source* source = nullptr;
};
std::vector<ResolvedInput> ResolveInputs(const Mesh& mesh, const Primitives& primitives);
// The first resolved input of that semantic, or null.
const ResolvedInput* FindResolved(const std::vector<ResolvedInput>& inputs, std::string_view semantic);
// The texture coordinates of the smallest set (a set not given counts as 0),
// or null.
const ResolvedInput* FindFirstUVSet(const std::vector<ResolvedInput>& inputs);

// ---- nodes and scenes ----------------------------------------------------------

enum class TransformType { kTranslate, kRotate, kScale, kMatrix, kLookAt, kSkew };

struct Transform {
  TransformType type = TransformType::kMatrix;
  std::string sid;
  // translate, scale: x y z; rotate: axis x y z, angle in degrees; matrix:
  // 16 values as written; lookat: eye, interest, up; skew: angle, axis of
  // rotation, axis of translation.
  std::vector<float> values;

  // The transform in the engine's row-vector form.
  MATH_LIB::Matrixd ToEngineMatrix() const;
};

struct BindVertexInput {
  std::string semantic;
  std::string inputSemantic;
  int inputSet = -1;
};

struct InstanceMaterial {
  std::string symbol;
  std::string target;  // material id
  std::vector<BindVertexInput> bindVertexInputs;
};

enum class InstanceType { kGeometry, kController, kCamera, kLight, kNode };

struct Instance {
  InstanceType type = InstanceType::kGeometry;
  std::string url;
  std::string sid;
  std::string name;
  std::vector<InstanceMaterial> materials;  // bind_material (geometry, controller)
  std::vector<std::string> skeletons;       // controller
  Extras extras;

  const InstanceMaterial* FindMaterial(std::string_view symbol) const;
};

struct Node {
  std::string id;
  std::string name;
  std::string sid;
  bool joint = false;
  std::vector<Transform> transforms;
  std::vector<Instance> instances;  // in document order, instance_node included
  std::vector<Node> children;
  Extras extras;

  // The transforms composed as COLLADA applies them (the last one first),
  // in the engine's row-vector form: p' = p * M.
  MATH_LIB::Matrixd LocalMatrix() const;
};

struct VisualScene {
  std::string id;
  std::string name;
  std::vector<Node> nodes;
  Extras extras;
};

// ---- the document ------------------------------------------------------------

class Document {
 public:
  Document() = default;
  // Copies index their own records.
  Document(const Document& other);
  Document& operator=(const Document& other);
  Document(Document&&) = default;
  Document& operator=(Document&&) = default;

  std::string version = "1.4.1";
  Asset asset;
  std::vector<Image> images;
  std::vector<Effect> effects;
  std::vector<Material> materials;
  std::vector<Light> lights;
  std::vector<Camera> cameras;
  std::vector<Geometry> geometries;
  std::vector<Controller> controllers;
  std::vector<Animation> animations;  // every library_animations, in order
  bool hasAnimationLibrary = false;   // a <library_animations> was present
  std::vector<Node> libraryNodes;  // the nodes of every library_nodes, in order
  std::vector<VisualScene> visualScenes;
  std::string scene;  // the instantiated visual scene's id, "" when none
  Extras extras;

  // Look-ups by id, from an index that Reindex builds (the reader does);
  // after adding or removing records call Reindex again. The first record
  // of an id wins.
  void Reindex();
  const Image* FindImage(std::string_view id) const { return Find(m_images, id); }
  const Effect* FindEffect(std::string_view id) const { return Find(m_effects, id); }
  const Material* FindMaterial(std::string_view id) const { return Find(m_materials, id); }
  const Light* FindLight(std::string_view id) const { return Find(m_lights, id); }
  const Camera* FindCamera(std::string_view id) const { return Find(m_cameras, id); }
  const Geometry* FindGeometry(std::string_view id) const { return Find(m_geometries, id); }
  const Controller* FindController(std::string_view id) const { return Find(m_controllers, id); }
  // Any node with that id: library nodes first, then the visual scenes'.
  const Node* FindNode(std::string_view id) const { return Find(m_nodes, id); }
  const VisualScene* FindVisualScene(std::string_view id) const { return Find(m_visualScenes, id); }
  // The instantiated visual scene, or null.
  const VisualScene* InstantiatedScene() const { return FindVisualScene(scene); }
  // The authoring tool of the first contributor, "" without contributors.
  std::string AuthoringTool() const;

 private:
  template <class T>
  using Index = std::unordered_map<std::string_view, const T*>;
  template <class T>
  static const T* Find(const Index<T>& index, std::string_view id) {
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
  }
  Index<Image> m_images;
  Index<Effect> m_effects;
  Index<Material> m_materials;
  Index<Light> m_lights;
  Index<Camera> m_cameras;
  Index<Geometry> m_geometries;
  Index<Controller> m_controllers;
  Index<Node> m_nodes;
  Index<VisualScene> m_visualScenes;
};

// The deepest nesting of nodes and of free content that reader and writer
// accept; deeper documents are refused.
constexpr int kMaxDepth = 256;

}  // namespace Collada
