#pragma once
// Vectors of the engine: 2-D texture and lightmap coordinates, 3-D points and
// directions (Z up), homogeneous points, and normals packed in three bytes.
// These types are written to scene files as they lie in memory: no virtual
// functions, no padding.

#include <cmath>
#include <cstdint>

struct VERTEX2D {
  float x = 0.0f;
  float y = 0.0f;

  VERTEX2D() = default;
  VERTEX2D(float x_, float y_) : x(x_), y(y_) {}

  VERTEX2D operator-(const VERTEX2D& o) const { return {x - o.x, y - o.y}; }
  VERTEX2D operator+(const VERTEX2D& o) const { return {x + o.x, y + o.y}; }
  VERTEX2D operator*(float s) const { return {x * s, y * s}; }
  VERTEX2D& operator*=(float s) { x *= s; y *= s; return *this; }
  VERTEX2D& operator/=(float s) { x /= s; y /= s; return *this; }
  VERTEX2D& operator-=(const VERTEX2D& o) { x -= o.x; y -= o.y; return *this; }
  VERTEX2D& operator+=(const VERTEX2D& o) { x += o.x; y += o.y; return *this; }
  // True when either coordinate differs; NaN counts as different.
  bool operator!=(const VERTEX2D& o) const { return !(x == o.x) || !(y == o.y); }
  bool operator==(const VERTEX2D& o) const { return !(*this != o); }

  float length() const { return std::sqrt(x * x + y * y); }
  // Scales to length 1 when the length is above 0; returns the old length.
  float normalize();
  float* ptr() { return &x; }
  const float* ptr() const { return &x; }
};

struct VERTEX3D {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  VERTEX3D() = default;
  VERTEX3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  VERTEX3D operator+(const VERTEX3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
  VERTEX3D operator-(const VERTEX3D& o) const { return {x - o.x, y - o.y, z - o.z}; }
  VERTEX3D operator-() const { return {-x, -y, -z}; }
  VERTEX3D operator*(float s) const { return {x * s, y * s, z * s}; }
  VERTEX3D operator/(float s) const { return {x / s, y / s, z / s}; }
  // Dot product.
  float operator*(const VERTEX3D& o) const { return x * o.x + y * o.y + z * o.z; }
  // Cross product.
  VERTEX3D operator^(const VERTEX3D& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  VERTEX3D& operator+=(const VERTEX3D& o) { x += o.x; y += o.y; z += o.z; return *this; }
  VERTEX3D& operator-=(const VERTEX3D& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  VERTEX3D& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  VERTEX3D& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  bool operator==(const VERTEX3D& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const VERTEX3D& o) const { return !(*this == o); }
  float& operator[](int i) { return (&x)[i]; }
  const float& operator[](int i) const { return (&x)[i]; }

  float length() const { return std::sqrt(x * x + y * y + z * z); }
  float length2() const { return x * x + y * y + z * z; }
  // Scales to length 1 when the length is above 0 (a zero vector stays zero);
  // returns the length before normalising.
  float normalize();
  float* ptr() { return &x; }
  const float* ptr() const { return &x; }
  bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
  // False for the zero vector; otherwise true exactly when 0 < length < 1.01.
  bool bValidateNormal() const;
};

inline VERTEX3D operator*(float s, const VERTEX3D& v) { return v * s; }

struct VERTEX4D {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  VERTEX4D() = default;
  VERTEX4D(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  VERTEX4D(const VERTEX3D& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

  float* ptr() { return &x; }
  const float* ptr() const { return &x; }
  float& operator[](int i) { return (&x)[i]; }
  const float& operator[](int i) const { return (&x)[i]; }
  VERTEX3D xyz() const { return {x, y, z}; }
  // Lexicographic: x, then y, then z, then w.
  bool operator<(const VERTEX4D& o) const;
  bool operator==(const VERTEX4D& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// A unit normal in three signed bytes: each component times 127, truncated
// toward zero.
struct VERTEX3D_SignedChar {
  int8_t x = 0;
  int8_t y = 0;
  int8_t z = 0;

  VERTEX3D_SignedChar() = default;
  explicit VERTEX3D_SignedChar(const VERTEX3D& n);
  VERTEX3D_SignedChar& operator=(const VERTEX3D& n) { return *this = VERTEX3D_SignedChar(n); }

  // The stored direction, normalised when its length is above 0.
  VERTEX3D ToUnit() const;
  bool operator!=(const VERTEX3D_SignedChar& o) const { return !(x == o.x && y == o.y && z == o.z); }
  bool operator==(const VERTEX3D_SignedChar& o) const { return !(*this != o); }
};

// The unit vector of the bytes scaled by s.
VERTEX3D operator*(const VERTEX3D_SignedChar& n, float s);
// The unit vector of the bytes dotted with v.
float operator*(const VERTEX3D_SignedChar& n, const VERTEX3D& v);

static_assert(sizeof(VERTEX2D) == 8, "VERTEX2D is stored as 8 bytes");
static_assert(sizeof(VERTEX3D) == 12, "VERTEX3D is stored as 12 bytes");
static_assert(sizeof(VERTEX4D) == 16, "VERTEX4D is stored as 16 bytes");
static_assert(sizeof(VERTEX3D_SignedChar) == 3, "VERTEX3D_SignedChar is stored as 3 bytes");
