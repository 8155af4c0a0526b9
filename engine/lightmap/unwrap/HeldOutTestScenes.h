#pragma once
// A second set of generated meshes for the atlas benchmarks and tests, made
// the way scanners, decimators and modelling programs other than grid
// modellers leave them (none of them is a clean grid of quads):
//
//   Statue    a lumpy standing body, jittered, its edges flipped at random
//             and a fifth of them collapsed (a scan after cleaning)
//   Relief    a carved height field, jittered and decimated to 60 %
//   Icosphere a subdivided icosahedron (81,920 triangles)
//   Vase      a turned profile in staggered rows of triangles, with a lip
//             and a bottom closed by a fan
//   Teapot    a body, a lid with a knob, a spout and a handle, in staggered
//             rows, closed by fans
//   Car       a rounded body with a cabin and four wheels; every panel and
//             every wheel face has its own vertices (positions shared at the
//             seams, indices not)
//   Sofa      rounded boxes (seat, back, arms, cushions) jittered and
//             flipped, welded
//   SofaSoup  the same sofa as an unwelded triangle soup (three vertices of
//             its own per triangle, positions unchanged)
//
// Everything is deterministic (a fixed hash, no library distributions).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "lightmap/unwrap/MeshTestScenes.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace held_out {

constexpr float kPi = 3.14159265f;

// A number in [0, 1) from integer keys.
inline float Hash(uint64_t a, uint64_t b = 0, uint64_t c = 0) {
  uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full ^
               (c + 0x165667B19E3779F9ull) * 0x85EBCA77C2B2AE63ull;
  h ^= h >> 31;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return static_cast<float>(h >> 40) / static_cast<float>(1ull << 24);
}

// An indexed triangle mesh with the edits that make a clean surface
// irregular. Normals are made at Build from the welded triangles.
class SoupMesh {
 public:
  uint32_t Add(const VERTEX3D& p) {
    m_P.push_back(p);
    return static_cast<uint32_t>(m_P.size() - 1);
  }
  void Tri(uint32_t a, uint32_t b, uint32_t c) { m_I.insert(m_I.end(), {a, b, c}); }
  size_t Triangles() const { return m_I.size() / 3; }

