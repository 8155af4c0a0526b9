#include "foundation/math/VertexTypes.h"

float VERTEX2D::normalize() {
  float len = length();
  if (len > 0.0f) {
    x /= len;
    y /= len;
  }
  return len;
}

float VERTEX3D::normalize() {
  float len = length();
  if (len > 0.0f) {
    x /= len;
    y /= len;
    z /= len;
  }
  return len;
}

bool VERTEX3D::bValidateNormal() const {
  if (isZero()) return false;
  float len = length();
  return len > 0.0f && len < 1.01f;
}

bool VERTEX4D::operator<(const VERTEX4D& o) const {
  if (x < o.x) return true;
  if (x > o.x) return false;
  if (y < o.y) return true;
  if (y > o.y) return false;
  if (z < o.z) return true;
  if (z > o.z) return false;
  return w < o.w;
}

namespace {
// Components outside [-1, 1] (or NaN) are limited so the byte stays defined.
int8_t PackComponent(float c) {
  float v = c * 127.0f;
  if (!(v > -127.0f)) return v != v ? 0 : -127;
  if (v > 127.0f) return 127;
  return static_cast<int8_t>(v);
}
}  // namespace

VERTEX3D_SignedChar::VERTEX3D_SignedChar(const VERTEX3D& n)
    : x(PackComponent(n.x)), y(PackComponent(n.y)), z(PackComponent(n.z)) {}

VERTEX3D VERTEX3D_SignedChar::ToUnit() const {
  VERTEX3D v(x / 127.0f, y / 127.0f, z / 127.0f);
  v.normalize();
  return v;
}

VERTEX3D operator*(const VERTEX3D_SignedChar& n, float s) { return n.ToUnit() * s; }

float operator*(const VERTEX3D_SignedChar& n, const VERTEX3D& v) { return n.ToUnit() * v; }
