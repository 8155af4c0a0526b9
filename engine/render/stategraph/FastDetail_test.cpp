// The fast frame's coarser copies: clustering keeps the surface a grid
// covers, and a fast frame of a far, finely divided model draws fewer
// triangles with the picture of the full frame.

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>

#include "render/DefferedEng/DeferredRenderer.h"
#include "render/stategraph/FastDetail.h"
#include "render/stategraph/StateGraphTestSupport.h"

using namespace stategraph_test;
using namespace RavelStateGraph;

namespace {

// Signed area (seen from +z) of the triangles, and whether every index is a vertex.
double SignedArea(SGGeometryTri& g, const std::vector<uint32_t>& indices, bool& inRange) {
  double area = 0.0;
  inRange = true;
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    if (indices[t] >= g.Vertices().size() || indices[t + 1] >= g.Vertices().size() ||
        indices[t + 2] >= g.Vertices().size()) {
      inRange = false;
      continue;
    }
    const VERTEX3D a = g.Vertices()[indices[t]], b = g.Vertices()[indices[t + 1]], c = g.Vertices()[indices[t + 2]];
    area += 0.5 * ((b - a) ^ (c - a)).z;
  }
  return area;
}

// A 10 x 10 grid of 20 x 20 cells clustered into cells of several sizes,
// dividing the square evenly or not: its outline stays, so the triangles
// left cover the same square (signed area 100), with far fewer of them.
TEST(ClusteredIndices, KeepTheSquareAGridCoversWithFewerTriangles) {
  ref_pointer<SGGeometryTri> grid = Quad(0, 0, 10, 10, 0, 20);
  struct Case {
    float cell;
    size_t most;  // triangles at most
  } cases[] = {{0.25f, 800}, {1.0f, 400}, {2.0f, 150}, {3.0f, 100}, {5.0f, 40}};
  for (const Case& c : cases) {
    const std::vector<uint32_t> indices = ClusteredIndices(*grid, c.cell);
    bool inRange = false;
    EXPECT_NEAR(SignedArea(*grid, indices, inRange), 100.0, 1e-3) << "cell " << c.cell;
    EXPECT_TRUE(inRange) << "cell " << c.cell;
    EXPECT_LE(indices.size() / 3, c.most) << "cell " << c.cell;
    EXPECT_GT(indices.size(), 0u) << "cell " << c.cell;
  }
  // Cells smaller than the grid's keep every triangle.
  EXPECT_EQ(ClusteredIndices(*grid, 0.25f).size(), grid->Indices().size());
  EXPECT_TRUE(ClusteredIndices(*grid, 0.0f).empty());
}

class FastDetailFrame : public RenderSceneTest {};

// 20 x 20 parts of 512 triangles each (too many to be merged), seen from
// high above (a cell of a part under a pixel wide): the fast frame draws
// them from coarser copies, far fewer triangles, with the full frame's
// picture.
TEST_F(FastDetailFrame, FarPartsDrawFewerTrianglesWithTheFullFramesPicture) {
  constexpr int kSize = 96, kParts = 20;
  ref_pointer<SceneData> scene = NewScene();
  scene->GetShaderManager()->SetEffectsOn(false);  // the forward full frame
  LookDown(*scene, 200.0f);
  ref_pointer<SGAdvanceMaterial> part = Material(0.8f, 0.6f, 0.4f);
  for (int j = 0; j < kParts; ++j) {
    for (int i = 0; i < kParts; ++i) {
      const float x = (i - kParts / 2) * 5.0f, y = (j - kParts / 2) * 5.0f;
      scene->GetRoot()->AddChild(Renderable(Quad(x, y, x + 5.0f, y + 5.0f, 0, 16).get(), part.get()).get());
    }
  }
  Rebuild(*scene);
  TirvaneEngineAPI::IShaderState state = StateOf(*scene, kSize, kSize);
  CDeferredRenderer renderer(s_context, 0);
  renderer.SetLitFastFrame(false);
  GLuint query = 0;
  glGenQueries(1, &query);
  auto frame = [&](bool fast, GLuint64& triangles) {
    Offscreen target(kSize, kSize);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    if (fast) {
      renderer.RenderFast(state, *scene);
    } else {
      renderer.BeginFrame(state, *scene);
      renderer.Render(state, *scene);
      renderer.EndFrame();
    }
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &triangles);
    return target.Pixels();
  };
  GLuint64 fastTriangles = 0, fullTriangles = 0;
  const std::vector<uint8_t> fast = frame(true, fastTriangles), full = frame(false, fullTriangles);
  glDeleteQueries(1, &query);
  EXPECT_GE(fullTriangles, static_cast<GLuint64>(kParts * kParts * 512));
  EXPECT_LT(fastTriangles * 3, fullTriangles) << "the far parts are drawn coarser";
  ASSERT_EQ(fast.size(), full.size());
  size_t differing = 0, covered = 0;
  for (size_t p = 0; p < fast.size(); p += 4) {
    covered += full[p] != 0;
    differing += std::abs(fast[p] - full[p]) + std::abs(fast[p + 1] - full[p + 1]) + std::abs(fast[p + 2] - full[p + 2]) > 6;
  }
  EXPECT_GT(covered, static_cast<size_t>(kSize * kSize / 3));
  EXPECT_LE(differing, static_cast<size_t>(kSize * kSize / 200)) << "pixels that differ";
}

}  // namespace
