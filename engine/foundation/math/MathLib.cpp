#include "foundation/math/MathLib.h"

#include <cmath>
#include <cstring>

namespace MATH_LIB {

// ---------------------------------------------------------------- Matrixd

Matrixd::Matrixd(float a00, float a01, float a02, float a03, float a10, float a11, float a12,
                 float a13, float a20, float a21, float a22, float a23, float a30, float a31,
                 float a32, float a33) {
  set(a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33);
}

void Matrixd::set(const float* m16) { std::memcpy(_mat, m16, sizeof _mat); }

void Matrixd::set(float a00, float a01, float a02, float a03, float a10, float a11, float a12,
                  float a13, float a20, float a21, float a22, float a23, float a30, float a31,
                  float a32, float a33) {
  const float m[16] = {a00, a01, a02, a03, a10, a11, a12, a13,
                       a20, a21, a22, a23, a30, a31, a32, a33};
  set(m);
}

void Matrixd::makeIdentity() {
  std::memset(_mat, 0, sizeof _mat);
  _mat[0] = _mat[5] = _mat[10] = _mat[15] = 1.0f;
}

bool Matrixd::isIdentity() const { return *this == Matrixd(); }

bool Matrixd::operator==(const Matrixd& o) const {
  for (int i = 0; i < 16; ++i)
    if (_mat[i] != o._mat[i]) return false;
  return true;
}

Matrixd Matrixd::operator*(const Matrixd& b) const {
  Matrixd r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += _mat[row * 4 + k] * b._mat[k * 4 + col];
      r._mat[row * 4 + col] = s;
    }
  return r;
}

Matrixd Matrixd::operator+(const Matrixd& o) const {
  Matrixd r;
  for (int i = 0; i < 16; ++i) r._mat[i] = _mat[i] + o._mat[i];
  return r;
}

Matrixd Matrixd::operator*(float s) const {
  Matrixd r;
  for (int i = 0; i < 16; ++i) r._mat[i] = _mat[i] * s;
  return r;
}

VERTEX3D Matrixd::preMult(const VERTEX3D& v) const {
  const float* m = _mat;
  float w = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
  float inv = 1.0f / w;
  return {(v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12]) * inv,
          (v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13]) * inv,
          (v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]) * inv};
}

VERTEX4D Matrixd::preMult(const VERTEX4D& v) const {
  const float* m = _mat;
  return {v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12],
          v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
          v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14],
          v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]};
}

VERTEX3D Matrixd::transform3x3(const VERTEX3D& v) const {
  const float* m = _mat;
  return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
          v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

bool Matrixd::invert() {
  // Cofactor expansion in double precision.
  double m[16], inv[16];
  for (int i = 0; i < 16; ++i) m[i] = _mat[i];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
           m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
           m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
           m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
           m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
            m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
           m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
           m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
            m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
            m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
           m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
           m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
            m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
            m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0 || !std::isfinite(det)) return false;
  double invDet = 1.0 / det;
  for (int i = 0; i < 16; ++i) _mat[i] = static_cast<float>(inv[i] * invDet);
  return true;
}

Matrixd Matrixd::inverse(const Matrixd& m) {
  Matrixd r(m);
  r.invert();
  return r;
}

void Matrixd::transpose() {
  for (int row = 0; row < 4; ++row)
    for (int col = row + 1; col < 4; ++col) {
      float t = _mat[row * 4 + col];
      _mat[row * 4 + col] = _mat[col * 4 + row];
      _mat[col * 4 + row] = t;
    }
}

Matrixd Matrixd::transposed(const Matrixd& m) {
  Matrixd r(m);
  r.transpose();
  return r;
}

void Matrixd::makeTranslate(float x, float y, float z) {
  makeIdentity();
  _mat[12] = x;
  _mat[13] = y;
  _mat[14] = z;
}

void Matrixd::makeScale(float x, float y, float z) {
  makeIdentity();
  _mat[0] = x;
  _mat[5] = y;
  _mat[10] = z;
}

void Matrixd::makeRotate(float angle, const VERTEX3D& axis) {
  makeIdentity();
  if (axis.length() < 1e-7f) return;
  setRotate(Quat(angle, axis));
}

void Matrixd::makeRotate(const VERTEX3D& from, const VERTEX3D& to) {
  makeIdentity();
  Quat q;
  q.makeRotate(from, to);
  setRotate(q);
}

