// The fast frame's coarser copies: clustering keeps the surface a grid
// covers, and a fast frame of a far, finely divided model draws fewer
// triangles with the picture of the full frame.

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <limits>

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

// A grid's own triangles against a clustered copy: a flat grid with
// coordinates linear over it departs from nothing, a curved one by more the
// coarser the cells, and coordinates that jump, or cannot be compared, are
// told.
TEST(ClusteredError, MeasuresTheDepartureFromTheSurfaceAndItsCoordinates) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  auto curved = [](float amplitude) {
    ref_pointer<SGGeometryTri> g = Quad(0, 0, 10, 10, 0, 20);
    for (VERTEX3D& v : g->Vertices()) v.z = amplitude * std::sin(v.x * 0.6f);
    return g;
  };
  ref_pointer<SGGeometryTri> seam = Quad(0, 0, 10, 10, 0, 20);
  for (size_t v = 0; v < seam->Vertices().size(); ++v) {
    if (seam->Vertices()[v].x >= 5.0f) seam->DiffuseCoords()[v].x += 0.5f;
  }
  ref_pointer<SGGeometryTri> unlit = Quad(0, 0, 10, 10, 0, 20);
  unlit->AddBakeInfo(new BakeInfo({}, static_cast<int>(unlit->Vertices().size()), BAKE_INFO_LIGHTMAP));
  struct Case {
    const char* what;
    ref_pointer<SGGeometryTri> geometry;
    float cell;
    float distanceAtLeast, distanceAtMost, diffuseAtLeast, diffuseAtMost, lightmapTexels;
  } cases[] = {
      {"flat", Quad(0, 0, 10, 10, 0, 20), 2.0f, 0.0f, 1e-5f, 0.0f, 1e-5f, 0.0f},
      {"curved, fine cells", curved(0.5f), 1.0f, 0.005f, 0.1f, 0.0f, 0.05f, 0.0f},
      {"curved, coarse cells", curved(0.5f), 4.0f, 0.1f, 1.0f, 0.0f, 0.2f, 0.0f},
      {"coordinates that jump", seam, 2.0f, 0.0f, 1e-5f, 0.1f, 1.0f, 0.0f},
      {"a lightmap of no size", unlit, 2.0f, 0.0f, 1e-5f, 0.0f, 1e-5f, kInf},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> sources, kept;
    const std::vector<uint32_t> indices = ClusteredIndices(*c.geometry, c.cell, &sources, &kept);
    ASSERT_EQ(sources.size() * 3, indices.size()) << c.what;
    ASSERT_EQ(kept.size(), c.geometry->Vertices().size()) << c.what;
    ASSERT_LT(indices.size(), c.geometry->Indices().size()) << c.what;
    const ClusterError error = ClusteredError(*c.geometry, indices, sources, kept);
    EXPECT_GE(error.distance, c.distanceAtLeast) << c.what;
    EXPECT_LE(error.distance, c.distanceAtMost) << c.what;
    EXPECT_GE(error.diffuse, c.diffuseAtLeast) << c.what;
    EXPECT_LE(error.diffuse, c.diffuseAtMost) << c.what;
    EXPECT_EQ(error.lightmapTexels, c.lightmapTexels) << c.what;
  }
}

