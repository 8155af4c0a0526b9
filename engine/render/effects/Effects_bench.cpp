// Geometry effects on the headless driver.
//
// Variant compile: a G-buffer variant made and built afresh (first request)
// beside the cached answer of the shader manager for the same request.
//
// G-buffer pass: 1,000,000 triangles from one vertex buffer drawn through the
// G-buffer effect into four float targets at 1280 x 720 (glFinish after each
// pass), beside the reference: the same triangles drawn fixed-function into
// the same targets.

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdio>
#include <vector>

#include "render/GLContext.h"
#include "render/IShaderState.h"
#include "render/SceneRenderParts.h"
#include "render/ShaderStateMask.h"
#include "render/effects/EffectTestSupport.h"
#include "render/effects/ShaderForward.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "testing/BenchmarkTimes.h"

namespace {

namespace Bit = ShaderStateBit;
constexpr int kWidth = 1280, kHeight = 720;

CGLContext& Context() {
  static CGLContext* context = [] {
    auto* c = new CGLContext();  // lives to the end of the process
    c->CreateOffscreenContext(0, 0);
    return c;
  }();
  return *context;
}

TirvaneEngineAPI::IShaderState ViewState() {
  TirvaneEngineAPI::IShaderState state;
  state.SetViewport(0, 0, kWidth, kHeight);
  state.SetCamera({0, -60, 40}, {0, 0, 0}, {0, 0, 1});
  state.m_bFixedClipRange = true;
  state.m_FixedFar = 500.0f;
  return state;
}

// A 1000 x 500 grid of quads (1,000,000 triangles) in the plane z = 0.
struct Mesh {
  GLuint vertices = 0, indices = 0;
  GLsizei count = 0;
  Mesh() {
    const int nx = 1000, ny = 500;
    std::vector<float> v;
    v.reserve(size_t(nx + 1) * (ny + 1) * 6);
    for (int y = 0; y <= ny; ++y)
      for (int x = 0; x <= nx; ++x) v.insert(v.end(), {x * 0.1f - 50.0f, y * 0.1f - 25.0f, 0, 0, 0, 1});
    std::vector<uint32_t> i;
    i.reserve(size_t(nx) * ny * 6);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const uint32_t a = uint32_t(y * (nx + 1) + x), b = a + 1, c = a + uint32_t(nx + 1), d = c + 1;
        i.insert(i.end(), {a, b, d, a, d, c});
      }
    count = GLsizei(i.size());
    glGenBuffers(1, &vertices);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(i.size() * sizeof(uint32_t)), i.data(), GL_STATIC_DRAW);
  }
  void Draw() const {
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 24, nullptr);
    glNormalPointer(GL_FLOAT, 24, reinterpret_cast<void*>(12));
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
};
const Mesh& TheMesh() {
  static Mesh* mesh = new Mesh();
  return *mesh;
}

void BM_VariantCompileFirst(benchmark::State& state) {
  Context();
  for (auto _ : state) {
    ref_pointer<CShaderGBuffer> g =
        new CShaderGBuffer(Bit::kDiffuseMap | Bit::kNormalMap | Bit::kSpecular | Bit::kEnvMap, {}, nullptr, &Context());
    benchmark::DoNotOptimize(g->CreateShader());
  }
}

void BM_VariantCached(benchmark::State& state) {
  ref_pointer<CShaderManager> manager = new CShaderManager(&Context());
  manager->SetEffectsOn(true);
  TirvaneEngineAPI::IShaderState view = ViewState();
  const uint32_t local = Bit::kDiffuseMap | Bit::kNormalMap | Bit::kSpecular | Bit::kEnvMap;
  manager->GetForwardShader(11, local, {}, view);
  for (auto _ : state) benchmark::DoNotOptimize(manager->GetForwardShader(11, local, {}, view));
}

void GBufferPass(benchmark::State& state, bool withEffect) {
  Context();
  const Mesh& mesh = TheMesh();
  TirvaneEngineAPI::IShaderState view = ViewState();
  ref_pointer<CShaderGBuffer> g = new CShaderGBuffer(0, {}, nullptr, &Context());
  g->CreateShader();
  SGAdvanceMaterial material;
  effect_test::FloatTarget target(kWidth, kHeight, 4);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(view.GetProjectionMatrix().ptr());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view.GetViewMatrix().ptr());
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (withEffect) {
      g->UpdateGlobalState(view);
      g->UpdateMaterialState(&material);
      g->BeginPass();
      g->SetWorldMatrix(MATH_LIB::Matrixd());
    }
    mesh.Draw();
    if (withEffect) g->EndPass();
    glFinish();
  }
  glDisable(GL_DEPTH_TEST);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}
void BM_GBufferPass(benchmark::State& state) { GBufferPass(state, true); }
void BM_FixedFunctionReference(benchmark::State& state) { GBufferPass(state, false); }

BENCHMARK(BM_VariantCompileFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GBufferPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedFunctionReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  std::printf("variant compile: first request %.2f x a cached one\n",
              r.Ratio("BM_VariantCompileFirst", "BM_VariantCached") * 1000.0);
  std::printf("G-buffer pass, 1,000,000 triangles at 1280 x 720: %.2f x the fixed-function reference\n",
              r.Ratio("BM_GBufferPass", "BM_FixedFunctionReference"));
  return 0;
}
