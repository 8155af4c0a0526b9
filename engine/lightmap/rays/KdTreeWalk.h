#pragma once
// The kd tree's walk, built twice: for SSE2 and for AVX2 (eight lanes of
// the leaf test in one pass), chosen once per process by what the processor
// has. Both give the same answers bit for bit: the same operations in the
// same order, without fused multiply-add. CKdTree's queries call these;
// tests call both to compare them.
//
// Each query walks the segment from `from` to `to`; none writes outside its
// stack and the caller's outputs.

#include <cstdint>
#include <vector>

#include "lightmap/rays/KdTree.h"

// How a collecting walk adds a hit to its list (out of line, so that the
// walk's builds call no library code).
void KdAppendHit(std::vector<CKdHitRecord>& hits, const CKdHitRecord& hit);

// The outcome of a collecting walk.
struct CKdCollected {
  bool blocked = false;      // solidEnds and a solid triangle was met (hits incomplete)
  float opaqueT = -1.0f;     // the nearest opaque hit found, < 0 without one
};

// One build of the walk.
struct CKdWalk {
  // Any hit (the first met); with `hit`, its record.
  bool (*any)(const CKdTree::WalkData& tree, const VERTEX3D& from, const VERTEX3D& to, bool twoSided,
              CKdHitRecord* hit);
  // The nearest hit; a back face only when more than 0.1 nearer than the
  // nearest front face.
  bool (*nearest)(const CKdTree::WalkData& tree, const VERTEX3D& from, const VERTEX3D& to, bool twoSided,
                  CKdHitRecord& hit);
  // Appends every hit up to and including the nearest opaque one to hits,
  // unsorted, possibly beyond it and with duplicates of a triangle listed in
  // several leaves (the caller sorts them out); with solidEnds the walk ends
  // at the first solid triangle met.
  CKdCollected (*collect)(const CKdTree::WalkData& tree, const VERTEX3D& from, const VERTEX3D& to, bool twoSided,
                          bool solidEnds, std::vector<CKdHitRecord>& hits);
  // Occlusion of n segments that start at one point, from -> to[i]
  // (two-sided): blocked[i] = 1 when segment i meets a triangle, else 0;
  // returns how many are blocked. Each answer is the one `any` gives for
  // that segment alone. The AVX2 build walks up to thirty-two segments at once.
  int (*occludedFrom)(const CKdTree::WalkData& tree, const VERTEX3D& from, const VERTEX3D* to, int n,
                      uint8_t* blocked);
};

// The SSE2 build (lane by lane where SSE2 is missing).
const CKdWalk& KdWalkSse2();
// The AVX2 build; null where it is not built or the processor lacks AVX2.
const CKdWalk* KdWalkAvx2();
// The build queries use: AVX2 where it runs.
const CKdWalk& KdWalkInUse();
