#pragma once
// A lightmapped model over plain arrays for the unwrapping, packing and
// texel-fill tests: triangles given by their corners, one normal and one UV
// per corner, a world matrix, and fixed material answers.

#include <cmath>
#include <vector>

#include "lightmap/data/LightMapedModel.h"

namespace lightmap_test {

class FakeModel : public LightMapedModel {
 public:
  FakeModel() = default;
  // Triangles from consecutive corner triples; normals (0, 0, 1).
  explicit FakeModel(std::vector<VERTEX3D> corners) : m_Corners(std::move(corners)) {
    m_Normals.assign(m_Corners.size(), VERTEX3D(0, 0, 1));
    m_UVs.assign(m_Corners.size(), VERTEX2D());
  }
  // Adds a triangle with its UVs.
  void Add(VERTEX3D a, VERTEX3D b, VERTEX3D c, VERTEX2D ua = {}, VERTEX2D ub = {}, VERTEX2D uc = {}) {
    m_Corners.insert(m_Corners.end(), {a, b, c});
    m_Normals.insert(m_Normals.end(), 3, VERTEX3D(0, 0, 1));
    m_UVs.insert(m_UVs.end(), {ua, ub, uc});
  }

  int getTriangleCount() override { return static_cast<int>(m_Corners.size() / 3) + m_nExtraTriangles; }
  int getVertexCount() override { return static_cast<int>(m_Corners.size()); }
  HRESULT getVertex(int i, VERTEX3D* out) override { return Read(m_Corners, i, out); }
  HRESULT getVertexUV(int i, VERTEX2D* out) override { return Read(m_UVs, i, out); }
  HRESULT getTriangleVertex(int t, VERTEX3D* a, VERTEX3D* b, VERTEX3D* c) override {
    if (t < 0 || 3 * t + 2 >= static_cast<int>(m_Corners.size())) return E_FAIL;
    *a = m_Corners[3 * t], *b = m_Corners[3 * t + 1], *c = m_Corners[3 * t + 2];
    return S_OK;
  }
  HRESULT getTriangleUV(int t, VERTEX2D* a, VERTEX2D* b, VERTEX2D* c) override {
    if (t < 0 || 3 * t + 2 >= static_cast<int>(m_UVs.size()) || t == m_nUnreadableTriangle) return E_FAIL;
    *a = m_UVs[3 * t], *b = m_UVs[3 * t + 1], *c = m_UVs[3 * t + 2];
    return S_OK;
  }
  HRESULT setTriangleUV(int t, VERTEX2D a, VERTEX2D b, VERTEX2D c) override {
    if (t < 0 || 3 * t + 2 >= static_cast<int>(m_UVs.size())) return E_FAIL;
    m_UVs[3 * t] = a, m_UVs[3 * t + 1] = b, m_UVs[3 * t + 2] = c;
    return S_OK;
  }
  HRESULT setVertexUV(int i, VERTEX2D uv) override { return Write(m_UVs, i, uv); }
  HRESULT setVertex(int i, const VERTEX3D* p) override { return Write(m_Corners, i, *p); }
  HRESULT reservedA() override { return 0; }
  HRESULT reservedB() override { return 0; }
  HRESULT localToWorld(const VERTEX3D* in, VERTEX3D* out) override {
    *out = m_World.preMult(*in);
    return S_OK;
  }
  HRESULT worldToLocal(const VERTEX3D* in, VERTEX3D* out) override {
    *out = MATH_LIB::Matrixd::inverse(m_World).preMult(*in);
    return S_OK;
  }
  HRESULT localToWorldDir(const VERTEX3D* in, VERTEX3D* out) override {
    *out = m_World.transform3x3(*in);
    return S_OK;
  }
  HRESULT getVertexNormal(int i, VERTEX3D* out) override { return Read(m_Normals, i, out); }
  HRESULT setVertexNormal(int i, const VERTEX3D* n) override { return Write(m_Normals, i, *n); }
  HRESULT initNormalBuffer(int count) override {
    m_Normals.assign(static_cast<size_t>(count), VERTEX3D());
    return S_OK;
  }
  HRESULT sampleSelfIllum(int, const VERTEX3D*, PixelFloat* out) override {
    *out = m_SelfIllum;
    return S_OK;
  }
  HRESULT sampleDiffuse(int, const VERTEX3D*, PixelFloat* out) override {
    *out = m_Diffuse;
    return S_OK;
  }
  HRESULT sampleAlpha(int, const VERTEX3D*, unsigned char* out) override {
    if (m_nAlpha >= 0) *out = static_cast<unsigned char>(m_nAlpha);
    return S_OK;
  }
  HRESULT lockTextures(int, LockerList*) override { return S_OK; }

  std::vector<VERTEX3D> m_Corners, m_Normals;
  std::vector<VERTEX2D> m_UVs;
  MATH_LIB::Matrixd m_World;
  PixelFloat m_SelfIllum{0, 0, 0, 1}, m_Diffuse{0, 0, 0, 1};
  int m_nAlpha = -1;            // -1: leave the byte as given
  int m_nUnreadableTriangle = -1;  // its UVs cannot be read
  int m_nExtraTriangles = 0;    // triangles counted but not readable

 private:
  template <class T>
  static HRESULT Read(const std::vector<T>& v, int i, T* out) {
    if (i < 0 || i >= static_cast<int>(v.size())) return E_FAIL;
    *out = v[i];
    return S_OK;
  }
  template <class T>
  static HRESULT Write(std::vector<T>& v, int i, const T& value) {
    if (i < 0 || i >= static_cast<int>(v.size())) return E_FAIL;
    v[i] = value;
    return S_OK;
  }
};

// Per flat triangle: how much longer a surface length is than its flat
// length, at most (the larger singular value of flat to world); w: the
// three world corners, p: the three flat ones.
inline float Stretch(const VERTEX3D* w, const VERTEX2D* p) {
  const double ax = p[1].x - p[0].x, ay = p[1].y - p[0].y, bx = p[2].x - p[0].x, by = p[2].y - p[0].y;
  const double det = ax * by - ay * bx;
  if (det == 0.0) return INFINITY;
  // World edges e1, e2 = J (a, b): J's columns from the inverse of [a b].
  const VERTEX3D e1 = w[1] - w[0], e2 = w[2] - w[0];
  double j[3][2];
  for (int i = 0; i < 3; ++i) {
    j[i][0] = (e1[i] * by - e2[i] * ay) / det;
    j[i][1] = (e2[i] * ax - e1[i] * bx) / det;
  }
  double g00 = 0, g01 = 0, g11 = 0;
  for (int i = 0; i < 3; ++i) g00 += j[i][0] * j[i][0], g01 += j[i][0] * j[i][1], g11 += j[i][1] * j[i][1];
  const double mean = 0.5 * (g00 + g11), dev = std::sqrt(0.25 * (g00 - g11) * (g00 - g11) + g01 * g01);
  return static_cast<float>(std::sqrt(mean + dev));
}

}  // namespace lightmap_test
