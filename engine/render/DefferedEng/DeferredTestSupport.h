#pragma once
// Test support of the deferred frame: stand-in sun, sky and light effects.
// The sun writes the diffuse red and green read back from the G-buffer,
// the sky plain blue, each light adds 0.25 green.

#include <map>
#include <string>
#include <utility>

#include "render/DefferedEng/SubProcessors/DeferredPassFx.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/effects/ShaderFx.h"

namespace deferred_test {

constexpr const char* kStandInText =
    "uniform sampler2D SamplerDiAlSpSh;\n"
    "sampler_state SamplerDiAlSpSh { filter = nearest; wrap = clamp; }\n"
    "#ifdef TIRVANE_VERTEX\n"
    "void vs() { gl_Position = ftransform(); gl_TexCoord[0] = gl_MultiTexCoord0; }\n"
    "#endif\n"
    "#ifdef TIRVANE_FRAGMENT\n"
    // The diffuse red and green as the G-buffer packs them.
    "void sun() {\n"
    "  float rg = texture2D(SamplerDiAlSpSh, gl_TexCoord[0].xy).x / 32.0;\n"
    "  gl_FragColor = vec4(floor(rg) / 32.0 + 0.5, fract(rg), 0.0, 1.0);\n"
    "}\n"
    "void sky() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n"
    "void light() { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0) + vec4(0.0, 0.25, 0.0, 0.0); }\n"
    "#endif\n";

// A full-screen effect of the stand-in text with one fragment program.
class StandIn : public IShaderFx, public IDeferredPassFx {
 public:
  StandIn(ShaderTypes type, uint32_t mask, std::string fragment)
      : IShaderFx(type, mask, nullptr), m_Fragment(std::move(fragment)) {}
  long GenerateSource(std::string& out) override {
    out = std::string(kStandInText) + "technique T { pass p { vertex = vs; fragment = " + m_Fragment + "; } }\n";
    return 0;
  }
  long BuildShader(const std::string& source) override {
    const long hr = CompileEffect(source, "stand-in");
    if (CurrentTechnique()) SetBuilt();
    return hr;
  }
  void UpdateGlobalParam(TirvaneEngineAPI::IShaderState&, MATH_LIB::Matrixd) override { ++updates; }
  void BindGBuffer(SGTextureImage* diAlSpSh, SGTextureImage*, SGTextureImage*, SGTextureImage*) override {
    UseSampler("SamplerDiAlSpSh", diAlSpSh ? diAlSpSh->GetID() : 0);
  }
  void UpdateLightParam(IAttatchInc*, MATH_LIB::Matrixd) override { ++lights; }

  int updates = 0;
  int lights = 0;

 private:
  std::string m_Fragment;
};

// The stand-ins by kind and mask, made and built on first request; none
// for the post kinds, which the passes then make of their own.
inline IShaderFx* StandInFor(std::map<std::pair<unsigned, uint32_t>, ref_pointer<StandIn>>& cache, unsigned kind,
                             uint32_t mask) {
  if (kind != SHADER_DEFF_SUN_LIGHT && kind != SHADER_DEFF_LIGHT) return nullptr;
  ref_pointer<StandIn>& fx = cache[{kind, mask}];
  if (!fx) {
    const char* program = kind == SHADER_DEFF_LIGHT ? "light" : (mask & 0x4000) ? "sky" : "sun";
    fx = new StandIn(static_cast<ShaderTypes>(kind), mask, program);
    fx->CreateShader();
  }
  return fx.get();
}

}  // namespace deferred_test