class FastDetailFrame : public RenderSceneTest {
 protected:
  // The fast and the full frame of the scene from its camera: their pictures
  // and the triangles each drew.
  struct Frames {
    std::vector<uint8_t> fast, full;
    GLuint64 fastTriangles = 0, fullTriangles = 0;
  };
  static Frames Draw(SceneData& scene, int size) {
    TirvaneEngineAPI::IShaderState state = StateOf(scene, size, size);
    CDeferredRenderer renderer(s_context, 0);
    renderer.SetLitFastFrame(false);
    GLuint query = 0;
    glGenQueries(1, &query);
    auto frame = [&](bool fast, GLuint64& triangles) {
      Offscreen target(size, size);
      glBeginQuery(GL_PRIMITIVES_GENERATED, query);
      if (fast) {
        renderer.RenderFast(state, scene);
      } else {
        renderer.BeginFrame(state, scene);
        renderer.Render(state, scene);
        renderer.EndFrame();
      }
      glEndQuery(GL_PRIMITIVES_GENERATED);
      glGetQueryObjectui64v(query, GL_QUERY_RESULT, &triangles);
      return target.Pixels();
    };
    Frames frames;
    frames.fast = frame(true, frames.fastTriangles);
    frames.full = frame(false, frames.fullTriangles);
    glDeleteQueries(1, &query);
    return frames;
  }
  // Pixels whose colour differs by more than a rounding, and pixels covered.
  static std::pair<size_t, size_t> Differing(const Frames& frames) {
    size_t differing = 0, covered = 0;
    for (size_t p = 0; p < frames.fast.size(); p += 4) {
      const uint8_t* a = &frames.fast[p];
      const uint8_t* b = &frames.full[p];
      covered += b[0] != 0;
      differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 6;
    }
    return {differing, covered};
  }
};

// Parts of 512 triangles each seen from close above (a few in view): their
// cells are many pixels wide, yet flat parts depart from nothing and draw
// from their coarsest copies with the full frame's picture; curved ones,
// whose copies would depart by pixels, keep their triangles.
TEST_F(FastDetailFrame, NearFlatPartsDrawCoarserNearCurvedOnesDoNot) {
  constexpr int kSize = 96, kParts = 10;
  for (const float amplitude : {0.0f, 0.6f}) {
    ref_pointer<SceneData> scene = NewScene();
    scene->GetShaderManager()->SetEffectsOn(false);  // the forward full frame
    LookDown(*scene, 2.5f);
    ref_pointer<SGAdvanceMaterial> part = Material(0.8f, 0.6f, 0.4f);
    for (int j = 0; j < kParts; ++j) {
      for (int i = 0; i < kParts; ++i) {
        const float x = (i - kParts / 2) * 2.0f, y = (j - kParts / 2) * 2.0f;
        ref_pointer<SGGeometryTri> quad = Quad(x, y, x + 2.0f, y + 2.0f, 0, 16);
        for (VERTEX3D& v : quad->Vertices()) v.z = amplitude * std::sin(v.x * 3.0f);
        scene->GetRoot()->AddChild(Renderable(quad.get(), part.get()).get());
      }
    }
    Rebuild(*scene);
    const Frames frames = Draw(*scene, kSize);
    EXPECT_GE(frames.fullTriangles, static_cast<GLuint64>(4 * 512)) << "amplitude " << amplitude;
    if (amplitude == 0.0f) {
      EXPECT_LT(frames.fastTriangles * 3, frames.fullTriangles) << "flat parts are drawn coarser";
      const auto [differing, covered] = Differing(frames);
      EXPECT_GT(covered, static_cast<size_t>(kSize * kSize / 2));
      EXPECT_LE(differing, static_cast<size_t>(kSize * kSize / 200)) << "pixels that differ";
    } else {
      // (Only the farthest in view may draw coarser.)
      EXPECT_GT(frames.fastTriangles * 10, frames.fullTriangles * 9) << "curved parts keep their triangles";
    }
  }
}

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
  const Frames frames = Draw(*scene, kSize);
  EXPECT_GE(frames.fullTriangles, static_cast<GLuint64>(kParts * kParts * 512));
  EXPECT_LT(frames.fastTriangles * 3, frames.fullTriangles) << "the far parts are drawn coarser";
  ASSERT_EQ(frames.fast.size(), frames.full.size());
  const auto [differing, covered] = Differing(frames);
  EXPECT_GT(covered, static_cast<size_t>(kSize * kSize / 3));
  EXPECT_LE(differing, static_cast<size_t>(kSize * kSize / 200)) << "pixels that differ";
}

}  // namespace
