#pragma once
// The skin controllers and animations of a COLLADA document, as the
// skinned-character loader reads them.
//
//   Skin        a controller's <skin>: the base mesh, the bind-shape matrix,
//               the joints with their inverse bind matrices and the vertex
//               weights as (joint, weight) pairs per control vertex
//   Controller  a <controller>: a skin, or a kind the model does not keep
//   Animation   the samplers and channels of every <animation> (nested
//               animations are flattened into their outermost one)
//
// Matrices keep COLLADA's order (row-major, column vectors) as written;
// MatrixFromCollada turns 16 such values into the engine's row-vector form.
// Every index of the weights was checked against its source when read; a
// record that failed a check keeps only its id, its name and its fault.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/math/MathLib.h"

namespace Collada {

// The engine form (p' = p * M) of a COLLADA matrix of 16 values.
MATH_LIB::Matrixd MatrixFromCollada(const float* values);

struct JointWeight {
  int joint = 0;  // index into Skin::jointNames
  float weight = 0.0f;
};

struct Skin {
  std::string source;                   // the base mesh's geometry id
  std::vector<float> bindShapeMatrix;   // 16 values (identity when absent)
  std::vector<std::string> jointNames;  // sids or ids, as the joints' Name_array or IDREF_array holds them
  bool jointsAreIdRefs = false;
  std::vector<std::vector<float>> inverseBindMatrices;  // 16 values per joint
  // The influences of each control vertex in document order.
  std::vector<std::vector<JointWeight>> influences;
};

struct Controller {
  std::string id;
  std::string name;
  std::string fault;  // why the controller cannot be used ("" when it can)
  bool isSkin = false;  // false for morphs and unknown kinds
  Skin skin;
};

// One <sampler> with the arrays its inputs name.
struct Sampler {
  std::string id;
  std::vector<float> input;              // key times
  std::vector<float> output;             // outputStride values per key
  size_t outputStride = 1;
  std::vector<std::string> interpolation;  // per key ("LINEAR", "STEP", ...), may be empty
};

// One <channel>: a sampler driving the target "nodeId/transformSid" (with a
// member selection such as ".X" or "(0)(3)" kept in member).
struct Channel {
  std::string sampler;  // the sampler's id
  std::string targetNode;
  std::string targetSid;
  std::string member;
};

struct Animation {
  std::string id;
  std::string name;
  std::string fault;  // why the animation cannot be used ("" when it can)
  std::vector<Sampler> samplers;
  std::vector<Channel> channels;

  const Sampler* FindSampler(std::string_view id) const;
};

}  // namespace Collada
