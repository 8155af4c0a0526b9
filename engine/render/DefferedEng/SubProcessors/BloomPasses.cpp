// HDR exposure and bloom passes (declared in BloomPasses.h).

#include "render/DefferedEng/SubProcessors/BloomPasses.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/IScene.h"
#include "foundation/params/RenderingParam.h"
#include "foundation/system/Timer.h"
#include "render/DefferedEng/ShaderClass/ShaderFinOutput.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/effects/ShaderPost.h"
#include "scenegraph/GLStateScopes.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace {

// A finite value clamped to 0..limit; anything else 0.
float FiniteClamped(float v, float limit) { return std::isfinite(v) ? std::clamp(v, 0.0f, limit) : 0.0f; }

double MeanLuminance(const float* rgba, size_t texels) {
  double sum = 0.0;
  for (size_t i = 0; i < texels * 4; i += 4)
    sum += 0.27 * std::fabs(rgba[i]) + 0.67 * std::fabs(rgba[i + 1]) + 0.06 * std::fabs(rgba[i + 2]);
  return texels ? sum / static_cast<double>(texels) : 0.0;
}

bool Usable(SGTextureImage* texture) { return texture != nullptr && texture->GetID() != 0; }

// The running time of the last adaptation anywhere in the library.
struct AdaptationClock {
  double previous = 0.0;
  bool set = false;
};
AdaptationClock g_Adaptation;

}  // namespace

IShaderFx* TakePostEffect(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene, unsigned kind,
                          uint32_t mask, ref_pointer<IShaderFx>& held) {
  if (IShaderFx* cached = processor.GetEffect(scene, kind, mask)) {
    held = cached;
  } else if (!held || held->GetType() != static_cast<ShaderTypes>(kind) || held->GetStateMask() != mask ||
             !held->ProgramsLive()) {
    held = NewPostShader(kind, mask, processor.GetContext(), nullptr);
    if (held) held->CreateShader();
  }
  return held && held->IsBuilt() ? held.get() : nullptr;
}

bool DrawEffectOver(CEffectsProcessor& processor, IShaderFx& fx, SGTextureImage* target) {
  // The quarter and sixteenth images of a tiny frame are empty: nothing to draw.
  if (!Usable(target) || target->Width() <= 0 || target->Height() <= 0 ||
      !processor.BindColorTarget(target->Width(), target->Height(), target)) return false;
  const bool set = fx.SetPassState() >= 0;
  if (set) {
    CEffectsProcessor::DrawScreenQuad();
    fx.ReSetPassState();
  }
  processor.FrameBuffer().End();
  return set;
}

// ---- downsample ------------------------------------------------------------------------

CDownsample::CDownsample(int filter, int factor, int source, int destination)
    : m_Filter(filter), m_Factor(factor), m_Source(source), m_Destination(destination) {}

CDownsample::~CDownsample() = default;

std::string CDownsample::Describe() const {
  return DescribePass("CDownsample", {m_Filter, m_Factor, m_Source, m_Destination});
}

void CDownsample::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) {
  SGTextureImage* source = processor.FindTarget(m_Source);
  if (!Usable(source) || m_Factor <= 0) return;
  const int w = source->Width(), h = source->Height();
  // The effect samples 2-D textures at texel positions, so the axis filters
  // need no rectangle copy of their source.
  uint32_t variant = 1;
  int outW = w / m_Factor, outH = h / m_Factor;
  if (m_Filter == kHorizontal) {
    variant = 2;
    outH = h;
  } else if (m_Filter == kVertical) {
    variant = 4;
    outW = w;
  }
  ref_pointer<SGTextureImage> out = processor.GetSizedTarget(outW, outH, source->InternalFormat(), source->Format(),
                                                             source->DataType(), m_Destination, GL_TEXTURE_2D);
  IShaderFx* fx = TakePostEffect(processor, scene, SHADER_DOWNSAMPLE, variant, m_Effect);
  if (fx == nullptr) return;
  if (variant == 1) {
    fx->SetFloat("dx", 1.0f / static_cast<float>(w));
    fx->SetFloat("dy", 1.0f / static_cast<float>(h));
  } else if (auto* filter = dynamic_cast<CShaderDownsample*>(fx)) {
    filter->UpdateParam(1.0f, m_Factor, w, h);
  }
  fx->UseSampler("framebuffer", source->GetID());
  DrawEffectOver(processor, *fx, out.get());
}

