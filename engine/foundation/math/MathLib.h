#pragma once
// 4x4 single-precision matrices, quaternions and planes.
//
// Convention: row vectors. A point is multiplied on the left (p' = p * M),
// the translation sits in elements 12, 13 and 14, and a * b applies a first.
// Uploaded to GL column-major as they lie, the matrices act on column vectors.

#include <cstdint>

#include "foundation/math/VertexTypes.h"

namespace MATH_LIB {

class Quat;

class Matrixd {
 public:
  Matrixd() { makeIdentity(); }
  explicit Matrixd(const float* m16) { set(m16); }
  Matrixd(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
          float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33);

  void set(const float* m16);
  void set(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
           float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33);
  void makeIdentity();
  void identity() { makeIdentity(); }
  bool isIdentity() const;

  float* ptr() { return _mat; }
  const float* ptr() const { return _mat; }
  float& operator[](int i) { return _mat[i]; }
  const float& operator[](int i) const { return _mat[i]; }
  float& operator()(int row, int col) { return _mat[row * 4 + col]; }
  float operator()(int row, int col) const { return _mat[row * 4 + col]; }

  bool operator==(const Matrixd& o) const;
  bool operator!=(const Matrixd& o) const { return !(*this == o); }

  // this * other: applies this first, then other.
  Matrixd operator*(const Matrixd& other) const;
  Matrixd& operator*=(const Matrixd& other) { return *this = *this * other; }
  void postMult(const Matrixd& other) { *this = *this * other; }
  Matrixd operator+(const Matrixd& other) const;
  Matrixd operator*(float s) const;

  // Point transform v * M with the divide by w.
  VERTEX3D preMult(const VERTEX3D& v) const;
  // v * M with all four components, no divide.
  VERTEX4D preMult(const VERTEX4D& v) const;
  // Direction transform by the upper 3x3 (no translation).
  VERTEX3D transform3x3(const VERTEX3D& v) const;

  // Inverts in place; false (and unchanged) when the matrix is singular.
  bool invert();
  static Matrixd inverse(const Matrixd& m);
  void transpose();
  static Matrixd transposed(const Matrixd& m);

  void makeTranslate(const VERTEX3D& t) { makeTranslate(t.x, t.y, t.z); }
  void makeTranslate(float x, float y, float z);
  void makeScale(const VERTEX3D& s) { makeScale(s.x, s.y, s.z); }
  void makeScale(float x, float y, float z);
  // Rotation by angle (radians) about axis, counter-clockwise seen from the
  // axis tip; the identity for an axis shorter than 1e-7.
  void makeRotate(float angle, const VERTEX3D& axis);
  void makeRotate(float angle, float x, float y, float z) { makeRotate(angle, VERTEX3D(x, y, z)); }
  // Rotation that turns direction from onto direction to.
  void makeRotate(const VERTEX3D& from, const VERTEX3D& to);
  void makeRotate(const Quat& q);

  // View matrix from eye toward centre, looking along -z.
  void makeLookAt(const VERTEX3D& eye, const VERTEX3D& centre, const VERTEX3D& up);
  // Reads eye, the target at distance along the view direction, and up.
  void getLookAt(VERTEX3D& eye, VERTEX3D& center, VERTEX3D& up, float distance = 1.0f) const;
  void makePerspective(float fovyDegrees, float aspect, float zNear, float zFar);
  void makeOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
  void makeFrustum(float left, float right, float bottom, float top, float zNear, float zFar);

  // Writes the rotation part from the quaternion; the translation is kept.
  void setRotate(const Quat& q);
  Quat getRotate() const;
  void setTrans(const VERTEX3D& t) { _mat[12] = t.x; _mat[13] = t.y; _mat[14] = t.z; }
  VERTEX3D getTrans() const { return {_mat[12], _mat[13], _mat[14]}; }
  VERTEX3D GetPos() const { return getTrans(); }
  // Lengths of the three basis rows.
  VERTEX3D getScale() const;
  // Determinant of the 3 x 3 part: negative for a mirroring matrix.
  float det3() const;

