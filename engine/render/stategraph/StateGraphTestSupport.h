#pragma once
// Fixtures of the state-graph and scene-renderer tests: an engine root whose
// rendering context is made off-screen once per test suite, scenes on it,
// small geometry, and an off-screen target to draw into and read back.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>
#include <memory>
#include <vector>

#include "GlTestContext.h"
#include "TestSupport.h"
#include "api/EngineRoot.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "render/FrameBufferObject.h"
#include "render/GLContext.h"
#include "render/IShaderState.h"
#include "render/SceneRenderParts.h"
#include "render/stategraph/SGStateGraph.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace stategraph_test {

using RGBA = std::array<int, 4>;

// n separate triangles in the unit square at z, plain arrays with normals +z.
inline ref_pointer<SGGeometryTri> Triangles(int n, float z = 0.0f) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(n);
    g->Vertices().insert(g->Vertices().end(), {{x, 0, z}, {x + 0.5f / n, 0, z}, {x, 1, z}});
  }
  g->Normals().assign(g->Vertices().size(), VERTEX3D(0, 0, 1));
  g->m_Name = "triangles";
  return g;
}

// The rectangle [x0, x1] x [y0, y1] at z facing +z, as cells x cells squares
// (2 cells^2 triangles), indexed.
inline ref_pointer<SGGeometryTri> Quad(float x0, float y0, float x1, float y1, float z = 0.0f, int cells = 1) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      const float u = static_cast<float>(i) / cells, v = static_cast<float>(j) / cells;
      g->Vertices().push_back({x0 + (x1 - x0) * u, y0 + (y1 - y0) * v, z});
      g->DiffuseCoords().push_back({u, v});
    }
  }
  g->Normals().assign(g->Vertices().size(), VERTEX3D(0, 0, 1));
  const uint32_t row = static_cast<uint32_t>(cells + 1);
  for (uint32_t j = 0; j < static_cast<uint32_t>(cells); ++j) {
    for (uint32_t i = 0; i < static_cast<uint32_t>(cells); ++i) {
      const uint32_t a = j * row + i, b = a + 1, c = a + row + 1, d = a + row;
      g->Indices().insert(g->Indices().end(), {a, b, c, a, c, d});
    }
  }
  g->m_Name = "quad";
  return g;
}

inline ref_pointer<SGAdvanceMaterial> Material(float r, float g, float b, float a = 1.0f, uint32_t features = 0) {
  ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
  m->m_Color[0] = r;
  m->m_Color[1] = g;
  m->m_Color[2] = b;
  m->m_Color[3] = a;
  m->m_FeatureMask = features;
  return m;
}

inline ref_pointer<SGRenderable> Renderable(SGGeometry* g, SGAdvanceMaterial* m) { return new SGRenderable(g, m); }

// An engine root with an off-screen rendering context, shared by the tests
// of a suite; scenes made on it file and draw for real.
class RenderSceneTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_manager = new CMemManager(testing_support::MakeTempSubdir("pages"));
    CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
    parts.makeMemManager = false;
    parts.pluginFolder = testing_support::MakeTempSubdir("plugins");
    s_engine = new CTirvaneEngine(nullptr, std::move(parts));
    s_context = dynamic_cast<CGLContext*>(s_engine->GetXContext());
    if (s_context) s_context->CreateOffscreenContext(0, 0);
  }
  static void TearDownTestSuite() {
    delete s_engine;
    s_engine = nullptr;
    s_context = nullptr;
    delete s_manager;
    s_manager = nullptr;
    // The other tests of the binary draw with the shared test context.
    testing_support::GlTestContext restore;
  }
  void SetUp() override {
    ASSERT_TRUE(s_context && s_context->IsCreated()) << "no off-screen rendering context";
    s_context->MakeCurrent();
  }

  // A scene on the engine with an empty root.
  static ref_pointer<SceneData> NewScene() {
    ref_pointer<SceneData> scene = new SceneData(s_engine, nullptr);
    scene->GetRoot()->ClearChildren();
    return scene;
  }
  static RavelStateGraph::SGStateGraph& Graph(SceneData& scene) { return *scene.GetStateGraph(); }
  // Files every instance of the tree now.
  static void Rebuild(SceneData& scene) {
    ASSERT_EQ(Graph(scene).BuildStateGraph(scene.GetRoot()), 0);
    Graph(scene).DoUpdateFlush();
  }
  // The camera on +z looking down at the origin, y up.
  static void LookDown(SceneData& scene, float height = 10.0f) {
    RenderingParam& p = scene.GetRenderingParam();
    p.CameraEye = VERTEX3D(0, 0, height);
    p.CameraCenter = VERTEX3D(0, 0, 0);
    p.CameraUp = VERTEX3D(0, 1, 0);
  }

  static inline CMemManager* s_manager = nullptr;
  static inline CTirvaneEngine* s_engine = nullptr;
  static inline CGLContext* s_context = nullptr;
};

// An RGBA8 colour target with a depth buffer, bound while it lives; a
// packed depth buffer is laid out as a window's (24 bits with stencil).
class Offscreen {
 public:
  Offscreen(int width, int height, bool packedDepth = false)
      : m_Target(width, height), m_Width(width), m_Height(height) {
    m_Colour = CreateFrameBufferTexture({GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, width, height);
    m_Target.SetAttachment(GL_COLOR_ATTACHMENT0, m_Colour.get());
    m_Target.SetDepthBuffer(new CDepthBuffer(packedDepth));
    m_bBound = m_Fbo.Begin(m_Target);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  ~Offscreen() {
    if (m_bBound) m_Fbo.End();
  }
  bool Bound() const { return m_bBound; }
  RGBA At(int x, int y) const {
    uint8_t p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }
  // Every pixel, RGBA, bottom row first.
  std::vector<uint8_t> Pixels() const {
    std::vector<uint8_t> out(static_cast<size_t>(m_Width) * m_Height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }

 private:
  ref_pointer<SGTextureImage> m_Colour;
  CRenderTarget m_Target;
  CFrameBufferObject m_Fbo;
  int m_Width, m_Height;
  bool m_bBound = false;
};

// The render state of the scene's camera on a viewport.
inline TirvaneEngineAPI::IShaderState StateOf(SceneData& scene, int width, int height) {
  TirvaneEngineAPI::IShaderState state(scene);
  state.SetViewport(0, 0, width, height);
  return state;
}

// An 8-bit channel of value v (0..1) as the fixed-function path writes it.
inline int Byte(float v) { return static_cast<int>(v * 255.0f + 0.5f); }

inline void ExpectPixel(const RGBA& p, int r, int g, int b, const char* what, int tolerance = 2) {
  EXPECT_NEAR(p[0], r, tolerance) << what;
  EXPECT_NEAR(p[1], g, tolerance) << what;
  EXPECT_NEAR(p[2], b, tolerance) << what;
}

}  // namespace stategraph_test
