#pragma once
// Generated triangle scenes and rays for the ray-query tests and benchmark:
// random triangle soups and an architectural building (storeys of rooms
// with floors, ceilings, walls with window holes and glass, furniture boxes
// and stairs). Deterministic for a given seed (the engine's generator).

#include <algorithm>
#include <cmath>
#include <vector>

#include "lightmap/rays/KdTree.h"
#include "platform/Random.h"

namespace ray_scenes {

inline float Uniform() { return static_cast<float>(NextRand()) / static_cast<float>(kRandMax); }
inline float Uniform(float lo, float hi) { return lo + (hi - lo) * Uniform(); }

class SoupBuilder {
 public:
  explicit SoupBuilder(CKdTriangleSoup& soup) : m_Soup(soup) {}

  void Tri(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c, uint8_t surface = kKdSurfaceDefault) {
    m_Soup.m_Corners.push_back(a);
    m_Soup.m_Corners.push_back(b);
    m_Soup.m_Corners.push_back(c);
    m_Soup.m_Opaque.push_back(surface);
  }
  // The parallelogram p, p + du, p + du + dv, p + dv in nu x nv cells; its
  // face normal points along du x dv.
  void Quad(const VERTEX3D& p, const VERTEX3D& du, const VERTEX3D& dv, int nu, int nv,
            uint8_t surface = kKdSurfaceDefault) {
    for (int i = 0; i < nu; ++i) {
      for (int j = 0; j < nv; ++j) {
        const VERTEX3D a = p + du * (float(i) / nu) + dv * (float(j) / nv);
        const VERTEX3D su = du * (1.0f / nu), sv = dv * (1.0f / nv);
        Tri(a, a + su, a + su + sv, surface);
        Tri(a, a + su + sv, a + sv, surface);
      }
    }
  }
  // An axis box with outward faces, each face in n x n cells.
  void Box(const VERTEX3D& lo, const VERTEX3D& hi, int n = 1, uint8_t surface = kKdSurfaceDefault) {
    const VERTEX3D s = hi - lo;
    const VERTEX3D x(s.x, 0, 0), y(0, s.y, 0), z(0, 0, s.z);
    Quad(lo, y, x, n, n, surface);                  // bottom, -z
    Quad(lo + z, x, y, n, n, surface);              // top, +z
    Quad(lo, x, z, n, n, surface);                  // -y
    Quad(lo + y, z, x, n, n, surface);              // +y
    Quad(lo, z, y, n, n, surface);                  // -x
    Quad(lo + x, y, z, n, n, surface);              // +x
  }