void Matrixd::makeRotate(const Quat& q) {
  makeIdentity();
  setRotate(q);
}

void Matrixd::setRotate(const Quat& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  _mat[0] = 1.0f - 2.0f * (y * y + z * z);
  _mat[1] = 2.0f * (x * y + z * w);
  _mat[2] = 2.0f * (x * z - y * w);
  _mat[4] = 2.0f * (x * y - z * w);
  _mat[5] = 1.0f - 2.0f * (x * x + z * z);
  _mat[6] = 2.0f * (y * z + x * w);
  _mat[8] = 2.0f * (x * z + y * w);
  _mat[9] = 2.0f * (y * z - x * w);
  _mat[10] = 1.0f - 2.0f * (x * x + y * y);
}

float Matrixd::det3() const {
  const Matrixd& m = *this;
  return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
         m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

Quat Matrixd::getRotate() const {
  // R is the column-vector rotation, the transpose of the stored rows; the
  // basis rows are normalised first so a scaled matrix still gives a rotation.
  VERTEX3D s = getScale();
  auto R = [&](int i, int j) {
    float sc = (&s.x)[j];
    return sc > 0.0f ? _mat[j * 4 + i] / sc : _mat[j * 4 + i];
  };
  Quat q;
  float trace = R(0, 0) + R(1, 1) + R(2, 2);
  if (trace > 0.0f) {
    float t = std::sqrt(trace + 1.0f) * 2.0f;
    q.w = 0.25f * t;
    q.x = (R(2, 1) - R(1, 2)) / t;
    q.y = (R(0, 2) - R(2, 0)) / t;
    q.z = (R(1, 0) - R(0, 1)) / t;
  } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
    float t = std::sqrt(1.0f + R(0, 0) - R(1, 1) - R(2, 2)) * 2.0f;
    q.w = (R(2, 1) - R(1, 2)) / t;
    q.x = 0.25f * t;
    q.y = (R(0, 1) + R(1, 0)) / t;
    q.z = (R(0, 2) + R(2, 0)) / t;
  } else if (R(1, 1) > R(2, 2)) {
    float t = std::sqrt(1.0f + R(1, 1) - R(0, 0) - R(2, 2)) * 2.0f;
    q.w = (R(0, 2) - R(2, 0)) / t;
    q.x = (R(0, 1) + R(1, 0)) / t;
    q.y = 0.25f * t;
    q.z = (R(1, 2) + R(2, 1)) / t;
  } else {
    float t = std::sqrt(1.0f + R(2, 2) - R(0, 0) - R(1, 1)) * 2.0f;
    q.w = (R(1, 0) - R(0, 1)) / t;
    q.x = (R(0, 2) + R(2, 0)) / t;
    q.y = (R(1, 2) + R(2, 1)) / t;
    q.z = 0.25f * t;
  }
  return q;
}

void Matrixd::makeLookAt(const VERTEX3D& eye, const VERTEX3D& centre, const VERTEX3D& up) {
  VERTEX3D f = centre - eye;
  f.normalize();
  VERTEX3D s = f ^ up;
  s.normalize();
  VERTEX3D u = s ^ f;
  u.normalize();
  set(s.x, u.x, -f.x, 0.0f,  //
      s.y, u.y, -f.y, 0.0f,  //
      s.z, u.z, -f.z, 0.0f,  //
      -(s * eye), -(u * eye), f * eye, 1.0f);
}

void Matrixd::getLookAt(VERTEX3D& eye, VERTEX3D& center, VERTEX3D& up, float distance) const {
  Matrixd inv = inverse(*this);
  eye = inv.preMult(VERTEX3D(0.0f, 0.0f, 0.0f));
  // The camera axes in world space are the columns of the rotation part:
  // column 1 is up, column 2 points backward.
  up = VERTEX3D(_mat[1], _mat[5], _mat[9]);
  up.normalize();
  VERTEX3D forward(-_mat[2], -_mat[6], -_mat[10]);
  forward.normalize();
  center = eye + forward * distance;
}

void Matrixd::makePerspective(float fovyDegrees, float aspect, float zNear, float zFar) {
  const double f = 1.0 / std::tan(fovyDegrees * 3.14159265358979323846 / 360.0);
  makeIdentity();
  _mat[0] = static_cast<float>(f / aspect);
  _mat[5] = static_cast<float>(f);
  _mat[10] = (zFar + zNear) / (zNear - zFar);
  _mat[11] = -1.0f;
  _mat[14] = 2.0f * zFar * zNear / (zNear - zFar);
  _mat[15] = 0.0f;
}

