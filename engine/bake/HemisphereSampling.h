#pragma once
// Directions over the hemisphere above a normal, for the occlusion and
// path-tracing stages.
//
//   HemisphereSampleSet         128 jittered copies of an n-point Hammersley
//                               set as polar and azimuth angles; a query
//                               turns sample i of a copy into a direction
//   RandomHemisphereDirection   polar angle by rejection, density ~ cos
//   StratifiedUniformDirection  uniform over the hemisphere, one random cell
//                               of a sqrt(n) x sqrt(n) stratification
//   StratifiedCosineDirection   the same, cosine-weighted
//
// Random numbers come from the calling thread's NextRand(). Build reseeds
// the building thread from the clock; SeedWorkerRand gives every other
// thread a seed of its own once, so worker threads do not all repeat the
// sequence of seed 1.
//
// Threads: Build runs on one thread while no query runs on the same set;
// Direction and the stand-alone generators may run on any number of threads
// at once (each thread keeps its own cursor into the copy choices).

#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/math/VertexTypes.h"

// The turn of tangent space (normal along +z) onto one normal: built once
// per texel, it turns every direction of that texel's set.
struct HemisphereFrame {
  explicit HemisphereFrame(const VERTEX3D& normal);
  VERTEX3D normal;
  MATH_LIB::Matrixd turn;
};

// A right-handed orthonormal basis around a unit normal (tangent x
// bitangent = normal), from the normal alone with no branch but the sign of
// its z (Duff et al.'s revision of Frisvad's basis). It is the frame's turn
// followed by a turn about the normal: a set of directions in tangent space
// turned by either has the same angles to the normal and to one another.
struct HemisphereBasis {
  explicit HemisphereBasis(const VERTEX3D& unitNormal);
  VERTEX3D tangent, bitangent, normal;
};

class HemisphereSampleSet {
 public:
  static constexpr int kCopies = 128;

  HemisphereSampleSet() = default;

  // (Re)builds the tables for n directions; keeps them when they were built
  // for n already. A count that is not a stored point-set size is refused
  // with a message (false) and the set stays as it was.
  bool Build(int n);
  // Unit direction for sample i (taken modulo the count) of the next copy
  // that the calling thread's cursor chooses. Before the first build it is
  // the normal itself, normalised.
  VERTEX3D& Direction(VERTEX3D& out, const VERTEX3D& normal, int i) const;
  // The same direction through a frame built once for the normal.
  VERTEX3D& Direction(VERTEX3D& out, const HemisphereFrame& frame, int i) const;
  // Directions first .. first + n - 1 into out[0 .. n - 1]: the same
  // vectors, bit for bit, and the same copy choices as n calls of
  // Direction in that order, at a fraction of their cost.
  void Directions(VERTEX3D* out, const HemisphereFrame& frame, int first, int n) const;
  // The ends origin + length * d of the directions d of samples first ..
  // first + n - 1, with the copy choices of Directions, turned onto the
  // normal by the basis instead of the frame: the texel's directions turned
  // about its normal by an angle of the normal alone, so the same in
  // distribution, in a few multiply-adds per direction (no matrix, no
  // square root). Before the first build every end lies along the normal.
  void Ends(VERTEX3D* out, const VERTEX3D& origin, float length, const HemisphereBasis& basis, int first,
            int n) const;

  bool IsBuilt() const { return m_bBuilt; }
  int Count() const { return m_nCount; }
  // The angles of copy t (radians), for inspection.
  const float* Polar(int t) const { return &m_Polar[static_cast<size_t>(t) * m_nCount]; }
  const float* Azimuth(int t) const { return &m_Azimuth[static_cast<size_t>(t) * m_nCount]; }

 private:
  int NextCopy() const;

  std::vector<float> m_Polar;    // kCopies tables of m_nCount angles, back to back
  std::vector<float> m_Azimuth;
  std::vector<VERTEX3D> m_Tangent;  // the angles as tangent-space directions
  std::vector<int> m_Choices;    // kCopies numbers in 0 .. n - 1
  std::vector<unsigned> m_ChoiceFirst;  // per choice, the first index of its copy in m_Tangent
  bool m_bBuilt = false;
  int m_nCount = 0;
};

VERTEX3D& RandomHemisphereDirection(VERTEX3D& out, const VERTEX3D& normal);
// n below 1 counts as 1.
VERTEX3D& StratifiedUniformDirection(VERTEX3D& out, const VERTEX3D& normal, int n);
VERTEX3D& StratifiedCosineDirection(VERTEX3D& out, const VERTEX3D& normal, int n);

// Seeds the calling thread's generator once, from the clock and the thread,
// unless it has been seeded by this call before. Called by the bake's
// parallel loops on every thread except the one that drives the bake.
void SeedWorkerRand();
