#pragma once
// Welding of per-corner vertex attributes (three corners per triangle) into
// unique vertices and one index per corner, for drawing with indices.
//
// Two corners become one vertex only when every attribute that is given is
// exactly equal (0.0 and -0.0 count as equal; no tolerance). The corners are
// welded in chunks of 1000 on the OpenMP threads, and only within their
// chunk: the chunk borders fall at every 1000th corner whatever the number of
// processors, so the result is the same on every machine. Within a chunk the
// vertices come in ascending attribute order (position, texture coordinate,
// normal, weights, joints); each chunk's follow those of the chunks before.
//
// Threads: entered on one thread; the chunks run on the OpenMP team and only
// read the inputs.

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/math/VertexTypes.h"

struct WeldInput {
  // Each array holds `corners` entries, or is null (absent: it takes no part
  // in the comparison and its output stays empty).
  const VERTEX3D* positions = nullptr;
  const VERTEX3D* normals = nullptr;
  const VERTEX2D* texCoords = nullptr;
  const std::array<float, 4>* weights = nullptr;
  const std::array<int32_t, 4>* joints = nullptr;
  int corners = 0;
};

struct WeldOutput {
  std::vector<uint32_t> indices;  // one per corner, in corner order
  std::vector<VERTEX3D> positions;
  std::vector<VERTEX3D> normals;
  std::vector<VERTEX2D> texCoords;
  std::vector<std::array<float, 4>> weights;
  std::vector<std::array<int32_t, 4>> joints;
};

// Corners per chunk.
constexpr int kWeldChunk = 1000;

// Fills out (cleared first, its memory kept) and returns the number of
// unique vertices.
int WeldVertices(const WeldInput& in, WeldOutput& out);