 private:
  CKdTriangleSoup& m_Soup;
};

// n random triangles in the cube [0, size]^3, edges up to `edge` long.
inline CKdTriangleSoup RandomSoup(int n, float size, float edge, unsigned seed) {
  SeedRand(seed);
  CKdTriangleSoup soup;
  SoupBuilder b(soup);
  for (int i = 0; i < n; ++i) {
    const VERTEX3D a(Uniform(0, size), Uniform(0, size), Uniform(0, size));
    auto near = [&] { return a + VERTEX3D(Uniform(-edge, edge), Uniform(-edge, edge), Uniform(-edge, edge)); };
    b.Tri(a, near(), near(), (NextRand() % 4 == 0) ? 0 : kKdSurfaceDefault);
  }
  return soup;
}

// A wall in the plane through `origin` spanned by `along` (horizontal) and
// height h, with a window hole of w x wh whose lower edge is at sill; the
// hole holds a transparent pane set back by `inset` along the wall normal.
inline void WallWithWindow(SoupBuilder& b, const VERTEX3D& origin, const VERTEX3D& along, float h, float w,
                           float wh, float sill, float cell) {
  const float len = along.length();
  VERTEX3D u = along * (1.0f / len);
  const VERTEX3D up(0, 0, 1);
  const float x0 = (len - w) * 0.5f, x1 = x0 + w, z0 = sill, z1 = sill + wh;
  auto piece = [&](float ua, float ub, float za, float zb) {
    const int nu = std::max(1, static_cast<int>((ub - ua) / cell)), nv = std::max(1, static_cast<int>((zb - za) / cell));
    b.Quad(origin + u * ua + up * za, u * (ub - ua), up * (zb - za), nu, nv);
  };
  piece(0, x0, 0, h);
  piece(x1, len, 0, h);
  piece(x0, x1, 0, z0);
  piece(x0, x1, z1, h);
  const VERTEX3D normal = u ^ up;
  b.Quad(origin + u * x0 + up * z0 - normal * 0.05f, u * w, up * wh, 1, 1, 0);  // glass
}

// A building of storeys x rooms x rooms; `cell` sets how finely surfaces
// are cut (smaller: more triangles).
inline CKdTriangleSoup Architecture(int storeys, int rooms, float cell, unsigned seed) {
  SeedRand(seed);
  CKdTriangleSoup soup;
  SoupBuilder b(soup);
  const float room = 5.0f, wall = 0.2f, height = 3.0f, slab = 0.3f;
  const int floorCells = std::max(1, static_cast<int>(room / cell));
  for (int s = 0; s < storeys; ++s) {
    for (int i = 0; i < rooms; ++i) {
      for (int j = 0; j < rooms; ++j) {
        const VERTEX3D o(i * (room + wall), j * (room + wall), s * (height + slab));
        b.Quad(o, VERTEX3D(room, 0, 0), VERTEX3D(0, room, 0), floorCells, floorCells);  // floor, up
        b.Quad(o + VERTEX3D(0, 0, height), VERTEX3D(0, room, 0), VERTEX3D(room, 0, 0), floorCells,
               floorCells);  // ceiling, down
        // Walls facing into the room, each with a window.
        WallWithWindow(b, o, VERTEX3D(room, 0, 0), height, 1.6f, 1.2f, 0.9f, cell);
        WallWithWindow(b, o + VERTEX3D(room, 0, 0), VERTEX3D(0, room, 0), height, 1.6f, 1.2f, 0.9f, cell);
        WallWithWindow(b, o + VERTEX3D(room, room, 0), VERTEX3D(-room, 0, 0), height, 1.6f, 1.2f, 0.9f, cell);
        WallWithWindow(b, o + VERTEX3D(0, room, 0), VERTEX3D(0, -room, 0), height, 1.6f, 1.2f, 0.9f, cell);
        // Furniture: a table with legs, cabinets and chairs.
        const int detail = std::max(1, static_cast<int>(0.5f / cell));
        const float tx = Uniform(1.0f, 3.0f), ty = Uniform(1.0f, 3.0f);
        const VERTEX3D t(o.x + tx, o.y + ty, o.z);
        b.Box(t + VERTEX3D(0, 0, 0.72f), t + VERTEX3D(1.6f, 0.9f, 0.76f), detail);
        for (int l = 0; l < 4; ++l) {
          const VERTEX3D leg = t + VERTEX3D((l & 1) ? 1.5f : 0.05f, (l & 2) ? 0.8f : 0.05f, 0);
          b.Box(leg, leg + VERTEX3D(0.05f, 0.05f, 0.72f));
        }
        for (int c = 0; c < 4; ++c) {
          const VERTEX3D chair(o.x + Uniform(0.5f, 4.0f), o.y + Uniform(0.5f, 4.0f), o.z);
          b.Box(chair, chair + VERTEX3D(0.45f, 0.45f, 0.45f), detail);
          b.Box(chair + VERTEX3D(0, 0.4f, 0.45f), chair + VERTEX3D(0.45f, 0.45f, 0.95f), detail);
        }
        b.Box(o + VERTEX3D(0.1f, room - 0.7f, 0), o + VERTEX3D(2.1f, room - 0.1f, 2.0f), detail * 2);
        // Stairs in every fourth room.
        if ((i + j + s) % 4 == 0) {
          for (int k = 0; k < 15; ++k) {
            const VERTEX3D step = o + VERTEX3D(room - 1.3f, 0.5f + k * 0.28f, 0);
            b.Box(step, step + VERTEX3D(1.1f, 0.28f, (k + 1) * 0.2f), detail);
          }
        }
      }
    }
  }
  return soup;
}

struct TestRay {
  VERTEX3D from;
  VERTEX3D to;
};

// Random segments whose starts lie in the box [lo, hi] and whose lengths
// run from a small fraction of the box to across it.
inline std::vector<TestRay> RandomRays(int n, const VERTEX3D& lo, const VERTEX3D& hi, unsigned seed) {
  SeedRand(seed);
  std::vector<TestRay> rays(n);
  const float diag = (hi - lo).length();
  for (TestRay& r : rays) {
    r.from = VERTEX3D(Uniform(lo.x, hi.x), Uniform(lo.y, hi.y), Uniform(lo.z, hi.z));
    VERTEX3D d(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    d.normalize();
    r.to = r.from + d * (diag * (NextRand() % 2 ? Uniform(0.01f, 0.2f) : Uniform(0.2f, 1.5f)));
  }
  return rays;
}

// Bake-like rays: from points on the surfaces (a little off them) into the
// hemisphere of the face normal, `reach` long.
inline std::vector<TestRay> SurfaceRays(const CKdTriangleSoup& soup, int n, float reach, unsigned seed) {
  SeedRand(seed);
  std::vector<TestRay> rays(n);
  const int tris = soup.TriangleCount();
  for (TestRay& r : rays) {
    const int t = (NextRand() * (kRandMax + 1) + NextRand()) % tris;
    const VERTEX3D& a = soup.m_Corners[3 * t];
    const VERTEX3D& b = soup.m_Corners[3 * t + 1];
    const VERTEX3D& c = soup.m_Corners[3 * t + 2];
    float u = Uniform(), v = Uniform();
    if (u + v > 1) {
      u = 1 - u;
      v = 1 - v;
    }
    VERTEX3D normal = (b - a) ^ (c - b);
    normal.normalize();
    VERTEX3D d(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    d.normalize();
    if (d * normal < 0) d = -d;
    r.from = a + (b - a) * u + (c - a) * v + normal * 0.001f;
    r.to = r.from + d * reach;
  }
  return rays;
}

inline void SoupBounds(const CKdTriangleSoup& soup, VERTEX3D& lo, VERTEX3D& hi) {
  lo = VERTEX3D(1e30f, 1e30f, 1e30f);
  hi = -lo;
  for (const VERTEX3D& p : soup.m_Corners) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
}

}  // namespace ray_scenes
