// Parallel welding of per-corner vertex attributes, chunk by chunk.

#include "VertexWeld.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int kChunksPerProcessor = 32;

// Float order without tolerance; a NaN sorts after every number and equals
// every other NaN, so that the order stays strict and weak.
int Compare(float a, float b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareFloats(const float* a, const float* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (int c = Compare(a[i], b[i])) return c;
  }
  return 0;
}

// Orders corners i and j by position, texture coordinate, normal, weights,
// then joints (signed).
struct VertexLess {
  const WeldInput& in;
  bool operator()(int i, int j) const {
    int c = 0;
    if (in.positions) c = CompareFloats(&in.positions[i].x, &in.positions[j].x, 3);
    if (!c && in.texCoords) c = CompareFloats(&in.texCoords[i].x, &in.texCoords[j].x, 2);
    if (!c && in.normals) c = CompareFloats(&in.normals[i].x, &in.normals[j].x, 3);
    if (!c && in.weights) c = CompareFloats(in.weights[i].data(), in.weights[j].data(), 4);
    if (!c && in.joints) {
      const auto& a = in.joints[i];
      const auto& b = in.joints[j];
      for (int k = 0; k < 4 && !c; ++k) c = a[k] < b[k] ? -1 : (b[k] < a[k] ? 1 : 0);
    }
    return c < 0;
  }
};

// One chunk's result: the index of each corner within the chunk's vertices,
// and the corner that stands for each vertex (its first corner).
struct Chunk {
  int first = 0;
  int count = 0;
  std::vector<uint32_t> indices;
  std::vector<int> keys;
};

void WeldChunk(const WeldInput& in, Chunk& chunk) {
  std::vector<int> order(static_cast<size_t>(chunk.count));
  std::iota(order.begin(), order.end(), chunk.first);
  const VertexLess less{in};
  // Stable: within a group of equal corners the first corner leads.
  std::stable_sort(order.begin(), order.end(), less);
  chunk.indices.assign(static_cast<size_t>(chunk.count), 0);
  chunk.keys.clear();
  for (size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || less(order[k - 1], order[k])) chunk.keys.push_back(order[k]);
    chunk.indices[static_cast<size_t>(order[k] - chunk.first)] = static_cast<uint32_t>(chunk.keys.size() - 1);
  }
}

// Copies a welded chunk into the outputs, which are sized already: its
// corners from corner, its vertices from vertex.
void StoreChunk(const WeldInput& in, const Chunk& chunk, uint32_t vertex, WeldOutput& out) {
  uint32_t* indices = out.indices.data() + chunk.first;
  for (size_t i = 0; i < chunk.indices.size(); ++i) indices[i] = chunk.indices[i] + vertex;
  for (size_t k = 0; k < chunk.keys.size(); ++k) {
    const size_t to = vertex + k;
    const int key = chunk.keys[k];
    if (in.positions) out.positions[to] = in.positions[key];
    if (in.normals) out.normals[to] = in.normals[key];
    if (in.texCoords) out.texCoords[to] = in.texCoords[key];
    if (in.weights) out.weights[to] = in.weights[key];
    if (in.joints) out.joints[to] = in.joints[key];
  }
}

void Grow(WeldOutput& out, const WeldInput& in, size_t vertices) {
  if (in.positions) out.positions.resize(vertices);
  if (in.normals) out.normals.resize(vertices);
  if (in.texCoords) out.texCoords.resize(vertices);
  if (in.weights) out.weights.resize(vertices);
  if (in.joints) out.joints.resize(vertices);
}

}  // namespace

int WeldVertices(const WeldInput& in, WeldOutput& out) {
  // Cleared, not released: a caller that welds again reuses the memory.
  out.indices.clear();
  out.positions.clear();
  out.normals.clear();
  out.texCoords.clear();
  out.weights.clear();
  out.joints.clear();
  const int corners = std::max(in.corners, 0);
  const size_t reserve = static_cast<size_t>(corners);
  out.indices.reserve(reserve);
  if (in.positions) out.positions.reserve(reserve);
  if (in.normals) out.normals.reserve(reserve);
  if (in.weights) out.weights.reserve(reserve);
  if (in.joints) out.joints.reserve(reserve);
  uint32_t vertexCount = 0;
  int next = 0;  // the first corner not yet given to a chunk
  std::vector<Chunk> chunks;
  // A pass gives every processor many chunks: each parallel region ends in
  // a barrier, which on a busy machine waits for the slowest thread, so
  // fewer and longer regions keep the team busy. The chunk borders, and so
  // the result, do not depend on it.
  const int perPass = kWeldChunk * kChunksPerProcessor * std::max(omp_get_num_procs(), 1);
  while (next < corners) {
    const int batch = std::min(perPass, corners - next);
    chunks.assign(static_cast<size_t>(batch / kWeldChunk + 1), Chunk());
    for (Chunk& c : chunks) {
      c.first = next;
      c.count = std::min(kWeldChunk, corners - next);
      next += c.count;
    }
    const int n = static_cast<int>(chunks.size());
#pragma omp parallel for schedule(dynamic, 4)
    for (int c = 0; c < n; ++c) WeldChunk(in, chunks[static_cast<size_t>(c)]);
    // Each chunk's vertices follow those of the chunks before it.
    std::vector<uint32_t> firstVertex(chunks.size());
    for (size_t c = 0; c < chunks.size(); ++c) {
      firstVertex[c] = vertexCount;
      vertexCount += static_cast<uint32_t>(chunks[c].keys.size());
    }
    out.indices.resize(static_cast<size_t>(next));
    Grow(out, in, vertexCount);
#pragma omp parallel for schedule(dynamic, 4)
    for (int c = 0; c < n; ++c) StoreChunk(in, chunks[static_cast<size_t>(c)], firstVertex[static_cast<size_t>(c)], out);
  }
  return static_cast<int>(vertexCount);
}
