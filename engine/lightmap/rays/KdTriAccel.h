#pragma once
// The triangle forms of the kd tree's ray test.
//
//   CKdTriAccel       one triangle projected onto its dominant axis plane
//   PackTriangle      one triangle of a leaf in the packed lanes of the
//                     SIMD test (the same plane and edge equations, laid out
//                     so that no per-lane axis choice is needed)
//   RefineBarycentric barycentric weights from the full corners (exact hits)
//
// A ray is an origin and a unit direction; t is the distance along it.

#include <cstdint>

#include "foundation/math/VertexTypes.h"

// Hits nearer than this to the ray start are never reported (the only guard
// against a surface hitting itself).
inline constexpr double kKdMinDistance = 0.00001;
// kKdMinDistance as the smallest float strictly above it, so that a float
// comparison t >= kKdMinDistanceF matches the double comparison t > 0.00001.
inline constexpr float kKdMinDistanceF = 1.00000007e-05f;

// b = B - A, c = C - A, N = c x b normalised when its length is above 0; k is
// the axis of the largest |N| component (x when |N.x| > |N.y| and > |N.z|,
// else y when |N.y| > |N.z|, else z), u = (k + 1) mod 3, v = (k + 2) mod 3,
// r = 1 / (c[u] b[v] - b[u] c[v]). A degenerate triangle gets non-finite
// coefficients and is never hit.
struct CKdTriAccel {
  float nU = 0, nV = 0, nD = 0;
  int8_t k = 0;
  float betaV = 0, betaU = 0, aU = 0;
  float gammaU = 0, gammaV = 0, aV = 0;

  static CKdTriAccel FromCorners(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c);
  // True when every coefficient is finite (the triangle can be hit at all).
  bool IsFinite() const;
  // The scalar test: true with t, beta, gamma when kKdMinDistance < t < tMax
  // and the point lies inside (edges and corners count as inside).
  bool Intersect(const VERTEX3D& origin, const VERTEX3D& dir, float& t, float& beta, float& gamma,
                 float tMax) const;
};

// The packed triangles of a leaf, in groups of kKdGroup lanes (a leaf's
// last group holds the rest, 1 to kKdGroup lanes). Each lane has kKdRows
// rows: the plane normal n, the corner A, the barycentric rows bary and gam,
// the lane's word (kKdOpaqueBit etc., stored as the bits of a float) and the
// unit face normal;
// row r of a group of `width` lanes is at group[r * width + lane].
//
// The plane is n . (X - A) = 0 with n[k] = +-1, its sign chosen so that
// n . dir > 0 exactly when the ray meets the face from behind (face normal
// (B - A) x (C - B) along the ray); t is measured from the corner A, which
// keeps small distances accurate far from the origin of the coordinates.
// bary and gam are the projected barycentric rows with a zero in the
// dominant axis, so that beta = (P - A) . bary needs no per-lane axis.
inline constexpr int kKdGroup = 8;
inline constexpr int kKdRows = 16;
inline constexpr int kKdWordRow = 12;
// Rows 13-15: the unit face normal, read only for a hit record (beside the
// rows the test has just read, so a hit needs no other memory).
inline constexpr int kKdNormalRow = 13;
// faceNormal is (B - A) x (C - B) normalised; it fixes the plane's sign.
void PackTriangle(float* group, int width, int lane, const CKdTriAccel& accel, const VERTEX3D& a,
                  const VERTEX3D& faceNormal, uint32_t word);

// The index word of a lane: the global triangle index and two flags.
inline constexpr uint32_t kKdOpaqueBit = 0x80000000u;  // ends a collecting query
inline constexpr uint32_t kKdSolidBit = 0x40000000u;   // a material without transparency: blocks all light
inline constexpr uint32_t kKdIndexMask = 0x3fffffffu;

// Weights (u, v) of corners b and c where the ray (origin, dir) meets the
// plane of a, b, c: E = b - a, F = c - a, P = dir x F, r = 1 / (E . P),
// T = origin - a, Q = T x E, u = (T . P) r, v = (dir . Q) r. No range checks.
void RefineBarycentric(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c, const VERTEX3D& origin,
                       const VERTEX3D& dir, float& u, float& v);