  // The surface f(u, v) on nu × nv cells whose inner corners are moved by up
  // to `jitter` cells at random and whose cells are cut along a random
  // diagonal. A closed direction shares its first and last corners.
  void Irregular(const std::function<VERTEX3D(float, float)>& f, int nu, int nv, bool closedU, bool closedV,
                 float jitter, uint64_t seed) {
    const int cu = closedU ? nu : nu + 1, cv = closedV ? nv : nv + 1;
    const uint32_t base = static_cast<uint32_t>(m_P.size());
    for (int j = 0; j < cv; ++j)
      for (int i = 0; i < cu; ++i) {
        float u = static_cast<float>(i), v = static_cast<float>(j);
        if (closedU || (i > 0 && i < nu)) u += jitter * (2.0f * Hash(seed, i, 2 * j) - 1.0f);
        if (closedV || (j > 0 && j < nv)) v += jitter * (2.0f * Hash(seed, i, 2 * j + 1) - 1.0f);
        Add(f(u / nu, v / nv));
      }
    auto at = [&](int i, int j) { return base + static_cast<uint32_t>((j % cv) * cu + (i % cu)); };
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        const uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
        if (Hash(seed + 1, i, j) < 0.5f)
          Tri(a, b, c), Tri(a, c, d);
        else
          Tri(a, b, d), Tri(b, c, d);
      }
  }

  // Rings of nu corners about the closed direction u of f, nv + 1 of them
  // along v, each ring turned by half a step against the last: rows of
  // triangles, not quads. Returns the first corner of each ring.
  std::vector<uint32_t> Rings(const std::function<VERTEX3D(float, float)>& f, int nu, int nv) {
    std::vector<uint32_t> first;
    for (int j = 0; j <= nv; ++j) {
      first.push_back(static_cast<uint32_t>(m_P.size()));
      const float o = 0.5f * static_cast<float>(j % 2);
      for (int i = 0; i < nu; ++i) Add(f((static_cast<float>(i) + o) / nu, static_cast<float>(j) / nv));
    }
    for (int j = 0; j < nv; ++j) {
      auto lo = [&](int i) { return first[j] + static_cast<uint32_t>(i % nu); };
      auto up = [&](int i) { return first[j + 1] + static_cast<uint32_t>(i % nu); };
      for (int i = 0; i < nu; ++i) {
        if (j % 2 == 0)
          Tri(lo(i), lo(i + 1), up(i)), Tri(up(i), lo(i + 1), up(i + 1));
        else
          Tri(lo(i), lo(i + 1), up(i + 1)), Tri(lo(i), up(i + 1), up(i));
      }
    }
    return first;
  }
  // A fan from a new centre corner to a ring of nu corners; `outward` keeps
  // the ring's order as seen from the side it faces.
  void Fan(const VERTEX3D& centre, uint32_t ring, int nu, bool reverse) {
    const uint32_t c = Add(centre);
    for (int i = 0; i < nu; ++i) {
      const uint32_t a = ring + static_cast<uint32_t>(i), b = ring + static_cast<uint32_t>((i + 1) % nu);
      if (reverse)
        Tri(c, b, a);
      else
        Tri(c, a, b);
    }
  }

  // The mean of nu corners from `ring` on.
  VERTEX3D Centre(uint32_t ring, int nu) const {
    VERTEX3D c;
    for (int i = 0; i < nu; ++i) c = c + m_P[ring + static_cast<uint32_t>(i)];
    return c * (1.0f / static_cast<float>(nu));
  }

  // Flips a random share of the edges between two triangles where the new
  // diagonal keeps both triangles facing as before and is not yet an edge,
  // `passes` times over.
  void FlipEdges(float share, int passes, uint64_t seed) {
    for (int pass = 0; pass < passes; ++pass) {
      std::unordered_map<uint64_t, std::vector<uint32_t>> edges;  // slot 3 t + k
      for (uint32_t s = 0; s < m_I.size(); ++s) edges[Key(m_I[s], m_I[Next(s)])].push_back(s);
      std::vector<char> touched(Triangles(), 0);
      std::vector<uint64_t> keys;
      keys.reserve(edges.size());
      for (const auto& [k, slots] : edges)
        if (slots.size() == 2) keys.push_back(k);
      std::sort(keys.begin(), keys.end());
      for (uint64_t k : keys) {
        if (Hash(seed + pass, k) >= share) continue;
        const uint32_t s1 = edges[k][0], s2 = edges[k][1];
        const uint32_t t1 = s1 / 3, t2 = s2 / 3;
        if (t1 == t2 || touched[t1] || touched[t2]) continue;
        const uint32_t a = m_I[s1], b = m_I[Next(s1)], c = m_I[Next(Next(s1))];
        if (m_I[s2] != b || m_I[Next(s2)] != a) continue;  // windings disagree
        const uint32_t d = m_I[Next(Next(s2))];
        if (c == d || edges.count(Key(c, d))) continue;
        const VERTEX3D n1 = Normal(a, b, c), n2 = Normal(b, a, d);
        const VERTEX3D m1 = Normal(a, d, c), m2 = Normal(d, b, c);
        if (m1 * n1 < 0.5f || m1 * n2 < 0.5f || m2 * n1 < 0.5f || m2 * n2 < 0.5f) continue;
        m_I[3 * t1] = a, m_I[3 * t1 + 1] = d, m_I[3 * t1 + 2] = c;
        m_I[3 * t2] = d, m_I[3 * t2 + 1] = b, m_I[3 * t2 + 2] = c;
        edges[Key(c, d)] = {};
        touched[t1] = touched[t2] = 1;
      }
    }
  }

  // Collapses a random share of the edges into their midpoints, where the
  // two corners' neighbours meet only across the edge and no triangle about
  // them turns by more than 60°; one collapse per neighbourhood a pass.
  void Collapse(float share, int passes, uint64_t seed) {
    for (int pass = 0; pass < passes; ++pass) {
      std::vector<std::vector<uint32_t>> around(m_P.size());
      for (uint32_t t = 0; t < Triangles(); ++t)
        for (int k = 0; k < 3; ++k) around[m_I[3 * t + k]].push_back(t);
      std::vector<char> locked(m_P.size(), 0), dead(Triangles(), 0);
      auto ring = [&](uint32_t v) {
        std::vector<uint32_t> r;
        for (uint32_t t : around[v])
          for (int k = 0; k < 3; ++k)
            if (m_I[3 * t + k] != v) r.push_back(m_I[3 * t + k]);
        std::sort(r.begin(), r.end());
        r.erase(std::unique(r.begin(), r.end()), r.end());
        return r;
      };
      for (uint32_t t = 0; t < Triangles(); ++t) {
        if (dead[t] || Hash(seed + 7 * pass, t) >= share) continue;
        const uint32_t a = m_I[3 * t], b = m_I[3 * t + 1];
        if (locked[a] || locked[b]) continue;
        const std::vector<uint32_t> ra = ring(a), rb = ring(b);
        std::vector<uint32_t> common;
        std::set_intersection(ra.begin(), ra.end(), rb.begin(), rb.end(), std::back_inserter(common));
        size_t shared = 0;  // triangles on the edge
        for (uint32_t u : around[a])
          if (!dead[u] && (m_I[3 * u] == b || m_I[3 * u + 1] == b || m_I[3 * u + 2] == b)) ++shared;
        if (common.size() != 2 || shared != 2) continue;
        const VERTEX3D mid = (m_P[a] + m_P[b]) * 0.5f;
        bool ok = true;
        for (uint32_t v : {a, b})
          for (uint32_t u : around[v]) {
            if (dead[u]) continue;
            const uint32_t* c = &m_I[3 * u];
            if (c[0] == (v == a ? b : a) || c[1] == (v == a ? b : a) || c[2] == (v == a ? b : a)) continue;
            VERTEX3D q[3] = {m_P[c[0]], m_P[c[1]], m_P[c[2]]};
            for (int k = 0; k < 3; ++k)
              if (c[k] == v) q[k] = mid;
            VERTEX3D n = (q[1] - q[0]) ^ (q[2] - q[0]);
            const float len = n.length();
            if (!(len > 0.0f) || (n * (1.0f / len)) * Normal(c[0], c[1], c[2]) < 0.5f) ok = false;
          }
        if (!ok) continue;
        m_P[a] = mid;
        for (uint32_t u : around[b]) {
          if (dead[u]) continue;
          bool onEdge = false;
          for (int k = 0; k < 3; ++k) onEdge |= m_I[3 * u + k] == a;
          if (onEdge) {
            dead[u] = 1;
            continue;
          }
          for (int k = 0; k < 3; ++k)
            if (m_I[3 * u + k] == b) m_I[3 * u + k] = a;
          around[a].push_back(u);
        }
        around[b].clear();
        for (uint32_t v : ra) locked[v] = 1;
        for (uint32_t v : rb) locked[v] = 1;
        locked[a] = locked[b] = 1;
      }
      std::vector<uint32_t> kept;
      kept.reserve(m_I.size());
      for (uint32_t t = 0; t < Triangles(); ++t)
        if (!dead[t]) kept.insert(kept.end(), {m_I[3 * t], m_I[3 * t + 1], m_I[3 * t + 2]});
      m_I.swap(kept);
    }
  }

  // Every triangle gets corners of its own (positions and normals kept).
  void Unweld() { m_unweld = true; }

  ref_pointer<SGGeometryTri> Build() const {
    std::vector<VERTEX3D> normals(m_P.size());
    for (size_t t = 0; t < Triangles(); ++t) {
      const uint32_t* c = &m_I[3 * t];
      const VERTEX3D n = (m_P[c[1]] - m_P[c[0]]) ^ (m_P[c[2]] - m_P[c[0]]);
      for (int k = 0; k < 3; ++k) normals[c[k]] = normals[c[k]] + n;
    }
    for (VERTEX3D& n : normals)
      if (n.length() > 0.0f) n.normalize();
    ref_pointer<SGGeometryTri> g = new SGGeometryTri();
    if (m_unweld) {
      for (uint32_t v : m_I) {
        g->Indices().push_back(static_cast<uint32_t>(g->Vertices().size()));
        g->Vertices().push_back(m_P[v]);
        g->Normals().push_back(normals[v]);
      }
    } else {
      g->Vertices() = m_P;
      g->Normals() = normals;
      g->Indices() = m_I;
    }
    g->ReBuildBoundBox();
    return g;
  }

  std::vector<VERTEX3D> m_P;
  std::vector<uint32_t> m_I;

 private:
  static uint32_t Next(uint32_t s) { return s - s % 3 + (s % 3 + 1) % 3; }
  static uint64_t Key(uint32_t a, uint32_t b) {
    return (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
  }
  VERTEX3D Normal(uint32_t a, uint32_t b, uint32_t c) const {
    VERTEX3D n = (m_P[b] - m_P[a]) ^ (m_P[c] - m_P[a]);
    const float len = n.length();
    return len > 0.0f ? n * (1.0f / len) : n;
  }
  bool m_unweld = false;
};

