#include "scenegraph/geometry/SGDebugDraw.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include "GlTestContext.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

using MATH_LIB::Matrixd;

ref_pointer<SGRenderable> Triangle() {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->SetBuffer3D(GeoAttr::kPosition, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  g->SetBuffer3D(GeoAttr::kNormal, std::vector<VERTEX3D>(3, VERTEX3D(0, 0, 1)));
  g->SetBuffer3D(GeoAttr::kTangent, std::vector<VERTEX3D>(3, VERTEX3D(1, 0, 0)));
  return new SGRenderable(g.get(), nullptr);
}

TEST(SGDebugDraw, BoxLineStyles) {
  const auto edges = BoxLines({0, 0, 0}, {1, 2, 4}, false);
  ASSERT_EQ(edges.size(), 24u);
  float total = 0;
  for (size_t i = 0; i < edges.size(); i += 2) total += (edges[i + 1] - edges[i]).length();
  EXPECT_FLOAT_EQ(total, 4 * (1 + 2 + 4));
  const auto brackets = BoxLines({0, 0, 0}, {1, 2, 4}, true);
  ASSERT_EQ(brackets.size(), 48u);
  total = 0;
  for (size_t i = 0; i < brackets.size(); i += 2) total += (brackets[i + 1] - brackets[i]).length();
  EXPECT_FLOAT_EQ(total, 2 * 0.25f * 4 * (1 + 2 + 4));
}

TEST(SGDebugDraw, VisitorsCollectWorldSpaceLines) {
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGRenderable> tri = Triangle();
  tri->GetOrCreateTransform() = Matrixd::scale(2, 1, 1) * Matrixd::translate(0, 0, 5);
  root->AddChild(tri);

  SGBoundBoxRenderer boxes;
  root->accept(boxes);
  ASSERT_EQ(boxes.m_Lines.size(), 48u);  // the root's box and the renderable's
  SGBoundingBox extent;
  for (const auto& p : boxes.m_Lines) extent.AddPoint(p);
  EXPECT_EQ(extent.Min(), VERTEX3D(0, 0, 5));
  EXPECT_EQ(extent.Max(), VERTEX3D(2, 1, 5));

  SGVertexNormalRenderer normals(0.5f);
  root->accept(normals);
  ASSERT_EQ(normals.m_Lines.size(), 6u);
  EXPECT_EQ(normals.m_Lines[2], VERTEX3D(2, 0, 5));
  EXPECT_EQ(normals.m_Lines[3], VERTEX3D(2, 0, 5.5f));

  SGVertexTangentRenderer tangents(1.0f);
  root->accept(tangents);
  ASSERT_EQ(tangents.m_Lines.size(), 6u);
  EXPECT_EQ(tangents.m_Lines[1] - tangents.m_Lines[0], VERTEX3D(1, 0, 0));
}

TEST(SGDebugDraw, DrawCallsLeaveTheStateAsFound) {
  TIRVANE_REQUIRE_GL();
  // The test context may have no default framebuffer: draw into our own.
  GLuint fbo = 0, colourBuffer = 0;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &colourBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  while (glGetError() != GL_NO_ERROR) {
  }
  ref_pointer<SGRenderable> tri = Triangle();
  glDisable(GL_BLEND);
  glPointSize(3.0f);
  drawBox({0, 0, 0}, {1, 1, 1}, false);
  drawBox({0, 0, 0}, {1, 1, 1}, true);
  drawPoints(tri.get(), Matrixd::translate(1, 0, 0));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLfloat size = 0, colour[4] = {};
  glGetFloatv(GL_POINT_SIZE, &size);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(size, 3.0f);
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(colour[3], 1.0f);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &colourBuffer);
  glDeleteFramebuffers(1, &fbo);
}

}  // namespace
