// The light gizmos: the spot cone's size, and every kind drawn for real
// into a small target (pixels appear, the matrix stack and the error state
// are left as found).

#include "objects/lights/LightGizmos.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "objects/lights/LightSources.h"
#include "testing/GlTestContext.h"

namespace {

TEST(LightGizmosTest, TheSpotConeIsAsWideAsItsAngleAndAtLeastHalfTheGizmoLong) {
  float base = 0.0f, height = 0.0f;
  // Outer cone a quarter turn, range 10: h = 1.
  SpotConeSize(1.5707964f, 1.0f, &base, &height);
  EXPECT_NEAR(base, 2.0f, 1e-5f);
  EXPECT_NEAR(height, 2.0f, 1e-5f);
  // A wide cone is capped at four half lengths; a narrow one is long.
  SpotConeSize(3.0f, 1.0f, &base, &height);
  EXPECT_NEAR(base, 4.0f, 1e-5f);
  EXPECT_GE(height, 1.0f);
  SpotConeSize(0.1f, 1.0f, &base, &height);
  EXPECT_NEAR(height, 2.0f, 1e-4f);
}

// Lit pixels of a 64 x 64 target after the drawing, seen from above over
// [-10, 10] x [-10, 10].
int LitPixels(const std::function<void()>& draw) {
  GLuint frame = 0, colour = 0;
  glGenFramebuffers(1, &frame);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
  glBindFramebuffer(GL_FRAMEBUFFER, frame);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  glViewport(0, 0, 64, 64);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-10, 10, -10, 10, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  draw();
  std::vector<unsigned char> pixels(64 * 64 * 4);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &colour);
  glDeleteFramebuffers(1, &frame);
  int lit = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
  return lit;
}

TEST(LightGizmosTest, EveryKindDrawsAndLeavesTheStackAsFound) {
  TIRVANE_REQUIRE_GL();
  while (glGetError() != GL_NO_ERROR) {
  }
  ref_pointer<LightSource_Point> point = new LightSource_Point(VERTEX3D(0, 0, 0), PixelFloat(1, 1, 1, 1), 20, 0, 1, 1);
  ref_pointer<LightSource_Spot> spot = new LightSource_Spot();
  spot->SetDirection(VERTEX3D(0, 0, -1));
  spot->m_fRange = 20.0f;
  ref_pointer<LightSource_Area> area = new LightSource_Area();
  area->SetDirection(VERTEX3D(0, 0, 1));
  area->m_fWidth = 8.0f;
  area->m_fHeight = 4.0f;
  area->Update(true);
  for (Local_LightSource* light : std::initializer_list<Local_LightSource*>{point.get(), spot.get(), area.get()}) {
    GLint depth = 0, after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    const int lit = LitPixels([light] { DrawLightGizmo(*light); });
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    EXPECT_GT(lit, 10);
    EXPECT_EQ(after, depth);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  LightShapeDirectional arrows(VERTEX3D(1, 0, 0), 8.0f, 0.0f, VERTEX3D(0, 0, 0));
  int drawn = 0;
  EXPECT_GT(LitPixels([&] { drawn = arrows.Draw(); }), 10);
  EXPECT_EQ(drawn, 1);
}

}  // namespace
