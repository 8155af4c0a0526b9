#pragma once
// The records of an animated character's model: skinned sub-meshes with
// their triangle lists and per-vertex joint influences, the skeleton, the
// joints' animation keys and the clip table.
//
//   SkinnedMesh       five parallel vertex arrays (stride 0 client arrays),
//                     the skin's bind data and the skin matrices of the frame
//   CCallodaTriangle  one polygon set: indices into its mesh and a material
//   Joint             one skeleton joint (parents precede their children)
//   CallodaKey        one key of one joint: the 16 values of its local matrix
//   Anikind           one clip of the key time line
//
// The loader (ColladaCharacterLoader.h) and the scene-file reader
// (CallodaMeshBlocks.h) build them; CCallodaMesh (CallodaMesh.h) animates
// and draws them. Threads: UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/Refobj.h"
#include "foundation/math/MathLib.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"

// The effects' skinning palette holds this many matrices; a skin with more
// joints is split or refused by the loader.
inline constexpr size_t kMaxSkinJoints = 55;

struct CallodaKey {
  float time = 0.0f;
  // valueCount floats, shared by every copy of the key (the joint's list,
  // the character's merged list).
  std::shared_ptr<const std::vector<float>> values;
  int32_t valueCount = 0;
  int32_t jointIndex = 0;

  // The key's local matrix (the values in the engine's element order).
  MATH_LIB::Matrixd Matrix() const;
};

struct Anikind {
  std::string name;
  float start = 0.0f;
  float end = 0.0f;
};

// The clip table every loaded character gets: talk, walk and run.
std::vector<Anikind> DefaultClipTable();

class CCallodaTriangle {
 public:
  std::vector<uint32_t> indices;          // three per triangle
  ref_pointer<SGAdvanceMaterial> material;  // null when no instance bound the set's symbol
};

class Joint {
 public:
  Joint() = default;
  Joint(std::string name_, std::string sid_) : sid(std::move(sid_)), name(std::move(name_)) {}

  std::string sid;
  std::string name;
  MATH_LIB::Matrixd localMatrix;  // the rest pose
  MATH_LIB::Matrixd worldMatrix;  // rewritten every frame
  int32_t parentIndex = 0;
  std::vector<CallodaKey> keys;
};

class SkinnedMesh : public Refobj {
 public:
  SkinnedMesh() = default;
  explicit SkinnedMesh(const MATH_LIB::Matrixd& node) : nodeMatrix(node) {}
  // Copies every field (the triangle lists share their materials).
  SkinnedMesh(const SkinnedMesh&) = default;

  std::vector<VERTEX3D> positions;
  std::vector<VERTEX3D> normals;
  std::vector<VERTEX2D> texCoords;
  std::vector<std::array<float, 4>> weights;
  std::vector<std::array<int32_t, 4>> jointIndices;
  MATH_LIB::Matrixd nodeMatrix;
  MATH_LIB::Matrixd bindShapeMatrix;
  std::vector<int32_t> jointMap;  // skin joint -> character joint
  std::vector<MATH_LIB::Matrixd> inverseBindMatrices;
  std::vector<MATH_LIB::Matrixd> skinMatrices;
  std::vector<CCallodaTriangle> triangles;

  // skinMatrices = inverse bind x the mapped joint's world matrix, per skin
  // joint. A map entry past the joints keeps the inverse bind alone.
  void UpdateSkinMatrices(const std::vector<Joint>& joints);
  // The bind-pose positions blended by the skin matrices (four slots per
  // vertex). Without skin matrices the bind pose with the bind-shape matrix.
  void SkinPositions(std::vector<VERTEX3D>& out) const;
  // Why the mesh cannot be drawn or animated safely ("" when it can): the
  // arrays disagree in length, an index leaves its array, or a joint index
  // leaves the skin.
  std::string Check(size_t jointCount) const;

  // Client arrays for drawing (units <= 0 leave the influence data out);
  // EndArrays disables what BeginArrays enabled.
  void BeginArrays(int weightsUnit, int jointsUnit) const;
  void EndArrays(int weightsUnit, int jointsUnit) const;
};
