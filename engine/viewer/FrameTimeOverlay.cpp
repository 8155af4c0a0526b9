#include "viewer/FrameTimeOverlay.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

using namespace frame_time_layout;

std::string FrameTimeText(double seconds) {
  const double ms = std::clamp(seconds * 1000.0, 0.0, 9999.9);
  char text[24];
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return text;
}

FrameTimeGlyph FrameTimeGlyphOf(char c) {
  static constexpr unsigned kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  if (c >= '0' && c <= '9') return {kDigits[c - '0'], kDigitWidth, false};
  switch (c) {
    case '.':
      return {0x80u, kPointWidth, false};
    case 'm':  // a bar over three legs
      return {0x137u, kWideWidth, true};
    case 's':  // a small "5"
      return {0x6Du, kDigitWidth, true};
    default:
      return {};
  }
}

int FrameTimeTextWidth(const std::string& text) {
  int width = 0;
  for (char c : text) width += FrameTimeGlyphOf(c).width;
  return text.empty() ? 0 : width + kGap * static_cast<int>(text.size() - 1);
}

namespace {

void Rect(int x0, int y0, int x1, int y1) {
  glVertex2i(x0, y0);
  glVertex2i(x1, y0);
  glVertex2i(x1, y1);
  glVertex2i(x0, y1);
}

// The segments of one glyph in its cell, whose top-left corner is at (x, y).
void Character(const FrameTimeGlyph& glyph, int x, int y) {
  const int w = glyph.width, s = kStroke;
  const int top = glyph.small ? y + kSmallTop : y, h = y + kDigitHeight - top;
  const int mid = top + (h - s) / 2, centre = x + (w - s) / 2;
  const int rects[9][4] = {
      {x, top, x + w, top + s},                        // top
      {x + w - s, top, x + w, mid + s},                // upper right
      {x + w - s, mid, x + w, top + h},                // lower right
      {x, top + h - s, x + w, top + h},                // bottom
      {x, mid, x + s, top + h},                        // lower left
      {x, top, x + s, mid + s},                        // upper left
      {x, mid, x + w, mid + s},                        // middle
      {x, top + h - s, x + s, top + h},                // the point
      {centre, top, centre + s, top + h},              // down the middle
  };
  for (int i = 0; i < 9; ++i) {
    if (glyph.segments & (1u << i)) Rect(rects[i][0], rects[i][1], rects[i][2], rects[i][3]);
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
  const int boxRight = kMargin + 2 * kPadding + FrameTimeTextWidth(text);
  glBegin(GL_QUADS);
  glColor3f(0.1f, 0.1f, 0.1f);
  Rect(kMargin, kMargin, boxRight, kMargin + 2 * kPadding + kDigitHeight);
  glColor3f(1.0f, 1.0f, 0.3f);
  int x = kMargin + kPadding;
  for (char c : text) {
    const FrameTimeGlyph glyph = FrameTimeGlyphOf(c);
    Character(glyph, x, kMargin + kPadding);
    x += glyph.width + kGap;
  }
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
  glUseProgram(static_cast<GLuint>(program));
}