// A box [lo, hi] with its edges rounded by radius r, its faces cut into
// cells of about `cell`; the corners come from one lattice over the box's
// surface, so the faces meet exactly. jitter > 0 moves the corners inside
// each face at random and cuts the cells along random diagonals. With
// `panels`, each face keeps corners of its own (positions shared, indices
// not). `shape` bends the finished points (identity when empty).
inline void RoundedBox(SoupMesh& m, const VERTEX3D& lo, const VERTEX3D& hi, float r, float cell, float jitter,
                       uint64_t seed, bool panels, const std::function<VERTEX3D(const VERTEX3D&)>& shape = {}) {
  const int n[3] = {std::max(2, static_cast<int>(std::lround((hi.x - lo.x) / cell))),
                    std::max(2, static_cast<int>(std::lround((hi.y - lo.y) / cell))),
                    std::max(2, static_cast<int>(std::lround((hi.z - lo.z) / cell)))};
  std::map<std::array<int, 4>, uint32_t> ids;
  auto point = [&](int ix, int iy, int iz, int axis) {
    const int idx[3] = {ix, iy, iz};
    float q[3];
    for (int a = 0; a < 3; ++a) {
      float s = static_cast<float>(idx[a]);
      const bool inner = idx[a] > 0 && idx[a] < n[a];
      // Only corners inside a face move, along the face.
      if (jitter > 0.0f && inner && a != axis) {
        bool onFace = true;
        for (int b = 0; b < 3; ++b)
          if (b != axis && b != a) onFace = onFace && idx[b] > 0 && idx[b] < n[b];
        if (onFace) s += jitter * (2.0f * Hash(seed, ix * 4096 + iy, iz * 4 + a) - 1.0f);
      }
      q[a] = lo[a] + (hi[a] - lo[a]) * s / static_cast<float>(n[a]);
    }
    VERTEX3D p(q[0], q[1], q[2]), c;
    for (int a = 0; a < 3; ++a) c[a] = std::clamp(p[a], lo[a] + r, hi[a] - r);
    VERTEX3D d = p - c;
    const float len = d.length();
    VERTEX3D out = len > 0.0f ? c + d * (r / len) : p;
    return shape ? shape(out) : out;
  };
  auto id = [&](int ix, int iy, int iz, int face) {
    const std::array<int, 4> key{ix, iy, iz, panels ? face : -1};
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    const uint32_t v = m.Add(point(ix, iy, iz, face / 2));
    ids.emplace(key, v);
    return v;
  };
  for (int face = 0; face < 6; ++face) {
    const int axis = face / 2, side = face % 2;
    const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
    for (int j = 0; j < n[a2]; ++j)
      for (int i = 0; i < n[a1]; ++i) {
        auto corner = [&](int di, int dj) {
          int idx[3];
          idx[axis] = side ? n[axis] : 0;
          idx[a1] = i + di;
          idx[a2] = j + dj;
          return id(idx[0], idx[1], idx[2], face);
        };
        uint32_t a = corner(0, 0), b = corner(1, 0), c = corner(1, 1), d = corner(0, 1);
        if (!side) std::swap(b, d);  // outward on the low side
        if (jitter > 0.0f && Hash(seed + 3, face * 65536 + j, i) < 0.5f)
          m.Tri(a, b, d), m.Tri(b, c, d);
        else
          m.Tri(a, b, c), m.Tri(a, c, d);
      }
  }
}

