#include "foundation/math/MathHelpers.h"

#include <cmath>

#include "foundation/math/MathLib.h"
#include "platform/Random.h"

float Illumin(const PixelFloat& p) {
  return static_cast<float>(0.27 * p.r + 0.67 * p.g + 0.06 * p.b);
}

float ComputeAreaForTriangle(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c) {
  if (a == b || b == c || a == c) return 0.0f;
  double la = (b - a).length(), lb = (c - b).length(), lc = (a - c).length();
  double s = 0.5 * (la + lb + lc);
  double product = s * (s - la) * (s - lb) * (s - lc);
  if (!(product > 0.0)) return 0.0f;
  float area = static_cast<float>(std::sqrt(product));
  return area > 0.0f && std::isfinite(area) ? area : 0.0f;
}

bool IsNumber(float v) { return std::isfinite(v); }

bool IsFiniteNumber(float v) { return !std::isinf(v); }

float ComputeFogScale(float x) { return 2.0f / x; }

float RandomJitter(float value, float range) {
  return value + range * static_cast<float>(NextRand() % 2000 - 1000) * 0.001f;
}

void ComputeRightUp(VERTEX3D dir, VERTEX3D& right, VERTEX3D& up, float roll) {
  VERTEX3D up0(0.0f, 0.0f, 1.0f);
  if (std::fabs(std::fabs(dir * up0) - 1.0f) <= 0.1f) up0 = VERTEX3D(0.0f, 1.0f, 0.0f);
  right = dir ^ up0;
  up = right ^ dir;
  if (roll != 0.0f) {
    MATH_LIB::Quat q(-roll, dir);
    right = q * right;
    up = q * up;
  }
}
