// The deferred lighting effects on the headless driver at 1280 x 720.
//
// Sun pass: the sun effect with cascaded shadows (four-tap filter), fog and
// ambient occlusion over a G-buffer of four float targets; light pass: one
// point light added over the same G-buffer. Both beside the reference: a
// full-screen pass that copies one float target (glFinish after each pass).

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdio>
#include <vector>

#include "render/DefferedEng/ShaderClass/ShaderDeferred.h"
#include "render/GLContext.h"
#include "render/IShaderState.h"
#include "render/effects/EffectTestSupport.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "testing/BenchmarkTimes.h"

namespace {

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

// Four float targets of a plausible G-buffer: up normals at depths 40..80.
struct GBuffer {
  ref_pointer<SGTextureImage> images[4];
  GBuffer() {
    std::vector<float> data[4];
    for (auto& d : data) d.resize(size_t(kWidth) * kHeight * 4);
    for (size_t p = 0; p < size_t(kWidth) * kHeight; ++p) {
      const float depth = 40.0f + 40.0f * float(p % kWidth) / kWidth;
      const float values[4][4] = {{-160.0f + 12.0f, -160.0f + 25.0f, -64.0f, -64.0f},
                                  {0.1f, 0.1f, 0.1f, 1.0f},
                                  {0.0f, 0.0f, 0.5f, 0.5f},
                                  {0.0f, 0.0f, float(int(depth)) / 2048.0f, depth - float(int(depth))}};
      for (int i = 0; i < 4; ++i) std::copy(values[i], values[i] + 4, data[i].begin() + long(p * 4));
    }
    for (int i = 0; i < 4; ++i) {
      images[i] = new SGTextureImage(true, GL_TEXTURE_2D);
      images[i]->BuildAsFrameBuffer(kWidth, kHeight, GL_RGBA32F, GL_RGBA, GL_FLOAT, false);
      glBindTexture(GL_TEXTURE_2D, images[i]->GetID());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, data[i].data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
};
GBuffer& TheGBuffer() {
  static GBuffer* g = new GBuffer();
  return *g;
}

void DrawQuadWithRays(const TirvaneEngineAPI::IShaderState& view) {
  const std::array<VERTEX3D, 5> rays = view.GetViewCorners(10.0f);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  glBegin(GL_QUADS);
  for (int k = 0; k < 4; ++k) {
    glMultiTexCoord2f(GL_TEXTURE0, (corners[k][0] + 1) * 0.5f, (corners[k][1] + 1) * 0.5f);
    glMultiTexCoord3f(GL_TEXTURE1, rays[k + 1].x, rays[k + 1].y, rays[k + 1].z);
    glVertex2f(corners[k][0], corners[k][1]);
  }
  glEnd();
}

void Pass(benchmark::State& state, IShaderFx& fx, bool additive) {
  TirvaneEngineAPI::IShaderState view = ViewState();
  effect_test::FloatTarget target(kWidth, kHeight, 1);
  if (additive) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
  }
  // The first draw compiles the driver's variant of the program.
  fx.SetPassState();
  DrawQuadWithRays(view);
  fx.ReSetPassState();
  glFinish();
  for (auto _ : state) {
    fx.SetPassState();
    DrawQuadWithRays(view);
    fx.ReSetPassState();
    glFinish();
  }
  glDisable(GL_BLEND);
}

void BM_SunPass(benchmark::State& state) {
  Context();
  GBuffer& g = TheGBuffer();
  const uint32_t mask = SunStateBit::kSunLight | SunStateBit::kShadowMap | SunStateBit::kShadowPCF |
                        SunStateBit::kFog | SunStateBit::kSSAO;
  ref_pointer<CShaderDeffSunLight> fx = new CShaderDeffSunLight(mask, &Context(), nullptr);
  fx->CreateShader();
  TirvaneEngineAPI::IShaderState view = ViewState();
  fx->UpdateGlobalParam(view, MATH_LIB::Matrixd());
  fx->BindGBuffer(g.images[0].get(), g.images[1].get(), g.images[3].get(), g.images[2].get());
  fx->UseSampler("SamplerSSAONmDe", g.images[3]->GetID());
  Pass(state, *fx, false);
}

void BM_LightPass(benchmark::State& state) {
  Context();
  GBuffer& g = TheGBuffer();
  ref_pointer<CShaderDeffLight> fx = new CShaderDeffLight(LightStateBit::kPoint, &Context(), nullptr);
  fx->CreateShader();
  TirvaneEngineAPI::IShaderState view = ViewState();
  fx->UpdateGlobalParam(view, MATH_LIB::Matrixd());
  fx->BindGBuffer(g.images[0].get(), g.images[1].get(), g.images[3].get(), g.images[2].get());
  fx->SetVector("m_LightPosInView", 0.0f, 0.0f, -50.0f, 0.0f);
  fx->SetFloat("m_range", 100.0f);
  Pass(state, *fx, true);
}

void BM_ScreenCopyReference(benchmark::State& state) {
  Context();
  GBuffer& g = TheGBuffer();
  ref_pointer<effect_test::TextEffect> fx = new effect_test::TextEffect(
      "varying vec2 uv;\nuniform sampler2D src;\nsampler_state src { filter = nearest; wrap = clamp; }\n"
      "#ifdef TIRVANE_VERTEX\nvoid vs() { gl_Position = gl_Vertex; uv = gl_MultiTexCoord0.xy; }\n#endif\n"
      "#ifdef TIRVANE_FRAGMENT\nvoid ps() { gl_FragData[0] = texture2D(src, uv); }\n#endif\n"
      "technique Copy { pass p0 { vertex = vs; fragment = ps; } }\n");
  fx->CreateShader();
  fx->UseSampler("src", g.images[1]->GetID());
  Pass(state, *fx, false);
}

BENCHMARK(BM_SunPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenCopyReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  std::printf("sun pass (shadows, filter, fog, occlusion) at 1280 x 720: %.2f x a full-screen copy\n",
              r.Ratio("BM_SunPass", "BM_ScreenCopyReference"));
  std::printf("point-light pass at 1280 x 720: %.2f x a full-screen copy\n",
              r.Ratio("BM_LightPass", "BM_ScreenCopyReference"));
  return 0;
}
