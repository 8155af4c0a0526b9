#pragma once
// The frame-time display: how long the last frame took, in milliseconds,
// drawn as seven-segment digits on a dark box in the view's top-left
// corner. It needs no font: every digit is a few GL quads.
//
// Threads: the UI thread with the GL context current. GL state: the
// matrices, the attributes and the bound program are restored.

#include <string>

// The text shown for a frame of the given seconds: milliseconds with one
// decimal, "9999.9" at most.
std::string FrameTimeText(double seconds);

// The segments lit for a character, one bit each: 0 top, 1 upper right,
// 2 lower right, 3 bottom, 4 lower left, 5 upper left, 6 middle; '.' is
// bit 7. Any other character lights none.
unsigned FrameTimeSegments(char c);

// Draws the text of the seconds over a viewport of width by height pixels.
void DrawFrameTime(double seconds, int width, int height);

// The layout of the display, in pixels from the top-left corner of the view.
namespace frame_time_layout {
constexpr int kMargin = 6;      // the box from the corner
constexpr int kPadding = 4;     // the digits from the box's border
constexpr int kDigitWidth = 12;
constexpr int kDigitHeight = 24;
constexpr int kStroke = 3;      // a segment's thickness
constexpr int kAdvance = 18;    // from one character to the next
}  // namespace frame_time_layout