// `around` cells about the body and three quarters as many up it: 200
// (the set's statue) gives 54,000 triangles; 860 about a million.
inline ref_pointer<SGGeometryTri> Statue(int around = 200) {
  SoupMesh m;
  auto body = [](float u, float v) {
    const float a = 2 * kPi * u, b = kPi * (0.02f + 0.96f * v);
    const float z = -std::cos(b);
    // Waist, shoulders, a head: a radius that swells and narrows with height.
    const float profile = 0.32f + 0.1f * std::sin(3.0f * b) + 0.06f * std::cos(5.0f * b);
    const float lumps = 0.03f * std::sin(7 * a + 2 * b) * std::sin(5 * b) + 0.02f * std::cos(11 * a - 4 * b);
    const float r = profile + lumps;
    return VERTEX3D(r * std::sin(b) * std::cos(a) * 1.2f, r * std::sin(b) * std::sin(a), 1.0f + z);
  };
  const int nu = around, nv = around * 3 / 4;
  m.Irregular(body, nu, nv, true, false, 0.35f, 11);
  m.Fan(m.Centre(0, nu) + VERTEX3D(0, 0, -0.004f), 0, nu, true);
  m.Fan(m.Centre(static_cast<uint32_t>(nv * nu), nu) + VERTEX3D(0, 0, 0.004f), static_cast<uint32_t>(nv * nu), nu, false);
  m.FlipEdges(0.35f, 2, 12);
  m.Collapse(0.2f, 1, 13);
  m.FlipEdges(0.2f, 1, 14);
  return m.Build();
}

