// Depth of field, final output and stereo combine (declared in OutputPasses.h).

#include "render/DefferedEng/SubProcessors/OutputPasses.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>

#include "api/IScene.h"
#include "foundation/params/RenderingParam.h"
#include "render/DefferedEng/SubProcessors/BloomPasses.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/IShaderState.h"
#include "render/DefferedEng/ShaderClass/ShaderFinOutput.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureHelpers.h"

namespace {

unsigned TextureOf(SGTextureImage* texture) { return texture ? texture->GetID() : 0; }

// The far distance the depth of field measures from.
float ReferenceDistance(const TirvaneEngineAPI::IShaderState& state) {
  return state.m_bFixedClipRange ? state.m_FixedFar : state.GetFarPlane();
}

// DrawScreenQuad with the view rays on texture unit 1, which the final
// output's edge detection reads its view direction from.
void DrawOutputQuad(const TirvaneEngineAPI::IShaderState& state) {
  glClearColor(1, 1, 1, 1);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glClear(GL_COLOR_BUFFER_BIT);
  CEffectsProcessor::DrawQuadWithRays(state, true);
}

}  // namespace

const float kDOFFilterTaps[12][2] = {
    {-0.326212f, -0.405805f}, {-0.840144f, -0.07358f}, {-0.695914f, 0.457137f}, {-0.203345f, 0.620716f},
    {0.96234f, -0.194983f},   {0.473434f, -0.480026f}, {0.519456f, 0.767022f},  {0.185461f, -0.893124f},
    {0.507431f, 0.064425f},   {0.89642f, 0.412458f},   {-0.32194f, -0.932615f}, {-0.791559f, -0.597705f}};

// ---- depth of field -------------------------------------------------------------

CDOF::CDOF(int depth, int destination) : m_Depth(depth), m_Destination(destination) {}

CDOF::~CDOF() = default;

std::string CDOF::Describe() const { return DescribePass("CDOF", {m_Depth, m_Destination}); }

void CDOF::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) {
  SGTextureImage* depth = processor.FindTarget(m_Depth);
  if (depth == nullptr || depth->GetID() == 0) {
    std::printf("CDOF::Execute !depthtexture.get() \n");
    return;
  }
  ref_pointer<SGTextureImage> out = processor.GetSizedTarget(depth->Width(), depth->Height(), GL_RED, GL_RED,
                                                             GL_FLOAT, m_Destination, GL_TEXTURE_2D);
  const float d = ReferenceDistance(processor.State());
  IShaderFx* fx = TakePostEffect(processor, scene, SHADER_DOF, 0, m_Effect);
  if (fx == nullptr) return;
  const RenderingParam& param = scene.GetRenderingParam();
  fx->UseSampler("depthTex", depth->GetID());
  fx->SetFloat("focalDist", d * param.DOFFocalDist);
  fx->SetFloat("focalRange", std::pow(param.DOFFocalRange, 5.0f) * d);
  DrawEffectOver(processor, *fx, out.get());
}

// ---- final output ------------------------------------------------------------------

COutputProcessor::COutputProcessor(const OutputInputs& inputs) : m_In(inputs) {}

COutputProcessor::~COutputProcessor() = default;

std::string COutputProcessor::Describe() const {
  return DescribePass("COutputProcessor", {m_In.simple, m_In.star, m_In.colour, m_In.bloom4, m_In.bloom16,
                                           m_In.normalDepth, m_In.keptNormalDepth, m_In.aaNormalDepth, m_In.dofMap,
                                           m_In.dofColour, m_In.output});
}

uint32_t COutputProcessor::VariantFor(uint32_t renderFlags, bool antiAliasing, bool simple, bool tile) {
  if (simple) return 0;
  uint32_t mask = 0;
  if (renderFlags & RenderingParam::kFlagHDR) mask |= FinOutputBit::kHDR;
  if (renderFlags & RenderingParam::kFlagSTAR) mask |= FinOutputBit::kStar;
  if (renderFlags & RenderingParam::kFlagDOF) mask |= FinOutputBit::kDOF;
  if (renderFlags & RenderingParam::kFlagEnhanceEdge) mask |= FinOutputBit::kEnhanceEdge;
  if (antiAliasing && !tile) mask |= FinOutputBit::kSRAA;
  return mask;
}

