#pragma once
// The frame-time display: how long the last frame took, in milliseconds,
// drawn as seven-segment digits with the unit on a dark box in the view's
// top-left corner, as in "18.1 ms". It needs no font: every character is a
// few GL quads.
//
// Threads: the UI thread with the GL context current. GL state: the
// matrices, the attributes and the bound program are restored.

#include <string>

// The text shown for a frame of the given seconds: milliseconds with one
// decimal, "9999.9" at most, then " ms".
std::string FrameTimeText(double seconds);

// How a character is drawn. The segments lit, one bit each: 0 top, 1 upper
// right, 2 lower right, 3 bottom, 4 lower left, 5 upper left, 6 middle,
// 7 the point (a square at the bottom left), 8 a vertical stroke down the
// middle (the middle leg of "m"). A small glyph (the unit's letters) draws
// its segments in the lower part of the cell, from the middle segment's row
// down, as a lower-case letter stands beside digits. Any other character
// lights nothing and is as wide as a blank.
struct FrameTimeGlyph {
  unsigned segments = 0;
  int width = 0;  // pixels; the gap to the next character comes on top
  bool small = false;
};
FrameTimeGlyph FrameTimeGlyphOf(char c);
// The pixels from the left of the first character to the right of the last.
int FrameTimeTextWidth(const std::string& text);

// Draws the text of the seconds over a viewport of width by height pixels.
void DrawFrameTime(double seconds, int width, int height);

// The layout of the display, in pixels from the top-left corner of the view.
namespace frame_time_layout {
constexpr int kMargin = 6;      // the box from the corner
constexpr int kPadding = 4;     // the characters from the box's border
constexpr int kDigitWidth = 12;
constexpr int kDigitHeight = 24;
constexpr int kStroke = 3;      // a segment's thickness
constexpr int kGap = 6;         // between one character and the next
constexpr int kAdvance = kDigitWidth + kGap;  // from one digit to the next
constexpr int kPointWidth = kStroke;
constexpr int kWideWidth = 16;  // "m", whose three legs need the room
// The top of a small glyph below the top of the cell: the middle segment's
// row.
constexpr int kSmallTop = (kDigitHeight - kStroke) / 2;
}  // namespace frame_time_layout
