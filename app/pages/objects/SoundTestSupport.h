#pragma once
// Sound files for the sound pages' tests.

#include <cstdint>
#include <string>

// A short 8-bit mono WAV file: 800 samples at 8000 Hz.
inline std::string HumWav() {
  std::string wav = "RIFF";
  const uint32_t riff = 36 + 800, fmt = 16, rate = 8000, bytes = 8000, size = 800;
  const uint16_t pcm = 1, mono = 1, align = 1, bits = 8;
  auto put = [&wav](const void* p, size_t n) { wav.append(static_cast<const char*>(p), n); };
  put(&riff, 4), wav += "WAVEfmt ", put(&fmt, 4), put(&pcm, 2), put(&mono, 2), put(&rate, 4), put(&bytes, 4);
  put(&align, 2), put(&bits, 2), wav += "data", put(&size, 4), wav.append(800, '\x60');
  return wav;
}
