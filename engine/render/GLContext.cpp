#include "render/GLContext.h"

#include <cstdio>

#include "api/EngineFactories.h"
#include "render/GLContextGeneration.h"
#include "platform/GLPlatformContext.h"

namespace {

// The engine root makes its rendering context through this seam.
const bool g_registered = [] {
  TirvaneEngineAPI::RegisterEngineFactories([](TirvaneEngineAPI::EngineFactories& f) {
    f.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
  });
  return true;
}();

}  // namespace

CGLContext::CGLContext() {
  m_Capability = CHWCapability::getSingletonPtr();
  if (!m_Capability) m_Capability = new CHWCapability();
}

CGLContext::~CGLContext() {
  DestoryContextAndMembers();
  m_Capability = nullptr;
}

bool CGLContext::IsHWSupported() { return m_Capability && m_Capability->bSupported(); }

bool CGLContext::IsSoftwareRasteriser() { return m_Capability && m_Capability->IsSoftwareRasteriser(); }

bool CGLContext::IsIntel() { return m_Capability && m_Capability->IsIntel(); }

const char* CGLContext::GetBackendName() const { return m_pGLContext ? m_pGLContext->BackendName() : ""; }

HRESULT CGLContext::SetupPixelFormat(HWND window) {
  if (window == nullptr) return E_FAIL;
  int xError = 0;
  switch (CheckWindowPixelFormat(*window, &xError)) {
    case WindowPixelFormat::kUsable:
      return 0;
    case WindowPixelFormat::kNoGLFormat:
      std::printf("OpenGL: no pixel format could be chosen\n");
      return E_FAIL;
    case WindowPixelFormat::kWindowUnusable:
      std::printf("OpenGL: the pixel format could not be set, error %d\n", xError);
      return E_FAIL;
  }
  return E_FAIL;
}

HRESULT CGLContext::CreateContext(HWND window) {
  if (window == nullptr) return E_FAIL;
  m_hWindow = window;
  DestoryContextAndMembers();
  if (SetupPixelFormat(window) != 0) return E_FAIL;
  std::string error;
  m_pGLContext = CreateWindowGLContext(*window, error);
  if (!m_pGLContext) {
    std::printf("CGLContext::CreateContext: %s\n", error.c_str());
    return E_FAIL;
  }
  return FinishCreation();
}

HRESULT CGLContext::CreateOffscreenContext(int width, int height) {
  m_hWindow = nullptr;
  DestoryContextAndMembers();
  std::string error;
  m_pGLContext = CreateOffscreenGLContext(width, height, error);
  if (!m_pGLContext) {
    std::printf("CGLContext::CreateOffscreenContext: %s\n", error.c_str());
    return E_FAIL;
  }
  return FinishCreation();
}

HRESULT CGLContext::FinishCreation() {
  std::string error;
  if (!LoadGLEntryPoints(error)) {
    std::printf("CGLContext: %s\n", error.c_str());
    m_pGLContext.reset();
    return E_FAIL;
  }
  m_Capability->Init(m_pGLContext->WindowSystemExtensions());
  // What was made while no context existed named nothing; it is made anew.
  gl_context_generation::Advance();
  LoadSharedImages();
  OpenAudioDevice();
  return 0;
}

// Every shared image is a texture of this GL context, so all of them go
// with it (and the next CreateContext loads them again).
void CGLContext::DestoryContextAndMembers() {
  if (!m_pGLContext) return;
  std::printf("DestoryContextAndMembers\n");
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_pGLContext->MakeCurrent();
  for (ref_pointer<SGTextureImage>& image : m_Images) image = nullptr;
  m_RandNormalMap = nullptr;
  // Buffers, frame buffers and depth buffers still held elsewhere forget
  // their names from here on.
  gl_context_generation::Advance();
  m_pGLContext.reset();
  m_Audio.Close();
}

void CGLContext::LoadSharedImages() {
  if (!m_pGLContext) return;
  for (const SharedImageSource& source : kSharedImageSources) {
    if (!m_Images[source.image]) m_Images[source.image] = LoadSharedImage(source);
  }
}

void CGLContext::OpenAudioDevice() { m_Audio.Open(); }

bool CGLContext::MakeCurrent(HWND window) { return m_pGLContext && m_pGLContext->MakeCurrent(window); }

bool CGLContext::SwapBuffers(HWND window) { return m_pGLContext && m_pGLContext->SwapBuffers(window); }
