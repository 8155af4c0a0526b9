// The transparent forward pass, the blits and the texture sharing.

#include "render/DefferedEng/SubProcessors/TransparencyPasses.h"

#include <GL/glew.h>

#include "api/IScene.h"
#include "render/DefferedEng/SubProcessors/LightingPasses.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/IShaderState.h"

void CopyTexture(CFrameBufferObject& draw, CFrameBufferObject& read, SGTextureImage& source,
                 SGTextureImage& destination) {
  if (source.GetID() == 0) return;
  // Texel for texel where the driver has the copy (a pointer alone does not
  // say so: the loader fills it whenever the library knows the name): the
  // scaled blit's result at the same size and format, without a draw
  // through the sampler. Only single-level textures (the frame-buffer
  // targets): the copy refuses a texture whose filter waits for mipmaps.
  const bool copyImage = (GLEW_VERSION_4_3 || GLEW_ARB_copy_image) && glCopyImageSubData != nullptr;
  if (copyImage && destination.GetID() != 0 && !source.bNeedMipMapGen() && !destination.bNeedMipMapGen() &&
      source.Width() == destination.Width() &&
      source.Height() == destination.Height() && source.InternalFormat() == destination.InternalFormat() &&
      source.GetAttType() == GL_TEXTURE_2D && destination.GetAttType() == GL_TEXTURE_2D) {
    glCopyImageSubData(source.GetID(), GL_TEXTURE_2D, 0, 0, 0, 0, destination.GetID(), GL_TEXTURE_2D, 0, 0, 0, 0,
                       source.Width(), source.Height(), 1);
    return;
  }
  CRenderTarget target(destination.Width(), destination.Height());
  target.SetAttachment(GL_COLOR_ATTACHMENT0, &destination);
  if (!draw.Begin(target)) return;
  read.BlitTexture(source.Width(), source.Height(), destination.Width(), destination.Height(), source.GetID());
  draw.End();
}

// ---- transparent forward ---------------------------------------------------------

CTransForwardPass::CTransForwardPass(int output, uint8_t eye) : CSubProcessor(eye), m_Output(output) {}

std::string CTransForwardPass::Describe() const { return DescribePass("CTransForwardPass", {m_Output}); }

void CTransForwardPass::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene& scene) {
  TirvaneEngineAPI::IShaderState s = processor.State();
  s.m_bDrawOpaque = false;
  s.m_bDrawTransparent = true;
  s.m_bCurrentEye = m_Eye != 0;
  ref_pointer<SGTextureImage> output = processor.GetTarget(GL_RGBA16F_ARB, GL_RGBA, GL_FLOAT, m_Output, GL_TEXTURE_2D);
  CRenderTarget target(processor.Width(), processor.Height());
  target.SetAttachment(GL_COLOR_ATTACHMENT0, output.get());
  target.SetDepthBuffer(processor.GetDepthBuffer());
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  if (processor.FrameBuffer().Begin(target)) {
    s.m_bForwardPass = true;
    scene.Render(s);
    s.m_bForwardPass = false;
    processor.FrameBuffer().End();
  }
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// ---- blits ---------------------------------------------------------------------------

CBitBlitProcessor::CBitBlitProcessor(int source, int destination, uint8_t eye)
    : CSubProcessor(eye), m_Source(source), m_Destination(destination) {}

std::string CBitBlitProcessor::Describe() const {
  return DescribePass("CBitBlitProcessor", {m_Source, m_Destination});
}

void CBitBlitProcessor::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene&) {
  SGTextureImage* source = processor.FindTarget(m_Source);
  if (source == nullptr || source->GetID() == 0) return;
  SGTextureImage* destination = processor.FindTarget(m_Destination);
  if (destination == nullptr) {
    processor.FrameBuffer().BlitTexture(source->Width(), source->Height(), processor.Width(), processor.Height(),
                                        source->GetID());
    return;
  }
  CopyTexture(m_DrawFrameBuffer, m_ReadFrameBuffer, *source, *destination);
}

CTransMapGen::CTransMapGen(int source, int destination, uint8_t eye) : CBitBlitProcessor(source, destination, eye) {}

std::string CTransMapGen::Describe() const { return DescribePass("CTransMapGen", {m_Source, m_Destination}); }

void CTransMapGen::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene&) {
  processor.GetTarget(GL_RGBA16F_ARB, GL_RGBA, GL_FLOAT, m_Destination, GL_TEXTURE_2D);
  // The map is read by the transparent layer's sun pass alone, and only
  // when that layer has pixels, which its G-buffer pass learns from the
  // stencil; no pass between here and there draws into the lit image. So
  // the copy waits for that sun pass, which makes it from the same image,
  // and a frame without transparent pixels makes none (knowing whether the
  // forward pass drew anything would mean waiting for the driver here).
  processor.GetIntValue(IntValueId::kTransMapCopied) = 0;
}

// ---- sharing --------------------------------------------------------------------------

CTextureIndexShare::CTextureIndexShare(int source, int alias, uint8_t eye)
    : CSubProcessor(eye), m_Source(source), m_Alias(alias) {}

std::string CTextureIndexShare::Describe() const { return DescribePass("CTextureIndexShare", {m_Source, m_Alias}); }

void CTextureIndexShare::Execute(CEffectsProcessor& processor, TirvaneEngineAPI::IScene&) {
  if (processor.RunMode() != CEffectsProcessor::kRunPrepass) return;
  if (SGTextureImage* source = processor.FindTarget(m_Source)) processor.SetTarget(m_Alias, source);
}
