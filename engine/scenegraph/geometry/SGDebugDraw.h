#pragma once
// Debug drawing of boxes, vertices, normals and tangents.
//
// The geometry of each drawing is built as a plain line list first (testable
// without GL); the draw calls are thin immediate-mode wrappers that use the
// current GL matrices and colour and restore the GL state they change
// (except where a caller relies on the colour they leave).

#include <vector>

#include "foundation/math/MathLib.h"
#include "scenegraph/nodes/SGVisitor.h"

class SGRenderable;

// Line list (two points per segment) of an axis-aligned box: style false
// gives the twelve edges; style true gives corner brackets, a quarter of
// each edge at each of the eight corners.
std::vector<VERTEX3D> BoxLines(const VERTEX3D& minimum, const VERTEX3D& maximum, bool style);

// Draws BoxLines as GL lines in the current colour and matrix.
void drawBox(VERTEX3D minimum, VERTEX3D maximum, bool style);

// Draws the renderable's vertices as GL points of size 10 under m with
// blending on, then sets the colour to white. Point size and blending are
// restored.
void drawPoints(SGRenderable* renderable, const MATH_LIB::Matrixd& m);

// Draws a line list as GL lines in the current colour and matrix.
void DrawLineList(const std::vector<VERTEX3D>& lines);

// Collects, in world space, the edges of every node's local box carried by
// the node's world matrix (an oriented box). The scene draws them while its
// bounding-box debug switch is on.
class SGBoundBoxRenderer : public SGVisitor {
 public:
  void apply(SGNode& node) override;
  using SGVisitor::apply;
  void leave(SGNode& node) override;
  void Draw() const { DrawLineList(m_Lines); }

  std::vector<VERTEX3D> m_Lines;

 private:
  std::vector<MATH_LIB::Matrixd> m_Worlds;  // of the nodes being walked
};

// Collects, in world space, one segment of the given length per vertex
// along its normal (tangents for SGVertexTangentRenderer) for every
// renderable with triangle geometry.
class SGVertexNormalRenderer : public SGVisitor {
 public:
  explicit SGVertexNormalRenderer(float length) : m_fLength(length) {}
  void apply(SGRenderable& renderable) override;
  using SGVisitor::apply;
  void Draw() const { DrawLineList(m_Lines); }

  std::vector<VERTEX3D> m_Lines;

 protected:
  // The per-vertex directions to draw (normals here) and the matrix that
  // carries them into world space (the inverse transpose for normals).
  virtual const std::vector<VERTEX3D>* Directions(SGRenderable& renderable);
  virtual MATH_LIB::Matrixd DirectionMatrix(const MATH_LIB::Matrixd& world);

 private:
  float m_fLength;
};

class SGVertexTangentRenderer : public SGVertexNormalRenderer {
 public:
  using SGVertexNormalRenderer::SGVertexNormalRenderer;

 protected:
  const std::vector<VERTEX3D>* Directions(SGRenderable& renderable) override;
  MATH_LIB::Matrixd DirectionMatrix(const MATH_LIB::Matrixd& world) override { return world; }
};