inline ref_pointer<SGGeometryTri> Relief() {
  SoupMesh m;
  m.Irregular([](float u, float v) {
    const float x = 6.0f * u, y = 4.0f * v;
    const float h = 0.25f * std::sin(2.1f * x) * std::cos(1.7f * y) + 0.12f * std::sin(5.3f * x + 3.1f * y) +
                    0.06f * std::cos(9.0f * x - 7.0f * y);
    return VERTEX3D(x, y, h);
  }, 240, 160, false, false, 0.3f, 21);
  m.Collapse(0.25f, 2, 22);
  m.FlipEdges(0.3f, 1, 23);
  return m.Build();
}

inline ref_pointer<SGGeometryTri> Icosphere(int levels = 6) {
  SoupMesh m;
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  const VERTEX3D base[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                             {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (VERTEX3D p : base) {
    p.normalize();
    m.Add(p);
  }
  const uint32_t faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                 {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                 {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (const auto& f : faces) m.Tri(f[0], f[1], f[2]);
  for (int level = 0; level < levels; ++level) {
    std::map<uint64_t, uint32_t> mids;
    auto mid = [&](uint32_t a, uint32_t b) {
      const uint64_t k = (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
      auto it = mids.find(k);
      if (it != mids.end()) return it->second;
      VERTEX3D p = (m.m_P[a] + m.m_P[b]) * 0.5f;
      p.normalize();
      const uint32_t v = m.Add(p);
      mids.emplace(k, v);
      return v;
    };
    std::vector<uint32_t> old;
    old.swap(m.m_I);
    for (size_t i = 0; i < old.size(); i += 3) {
      const uint32_t a = old[i], b = old[i + 1], c = old[i + 2];
      const uint32_t ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
      m.Tri(a, ab, ca), m.Tri(b, bc, ab), m.Tri(c, ca, bc), m.Tri(ab, bc, ca);
    }
  }
  return m.Build();
}

// A turned surface about z: radius r(v) at height h(v), v in [0, 1].
inline std::function<VERTEX3D(float, float)> Turned(const VERTEX3D& c, std::function<float(float)> r,
                                                    std::function<float(float)> h) {
  return [=](float u, float v) {
    const float a = 2 * kPi * u, rr = r(v);
    return c + VERTEX3D(rr * std::cos(a), rr * std::sin(a), h(v));
  };
}

inline ref_pointer<SGGeometryTri> Vase() {
  SoupMesh m;
  const int nu = 180;
  auto outer = [](float v) { return 0.12f + 0.1f * std::sin(kPi * 1.3f * v) + 0.03f * std::cos(kPi * 5.0f * v); };
  auto ring = m.Rings(Turned(VERTEX3D(), outer, [](float v) { return 0.6f * v; }), nu, 100);
  m.Fan(VERTEX3D(0, 0, 0), ring.front(), nu, true);
  // The lip: from the outer rim over to the inside, then down the inside.
  const float top = outer(1.0f);
  m.Rings(Turned(VERTEX3D(0, 0, 0.6f), [=](float v) { return top - 0.012f * (1.0f - std::cos(kPi * v)) * 0.5f; },
                 [](float v) { return 0.006f * std::sin(kPi * v); }), nu, 8);
  auto inner = m.Rings(Turned(VERTEX3D(), [=](float v) { return outer(1.0f - v) - 0.012f; },
                              [](float v) { return 0.6f * (1.0f - v) + 0.02f * v; }), nu, 100);
  m.Fan(VERTEX3D(0, 0, 0.02f), inner.back(), nu, false);
  return m.Build();
}

inline ref_pointer<SGGeometryTri> Teapot() {
  SoupMesh m;
  const int nu = 128;
  // Body.
  auto bodyR = [](float v) { return 0.06f + 0.26f * std::sin(kPi * (0.08f + 0.84f * v)); };
  auto body = m.Rings(Turned(VERTEX3D(), bodyR, [](float v) { return 0.42f * v; }), nu, 90);
  m.Fan(VERTEX3D(0, 0, 0), body.front(), nu, true);
  // Lid with a knob, closed by a fan at the top.
  auto lidR = [=](float v) { return v < 0.7f ? bodyR(1.0f) * (1.0f - v / 0.7f) + 0.025f : 0.025f + 0.03f * std::sin(kPi * (v - 0.7f) / 0.3f); };
  auto lidH = [](float v) { return 0.42f + 0.08f * std::sin(0.5f * kPi * std::min(v / 0.7f, 1.0f)) + (v > 0.7f ? 0.06f * (v - 0.7f) / 0.3f : 0.0f); };
  auto lid = m.Rings(Turned(VERTEX3D(), lidR, lidH), nu, 40);
  m.Fan(VERTEX3D(0, 0, lidH(1.0f) + 0.005f), lid.back(), nu, false);
  // Spout and handle: tubes of staggered rings along curves.
  auto tube = [&](const std::function<VERTEX3D(float)>& p, const std::function<float(float)>& radius, int around,
                  int along) {
    // Turned the other way about the curve: the rings face outward.
    auto rings = m.Rings([=](float u, float v) { return mesh_test::GridMesh::TubePoint(p, radius(v), 1.0f - u, v); },
                         around, along);
    m.Fan(p(0.0f), rings.front(), around, true);
    m.Fan(p(1.0f), rings.back(), around, false);
  };
  tube([](float t) { return VERTEX3D(0.25f + 0.22f * t, 0, 0.12f + 0.3f * t * t); },
       [](float v) { return 0.05f - 0.03f * v; }, 40, 90);
  tube([](float t) {
    const float a = kPi * (0.1f + 0.8f * t);
    return VERTEX3D(-0.3f - 0.14f * std::sin(a), 0, 0.21f + 0.14f * std::cos(a));
  }, [](float) { return 0.018f; }, 32, 90);
  return m.Build();
}

inline ref_pointer<SGGeometryTri> Car() {
  SoupMesh m;
  // The body: a rounded box whose roof falls off in front of and behind the
  // cabin.
  RoundedBox(m, VERTEX3D(-2.2f, -0.85f, 0.25f), VERTEX3D(2.2f, 0.85f, 1.45f), 0.22f, 0.03f, 0.0f, 31, true,
             [](const VERTEX3D& p) {
               VERTEX3D q = p;
               const float cabin = std::clamp(1.0f - std::fabs(q.x + 0.2f) / 1.4f, 0.0f, 1.0f);
               const float roof = 0.6f + 0.4f * std::sqrt(cabin);
               if (q.z > 0.8f) q.z = 0.8f + (q.z - 0.8f) * roof * roof;
               return q;
             });
  // Wheels: a tread and two discs closed by fans, each with corners of its
  // own.
  for (int w = 0; w < 4; ++w) {
    const float x = w < 2 ? -1.35f : 1.35f, y = w % 2 ? 0.9f : -0.9f;
    const int nu = 96;
    auto at = [=](float u, float v) {
      const float a = 2 * kPi * u;
      return VERTEX3D(x + 0.36f * std::cos(a), y + (v - 0.5f) * 0.26f, 0.36f + 0.36f * std::sin(a));
    };
    m.Rings([&](float u, float v) { return at(1.0f - u, v); }, nu, 12);
    for (int s = 0; s < 2; ++s) {
      const uint32_t ring = static_cast<uint32_t>(m.m_P.size());
      for (int i = 0; i < nu; ++i) m.Add(at(1.0f - static_cast<float>(i) / nu, static_cast<float>(s)));
      m.Fan(VERTEX3D(x, y + (s - 0.5f) * 0.26f, 0.36f), ring, nu, s == 0);
    }
  }
  return m.Build();
}

inline SoupMesh SofaMesh() {
  SoupMesh m;
  RoundedBox(m, VERTEX3D(-1.0f, -0.45f, 0.1f), VERTEX3D(1.0f, 0.45f, 0.42f), 0.08f, 0.02f, 0.35f, 41, false);  // base
  RoundedBox(m, VERTEX3D(-1.0f, 0.25f, 0.42f), VERTEX3D(1.0f, 0.45f, 0.95f), 0.08f, 0.02f, 0.35f, 42, false);  // back
  for (int s = 0; s < 2; ++s) {
    const float x = s ? 0.8f : -1.2f;
    RoundedBox(m, VERTEX3D(x, -0.45f, 0.1f), VERTEX3D(x + 0.4f, 0.45f, 0.7f), 0.1f, 0.02f, 0.35f, 43 + s, false);
    RoundedBox(m, VERTEX3D(s ? 0.02f : -0.98f, -0.42f, 0.42f), VERTEX3D(s ? 0.98f : -0.02f, 0.22f, 0.58f), 0.07f,
               0.02f, 0.35f, 45 + s, false);  // cushions
  }
  m.FlipEdges(0.3f, 1, 47);
  return m;
}
inline ref_pointer<SGGeometryTri> Sofa() { return SofaMesh().Build(); }
inline ref_pointer<SGGeometryTri> SofaSoup() {
  SoupMesh m = SofaMesh();
  m.Unweld();
  return m.Build();
}

inline std::vector<mesh_test::NamedMesh> HeldOutSet() {
  return {{"statue", Statue()}, {"relief", Relief()},   {"icosphere", Icosphere()}, {"vase", Vase()},
          {"teapot", Teapot()}, {"car", Car()},         {"sofa", Sofa()},           {"sofa-soup", SofaSoup()}};
}

}  // namespace held_out