// ---- average luminance -------------------------------------------------------------------

CLuminanceReadBack::~CLuminanceReadBack() {
  if (m_Buffer != 0 && m_Names.IsLive()) glDeleteBuffers(1, &m_Buffer);
}

bool CLuminanceReadBack::Exchange(SGTextureImage& texture, double& mean) {
  if (m_Buffer != 0 && !m_Names.IsLive()) {
    m_Buffer = 0;
    m_Capacity = 0;
    m_Pending = 0;
  }
  bool read = false;
  if (m_Pending > 0) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, m_Buffer);
    if (const auto* rgba = static_cast<const float*>(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY))) {
      mean = MeanLuminance(rgba, m_Pending);
      read = true;
      glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    m_Pending = 0;
  }
  const int w = texture.Width(), h = texture.Height();
  if (w > 0 && h > 0) {
    if (m_Buffer == 0) {
      glGenBuffers(1, &m_Buffer);
      m_Names.Renew();
    }
    const size_t texels = static_cast<size_t>(w) * static_cast<size_t>(h);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, m_Buffer);
    if (texels * 16 > m_Capacity) {
      m_Capacity = texels * 16;
      glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(m_Capacity), nullptr, GL_STREAM_READ);
    }
    {
      ScopedTextureBinding bind(texture.GetAttType(), texture.GetID());
      ScopedPixelAlignment packed;
      glGetTexImage(texture.GetAttType(), 0, GL_RGBA, GL_FLOAT, nullptr);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    m_Pending = texels;
  }
  return read;
}

std::string CCaculateAverageIllumin::Describe() const {
  return DescribePass("CCaculateAverageIllumin", {m_Source, static_cast<int>(m_Value)});
}

void CCaculateAverageIllumin::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene&) {
  float& value = processor.GetFloatValue(m_Value);
  SGTextureImage* source = processor.FindTarget(m_Source);
  if (!Usable(source)) {
    value = kUnmeasured;
    return;
  }
  double mean = kUnmeasured;
  if (processor.RunMode() == CEffectsProcessor::kRunPrepass) {
    // A tiled image waits once for the luminance of its own view.
    m_ReadBack.Forget();
    mean = ReadAndCalcAverage(source->GetID(), source->InternalFormat(), source->Format(), source->DataType(),
                              source->Width(), source->Height(), source->GetAttType());
  } else {
    m_ReadBack.Exchange(*source, mean);
  }
  float v = static_cast<float>(mean);
  if (std::isnan(v)) v = 0.5f;
  value = FiniteClamped(v, 100.0f);
}

// ---- eye adaptation ---------------------------------------------------------------------

std::string CCaculateAdaptiveIllumin::Describe() const {
  return DescribePass("CCaculateAdaptiveIllumin", {static_cast<int>(m_Average), static_cast<int>(m_Adapted)});
}

float CCaculateAdaptiveIllumin::Step(float adapted, float average, double dt) {
  float v = adapted + (average - adapted) * static_cast<float>(1.0 - std::pow(0.98, 30.0 * dt));
  if (std::isnan(v)) v = average;
  return FiniteClamped(v, 10.0f);
}