void Matrixd::makeOrtho(float left, float right, float bottom, float top, float zNear, float zFar) {
  makeIdentity();
  _mat[0] = 2.0f / (right - left);
  _mat[5] = 2.0f / (top - bottom);
  _mat[10] = -2.0f / (zFar - zNear);
  _mat[12] = -(right + left) / (right - left);
  _mat[13] = -(top + bottom) / (top - bottom);
  _mat[14] = -(zFar + zNear) / (zFar - zNear);
}

void Matrixd::makeFrustum(float left, float right, float bottom, float top, float zNear,
                          float zFar) {
  makeIdentity();
  _mat[0] = 2.0f * zNear / (right - left);
  _mat[5] = 2.0f * zNear / (top - bottom);
  _mat[8] = (right + left) / (right - left);
  _mat[9] = (top + bottom) / (top - bottom);
  _mat[10] = -(zFar + zNear) / (zFar - zNear);
  _mat[11] = -1.0f;
  _mat[14] = -2.0f * zFar * zNear / (zFar - zNear);
  _mat[15] = 0.0f;
}

VERTEX3D Matrixd::getScale() const {
  return {VERTEX3D(_mat[0], _mat[1], _mat[2]).length(), VERTEX3D(_mat[4], _mat[5], _mat[6]).length(),
          VERTEX3D(_mat[8], _mat[9], _mat[10]).length()};
}

Matrixd Matrixd::translate(const VERTEX3D& t) { return translate(t.x, t.y, t.z); }
Matrixd Matrixd::translate(float x, float y, float z) {
  Matrixd m;
  m.makeTranslate(x, y, z);
  return m;
}
Matrixd Matrixd::scale(const VERTEX3D& s) { return scale(s.x, s.y, s.z); }
Matrixd Matrixd::scale(float x, float y, float z) {
  Matrixd m;
  m.makeScale(x, y, z);
  return m;
}
Matrixd Matrixd::rotate(float angle, const VERTEX3D& axis) {
  Matrixd m;
  m.makeRotate(angle, axis);
  return m;
}
Matrixd Matrixd::rotate(float angle, float x, float y, float z) {
  return rotate(angle, VERTEX3D(x, y, z));
}
Matrixd Matrixd::rotate(const VERTEX3D& from, const VERTEX3D& to) {
  Matrixd m;
  m.makeRotate(from, to);
  return m;
}
Matrixd Matrixd::rotate(const Quat& q) {
  Matrixd m;
  m.makeRotate(q);
  return m;
}
Matrixd Matrixd::lookAt(const VERTEX3D& eye, const VERTEX3D& centre, const VERTEX3D& up) {
  Matrixd m;
  m.makeLookAt(eye, centre, up);
  return m;
}
Matrixd Matrixd::perspective(float fovyDegrees, float aspect, float zNear, float zFar) {
  Matrixd m;
  m.makePerspective(fovyDegrees, aspect, zNear, zFar);
  return m;
}
Matrixd Matrixd::ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
  Matrixd m;
  m.makeOrtho(left, right, bottom, top, zNear, zFar);
  return m;
}
Matrixd Matrixd::frustum(float left, float right, float bottom, float top, float zNear,
                         float zFar) {
  Matrixd m;
  m.makeFrustum(left, right, bottom, top, zNear, zFar);
  return m;
}

// ---------------------------------------------------------------- Quat

void Quat::makeRotate(float angle, const VERTEX3D& axis) {
  float len = axis.length();
  if (len < 1e-7f) {
    *this = Quat();
    return;
  }
  float s = std::sin(angle * 0.5f) / len;
  x = axis.x * s;
  y = axis.y * s;
  z = axis.z * s;
  w = std::cos(angle * 0.5f);
}

void Quat::makeRotate(const VERTEX3D& from, const VERTEX3D& to) {
  VERTEX3D a = from, b = to;
  a.normalize();
  b.normalize();
  float d = a * b;
  if (d >= 1.0f - 1e-6f) {
    *this = Quat();
    return;
  }
  if (d <= -1.0f + 1e-6f) {
    // Half turn about any axis perpendicular to from.
    VERTEX3D axis = a ^ VERTEX3D(1.0f, 0.0f, 0.0f);
    if (axis.length() < 1e-3f) axis = a ^ VERTEX3D(0.0f, 1.0f, 0.0f);
    axis.normalize();
    *this = Quat(axis.x, axis.y, axis.z, 0.0f);
    return;
  }
  VERTEX3D axis = a ^ b;
  makeRotate(std::acos(d), axis);
}

