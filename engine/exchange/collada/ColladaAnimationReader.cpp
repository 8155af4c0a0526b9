// Skin controllers and animations: read from pugixml into the document
// model and checked as they are read (counts against data, indices against
// their sources).
//
// Sections: small readers; skins; animations; the libraries.

#include "ColladaAnimationReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ColladaText.h"

namespace Collada {

MATH_LIB::Matrixd MatrixFromCollada(const float* v) {
  // COLLADA writes rows of a column-vector matrix; the engine keeps the
  // transpose (translation in elements 12 to 14).
  MATH_LIB::Matrixd m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.ptr()[c * 4 + r] = v[r * 4 + c];
  return m;
}

const Sampler* Animation::FindSampler(std::string_view id) const {
  for (const Sampler& s : samplers)
    if (s.id == id) return &s;
  return nullptr;
}

namespace detail {

namespace {

struct RecordFault {
  std::string message;
};

// Gives up the record being read (a controller or an animation).
[[noreturn]] void ReaderFail(pugi::xml_node, std::string message) { throw RecordFault{std::move(message)}; }

void ReadSourceOrFail(pugi::xml_node n, Source& s) {
  std::string error;
  if (!ReaderReadSource(n, s, error)) throw RecordFault{error};
}

// ---- small readers ------------------------------------------------------------------

std::string Attr(pugi::xml_node n, const char* name) { return n.attribute(name).value(); }

std::string LocalUrl(const char* text) { return text[0] == '#' ? std::string(text + 1) : std::string(text); }

std::string What(pugi::xml_node n) {
  std::string d = std::string("<") + n.name() + ">";
  if (const char* id = n.attribute("id").value(); *id) d += " \"" + std::string(id) + "\"";
  return d;
}

// Signed integers (the joint index -1 of a skin's weights names the bind
// shape itself).
std::vector<long> Integers(pugi::xml_node n) {
  std::vector<long> out;
  const char* at = n.child_value();
  while (true) {
    while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n') ++at;
    if (!*at) break;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(at, &end, 10);
    if (end == at || errno || v < -1 || v > 0x7FFFFFFF || (*end && !std::strchr(" \t\r\n", *end))) {
      ReaderFail(n, What(n) + ": \"" + std::string(at, std::min<size_t>(std::strcspn(at, " \t\r\n"), 40)) +
                        "\" is not an index");
    }
    out.push_back(v);
    at = end;
  }
  return out;
}

std::vector<float> FloatsOf(pugi::xml_node n) {
  std::vector<float> v;
  std::string bad;
  if (!ParseFloats(n.child_value(), v, bad)) ReaderFail(n, What(n) + ": \"" + bad + "\" is not a number");
  return v;
}

const Source* FindIn(const std::vector<Source>& sources, const std::string& id) {
  for (const Source& s : sources)
    if (s.id == id) return &s;
  return nullptr;
}

// The source an <input> of that semantic names (null when there is no
// such input; a missing source refuses the document).
const Source* InputSource(pugi::xml_node parent, const char* semantic, const std::vector<Source>& sources,
                          unsigned* offset = nullptr) {
  for (pugi::xml_node in : parent.children("input")) {
    if (Attr(in, "semantic") != semantic) continue;
    const Source* s = FindIn(sources, LocalUrl(in.attribute("source").value()));
    if (!s) ReaderFail(in, What(parent) + ": input " + semantic + " names a missing source");
    if (offset) *offset = in.attribute("offset").as_uint(0);
    return s;
  }
  return nullptr;
}

// Element i of a source as `width` values (the source holds them: checked
// by the caller with Holds).
void AppendElement(const Source& s, size_t i, size_t width, std::vector<float>& out) {
  for (size_t c = 0; c < width; ++c) out.push_back(s.Value(i, c));
}

void RequireWidth(pugi::xml_node at, const Source& s, size_t width) {
  if (s.floats.empty() && s.accessor.count > 0) ReaderFail(at, "source \"" + s.id + "\" holds no numbers");
  if (!s.Holds(width)) {
    ReaderFail(at, "source \"" + s.id + "\" does not hold " + std::to_string(width) + " values per element");
  }
}

// ---- skins --------------------------------------------------------------------------

void ReadJoints(pugi::xml_node skinNode, const std::vector<Source>& sources, Skin& skin) {
  pugi::xml_node joints = skinNode.child("joints");
  const Source* names = InputSource(joints, "JOINT", sources);
  if (!names) ReaderFail(skinNode, "<skin>: <joints> has no JOINT input");
  skin.jointNames.assign(names->names.begin(), names->names.begin() +
                                                   std::min(names->names.size(), names->accessor.count
                                                                                     ? names->accessor.count
                                                                                     : names->names.size()));
  skin.jointsAreIdRefs = names->namesAreIdRefs;
  if (const Source* ibm = InputSource(joints, "INV_BIND_MATRIX", sources)) {
    RequireWidth(joints, *ibm, 16);
    if (ibm->accessor.count != skin.jointNames.size()) {
      ReaderFail(joints, "<joints>: " + std::to_string(skin.jointNames.size()) + " joints but " +
                             std::to_string(ibm->accessor.count) + " inverse bind matrices");
    }
    for (size_t j = 0; j < ibm->accessor.count; ++j) AppendElement(*ibm, j, 16, skin.inverseBindMatrices.emplace_back());
  } else {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    skin.inverseBindMatrices.assign(skin.jointNames.size(), std::vector<float>(kIdentity, kIdentity + 16));
  }
}

void ReadWeights(pugi::xml_node skinNode, const std::vector<Source>& sources, Skin& skin) {
  pugi::xml_node vw = skinNode.child("vertex_weights");
  if (!vw) return;
  unsigned jointOffset = 0, weightOffset = 0, stride = 1;
  const Source* joints = InputSource(vw, "JOINT", sources, &jointOffset);
  const Source* weights = InputSource(vw, "WEIGHT", sources, &weightOffset);
  if (!joints || !weights) ReaderFail(vw, "<vertex_weights> needs a JOINT and a WEIGHT input");
  for (pugi::xml_node in : vw.children("input")) stride = std::max(stride, in.attribute("offset").as_uint(0) + 1);
  if (stride > 64) ReaderFail(vw, "<vertex_weights>: input offsets beyond 63");
  const std::vector<long> vcount = Integers(vw.child("vcount"));
  const std::vector<long> v = Integers(vw.child("v"));
  const size_t declared = vw.attribute("count").as_ullong(vcount.size());
  if (declared != vcount.size()) {
    ReaderFail(vw, "<vertex_weights>: count " + std::to_string(declared) + " but " + std::to_string(vcount.size()) +
                       " vertex counts");
  }
  size_t pairs = 0;
  for (long c : vcount) {
    if (c < 0) ReaderFail(vw, "<vertex_weights>: a negative influence count");
    pairs += static_cast<size_t>(c);
  }
  if (pairs * stride != v.size()) {
    ReaderFail(vw, "<vertex_weights>: the counts need " + std::to_string(pairs * stride) + " indices, found " +
                       std::to_string(v.size()));
  }
  const size_t weightCount = weights->floats.empty() ? 0 : weights->accessor.count;
  skin.influences.resize(vcount.size());
  size_t at = 0;
  for (size_t vert = 0; vert < vcount.size(); ++vert) {
    for (long k = 0; k < vcount[vert]; ++k, at += stride) {
      const long joint = v[at + jointOffset];
      const long weight = v[at + weightOffset];
      if (weight < 0 || static_cast<size_t>(weight) >= weightCount) {
        ReaderFail(vw, "<vertex_weights>: weight index " + std::to_string(weight) + " of vertex " +
                           std::to_string(vert) + " is beyond the " + std::to_string(weightCount) +
                           " weights of source \"" + weights->id + "\"");
      }
      if (joint >= static_cast<long>(skin.jointNames.size())) {
        ReaderFail(vw, "<vertex_weights>: joint index " + std::to_string(joint) + " of vertex " +
                           std::to_string(vert) + " is beyond the " + std::to_string(skin.jointNames.size()) +
                           " joints of the skin");
      }
      // -1 binds to the bind shape, which stays where it is: no joint moves it.
      if (joint < 0) continue;
      skin.influences[vert].push_back({static_cast<int>(joint), weights->Value(static_cast<size_t>(weight), 0)});
    }
  }
}

void ReadController(pugi::xml_node n, Controller& c) {
  c.id = Attr(n, "id");
  c.name = Attr(n, "name");
  pugi::xml_node skinNode = n.child("skin");
  if (!skinNode) return;
  c.isSkin = true;
  Skin& skin = c.skin;
  skin.source = LocalUrl(skinNode.attribute("source").value());
  if (pugi::xml_node b = skinNode.child("bind_shape_matrix")) {
    skin.bindShapeMatrix = FloatsOf(b);
    if (skin.bindShapeMatrix.size() != 16) ReaderFail(b, "<bind_shape_matrix>: needs 16 numbers");
  } else {
    skin.bindShapeMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  }
  std::vector<Source> sources;
  for (pugi::xml_node s : skinNode.children("source")) ReadSourceOrFail(s, sources.emplace_back());
  ReadJoints(skinNode, sources, skin);
  ReadWeights(skinNode, sources, skin);
}

// ---- animations ---------------------------------------------------------------------

void ReadSampler(pugi::xml_node n, const std::vector<Source>& sources, Sampler& s) {
  s.id = Attr(n, "id");
  const Source* input = InputSource(n, "INPUT", sources);
  const Source* output = InputSource(n, "OUTPUT", sources);
  if (!input || !output) ReaderFail(n, What(n) + " needs an INPUT and an OUTPUT");
  RequireWidth(n, *input, 1);
  s.outputStride = std::max<size_t>(output->accessor.stride, 1);
  RequireWidth(n, *output, s.outputStride);
  if (output->accessor.count != input->accessor.count) {
    ReaderFail(n, What(n) + ": " + std::to_string(input->accessor.count) + " key times but " +
                      std::to_string(output->accessor.count) + " outputs");
  }
  for (size_t k = 0; k < input->accessor.count; ++k) s.input.push_back(input->Value(k, 0));
  for (size_t k = 0; k < output->accessor.count; ++k) AppendElement(*output, k, s.outputStride, s.output);
  if (const Source* interp = InputSource(n, "INTERPOLATION", sources)) {
    s.interpolation.assign(interp->names.begin(),
                           interp->names.begin() + std::min(interp->names.size(), input->accessor.count));
  }
}

void ReadChannel(pugi::xml_node n, Channel& c) {
  c.sampler = LocalUrl(n.attribute("source").value());
  const std::string target = Attr(n, "target");
  const size_t slash = target.find('/');
  c.targetNode = target.substr(0, slash);
  if (slash == std::string::npos) return;
  std::string rest = target.substr(slash + 1);
  const size_t member = rest.find_first_of(".(");
  if (member != std::string::npos) {
    c.member = rest.substr(member);
    rest.resize(member);
  }
  c.targetSid = rest;
}

// The animation and every animation nested in it, into one record.
void ReadAnimationInto(pugi::xml_node n, Animation& a, int depth) {
  if (depth > kMaxDepth) ReaderFail(n, "animations nested deeper than " + std::to_string(kMaxDepth) + " levels");
  std::vector<Source> sources;
  for (pugi::xml_node s : n.children("source")) ReadSourceOrFail(s, sources.emplace_back());
  for (pugi::xml_node s : n.children("sampler")) ReadSampler(s, sources, a.samplers.emplace_back());
  for (pugi::xml_node c : n.children("channel")) ReadChannel(c, a.channels.emplace_back());
  for (pugi::xml_node child : n.children("animation")) ReadAnimationInto(child, a, depth + 1);
}

}  // namespace

// ---- the libraries --------------------------------------------------------------------

void ReadSkinsAndAnimations(pugi::xml_node root, Document& doc) {
  for (pugi::xml_node lib : root.children("library_controllers")) {
    for (pugi::xml_node c : lib.children("controller")) {
      Controller& controller = doc.controllers.emplace_back();
      try {
        ReadController(c, controller);
      } catch (const RecordFault& fault) {
        controller = Controller{Attr(c, "id"), Attr(c, "name"), What(c) + ": " + fault.message, false, {}};
      }
    }
  }
  for (pugi::xml_node lib : root.children("library_animations")) {
    doc.hasAnimationLibrary = true;
    for (pugi::xml_node a : lib.children("animation")) {
      Animation& animation = doc.animations.emplace_back();
      try {
        animation.id = Attr(a, "id");
        animation.name = Attr(a, "name");
        ReadAnimationInto(a, animation, 1);
      } catch (const RecordFault& fault) {
        animation = Animation{Attr(a, "id"), Attr(a, "name"), What(a) + ": " + fault.message, {}, {}};
      }
    }
  }
}

}  // namespace detail

}  // namespace Collada
