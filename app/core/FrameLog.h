#pragma once
// What scripted runs learn of the frames after a scene's load: when the
// environment names a file in TIRVANE_FRAME_LOG, both programs write to it
// "loaded" once the scene file has been read, then one line per frame they
// present: "frame <milliseconds from the end of the read to the frame's
// swap> <width> <height> <full|fast> <digest of the frame's pixels>", and
// before the first frame a line "step <milliseconds> <what>" at the end of
// each step of the way to it (where the time between the read and the
// first picture goes). Only
// the first frames after each load are written (a run that keeps drawing
// does not fill the disk); without the variable nothing is written and no
// pixel is read.
//
// Threads: the UI thread, with the viewer's GL context current.

#include <cstdint>
#include <string>
#include <vector>

namespace frame_log {

// The scene file has been read: the frames after it are counted from now.
void SceneLoaded();
// A step on the way to the first frame after the load has ended (nothing
// once that frame has been presented).
void Step(const char* what);
// A frame of that size has been drawn into the back buffer (called before
// the swap, which it reads the pixels of) ...
void Drawn(int width, int height, bool full);
// ... and presented (called after the swap).
void Presented();

// A frame as a log holds it.
struct Frame {
  double ms = 0;  // after the end of the read
  int width = 0, height = 0;
  bool full = false;
  uint32_t digest = 0;
};
// The frames of a log after its last "loaded" line (none when the file
// cannot be read or holds no load).
std::vector<Frame> ReadFramesAfterLoad(const std::string& path);

// A step as a log holds it.
struct StepMark {
  double ms = 0;  // after the end of the read
  std::string what;
};
// The steps of a log after its last "loaded" line.
std::vector<StepMark> ReadStepsAfterLoad(const std::string& path);

}  // namespace frame_log
