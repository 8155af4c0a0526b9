#include "exchange/characters/CharacterTestFixture.h"

#include <cmath>
#include <fstream>
#include <numbers>

#include "exchange/collada/ColladaText.h"

namespace CharacterFixture {

using MATH_LIB::Matrixd;

MATH_LIB::Matrixd Character::World(int j, const std::vector<Matrixd>& locals) const {
  Matrixd m = locals[static_cast<size_t>(j)];
  for (int p = joints[static_cast<size_t>(j)].parent; p >= 0; p = joints[static_cast<size_t>(p)].parent)
    m = m * locals[static_cast<size_t>(p)];
  return m;
}

std::vector<Matrixd> Character::RestLocals() const {
  std::vector<Matrixd> out;
  for (const Joint& j : joints) out.push_back(j.rest);
  return out;
}

namespace {

// Z up to Y up: (x, y, z) -> (x, z, -y).
Matrixd ToYUp() {
  Matrixd c;
  float* m = c.ptr();
  m[5] = 0.0f, m[6] = -1.0f, m[9] = 1.0f, m[10] = 0.0f;
  return c;
}

struct Frame {
  bool yUp;
  Matrixd to = ToYUp(), from = Matrixd::inverse(ToYUp());
  VERTEX3D Point(VERTEX3D p) const { return yUp ? p * to : p; }
  VERTEX3D Direction(VERTEX3D d) const { return yUp ? to.transform3x3(d) : d; }
  Matrixd Matrix(const Matrixd& m) const { return yUp ? from * m * to : m; }
};

void AppendMatrix(std::string& out, const Matrixd& engine) {
  // COLLADA rows are the engine's columns.
  float v[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) v[r * 4 + c] = engine.ptr()[c * 4 + r];
  out += Collada::FormatFloats(v, 16);
}

std::string Num(size_t n) { return std::to_string(n); }

void WriteJointNode(std::string& out, const Character& ch, const Frame& f, int j) {
  const Joint& joint = ch.joints[static_cast<size_t>(j)];
  out += "<node id=\"" + joint.id + "\" name=\"" + joint.name + "\" sid=\"" + joint.sid + "\" type=\"JOINT\">";
  out += "<matrix sid=\"transform\">";
  AppendMatrix(out, f.Matrix(joint.rest));
  out += "</matrix>\n";
  for (size_t c = 0; c < ch.joints.size(); ++c)
    if (ch.joints[c].parent == j) WriteJointNode(out, ch, f, static_cast<int>(c));
  out += "</node>\n";
}

void WriteSkinGeometry(std::string& out, const Skin& s, const Frame& f) {
  std::vector<float> pos, nrm;
  for (const VERTEX3D& p : s.positions) {
    const VERTEX3D q = f.Point(p);
    pos.insert(pos.end(), {q.x, q.y, q.z});
  }
  for (const VERTEX3D& n : s.normals) {
    const VERTEX3D q = f.Direction(n);
    nrm.insert(nrm.end(), {q.x, q.y, q.z});
  }
  const std::string g = s.id + "-mesh";
  out += "<geometry id=\"" + g + "\"><mesh>";
  out += "<source id=\"" + g + "-pos\"><float_array id=\"" + g + "-pos-a\" count=\"" + Num(pos.size()) + "\">" +
         Collada::FormatFloats(pos.data(), pos.size()) + "</float_array><technique_common><accessor source=\"#" + g +
         "-pos-a\" count=\"" + Num(s.positions.size()) +
         "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
         "type=\"float\"/></accessor></technique_common></source>\n";
  if (!nrm.empty()) {
    out += "<source id=\"" + g + "-nrm\"><float_array id=\"" + g + "-nrm-a\" count=\"" + Num(nrm.size()) + "\">" +
           Collada::FormatFloats(nrm.data(), nrm.size()) + "</float_array><technique_common><accessor source=\"#" +
           g + "-nrm-a\" count=\"" + Num(s.normals.size()) +
           "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param "
           "name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n";
  }
  out += "<vertices id=\"" + g + "-vtx\"><input semantic=\"POSITION\" source=\"#" + g + "-pos\"/></vertices>";
  out += "<triangles material=\"skin\" count=\"" + Num(s.triangles.size() / 3) +
         "\"><input semantic=\"VERTEX\" source=\"#" + g + "-vtx\" offset=\"0\"/>";
  if (!nrm.empty()) out += "<input semantic=\"NORMAL\" source=\"#" + g + "-nrm\" offset=\"0\"/>";
  out += "<p>" + Collada::FormatIndices(s.triangles.data(), s.triangles.size()) + "</p></triangles></mesh></geometry>\n";
}

void WriteController(std::string& out, const Character& ch, const Skin& s, const Frame& f) {
  const std::string c = s.id + "-skin";
  out += "<controller id=\"" + c + "\"><skin source=\"#" + s.id + "-mesh\"><bind_shape_matrix>";
  AppendMatrix(out, f.Matrix(s.bindShape));
  out += "</bind_shape_matrix>\n";
  std::string names;
  std::string ibms;
  const std::vector<Matrixd> rest = ch.RestLocals();
  for (int j : s.joints) {
    names += (names.empty() ? "" : " ") + ch.joints[static_cast<size_t>(j)].sid;
    if (!ibms.empty()) ibms += ' ';
    AppendMatrix(ibms, f.Matrix(Matrixd::inverse(ch.World(j, rest))));
  }
  out += "<source id=\"" + c + "-joints\"><Name_array id=\"" + c + "-joints-a\" count=\"" + Num(s.joints.size()) +
         "\">" + names + "</Name_array><technique_common><accessor source=\"#" + c + "-joints-a\" count=\"" +
         Num(s.joints.size()) + "\"><param name=\"JOINT\" type=\"name\"/></accessor></technique_common></source>\n";
  out += "<source id=\"" + c + "-ibm\"><float_array id=\"" + c + "-ibm-a\" count=\"" + Num(16 * s.joints.size()) +
         "\">" + ibms + "</float_array><technique_common><accessor source=\"#" + c + "-ibm-a\" count=\"" +
         Num(s.joints.size()) +
         "\" stride=\"16\"><param name=\"TRANSFORM\" type=\"float4x4\"/></accessor></technique_common></source>\n";
  std::vector<float> weights;
  std::string vcount, v;
  for (const auto& influences : s.influences) {
    vcount += Num(influences.size()) + " ";
    for (const auto& [joint, weight] : influences) {
      v += Num(static_cast<size_t>(joint)) + " " + Num(weights.size()) + " ";
      weights.push_back(weight);
    }
  }
  out += "<source id=\"" + c + "-w\"><float_array id=\"" + c + "-w-a\" count=\"" + Num(weights.size()) + "\">" +
         Collada::FormatFloats(weights.data(), weights.size()) + "</float_array><technique_common><accessor source=\"#" +
         c + "-w-a\" count=\"" + Num(weights.size()) +
         "\"><param name=\"WEIGHT\" type=\"float\"/></accessor></technique_common></source>\n";
  out += "<joints><input semantic=\"JOINT\" source=\"#" + c + "-joints\"/><input semantic=\"INV_BIND_MATRIX\" source=\"#" +
         c + "-ibm\"/></joints>";
  out += "<vertex_weights count=\"" + Num(s.influences.size()) + "\"><input semantic=\"JOINT\" source=\"#" + c +
         "-joints\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#" + c + "-w\" offset=\"1\"/><vcount>" + vcount +
         "</vcount><v>" + v + "</v></vertex_weights></skin></controller>\n";
}

void WriteAnimation(std::string& out, const Joint& joint, const Frame& f) {
  const std::string a = joint.id + "-anim";
  std::string poses;
  std::string interp;
  for (const Matrixd& m : joint.keyPoses) {
    if (!poses.empty()) poses += ' ';
    AppendMatrix(poses, f.Matrix(m));
    interp += "LINEAR ";
  }
  const std::string n = Num(joint.keyTimes.size());
  out += "<animation id=\"" + a + "\"><source id=\"" + a + "-in\"><float_array id=\"" + a + "-in-a\" count=\"" + n +
         "\">" + Collada::FormatFloats(joint.keyTimes.data(), joint.keyTimes.size()) +
         "</float_array><technique_common><accessor source=\"#" + a + "-in-a\" count=\"" + n +
         "\"><param name=\"TIME\" type=\"float\"/></accessor></technique_common></source>\n";
  out += "<source id=\"" + a + "-out\"><float_array id=\"" + a + "-out-a\" count=\"" +
         Num(16 * joint.keyPoses.size()) + "\">" + poses + "</float_array><technique_common><accessor source=\"#" + a +
         "-out-a\" count=\"" + n +
         "\" stride=\"16\"><param name=\"TRANSFORM\" type=\"float4x4\"/></accessor></technique_common></source>\n";
  out += "<source id=\"" + a + "-ip\"><Name_array id=\"" + a + "-ip-a\" count=\"" + n + "\">" + interp +
         "</Name_array><technique_common><accessor source=\"#" + a + "-ip-a\" count=\"" + n +
         "\"><param name=\"INTERPOLATION\" type=\"name\"/></accessor></technique_common></source>\n";
  out += "<sampler id=\"" + a + "-s\"><input semantic=\"INPUT\" source=\"#" + a +
         "-in\"/><input semantic=\"OUTPUT\" source=\"#" + a + "-out\"/><input semantic=\"INTERPOLATION\" source=\"#" +
         a + "-ip\"/></sampler><channel source=\"#" + a + "-s\" target=\"" + joint.id + "/transform\"/></animation>\n";
}

}  // namespace

std::string WriteDae(const Character& ch) {
  const Frame f{ch.yUp};
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n";
  out += std::string("<asset><unit name=\"meter\" meter=\"1\"/><up_axis>") + (ch.yUp ? "Y_UP" : "Z_UP") +
         "</up_axis></asset>\n";
  out += "<library_effects>";
  for (const Skin& s : ch.skins) {
    out += "<effect id=\"" + s.id + "-fx\"><profile_COMMON><technique sid=\"common\"><phong><diffuse><color>" +
           Collada::FormatFloats(s.colour, 3) + " 1</color></diffuse></phong></technique></profile_COMMON></effect>";
  }
  out += "</library_effects>\n<library_materials>";
  for (const Skin& s : ch.skins)
    out += "<material id=\"" + s.id + "-mat\"><instance_effect url=\"#" + s.id + "-fx\"/></material>";
  out += "</library_materials>\n<library_geometries>\n";
  for (const Skin& s : ch.skins) WriteSkinGeometry(out, s, f);
  out += "</library_geometries>\n<library_controllers>\n";
  for (const Skin& s : ch.skins) WriteController(out, ch, s, f);
  out += "</library_controllers>\n";
  if (ch.withAnimations) {
    out += "<library_animations>\n";
    for (const Joint& j : ch.joints)
      if (!j.keyTimes.empty()) WriteAnimation(out, j, f);
    out += "</library_animations>\n";
  }
  std::string skeleton;
  for (size_t j = 0; j < ch.joints.size(); ++j)
    if (ch.joints[j].parent < 0) WriteJointNode(skeleton, ch, f, static_cast<int>(j));
  if (ch.jointsInLibraryNodes) out += "<library_nodes>" + skeleton + "</library_nodes>\n";
  out += "<library_visual_scenes><visual_scene id=\"scene\"><node id=\"figure\" name=\"figure\">";
  if (ch.jointsInLibraryNodes) {
    for (const Joint& j : ch.joints)
      if (j.parent < 0) out += "<instance_node url=\"#" + j.id + "\"/>";
  } else {
    out += skeleton;
  }
  for (const Skin& s : ch.skins) {
    out += "<node id=\"" + s.id + "-node\"><instance_controller url=\"#" + s.id + "-skin\"><skeleton>#" +
           ch.joints.front().id + "</skeleton><bind_material><technique_common><instance_material symbol=\"skin\" "
           "target=\"#" + s.id + "-mat\"/></technique_common></bind_material></instance_controller></node>\n";
  }
  out += "</node></visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#scene\"/></scene>\n";
  out += "</COLLADA>\n";
  return out;
}

bool WriteDaeFile(const Character& character, const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  file << WriteDae(character);
  return static_cast<bool>(file);
}

Character TwoBoneArm() {
  Character ch;
  const float quarter = static_cast<float>(std::numbers::pi / 2);
  Joint shoulder{"shoulder", "shoulder_sid", "shoulder", -1, Matrixd(), {0.0f, 1.0f}, {}};
  shoulder.keyPoses = {Matrixd(), Matrixd::rotate(quarter, 0, 0, 1)};
  Joint elbow{"elbow", "elbow_sid", "elbow", 0, Matrixd::translate(1, 0, 0), {0.0f, 1.0f}, {}};
  elbow.keyPoses = {elbow.rest, Matrixd::rotate(quarter, 0, 0, 1) * Matrixd::translate(1, 0, 0)};
  ch.joints = {shoulder, elbow};
  Skin arm;
  arm.id = "arm";
  arm.positions = {{0.5f, 0, 0}, {1.5f, 0, 0}, {1.0f, 0, 0}};
  arm.influences = {{{0, 1.0f}}, {{1, 1.0f}}, {{0, 0.5f}, {1, 0.5f}}};
  arm.triangles = {0, 1, 2};
  arm.joints = {0, 1};
  ch.skins = {arm};
  return ch;
}

namespace {

// A box between two corners, every vertex bound to one joint.
void AddBox(Skin& s, VERTEX3D lo, VERTEX3D hi, int joint) {
  const uint32_t base = static_cast<uint32_t>(s.positions.size());
  for (int i = 0; i < 8; ++i) {
    s.positions.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    s.influences.push_back({{joint, 1.0f}});
  }
  static const uint32_t kFaces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  for (uint32_t i : kFaces) s.triangles.push_back(base + i);
}

// A joint swinging about X by +-amplitude (radians) over one second.
Joint Swinging(std::string id, int parent, VERTEX3D at, float amplitude, float phase) {
  Joint j{id, id + "_sid", id, parent, Matrixd::translate(at), {}, {}};
  for (int k = 0; k <= 4; ++k) {
    const float t = 0.25f * static_cast<float>(k);
    const float angle = amplitude * std::sin(2.0f * static_cast<float>(std::numbers::pi) * t + phase);
    j.keyTimes.push_back(t);
    j.keyPoses.push_back(Matrixd::rotate(angle, 1, 0, 0) * Matrixd::translate(at));
  }
  return j;
}

}  // namespace

Character WalkingCharacter() {
  Character ch;
  const float pi = static_cast<float>(std::numbers::pi);
  Joint hips{"hips", "hips_sid", "hips", -1, Matrixd::translate(0, 0, 0.9f), {}, {}};
  for (int k = 0; k <= 4; ++k) {
    // The hips bob twice per cycle.
    const float t = 0.25f * static_cast<float>(k);
    hips.keyTimes.push_back(t);
    hips.keyPoses.push_back(Matrixd::translate(0, 0, 0.9f + 0.03f * std::cos(4 * pi * t)));
  }
  ch.joints = {hips,
               Swinging("legL", 0, {0.12f, 0, 0}, 0.5f, 0),
               Swinging("legR", 0, {-0.12f, 0, 0}, 0.5f, pi),
               Swinging("armL", 0, {0.3f, 0, 0.55f}, 0.4f, pi),
               Swinging("armR", 0, {-0.3f, 0, 0.55f}, 0.4f, 0)};
  Skin body;
  body.id = "body";
  body.joints = {0, 1, 2, 3, 4};
  AddBox(body, {-0.22f, -0.12f, 0.0f}, {0.22f, 0.12f, 0.62f}, 0);     // torso, on the hips
  AddBox(body, {0.06f, -0.07f, -0.9f}, {0.18f, 0.07f, 0.0f}, 1);     // left leg
  AddBox(body, {-0.18f, -0.07f, -0.9f}, {-0.06f, 0.07f, 0.0f}, 2);   // right leg
  AddBox(body, {-0.02f, -0.05f, -0.6f}, {0.08f, 0.05f, 0.0f}, 3);    // left arm
  AddBox(body, {-0.08f, -0.05f, -0.6f}, {0.02f, 0.05f, 0.0f}, 4);    // right arm
  // Positions are in model space: each part at its joint's rest place.
  const std::vector<Matrixd> rest = ch.RestLocals();
  for (size_t v = 0; v < body.positions.size(); ++v)
    body.positions[v] = body.positions[v] * ch.World(body.influences[v][0].first, rest);
  Skin head;
  head.id = "head";
  head.colour[0] = 0.9f, head.colour[1] = 0.75f, head.colour[2] = 0.6f;
  head.joints = {0};
  AddBox(head, {-0.1f, -0.1f, 0.64f}, {0.1f, 0.1f, 0.9f}, 0);
  for (VERTEX3D& p : head.positions) p = p * ch.World(0, rest);
  ch.skins = {body, head};
  return ch;
}

}  // namespace CharacterFixture
