// Vertex welding: a table of meshes with their known vertex counts, the
// corner order kept, chunk borders that do not depend on the machine, and
// the order of the welded vertices.

#include "exchange/VertexWeld.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>

namespace {

struct Mesh {
  std::vector<VERTEX3D> positions;
  std::vector<VERTEX3D> normals;
  std::vector<VERTEX2D> uvs;
  std::vector<std::array<float, 4>> weights;
  std::vector<std::array<int32_t, 4>> joints;

  WeldInput Input() const {
    WeldInput in;
    in.positions = positions.empty() ? nullptr : positions.data();
    in.normals = normals.empty() ? nullptr : normals.data();
    in.texCoords = uvs.empty() ? nullptr : uvs.data();
    in.weights = weights.empty() ? nullptr : weights.data();
    in.joints = joints.empty() ? nullptr : joints.data();
    in.corners = static_cast<int>(positions.size());
    return in;
  }
};

const float kOneUlpAboveOne = std::nextafter(1.0f, 2.0f);

// Two triangles of a unit quad (corners 0 1 2, 2 1 3), with normals and UVs.
Mesh Quad() {
  Mesh m;
  const VERTEX3D p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const VERTEX2D t[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int c : {0, 1, 2, 2, 1, 3}) {
    m.positions.push_back(p[c]);
    m.uvs.push_back(t[c]);
    m.normals.push_back({0, 0, 1});
  }
  return m;
}

Mesh Repeated(int corners, VERTEX3D p) {
  Mesh m;
  m.positions.assign(static_cast<size_t>(corners), p);
  return m;
}

}  // namespace

TEST(VertexWeld, MeshesWeldToTheirKnownVertexCounts) {
  const struct Case {
    std::string name;
    Mesh mesh;
    int vertices;
  } cases[] = {
      {"no corners", Mesh(), 0},
      {"a quad of two triangles shares its diagonal", Quad(), 4},
      {"a texture seam along the diagonal splits it",
       [] {
         Mesh m = Quad();
         m.uvs[3] = {0.5f, 1};  // the second triangle's copy of corner 2
         m.uvs[4] = {1, 0.5f};  // and of corner 1
         return m;
       }(),
       6},
      {"a normal seam splits one shared corner",
       [] {
         Mesh m = Quad();
         m.normals[4] = {0, 0, -1};
         return m;
       }(),
       5},
      {"zero and negative zero are the same value",
       [] {
         Mesh m = Quad();
         m.positions[3] = {-0.0f, 1, -0.0f};
         m.normals[3] = {-0.0f, -0.0f, 1};
         return m;
       }(),
       4},
      {"one unit in the last place is a different vertex",
       [] {
         Mesh m = Quad();
         m.positions[4] = {kOneUlpAboveOne, 0, 0};
         return m;
       }(),
       5},
      {"a degenerate triangle is one vertex", Repeated(3, {2, 2, 2}), 1},
      {"a triangle with two equal corners is two", [] {
         Mesh m = Repeated(3, {2, 2, 2});
         m.positions[2] = {3, 2, 2};
         return m;
       }(), 2},
      {"without normals and coordinates weights and joints decide",
       [] {
         Mesh m = Repeated(6, {1, 1, 1});
         m.weights = {{1, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}};
         m.joints = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};
         return m;
       }(),
       3},
      {"2,500 equal corners: one vertex per chunk of 1,000", Repeated(2500, {1, 2, 3}), 3},
  };
  for (const Case& c : cases) {
    WeldOutput out;
    const WeldInput in = c.mesh.Input();
    EXPECT_EQ(WeldVertices(in, out), c.vertices) << c.name;
    ASSERT_EQ(out.indices.size(), c.mesh.positions.size()) << c.name;
    EXPECT_EQ(out.positions.size(), static_cast<size_t>(c.vertices)) << c.name;
    EXPECT_EQ(out.normals.size(), c.mesh.normals.empty() ? 0u : static_cast<size_t>(c.vertices)) << c.name;
    EXPECT_EQ(out.texCoords.size(), c.mesh.uvs.empty() ? 0u : static_cast<size_t>(c.vertices)) << c.name;
    EXPECT_EQ(out.weights.size(), c.mesh.weights.empty() ? 0u : static_cast<size_t>(c.vertices)) << c.name;
    // Every corner still reads its own values: triangles stay as they were.
    for (size_t i = 0; i < c.mesh.positions.size(); ++i) {
      const uint32_t v = out.indices[i];
      ASSERT_LT(v, out.positions.size()) << c.name;
      EXPECT_EQ(out.positions[v], c.mesh.positions[i]) << c.name << " corner " << i;
      if (!c.mesh.uvs.empty()) {
        EXPECT_EQ(out.texCoords[v], c.mesh.uvs[i]) << c.name << " corner " << i;
      }
      if (!c.mesh.joints.empty()) {
        EXPECT_EQ(out.joints[v], c.mesh.joints[i]) << c.name << " corner " << i;
      }
    }
  }
}

TEST(VertexWeld, ChunkBordersDoNotDependOnTheTeam) {
  // 4,000 corners: the corners at 10 and 3,010 are equal but lie in chunks
  // 0 and 3, so they stay two vertices with any number of threads.
  Mesh m;
  for (int i = 0; i < 4000; ++i) m.positions.push_back({static_cast<float>(i), 0, 0});
  m.positions[3010] = m.positions[10];
  WeldOutput all, one;
  const int threads = omp_get_max_threads();
  EXPECT_EQ(WeldVertices(m.Input(), all), 4000);
  omp_set_num_threads(1);
  EXPECT_EQ(WeldVertices(m.Input(), one), 4000);
  omp_set_num_threads(threads);
  EXPECT_EQ(all.indices, one.indices);
  EXPECT_NE(all.indices[10], all.indices[3010]);
  // Chunk 3 begins after the 3,000 vertices of the chunks before it, with
  // its smallest position (corner 3,010's) first.
  EXPECT_EQ(all.indices[3010], 3000u);
  EXPECT_EQ(all.indices[3000], 3001u);
}

TEST(VertexWeld, VerticesOfAChunkComeInAttributeOrderPositionFirst) {
  Mesh m;
  m.positions = {{2, 0, 0}, {1, 5, 0}, {1, 0, 0}, {1, 0, 0}};
  m.uvs = {{0, 0}, {0, 0}, {0.5f, 0}, {0.25f, 0}};
  m.joints = {{0, 0, 0, 0}, {0, 0, 0, 0}, {-1, 0, 0, 0}, {1, 0, 0, 0}};
  WeldOutput out;
  ASSERT_EQ(WeldVertices(m.Input(), out), 4);
  // (1,0,0) uv 0.25, (1,0,0) uv 0.5, (1,5,0), (2,0,0): the texture coordinate
  // decides before the joints.
  EXPECT_EQ(out.indices, (std::vector<uint32_t>{3, 2, 1, 0}));
  // Joints compare as signed numbers.
  m.uvs[3] = m.uvs[2];
  ASSERT_EQ(WeldVertices(m.Input(), out), 4);
  EXPECT_EQ(out.joints[0][0], -1);
  EXPECT_EQ(out.joints[1][0], 1);
}
