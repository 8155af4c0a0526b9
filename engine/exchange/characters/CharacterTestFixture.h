#pragma once
// Test fixtures of the character tests (written in CharacterFixture_test.cpp): small skinned, animated characters
// described in the engine's frame (Z up, row vectors) and written out as
// COLLADA text the way common exporters write them (Y up when asked, the
// skeleton in library_nodes when asked, several skins on one skeleton).
//
//   TwoBoneArm        a shoulder and an elbow, three vertices, one key pose
//   WalkingCharacter  hips, two legs and two arms as boxes; a one-second
//                     walk cycle of five keys; body and head as two skins

#include <string>
#include <utility>
#include <vector>

#include "foundation/math/MathLib.h"

namespace CharacterFixture {

struct Joint {
  std::string id, sid, name;
  int parent = -1;                      // index in Character::joints, -1 for the root
  MATH_LIB::Matrixd rest;               // local transform (engine order)
  std::vector<float> keyTimes;          // empty: not animated
  std::vector<MATH_LIB::Matrixd> keyPoses;  // local transform at each key
};

struct Skin {
  std::string id;
  std::vector<VERTEX3D> positions;
  std::vector<VERTEX3D> normals;  // empty or one per position
  // Per vertex: (index into joints below, weight).
  std::vector<std::vector<std::pair<int, float>>> influences;
  std::vector<uint32_t> triangles;  // three position indices per triangle
  std::vector<int> joints;          // the skin's joints (Character::joints indices)
  float colour[3] = {0.8f, 0.3f, 0.2f};
  MATH_LIB::Matrixd bindShape;
};

struct Character {
  bool yUp = false;
  bool jointsInLibraryNodes = false;
  bool withAnimations = true;
  std::vector<Joint> joints;
  std::vector<Skin> skins;

  // The model-space transform of joint j from the local matrices given
  // (rest or a key pose): local x parent's, row-vector order.
  MATH_LIB::Matrixd World(int j, const std::vector<MATH_LIB::Matrixd>& locals) const;
  std::vector<MATH_LIB::Matrixd> RestLocals() const;
};

// The COLLADA document text of the character.
std::string WriteDae(const Character& character);
// Writes it to path; false when the file cannot be written.
bool WriteDaeFile(const Character& character, const std::string& path);

// Shoulder at the origin, elbow one unit along +X; vertex 0 at (0.5, 0, 0)
// on the shoulder, vertex 1 at (1.5, 0, 0) on the elbow, vertex 2 at
// (1, 0, 0) half on each. Keys at 0 (rest) and 1 s: the shoulder turned
// 90 degrees about +Z, the elbow 90 degrees more.
Character TwoBoneArm();
// A figure 1.8 units tall standing at the origin, facing -Y.
Character WalkingCharacter();

}  // namespace CharacterFixture
