// The plain final output and stereo copy.

#include "render/DefferedEng/SubProcessors/PostPasses.h"

#include <GL/glew.h>

#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"

namespace {

// The whole source scaled onto the output target, or onto the frame buffer
// bound by the caller (at the processor size) for output 0.
void CopyInto(CEffectsProcessor& processor, SGTextureImage* source, int output) {
  if (source == nullptr || source->GetID() == 0) return;
  if (output == 0) {
    processor.FrameBuffer().BlitTexture(source->Width(), source->Height(), processor.Width(), processor.Height(),
                                        source->GetID());
    return;
  }
  ref_pointer<SGTextureImage> target = processor.GetTarget(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, output, GL_TEXTURE_2D);
  CRenderTarget frame(target->Width(), target->Height());
  frame.SetAttachment(GL_COLOR_ATTACHMENT0, target.get());
  CFrameBufferObject draw;
  if (!draw.Begin(frame)) return;
  processor.FrameBuffer().BlitTexture(source->Width(), source->Height(), target->Width(), target->Height(),
                                      source->GetID());
  draw.End();
}

}  // namespace

std::string COutputProcessor::Describe() const {
  return DescribePass("COutputProcessor", {m_In.simple, m_In.star, m_In.colour, m_In.bloom4, m_In.bloom16,
                                           m_In.normalDepth, m_In.keptNormalDepth, m_In.aaNormalDepth, m_In.dofMap,
                                           m_In.dofColour, m_In.output});
}

void COutputProcessor::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene&) {
  CopyInto(processor, processor.FindTarget(m_In.colour), m_In.output);
}

void CStereoProc::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene&) {
  CopyInto(processor, processor.FindTarget(m_Left), 0);
}
