#include "viewer/FrameTimeOverlay.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

using namespace frame_time_layout;

std::string FrameTimeText(double seconds) {
  const double ms = std::clamp(seconds * 1000.0, 0.0, 9999.9);
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", ms);
  return text;
}

unsigned FrameTimeSegments(char c) {
  static constexpr unsigned kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  return c == '.' ? 0x80u : 0u;
}

namespace {

void Rect(int x0, int y0, int x1, int y1) {
  glVertex2i(x0, y0);
  glVertex2i(x1, y0);
  glVertex2i(x1, y1);
  glVertex2i(x0, y1);
}

// The segments of one character with its top-left corner at (x, y).
void Character(unsigned segments, int x, int y) {
  const int w = kDigitWidth, h = kDigitHeight, s = kStroke, mid = y + (h - s) / 2;
  const int rects[8][4] = {
      {x, y, x + w, y + s},                      // top
      {x + w - s, y, x + w, mid + s},            // upper right
      {x + w - s, mid, x + w, y + h},            // lower right
      {x, y + h - s, x + w, y + h},              // bottom
      {x, mid, x + s, y + h},                    // lower left
      {x, y, x + s, mid + s},                    // upper left
      {x, mid, x + w, mid + s},                  // middle
      {x, y + h - s, x + s, y + h},              // the point
  };
  for (int i = 0; i < 8; ++i) {
    if (segments & (1u << i)) Rect(rects[i][0], rects[i][1], rects[i][2], rects[i][3]);
  }
}

}  // namespace

void DrawFrameTime(double seconds, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const std::string text = FrameTimeText(seconds);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glUseProgram(0);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);  // rows from the top, as the user reads them
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const int boxRight = kMargin + 2 * kPadding + static_cast<int>(text.size()) * kAdvance;
  glBegin(GL_QUADS);
  glColor3f(0.1f, 0.1f, 0.1f);
  Rect(kMargin, kMargin, boxRight, kMargin + 2 * kPadding + kDigitHeight);
  glColor3f(1.0f, 1.0f, 0.3f);
  for (size_t i = 0; i < text.size(); ++i)
    Character(FrameTimeSegments(text[i]), kMargin + kPadding + static_cast<int>(i) * kAdvance, kMargin + kPadding);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
  glUseProgram(static_cast<GLuint>(program));
}