float Quat::length() const { return std::sqrt(x * x + y * y + z * z + w * w); }

Quat Quat::inverse() const {
  float l2 = x * x + y * y + z * z + w * w;
  if (l2 == 0.0f) return Quat();
  return {-x / l2, -y / l2, -z / l2, w / l2};
}

VERTEX3D Quat::operator*(const VERTEX3D& v) const {
  // v' = v + 2w (q x v) + 2 q x (q x v)
  VERTEX3D q(x, y, z);
  VERTEX3D t = (q ^ v) * 2.0f;
  return v + t * w + (q ^ t);
}

Quat Quat::operator*(const Quat& o) const {
  // Hamilton product o (x) this: this applies first.
  const Quat& p = o;
  const Quat& q = *this;
  return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
          p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
          p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,
          p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

Quat Quat::slerp(float t, const Quat& a, const Quat& bIn) {
  Quat b = bIn;
  double cosom = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                 static_cast<double>(a.z) * b.z + static_cast<double>(a.w) * b.w;
  if (cosom < 0.0) {
    cosom = -cosom;
    b = Quat(-b.x, -b.y, -b.z, -b.w);
  }
  double s0, s1;
  if (1.0 - cosom > 1e-6) {
    double omega = std::acos(cosom);
    double sinom = std::sin(omega);
    s0 = std::sin((1.0 - t) * omega) / sinom;
    s1 = std::sin(t * omega) / sinom;
  } else {
    s0 = 1.0 - t;
    s1 = t;
  }
  Quat r(static_cast<float>(s0 * a.x + s1 * b.x), static_cast<float>(s0 * a.y + s1 * b.y),
         static_cast<float>(s0 * a.z + s1 * b.z), static_cast<float>(s0 * a.w + s1 * b.w));
  float len = r.length();
  if (len > 0.0f) r = Quat(r.x / len, r.y / len, r.z / len, r.w / len);
  return r;
}

// ---------------------------------------------------------------- Plane

Plane& Plane::operator=(const Plane& o) {
  a = o.a;
  b = o.b;
  c = o.c;
  d = o.d;
  updateCorners();
  return *this;
}

void Plane::set(float a_, float b_, float c_, float d_) {
  a = a_;
  b = b_;
  c = c_;
  d = d_;
  updateCorners();
}

void Plane::set(const VERTEX3D& normal, const VERTEX3D& point) {
  set(normal.x, normal.y, normal.z, -(normal * point));
}

void Plane::updateCorners() {
  upperBBCorner = (c >= 0.0f ? 4 : 0) | (b >= 0.0f ? 2 : 0) | (a >= 0.0f ? 1 : 0);
  lowerBBCorner = (~upperBBCorner) & 7;
}

void Plane::makeUnitLength() {
  float len = std::sqrt(a * a + b * b + c * c);
  if (len > 0.0f) {
    a /= len;
    b /= len;
    c /= len;
    d /= len;
  }
}

void Plane::transform(const Matrixd& m) {
  // Points map p' = p * M, so the coefficient column maps by M^-1 from the left.
  Matrixd inv = Matrixd::inverse(m);
  const float v[4] = {a, b, c, d};
  float r[4];
  for (int row = 0; row < 4; ++row)
    r[row] = inv(row, 0) * v[0] + inv(row, 1) * v[1] + inv(row, 2) * v[2] + inv(row, 3) * v[3];
  a = r[0];
  b = r[1];
  c = r[2];
  d = r[3];
  updateCorners();
  makeUnitLength();
}

bool Plane::intersectPoint(const VERTEX3D& start, const VERTEX3D& end, VERTEX3D& point) const {
  float ds = distance(start);
  float de = distance(end);
  if ((ds > 0.0f && de > 0.0f) || (ds < 0.0f && de < 0.0f)) return false;
  float denom = ds - de;
  if (denom == 0.0f) {
    if (ds != 0.0f) return false;
    point = start;  // the segment lies in the plane
    return true;
  }
  float t = ds / denom;
  if (!(t >= 0.0f && t <= 1.0f)) return false;
  point = start + (end - start) * t;
  return true;
}

}  // namespace MATH_LIB