void COutputProcessor::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) {
  SGTextureImage* colour = processor.FindTarget(m_In.colour);
  const RenderingParam& param = scene.GetRenderingParam();
  TirvaneEngineAPI::IShaderState state = processor.State();
  const bool tile = state.m_bTiling;
  ref_pointer<SGTextureImage> output;
  if (m_In.output != 0)
    output = processor.GetTarget(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, m_In.output, GL_TEXTURE_2D);
  const uint32_t mask = VariantFor(param.RenderFlags, param.FSAA != 0, m_In.simple, tile);
  IShaderFx* fx = TakePostEffect(processor, scene, SHADER_FIN_OUTPUT, mask, m_Effect);
  if (fx == nullptr) return;
  if (output && !processor.BindColorTarget(output->Width(), output->Height(), output.get())) return;

  const PixelFloat modulate = HSLToRGB(param.ToneHSL);
  fx->SetVector("FinalModulate", modulate.r, modulate.g, modulate.b, modulate.a);
  fx->UseSampler("framebuffer", TextureOf(colour));
  fx->SetFloat("fTotalLightness", param.OverallBright);
  const float gammaInv = 1.0f / param.OutputGamma();
  fx->SetVector("garmma_inv_rgba", gammaInv, gammaInv, gammaInv, 1.0f);
  if (auto* output_fx = dynamic_cast<CShaderFinOutput*>(fx))
    output_fx->UpdateOutputParam(state, CEffectsProcessor::QuadMatrix());
  if (mask & FinOutputBit::kEnhanceEdge) {
    fx->SetFloat("gEdgePower", param.SSAOPower * 0.7f);
    const float p = param.SSAORange * 0.001f;
    fx->SetVector("gPixelOffset", p, p, 0.0f, 0.0f);
    fx->SetFloat("gThreshhold", param.SSAOLimit);
  }
  if (mask & FinOutputBit::kHDR) {
    fx->UseSampler("bloomtexture4", TextureOf(processor.FindTarget(m_In.bloom4)));
    fx->UseSampler("bloomtexture16", TextureOf(processor.FindTarget(m_In.bloom16)));
    fx->SetFloat("AdaptiveIllumin", processor.GetFloatValue(FloatValueId::kAdaptedLuminance));
    fx->SetFloat("output_factor_bloom4", param.HDRBloom1);
    fx->SetFloat("output_factor_bloom16", param.HDRBloom2);
    fx->SetFloat("fMiddleGray", param.HDRBrightMiddle);
    fx->SetFloat("output_factor_Ori", param.UnbloomedFactor);
  }
  if (mask & FinOutputBit::kStar) {
    fx->UseSampler("startexture", TextureOf(processor.FindTarget(m_In.star)));
    fx->SetFloat("output_factor_star", param.GlareIntensity);
  }
  if (mask & FinOutputBit::kSRAA) fx->UseSampler("SamplerAANmDe", TextureOf(processor.FindTarget(m_In.aaNormalDepth)));
  if (mask & FinOutputBit::kDOF) {
    // The taps are pixel steps of the whole image: in a tile its texture
    // coordinates span the image, not the tile's viewport.
    const float w = tile && state.m_ImageWidth > 0.0f ? state.m_ImageWidth : static_cast<float>(state.m_ViewportWidth);
    const float h =
        tile && state.m_ImageHeight > 0.0f ? state.m_ImageHeight : static_cast<float>(state.m_ViewportHeight);
    float taps[24];
    for (int i = 0; i < 12; ++i) {
      taps[2 * i] = kDOFFilterTaps[i][0] / w;
      taps[2 * i + 1] = kDOFFilterTaps[i][1] / h;
    }
    fx->SetFloats("filterTaps", taps, 24);
    fx->UseSampler("BlurTex", TextureOf(processor.FindTarget(m_In.dofMap)));
    const int blurColour = processor.RunMode() == CEffectsProcessor::kRunTile ? m_In.dofColour : m_In.colour;
    fx->UseSampler("BlurColorTex", TextureOf(processor.FindTarget(blurColour)));
    fx->SetFloat("maxCoC", param.DOFBlur);
  }
  if (!m_In.simple) {
    const int normalDepth = tile && m_In.keptNormalDepth != 0 ? m_In.keptNormalDepth : m_In.normalDepth;
    fx->UseSampler("SamplerNmDe", TextureOf(processor.FindTarget(normalDepth)));
  }
  if (fx->SetPassState() >= 0) {
    DrawOutputQuad(state);
    fx->ReSetPassState();
  }
  if (output) processor.FrameBuffer().End();
}

// ---- stereo ----------------------------------------------------------------------------

CStereoProc::CStereoProc(int left, int right) : m_Left(left), m_Right(right) {}

CStereoProc::~CStereoProc() = default;

std::string CStereoProc::Describe() const { return DescribePass("CStereoProc", {m_Left, m_Right}); }

void CStereoProc::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) {
  SGTextureImage* left = processor.FindTarget(m_Left);
  SGTextureImage* right = processor.FindTarget(m_Right);
  IShaderFx* fx = TakePostEffect(processor, scene, SHADER_STEREO, 0, m_Effect);
  if (fx == nullptr) return;
  const RenderingParam& param = scene.GetRenderingParam();
  fx->UseSampler("LeftImage", TextureOf(left));
  fx->UseSampler("RightImage", TextureOf(right));
  const PixelFloat& l = param.StereoLeftColor;
  const PixelFloat& r = param.StereoRightColor;
  fx->SetVector("vMixLeft", l.r, l.g, l.b, l.a);
  fx->SetVector("vMixRight", r.r, r.g, r.b, r.a);
  if (fx->SetPassState() >= 0) {
    CEffectsProcessor::DrawScreenQuad();
    fx->ReSetPassState();
  }
}