  static Matrixd translate(const VERTEX3D& t);
  static Matrixd translate(float x, float y, float z);
  static Matrixd scale(const VERTEX3D& s);
  static Matrixd scale(float x, float y, float z);
  static Matrixd rotate(float angle, const VERTEX3D& axis);
  static Matrixd rotate(float angle, float x, float y, float z);
  static Matrixd rotate(const VERTEX3D& from, const VERTEX3D& to);
  static Matrixd rotate(const Quat& q);
  static Matrixd lookAt(const VERTEX3D& eye, const VERTEX3D& centre, const VERTEX3D& up);
  static Matrixd perspective(float fovyDegrees, float aspect, float zNear, float zFar);
  static Matrixd ortho(float left, float right, float bottom, float top, float zNear, float zFar);
  static Matrixd frustum(float left, float right, float bottom, float top, float zNear, float zFar);

 private:
  float _mat[16];
};

// Row-vector transform of a point by a matrix, with the divide by w.
inline VERTEX3D operator*(const VERTEX3D& v, const Matrixd& m) { return m.preMult(v); }
inline VERTEX4D operator*(const VERTEX4D& v, const Matrixd& m) { return m.preMult(v); }

// Quaternion x, y, z (vector part), w (scalar part).
class Quat {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  Quat() = default;
  Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Rotation by angle (radians) about axis.
  Quat(float angle, const VERTEX3D& axis) { makeRotate(angle, axis); }

  void makeRotate(float angle, const VERTEX3D& axis);
  // Rotation that turns direction from onto direction to.
  void makeRotate(const VERTEX3D& from, const VERTEX3D& to);

  float length() const;
  Quat conj() const { return {-x, -y, -z, w}; }
  Quat inverse() const;
  // Rotation of a vector.
  VERTEX3D operator*(const VERTEX3D& v) const;
  // Composition: (a * b) rotates by a first, then by b (row-vector order, as
  // the matrices compose).
  Quat operator*(const Quat& o) const;
  bool operator==(const Quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

  // Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc.
  static Quat slerp(float t, const Quat& a, const Quat& b);
};

// Plane a*x + b*y + c*z + d = 0 with the indices of the bounding-box corners
// that lie farthest along and against its normal.
class Plane {
 public:
  int upperBBCorner = 0;
  int lowerBBCorner = 0;
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 0.0f;

  Plane() { updateCorners(); }
  Plane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) { updateCorners(); }
  // Through point with the given normal: d = -normal . point.
  Plane(const VERTEX3D& normal, const VERTEX3D& point) { set(normal, point); }
  Plane(const Plane& o) : a(o.a), b(o.b), c(o.c), d(o.d) { updateCorners(); }
  Plane& operator=(const Plane& o);

  void set(float a_, float b_, float c_, float d_);
  void set(const VERTEX3D& normal, const VERTEX3D& point);
  VERTEX3D getNormal() const { return {a, b, c}; }
  // Signed value a*x + b*y + c*z + d; negative behind the plane.
  float distance(const VERTEX3D& p) const { return a * p.x + b * p.y + c * p.z + d; }
  // Scales the coefficients so the normal has length 1.
  void makeUnitLength();
  // Carries the plane into the space that m maps points into.
  void transform(const Matrixd& m);
  // True with the crossing point when the segment start-end crosses the plane.
  bool intersectPoint(const VERTEX3D& start, const VERTEX3D& end, VERTEX3D& point) const;
  float* ptr() { return &a; }
  const float* ptr() const { return &a; }

 private:
  void updateCorners();
};

static_assert(sizeof(Matrixd) == 64, "Matrixd is stored as 64 bytes");
static_assert(sizeof(Quat) == 16, "Quat is four floats");

}  // namespace MATH_LIB
