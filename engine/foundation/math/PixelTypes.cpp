#include "foundation/math/PixelTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

PixelFloat& PixelFloat::operator=(const Pixel& p) {
  r = p.r / 255.0f;
  g = p.g / 255.0f;
  b = p.b / 255.0f;
  a = p.a / 255.0f;
  return *this;
}

void PixelFloat::ClampToOneAndZero() {
  r = std::clamp(r, 0.0f, 1.0f);
  g = std::clamp(g, 0.0f, 1.0f);
  b = std::clamp(b, 0.0f, 1.0f);
  a = std::clamp(a, 0.0f, 1.0f);
}

uint8_t FloatByte::FromFloat(float x) {
  float v = x * 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

namespace {

constexpr double kUvScale = 410.0;
constexpr double kLogOffset = 64.0;

// Rec. 709 primaries, D65 white.
void RgbToXyz(double r, double g, double b, double& X, double& Y, double& Z) {
  X = 0.412453 * r + 0.357580 * g + 0.180423 * b;
  Y = 0.212671 * r + 0.715160 * g + 0.072169 * b;
  Z = 0.019334 * r + 0.119193 * g + 0.950227 * b;
}

void XyzToRgb(double X, double Y, double Z, double& r, double& g, double& b) {
  r = 3.240479 * X - 1.537150 * Y - 0.498535 * Z;
  g = -0.969256 * X + 1.875992 * Y + 0.041556 * Z;
  b = 0.055648 * X - 0.204043 * Y + 1.057311 * Z;
}

unsigned char QuantizeByte(double v, double maxValue) {
  double q = std::floor(v);
  if (!(q > 0.0)) return 0;
  return static_cast<unsigned char>(std::min(q, maxValue));
}

float NonNegative(float v) { return v > 0.0f ? v : 0.0f; }

}  // namespace

void LogLuvEncode_ToBYTE(float& r, float& g, float& b, unsigned char& b0, unsigned char& b1,
                         unsigned char& b2, unsigned char& b3) {
  const float rr = NonNegative(r), gg = NonNegative(g), bb = NonNegative(b);
  const float maxc = std::max(rr, std::max(gg, bb));
  if (!(maxc > 1.0f)) {
    b0 = FloatByte::FromFloat(rr);
    b1 = FloatByte::FromFloat(gg);
    b2 = FloatByte::FromFloat(bb);
    b3 = 255;
    return;
  }
  double X, Y, Z;
  RgbToXyz(rr, gg, bb, X, Y, Z);
  double le = std::floor(256.0 * (std::log2(Y) + kLogOffset));
  unsigned le16 = static_cast<unsigned>(std::clamp(le, 0.0, 65535.0));
  double denom = X + 15.0 * Y + 3.0 * Z;
  double u = 4.0 * X / denom;
  double v = 9.0 * Y / denom;
  b0 = static_cast<unsigned char>(le16 & 0xFF);
  b1 = static_cast<unsigned char>(le16 >> 8);
  b2 = QuantizeByte(kUvScale * u, 255.0);
  b3 = QuantizeByte(kUvScale * v, 254.0);
}

PixelFloat LogLuvDecode(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) {
  if (b3 == 255) return {b0 / 255.0f, b1 / 255.0f, b2 / 255.0f, 1.0f};
  unsigned le16 = static_cast<unsigned>(b0) | (static_cast<unsigned>(b1) << 8);
  double Y = std::exp2((le16 + 0.5) / 256.0 - kLogOffset);
  double u = (b2 + 0.5) / kUvScale;
  double v = (b3 + 0.5) / kUvScale;
  double s = 6.0 * u - 16.0 * v + 12.0;
  double x = 9.0 * u / s;
  double y = 4.0 * v / s;
  double X = x / y * Y;
  double Z = (1.0 - x - y) / y * Y;
  double r, g, bl;
  XyzToRgb(X, Y, Z, r, g, bl);
  return {NonNegative(static_cast<float>(r)), NonNegative(static_cast<float>(g)),
          NonNegative(static_cast<float>(bl)), 1.0f};
}

const PixelFloat_RGBLogLuv g_LogLuvBlack(0, 0, 0, 255);

void PixelFloat_RGBLogLuv::Set(const PixelFloat& p) {
  float r = p.r, g = p.g, b = p.b;
  LogLuvEncode_ToBYTE(r, g, b, c[0], c[1], c[2], c[3]);
}

PixelFloat_RGBLogLuv& PixelFloat_RGBLogLuv::operator+=(const PixelFloat& p) {
  Set(Get() + p);
  return *this;
}

PixelFloat_RGBLogLuv& PixelFloat_RGBLogLuv::operator*=(const float& s) {
  Set(Get() * s);
  return *this;
}

PixelFloat_RGBLogLuv PixelFloat_RGBLogLuv::operator+(const PixelFloat& p) const {
  PixelFloat_RGBLogLuv out(*this);
  out += p;
  return out;
}

PixelFloat_RGBLogLuv PixelFloat_RGBLogLuv::operator*(const float& s) const {
  PixelFloat_RGBLogLuv out(*this);
  out *= s;
  return out;
}

bool PixelFloat_RGBLogLuv::operator==(const PixelFloat_RGBLogLuv& o) const {
  return std::memcmp(c, o.c, sizeof c) == 0;
}

bool PixelFloat_RGBLogLuv::HasPow() const { return Get() != g_LogLuvBlack.Get(); }
