// CDefferedController: the full and the simple chain.

#include "render/DefferedEng/SubProcessors/DefferedController.h"

#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/DefferedEng/SubProcessors/LightingPasses.h"
#include "render/DefferedEng/SubProcessors/PostPasses.h"
#include "render/DefferedEng/SubProcessors/TransparencyPasses.h"

using namespace TargetId;

namespace {
constexpr int kKeptIds[] = {151, 154, 152, 153, 155, 156, 148, 149, 150, 10, 11, 12, 144, 145, 146, 163};
}

void CDefferedController::Build(CEffectsProcessor* processor, RenderingParam& param) {
  if (processor == nullptr) return;
  m_Param = param;
  m_Processor = processor;
  if (m_Mode == 0) {
    for (int id : kKeptIds) RegisterKeptTargetId(id);
  }
  processor->ClearTargets();
  processor->ClearValues();
  processor->ClearPasses();
  processor->ClearKeptTargets();
  if (!param.IsStereoEnable()) {
    BuildEye(0, 0);
  } else {
    BuildEye(1, kLeftEye);
    BuildEye(0, kRightEye);
    processor->AddPass(new CStereoProc(kLeftEye, kRightEye));
  }
}

void CDefferedController::BuildEye(uint8_t eye, int output) {
  BuildGeometry(eye);
  const bool share = m_Param.IsPostSSAO() || m_Param.IsPostSSAOPostEnhanceEdge() || m_Param.IsPostDOF();
  if (share) m_Processor->AddPass(new CTextureIndexShare(kNmDe, kKeptNmDe, 0));
  if (m_Param.IsPostDOF()) m_Processor->AddPass(new CTextureIndexShare(kSceneColor, kKeptColor, 0));
  BuildPost(share ? kKeptNmDe : 0, m_Param.IsPostDOF() ? kKeptColor : 0, output);
}

void CDefferedController::BuildGeometry(uint8_t eye) {
  const GBufferIds g = DefaultGBufferIds();
  const GBufferIds aa = {g[0], g[1], g[2], kAANmDe};
  const bool simple = m_Mode != 0;
  CEffectsProcessor& p = *m_Processor;
  if (!simple) p.AddPass(new CGBufferGenProcessor(aa, true, true, eye));
  p.AddPass(new CGBufferGenProcessor(g, true, false, eye));
  p.AddPass(new CDefSunLightProcessor(g, 0, 6, kSceneColor, true, simple, kKeptNmDe, eye));
  p.AddPass(new CDefLightsProcessor(6, g, kSceneColor, eye));
  p.AddPass(new CTransForwardPass(kSceneColor, eye));
  p.AddPass(new CTransMapGen(kSceneColor, kTransMap, eye));
  if (!simple) p.AddPass(new CGBufferGenProcessor(aa, false, true, eye));
  p.AddPass(new CGBufferGenProcessor(g, false, false, eye));
  p.AddPass(new CDefSunLightProcessor(g, kTransMap, 4, kSceneColor, false, simple, kKeptNmDe, eye));
  p.AddPass(new CDefLightsProcessor(4, g, kSceneColor, eye));
}

void CDefferedController::BuildPost(int normalDepthKept, int dofColour, int output) {
  CEffectsProcessor& p = *m_Processor;
  OutputInputs out;
  out.colour = kSceneColor;
  out.normalDepth = kNmDe;
  out.keptNormalDepth = normalDepthKept;
  out.output = output;
  if (m_Mode != 0) {
    out.simple = true;
    p.AddPass(new COutputProcessor(out));
    return;
  }
  const bool hdr = m_Param.IsPostHDR(), star = m_Param.IsPostSTAR(), dof = m_Param.IsPostDOF();
  if (hdr) {
    p.GetFloatValue(FloatValueId::kAdaptedLuminance) = 0.5f;
    p.GetFloatValue(FloatValueId::kAverageLuminance) = 0.5f;
  }
  if (dof) p.AddPass(new CDOF(kNmDe, kDOFBlur));
  if (hdr || star) p.AddPass(new CDownsample(0, 4, kSceneColor, kQuarter));
  if (hdr) {
    p.AddPass(new CDownsample(0, 4, kQuarter, kSixteenth));
    p.AddPass(new CCaculateAverageIllumin(kSixteenth, FloatValueId::kAverageLuminance));
    p.AddPass(new CCaculateAdaptiveIllumin(FloatValueId::kAverageLuminance, FloatValueId::kAdaptedLuminance));
    p.AddPass(new CLightCollect(kQuarter, kBloom1, true, false));
    p.AddPass(new CLightCollect(kSixteenth, kBloom2, true, false));
  }
  if (star) p.AddPass(new CLightCollect(kQuarter, kStarBright, false, true));
  if (hdr) {
    p.AddPass(new CGaussBlur(kBloom1, kBlur1));
    p.AddPass(new CGaussBlur(kBloom2, kBlur2));
  }
  if (star) p.AddPass(new CStar(kStarBright, kStar));
  out.star = star ? kStar : 0;
  out.bloom4 = hdr ? kBlur1 : 0;
  out.bloom16 = hdr ? kBlur2 : 0;
  out.aaNormalDepth = kAANmDe;
  out.dofMap = dof ? kDOFBlur : 0;
  out.dofColour = dofColour;
  p.AddPass(new COutputProcessor(out));
}
