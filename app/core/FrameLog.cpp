#include "app/core/FrameLog.h"

// The GL library's own entry points (the engine's loader is not linked here).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace frame_log {

namespace {

constexpr int kMaxFrames = 256;

struct State {
  bool loaded = false;
  int frames = 0;
  std::chrono::steady_clock::time_point at;
  // The frame drawn and not yet presented.
  bool drawn = false;
  int width = 0, height = 0;
  bool full = false;
  uint32_t digest = 0;
};

State& Current() {
  static State state;
  return state;
}

const char* LogPath() {
  const char* path = std::getenv("TIRVANE_FRAME_LOG");
  return path && *path ? path : nullptr;
}

// Appends one line.
void Write(const char* path, const char* line) {
  if (FILE* out = std::fopen(path, "a")) {
    std::fputs(line, out);
    std::fclose(out);
  }
}

// FNV-1a of the back buffer's pixels.
uint32_t PixelDigest(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // The window's back buffer, whatever the frame left bound.
  GLint framebuffer = 0, buffer = 0, alignment = 4;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_READ_BUFFER, &buffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  if (framebuffer == 0) glReadBuffer(static_cast<GLenum>(buffer));
  uint32_t digest = 2166136261u;
  for (unsigned char byte : pixels) digest = (digest ^ byte) * 16777619u;
  return digest;
}

double MillisecondsSinceLoad(const State& state) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - state.at).count();
}

}  // namespace

void SceneLoaded() {
  State& state = Current();
  state = State{};
  state.loaded = true;
  state.at = std::chrono::steady_clock::now();
  if (const char* path = LogPath()) Write(path, "loaded\n");
}

void Step(const char* what) {
  const State& state = Current();
  const char* path = LogPath();
  if (!state.loaded || state.frames > 0 || !path) return;
  char line[160];
  std::snprintf(line, sizeof line, "step %.1f %s\n", MillisecondsSinceLoad(state), what);
  Write(path, line);
}

void Drawn(int width, int height, bool full) {
  State& state = Current();
  state.drawn = false;
  if (!state.loaded || state.frames >= kMaxFrames || !LogPath()) return;
  state.drawn = true;
  state.width = width;
  state.height = height;
  state.full = full;
  state.digest = PixelDigest(width, height);
}

void Presented() {
  State& state = Current();
  const char* path = LogPath();
  if (!state.drawn || !path) return;
  state.drawn = false;
  ++state.frames;
  const double ms = MillisecondsSinceLoad(state);
  char line[128];
  std::snprintf(line, sizeof line, "frame %.1f %d %d %s %08x\n", ms, state.width, state.height,
                state.full ? "full" : "fast", static_cast<unsigned>(state.digest));
  Write(path, line);
}

namespace {

// The lines of a log after its last "loaded" line.
std::vector<std::string> LinesAfterLoad(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "loaded") {
      lines.clear();
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace

std::vector<Frame> ReadFramesAfterLoad(const std::string& path) {
  std::vector<Frame> frames;
  for (const std::string& line : LinesAfterLoad(path)) {
    std::istringstream words(line);
    std::string word, kind;
    Frame frame;
    if (words >> word >> frame.ms >> frame.width >> frame.height >> kind >> std::hex >> frame.digest &&
        word == "frame") {
      frame.full = kind == "full";
      frames.push_back(frame);
    }
  }
  return frames;
}

std::vector<StepMark> ReadStepsAfterLoad(const std::string& path) {
  std::vector<StepMark> steps;
  for (const std::string& line : LinesAfterLoad(path)) {
    std::istringstream words(line);
    std::string word;
    StepMark step;
    if (words >> word >> step.ms && word == "step") {
      std::getline(words >> std::ws, step.what);
      steps.push_back(step);
    }
  }
  return steps;
}

}  // namespace frame_log
