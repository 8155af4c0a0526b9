#pragma once
// Coarser geometry for the fast frame. While the camera moves, a part whose
// triangles are a few pixels or less on screen is drawn from a
// vertex-clustered copy of its geometry: the vertices of each cell of a
// grid keep one of them (with all its attributes: normals, texture and
// lightmap coordinates), and the triangles that keep three distinct
// corners are drawn. The copies are made once per geometry and
// level, on first need; still frames never use them. A copy is also used
// nearer where it departs from the surface by under a pixel on screen and
// its texture and lightmap coordinates by under half a texel (a gently
// curved or flat grid).
//
// GL contract: the context is current; copies belong to the context current
// when they are made.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/math/VertexTypes.h"
#include "render/VertexBufferObjects.h"
#include "scenegraph/geometry/ViewFrustum.h"

class SGGeometryTri;

namespace RavelStateGraph {

class SGStateNode;
class SGStateNodeSameGeometry;

// The triangles of geometry with its vertices clustered into cells of about
// side cell that divide its box evenly (the vertices on the box's far sides
// in cells of their own; each cell keeps the vertex nearest its near
// corner, so a grid keeps its outline): indices into the geometry's own
// vertices.
// sources, when given, receives for each triangle kept the index of the
// geometry's triangle it came from; kept, for each vertex the vertex kept
// for its cell.
std::vector<uint32_t> ClusteredIndices(SGGeometryTri& geometry, float cell, std::vector<uint32_t>* sources = nullptr,
                                       std::vector<uint32_t>* kept = nullptr);

// How far the clustered triangles (indices, with the triangles they came
// from and the vertex kept for each) depart from the geometry's: the
// largest distance, in the geometry's units, of a vertex from the plane of
// a triangle kept for a triangle it is a corner of, or else of a triangle at
// the vertex kept for it; the largest difference between a vertex's
// diffuse coordinates and those that triangle gives at its place; and the same
// for the lightmap coordinates of every bake record, in texels of its
// lightmap. A difference is infinite where the coordinates cannot be
// compared (fewer than the vertices, a lightmap of no size).
struct ClusterError {
  float distance = 0.0f;
  float diffuse = 0.0f;
  float lightmapTexels = 0.0f;
};
ClusterError ClusteredError(SGGeometryTri& geometry, const std::vector<uint32_t>& indices,
                            const std::vector<uint32_t>& sources, const std::vector<uint32_t>& kept);

class CFastDetail {
 public:
  // A level is used where its cells are at most this many pixels wide, at
  // the part's point nearest the eye.
  static constexpr float kCellPixels = 6.0f;
  // Or where it departs from the surface by at most this many pixels, and
  // from its coordinates by at most kTexels.
  static constexpr float kErrorPixels = 1.0f;
  static constexpr float kTexels = 0.5f;

  // Before the fast frame's walk of root: every geometry node whose
  // instances in view are all far enough draws from the coarsest fitting
  // copy; a node with no instance in view (when view is given) is left as
  // it is, and no copy is made for it. pixelsPerUnit: the screen size in
  // pixels of one unit at distance 1.
  void Swap(SGStateNode& root, const VERTEX3D& eye, float pixelsPerUnit, const CViewFrustum* view = nullptr);
  // After the walk: every node swapped gets its own buffers back.
  void Restore();

  // Triangles the swapped nodes draw fewer than with their own buffers.
  int64_t SavedTriangles() const { return m_Saved; }

 private:
  struct Level {
    float cell = 0.0f;
    ClusterError error;
    ref_pointer<CVertexBufferObjects> buffers;
  };
  struct Copies {
    ref_pointer<CVertexBufferObjects> own;  // kept, so its address names no other
    std::vector<Level> levels;              // finer first
  };
  // diffuseTexels: the size of the diffuse texture of the material above
  // (0 without one).
  void Visit(SGStateNode& node, const VERTEX3D& eye, float pixelsPerUnit, CViewFrustum* view, int diffuseTexels);
  Copies& CopiesOf(SGStateNodeSameGeometry& node);

  std::unordered_map<const CVertexBufferObjects*, Copies> m_Copies;
  std::vector<std::pair<SGStateNodeSameGeometry*, ref_pointer<CVertexBufferObjects>>> m_Swapped;
  int64_t m_Saved = 0;
};

}  // namespace RavelStateGraph