void CCaculateAdaptiveIllumin::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene&) {
  const double t = CTimerObject::sTimer.GetRunningTime();
  if (!g_Adaptation.set || g_Adaptation.previous > t) {
    g_Adaptation.previous = t;
    g_Adaptation.set = true;
  }
  const double dt = g_Adaptation.previous == 0.0 ? 0.0 : std::min(t - g_Adaptation.previous, 1.0);
  const float average = processor.GetFloatValue(m_Average);
  float& adapted = processor.GetFloatValue(m_Adapted);
  adapted = Step(adapted, average, dt);
  g_Adaptation.previous = CTimerObject::sTimer.GetRunningTime();
}

// ---- bright pass -------------------------------------------------------------------------

CLightCollect::CLightCollect(int source, int destination, bool adaptive, bool star)
    : m_Source(source), m_Destination(destination), m_bAdaptive(adaptive), m_bStar(star) {}

CLightCollect::~CLightCollect() = default;

std::string CLightCollect::Describe() const {
  return DescribePass("CLightCollect", {m_Source, m_Destination, m_bAdaptive, m_bStar});
}

void CLightCollect::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) {
  SGTextureImage* source = processor.FindTarget(m_Source);
  if (!Usable(source)) {
    std::printf("CLightCollect::Execute !intexture.get() \n");
    return;
  }
  ref_pointer<SGTextureImage> out = processor.GetSizedTarget(source->Width(), source->Height(), GL_RGBA16F_ARB,
                                                             GL_RGBA, GL_FLOAT, m_Destination, GL_TEXTURE_2D);
  IShaderFx* fx = TakePostEffect(processor, scene, SHADER_LIGHT_COLLECTION, m_bAdaptive ? 1 : 0, m_Effect);
  if (fx == nullptr) return;
  const RenderingParam& param = scene.GetRenderingParam();
  fx->UseSampler("framebuffer", source->GetID());
  if (m_bAdaptive) {
    fx->SetFloat("fMiddleGray", param.HDRBrightMiddle);
    fx->SetFloat("AdaptiveIllumin",
                 FiniteClamped(processor.GetFloatValue(FloatValueId::kAdaptedLuminance), 100000.0f));
    fx->SetFloat("BRIGHT_PASS_OFFSET", param.HDRBrightOffset);
  }
  fx->SetFloat("BRIGHT_PASS_THRESHOLD", m_bStar ? param.GlareFilter : param.HDRBrightLimit);
  DrawEffectOver(processor, *fx, out.get());
}

// ---- blur --------------------------------------------------------------------------------

CGaussBlur::CGaussBlur(int source, int destination) : m_Source(source), m_Destination(destination) {}

CGaussBlur::~CGaussBlur() = default;

std::string CGaussBlur::Describe() const { return DescribePass("CGaussBlur", {m_Source, m_Destination}); }

void CGaussBlur::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) {
  SGTextureImage* source = processor.FindTarget(m_Source);
  if (!Usable(source)) {
    std::printf("CGaussBlur::Execute !intexture.get() \n");
    return;
  }
  const int w = source->Width(), h = source->Height();
  const uint32_t internal = source->InternalFormat(), format = source->Format(), type = source->DataType();
  ref_pointer<SGTextureImage> out =
      processor.GetSizedTarget(w, h, internal, format, type, m_Destination, GL_TEXTURE_2D);
  ref_pointer<SGTextureImage> temp = processor.GetTempTarget(w, h, internal, format, type, GL_TEXTURE_2D);
  IShaderFx* first = TakePostEffect(processor, scene, SHADER_GAUSS_BLUR, 2, m_First);
  IShaderFx* second = TakePostEffect(processor, scene, SHADER_GAUSS_BLUR, 1, m_Second);
  if (first == nullptr || second == nullptr || !Usable(temp.get())) return;
  const float basis = scene.GetRenderingParam().HDRBlur / static_cast<float>(w);
  first->UseSampler("framebuffer", source->GetID());
  first->SetFloat("basis", basis);
  if (!DrawEffectOver(processor, *first, temp.get())) return;
  second->UseSampler("framebuffer", temp->GetID());
  second->SetFloat("basis", basis);
  DrawEffectOver(processor, *second, out.get());
}
