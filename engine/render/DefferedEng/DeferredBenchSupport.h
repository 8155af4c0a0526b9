#pragma once
// What the renderer's benchmarks share: one engine with an offscreen GL
// context for the whole process, and a flat grid of squares.

#include <cstdlib>
#include <string>

#include "api/EngineRoot.h"
#include "foundation/core/MemManager.h"
#include "platform/Paths.h"
#include "render/FrameBufferObject.h"
#include "render/GLContext.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace deferred_bench {

struct Engine {
  Engine() {
    std::string folder = GetTempFolder() + "deferred-bench-XXXXXX";
    if (!mkdtemp(folder.data())) folder = GetTempFolder();
    manager = new CMemManager(folder + "/");
    CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
    parts.makeMemManager = false;
    parts.pluginFolder = folder;
    root = new CTirvaneEngine(nullptr, std::move(parts));
    context = dynamic_cast<CGLContext*>(root->GetXContext());
    if (context) context->CreateOffscreenContext(0, 0);
  }
  CMemManager* manager;
  CTirvaneEngine* root;
  CGLContext* context;
};

inline Engine& TheEngine() {
  static Engine* engine = new Engine();  // lives to the end of the process
  return *engine;
}

// An 8-bit colour target with a depth buffer (with stencil unless asked
// not to), for a benchmark to draw into between fbo.Begin(target) and End.
struct FrameTarget {
  FrameTarget(int width, int height, bool stencil = true) : target(width, height) {
    colour = CreateFrameBufferTexture({GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, width, height);
    target.SetAttachment(GL_COLOR_ATTACHMENT0, colour.get());
    target.SetDepthBuffer(new CDepthBuffer(stencil));
  }
  ref_pointer<SGTextureImage> colour;
  CRenderTarget target;
  CFrameBufferObject fbo;
};

// Two triangles per cell of a grid of (cells + 1)^2 vertices laid out row
// by row.
inline void AddGridTriangles(SGGeometryTri& g, int cells) {
  const uint32_t row = static_cast<uint32_t>(cells + 1);
  for (uint32_t j = 0; j < static_cast<uint32_t>(cells); ++j)
    for (uint32_t i = 0; i < static_cast<uint32_t>(cells); ++i) {
      const uint32_t a = j * row + i;
      g.Indices().insert(g.Indices().end(), {a, a + 1, a + row + 1, a, a + row + 1, a + row});
    }
}

// The rectangle [-s, s]^2 at z as cells x cells squares facing +z.
inline ref_pointer<SGGeometryTri> Grid(float s, float z, int cells) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      g->Vertices().push_back({-s + 2 * s * i / cells, -s + 2 * s * j / cells, z});
      g->Normals().push_back({0, 0, 1});
    }
  AddGridTriangles(*g, cells);
  g->ReBuildBoundBox();
  return g;
}

}  // namespace deferred_bench
