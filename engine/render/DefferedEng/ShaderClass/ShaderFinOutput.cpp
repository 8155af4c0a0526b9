// The final output effect (declared in ShaderFinOutput.h).
#include "render/DefferedEng/ShaderClass/ShaderFinOutput.h"

#include <algorithm>

#include "render/IShaderState.h"

namespace {

struct DefineLine {
  uint32_t bit;
  const char* line;
};
constexpr DefineLine kDefines[] = {
    {FinOutputBit::kHDR, "#define bUseHDR true\n"},
    {FinOutputBit::kStar, "#define bUseStar true\n"},
    {FinOutputBit::kDOF, "#define bUseDOF true\n"},
    {FinOutputBit::kEnhanceEdge, "#define bUseEnhanceEdge\n"},
    {FinOutputBit::kSRAA, "#define bUseSRAA\n"},
};

constexpr int kMaxSRAASide = 2048;

}  // namespace

void SRAATargetSize(int viewportWidth, int viewportHeight, int& width, int& height) {
  width = 2 * viewportWidth;
  height = 2 * viewportHeight;
  const int larger = std::max(width, height);
  if (larger > kMaxSRAASide) {
    const double scale = static_cast<double>(kMaxSRAASide) / larger;
    // A sliver keeps one pixel, as the anti-aliasing buffer does.
    width = std::max(1, static_cast<int>(width * scale));
    height = std::max(1, static_cast<int>(height * scale));
  }
}

CShaderFinOutput::CShaderFinOutput(uint32_t mask, TirvaneEngineAPI::IXContext* context, IRenderScene* scene)
    : CShaderDeferredBase(SHADER_FIN_OUTPUT, mask, context, scene) {}

long CShaderFinOutput::BuildShader(const std::string& source) { return BuildDeferred(source, "ShaderFinOutput.cpp"); }

void CShaderFinOutput::UpdateOutputParam(TirvaneEngineAPI::IShaderState& state, MATH_LIB::Matrixd quad) {
  UpdateGlobalParam(state, quad);
  float znear = 0.0f, zfar = 0.0f;
  DepthRange(state, znear, zfar);
  UpdateAntiAliasing(state.m_ViewportWidth, state.m_ViewportHeight, znear, zfar);
}

long CShaderFinOutput::GenerateSource(std::string& out) {
  for (const DefineLine& d : kDefines)
    if (GetStateMask() & d.bit) out.append(d.line);
  out.append("#define DeferredShader \n#define TIRVANE_APP 1\n");
  for (unsigned id : {ShaderResource::kParamsDef, ShaderResource::kDeferredHeader, ShaderResource::kDofFinal,
                      ShaderResource::kFinalOutput})
    IncludeShaderHeader(id, out);
  return 0;
}

void CShaderFinOutput::UpdateAntiAliasing(int viewportWidth, int viewportHeight, float znear, float zfar) {
  if (!(GetStateMask() & FinOutputBit::kSRAA) || viewportWidth <= 0 || viewportHeight <= 0) return;
  int w = 0, h = 0;
  SRAATargetSize(viewportWidth, viewportHeight, w, h);
  SetFloat("gAADepthScale", 0.1f / (zfar - znear));
  SetFloat("gPixelW", 1.0f / static_cast<float>(viewportWidth));
  SetFloat("gPixelH", 1.0f / static_cast<float>(viewportHeight));
  SetFloat("gSubPixelW", 1.0f / static_cast<float>(w));
  SetFloat("gSubPixelH", 1.0f / static_cast<float>(h));
}

IShaderFx* NewPostShader(unsigned kind, uint32_t mask, TirvaneEngineAPI::IXContext* context, IRenderScene* scene) {
  switch (kind) {
    case SHADER_FIN_OUTPUT: return new CShaderFinOutput(mask, context, scene);
    case SHADER_GAUSS_BLUR: return new CShaderGaussBlur(mask, context);
    case SHADER_LIGHT_COLLECTION: return new CShaderLightCollection(mask, context);
    case SHADER_STAR: return new CShaderStar(mask, context);
    case SHADER_DOWNSAMPLE: return new CShaderDownsample(mask, context);
    case SHADER_DOF: return new CShaderDOF(context);
    case SHADER_STEREO: return new CShaderStereo(context);
    default: return nullptr;
  }
}
