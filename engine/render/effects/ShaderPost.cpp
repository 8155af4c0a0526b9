// The full-screen post effects (declared in ShaderPost.h).
#include "render/effects/ShaderPost.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr long kFail = static_cast<long>(static_cast<int32_t>(0x80004005));

}  // namespace

std::vector<float> DownsampleWeights(float radius, int ss) {
  const float reach = std::clamp(static_cast<float>(ss) * radius, 0.0f, static_cast<float>(kDownsampleMaxReach));
  const int d = static_cast<int>(reach);
  std::vector<float> w(static_cast<size_t>(2 * d + 1), 0.0f);
  float sum = 0.0f;
  for (int j = -d; j <= d; ++j) {
    if (j == 0) continue;
    const float e = static_cast<float>((std::abs(j) - 1) / ss) + 0.5f;
    w[static_cast<size_t>(j + d)] = 1.0f / (e * e * e);
    sum += w[static_cast<size_t>(j + d)];
  }
  if (sum > 0.0f)
    for (float& v : w) v /= sum;
  return w;
}

CShaderPostBase::CShaderPostBase(ShaderTypes type, uint32_t mask, TirvaneEngineAPI::IXContext* context,
                                 const char* name)
    : IShaderFx(type, mask, context), m_Name(name) {}

long CShaderPostBase::BuildShader(const std::string& source) {
  long hr = CompileEffect(source, m_Name);
  if (!HasEffect()) return kFail;
  if (!CurrentTechnique()) {
    if (GetType() == SHADER_STAR)
      std::printf("%s: No valid technique %s \n", m_Name, "Star");
    else
      std::printf("%s: No valid technique\n", m_Name);
    return kFail;
  }
  SetBuilt();
  return hr;
}

CShaderGaussBlur::CShaderGaussBlur(uint32_t mask, TirvaneEngineAPI::IXContext* context)
    : CShaderPostBase(SHADER_GAUSS_BLUR, mask, context, "ShaderGaussBlur.cpp") {}

long CShaderGaussBlur::GenerateSource(std::string& out) {
  if (GetStateMask() & 0x1) out.append("#define GaussBlurTypeV true\n");
  if (GetStateMask() & 0x2) out.append("#define GaussBlurTypeH true\n");
  IncludeShaderHeader(ShaderResource::kGaussBlur, out);
  return 0;
}

CShaderLightCollection::CShaderLightCollection(uint32_t mask, TirvaneEngineAPI::IXContext* context)
    : CShaderPostBase(SHADER_LIGHT_COLLECTION, mask, context, "ShaderLightCollection.cpp") {}

long CShaderLightCollection::GenerateSource(std::string& out) {
  if (GetStateMask() & 0x1) out.append("#define bUseAdaptive true\n");
  IncludeShaderHeader(ShaderResource::kLightCollection, out);
  return 0;
}

CShaderStar::CShaderStar(uint32_t mask, TirvaneEngineAPI::IXContext* context)
    : CShaderPostBase(SHADER_STAR, mask, context, "ShaderStar.cpp") {}

long CShaderStar::GenerateSource(std::string& out) {
  if (GetStateMask() & 0x1) out.append("#define bUseStar true\n");
  if (GetStateMask() & 0x2) out.append("#define bUseNMerge true\n");
  IncludeShaderHeader(ShaderResource::kStar, out);
  return 0;
}

CShaderDownsample::CShaderDownsample(uint32_t mask, TirvaneEngineAPI::IXContext* context)
    : CShaderPostBase(SHADER_DOWNSAMPLE, mask, context, "ShaderDownsample.cpp") {}

long CShaderDownsample::GenerateSource(std::string& out) {
  out.append("#define TIRVANE_APP 1\n");
  const uint32_t mask = GetStateMask();
  if (mask & 0x1)
    out.append("#define bSimple\n");
  else if (mask & 0x2)
    out.append("#define bFilter_Horizontal\n");
  else if (mask & 0x4)
    out.append("#define bFilter_Verical\n");
  IncludeShaderHeader(ShaderResource::kDownsample, out);
  return 0;
}

int CShaderDownsample::UpdateParam(float filterRadius, int ss, int width, int height) {
  if (!IsBuilt() || (GetStateMask() & 0x1)) return 0;
  SetVector("InputRect", static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f);
  SetFloat("ss", static_cast<float>(ss));
  SetFloat("filterradius", filterRadius);
  const std::vector<float> w = DownsampleWeights(filterRadius, ss);
  const int count = std::min(static_cast<int>(w.size()), ParameterSize("weights"));
  SetFloats("weights", w.data(), count);
  return count;
}

CShaderDOF::CShaderDOF(TirvaneEngineAPI::IXContext* context)
    : CShaderPostBase(SHADER_DOF, 0, context, "ShaderDOF.cpp") {}

long CShaderDOF::GenerateSource(std::string& out) {
  out.append("#define TIRVANE_APP 1\n");
  IncludeShaderHeader(ShaderResource::kParamsDef, out);
  IncludeShaderHeader(ShaderResource::kDOFFactor, out);
  return 0;
}

CShaderStereo::CShaderStereo(TirvaneEngineAPI::IXContext* context)
    : CShaderPostBase(SHADER_STEREO, 0, context, "ShaderStereo.cpp") {}

long CShaderStereo::GenerateSource(std::string& out) {
  IncludeShaderHeader(ShaderResource::kStereo, out);
  return 0;
}
