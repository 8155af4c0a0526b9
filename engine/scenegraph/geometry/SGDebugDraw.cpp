#include "scenegraph/geometry/SGDebugDraw.h"

#include <GL/gl.h>

#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

std::vector<VERTEX3D> BoxLines(const VERTEX3D& minimum, const VERTEX3D& maximum, bool style) {
  const SGBoundingBox box(minimum, maximum);
  std::vector<VERTEX3D> lines;
  // Corners differ in one coordinate bit along each edge.
  for (int c = 0; c < 8; ++c) {
    for (int axis = 0; axis < 3; ++axis) {
      const int other = c ^ (1 << axis);
      if (!style) {
        if (c < other) lines.insert(lines.end(), {box.Corner(c), box.Corner(other)});
      } else {
        const VERTEX3D from = box.Corner(c);
        lines.insert(lines.end(), {from, from + (box.Corner(other) - from) * 0.25f});
      }
    }
  }
  return lines;
}

void DrawLineList(const std::vector<VERTEX3D>& lines) {
  if (lines.empty()) return;
  glBegin(GL_LINES);
  for (const VERTEX3D& p : lines) glVertex3f(p.x, p.y, p.z);
  glEnd();
}

void drawBox(VERTEX3D minimum, VERTEX3D maximum, bool style) { DrawLineList(BoxLines(minimum, maximum, style)); }

void drawPoints(SGRenderable* renderable, const MATH_LIB::Matrixd& m) {
  auto* g = renderable ? AsGeometryTri(renderable->Geometry().get()) : nullptr;
  if (g && g->VertexCount() > 0) {
    GLfloat size = 1.0f;
    glGetFloatv(GL_POINT_SIZE, &size);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    glPushMatrix();
    // Row-vector matrices uploaded as they lie act on column vectors.
    glMultMatrixf(m.ptr());
    glPointSize(10.0f);
    glEnable(GL_BLEND);
    glBegin(GL_POINTS);
    for (const VERTEX3D& v : g->Vertices()) glVertex3f(v.x, v.y, v.z);
    glEnd();
    glPopMatrix();
    glPointSize(size);
    if (!blend) glDisable(GL_BLEND);
  }
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void SGBoundBoxRenderer::apply(SGNode& node) {
  // The world matrix of the walk's first node comes from the preset path;
  // below it each node's is its own matrix carried by its parent's.
  MATH_LIB::Matrixd world;
  if (m_Worlds.empty()) {
    m_NodePath.push_back(&node);
    world = getTransformMatrix(m_NodePath);
    m_NodePath.pop_back();
  } else {
    world = node.GetTransform() ? *node.GetTransform() * m_Worlds.back() : m_Worlds.back();
  }
  const SGBoundingBox& local = node.GetLocalBox();
  if (local.IsValidate()) {
    for (const VERTEX3D& p : BoxLines(local.Min(), local.Max(), false)) m_Lines.push_back(p * world);
  }
  m_Worlds.push_back(world);
  traverse(node);
}

void SGBoundBoxRenderer::leave(SGNode&) { m_Worlds.pop_back(); }

const std::vector<VERTEX3D>* SGVertexNormalRenderer::Directions(SGRenderable& renderable) {
  auto* g = AsGeometryTri(renderable.Geometry().get());
  return g ? &g->Normals() : nullptr;
}

MATH_LIB::Matrixd SGVertexNormalRenderer::DirectionMatrix(const MATH_LIB::Matrixd& world) {
  // Normals stay perpendicular to scaled surfaces.
  MATH_LIB::Matrixd m = MATH_LIB::Matrixd::inverse(world);
  m.transpose();
  return m;
}

const std::vector<VERTEX3D>* SGVertexTangentRenderer::Directions(SGRenderable& renderable) {
  auto* g = AsGeometryTri(renderable.Geometry().get());
  return g ? &g->Tangents() : nullptr;
}

void SGVertexNormalRenderer::apply(SGRenderable& renderable) {
  auto* g = AsGeometryTri(renderable.Geometry().get());
  const std::vector<VERTEX3D>* dirs = Directions(renderable);
  if (g && dirs && dirs->size() == g->Vertices().size()) {
    m_NodePath.push_back(&renderable);
    const MATH_LIB::Matrixd world = getTransformMatrix(m_NodePath);
    m_NodePath.pop_back();
    const MATH_LIB::Matrixd dirMatrix = DirectionMatrix(world);
    for (size_t i = 0; i < dirs->size(); ++i) {
      VERTEX3D d = dirMatrix.transform3x3((*dirs)[i]);
      d.normalize();
      const VERTEX3D p = g->Vertices()[i] * world;
      m_Lines.insert(m_Lines.end(), {p, p + d * m_fLength});
    }
  }
  traverse(renderable);
}
