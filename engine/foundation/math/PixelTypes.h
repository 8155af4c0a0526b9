#pragma once
// Colours: four-float RGBA, four-byte RGBA, a [0, 1] value in one byte, and
// an HDR colour packed in four bytes (LogLuv).

#include <cstdint>

struct Pixel {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  Pixel() = default;
  Pixel(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
};

struct PixelFloat {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  PixelFloat() = default;
  PixelFloat(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

  PixelFloat operator+(const PixelFloat& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  PixelFloat operator-(const PixelFloat& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  // Channel-wise product, alpha included.
  PixelFloat operator*(const PixelFloat& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  // Scales all four channels.
  PixelFloat operator*(const float& s) const { return {r * s, g * s, b * s, a * s}; }
  PixelFloat operator/(const float& s) const { return {r / s, g / s, b / s, a / s}; }
  PixelFloat& operator+=(const PixelFloat& o) { r += o.r; g += o.g; b += o.b; a += o.a; return *this; }
  PixelFloat& operator-=(const PixelFloat& o) { r -= o.r; g -= o.g; b -= o.b; a -= o.a; return *this; }
  PixelFloat& operator*=(const PixelFloat& o) { r *= o.r; g *= o.g; b *= o.b; a *= o.a; return *this; }
  PixelFloat& operator*=(const float& s) { r *= s; g *= s; b *= s; a *= s; return *this; }
  PixelFloat& operator/=(const float& s) { r /= s; g /= s; b /= s; a /= s; return *this; }
  // Each channel becomes byte / 255.
  PixelFloat& operator=(const Pixel& p);
  bool operator==(const PixelFloat& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const PixelFloat& o) const { return !(*this == o); }

  void ClampToOneAndZero();
  float* ptr() { return &r; }
  const float* ptr() const { return &r; }
};

// A value in [0, 1] stored as trunc(value * 255) in one byte.
struct FloatByte {
  uint8_t b = 0;

  FloatByte() = default;
  FloatByte(float x) : b(FromFloat(x)) {}
  FloatByte& operator=(float x) { b = FromFloat(x); return *this; }

  float tofloat() const { return b / 255.0f; }
  void tofloat(float& out) const { out = tofloat(); }
  operator float() const { return tofloat(); }
  FloatByte& operator*=(const float& f) { b = FromFloat(tofloat() * f); return *this; }
  FloatByte& operator+=(const FloatByte& o) { b = FromFloat(tofloat() + o.tofloat()); return *this; }
  FloatByte& operator+=(float f) { b = FromFloat(tofloat() + f); return *this; }

  // trunc(x * 255) limited to [0, 255]; NaN gives 0.
  static uint8_t FromFloat(float x);
};

namespace LightMapData {
inline float operator-(const float& f, const FloatByte& v) { return f - v.tofloat(); }
}  // namespace LightMapData

// Packs r, g, b into four bytes. A colour whose largest channel is at most 1
// is stored plainly: trunc(c * 255) per channel and 255 in the fourth byte.
// A brighter colour is stored as LogLuv: bytes 0-1 the log2 luminance in
// 1/256 steps (offset 64 octaves, little-endian), byte 2 the CIE u' and byte 3
// the CIE v', both times 410; byte 3 is limited to 254 so it never reads as
// the plain marker. Negative channels are taken as 0; alpha is not stored.
void LogLuvEncode_ToBYTE(float& r, float& g, float& b, unsigned char& b0, unsigned char& b1,
                         unsigned char& b2, unsigned char& b3);

// Unpacks four bytes written by LogLuvEncode_ToBYTE; alpha is 1 and no
// channel is negative.
PixelFloat LogLuvDecode(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3);

struct PixelFloat_RGBLogLuv {
  unsigned char c[4] = {0, 0, 0, 255};

  PixelFloat_RGBLogLuv() = default;
  PixelFloat_RGBLogLuv(const PixelFloat& p) { Set(p); }
  PixelFloat_RGBLogLuv(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3)
      : c{b0, b1, b2, b3} {}

  void Set(const PixelFloat& p);
  PixelFloat Get() const { return LogLuvDecode(c[0], c[1], c[2], c[3]); }
  operator PixelFloat() const { return Get(); }

  // Decodes, adds the colour, encodes again.
  PixelFloat_RGBLogLuv& operator+=(const PixelFloat& p);
  PixelFloat_RGBLogLuv& operator*=(const float& s);
  PixelFloat_RGBLogLuv operator+(const PixelFloat& p) const;
  PixelFloat_RGBLogLuv operator*(const float& s) const;
  bool operator==(const PixelFloat_RGBLogLuv& o) const;

  // True when the decoded colour differs from the decoded shared black.
  bool HasPow() const;
};

// The colour of an empty texel, patch or sample: the encoding of (0, 0, 0).
extern const PixelFloat_RGBLogLuv g_LogLuvBlack;

static_assert(sizeof(Pixel) == 4, "Pixel is stored as 4 bytes");
static_assert(sizeof(PixelFloat) == 16, "PixelFloat is stored as 16 bytes");
static_assert(sizeof(FloatByte) == 1, "FloatByte is stored as 1 byte");
static_assert(sizeof(PixelFloat_RGBLogLuv) == 4, "PixelFloat_RGBLogLuv is 4 bytes");
