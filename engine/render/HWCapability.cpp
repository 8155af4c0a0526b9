#include "render/HWCapability.h"

#include <GL/glew.h>

#include <cstdio>
#include <cctype>
#include <cstring>

#include "platform/GLPlatformContext.h"

bool ExtensionInList(const char* list, const char* name) { return HasExtensionWord(list, name); }

int IsGLExtensionSupported(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  const int supported = ExtensionInList(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name) ? 1 : 0;
  std::printf("openglExt :%s support : %d ", name, supported);
  return supported;
}

namespace {

std::string GLString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

GLint GLInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// A name with a blank is never supported, whatever the list holds.
uint8_t Has(const std::string& list, const char* name) {
  return std::strchr(name, ' ') == nullptr && ExtensionInList(list.c_str(), name) ? 1 : 0;
}

}  // namespace

DriverFacts ReadDriverFacts(const std::string& windowSystemExtensions) {
  DriverFacts facts;
  facts.glExtensions = GLString(GL_EXTENSIONS);
  facts.windowSystemExtensions = windowSystemExtensions;
  facts.maxSamples = GLInteger(GL_MAX_SAMPLES_EXT);
  facts.vendor = GLString(GL_VENDOR);
  facts.renderer = GLString(GL_RENDERER);
  if (Has(facts.glExtensions, "GL_EXT_framebuffer_object") || Has(facts.glExtensions, "GL_ARB_framebuffer_object")) {
    facts.maxRenderbufferSize = GLInteger(GL_MAX_RENDERBUFFER_SIZE_EXT);
    facts.maxColorAttachments = GLInteger(GL_MAX_COLOR_ATTACHMENTS_EXT);
  }
  facts.maxDrawBuffers = GLInteger(GL_MAX_DRAW_BUFFERS);
  return facts;
}

std::string MissingForDeferredFrame(const DriverFacts& facts) {
  const std::string& gl = facts.glExtensions;
  const bool framebuffers = Has(gl, "GL_ARB_framebuffer_object") ||
                            (Has(gl, "GL_EXT_framebuffer_object") && Has(gl, "GL_EXT_packed_depth_stencil"));
  std::string missing;
  if (!framebuffers) {
    missing = "framebuffer objects with a depth-stencil buffer";
  } else if (!Has(gl, "GL_ARB_texture_float")) {
    missing = "float textures";
  } else if (!Has(gl, "GL_ARB_shading_language_100")) {
    missing = "the shading language";
  } else if (!Has(gl, "GL_ARB_depth_texture") || !Has(gl, "GL_ARB_shadow")) {
    missing = "depth textures with compare mode";
  } else if (facts.maxColorAttachments < 4 || facts.maxDrawBuffers < 4) {
    missing = "four colour attachments drawn at once";
  }
  return missing;
}

bool CHWCapability::IsSoftwareRasteriser() const {
  std::string lower = m_Renderer;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"llvmpipe", "softpipe", "swrast", "software"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

void CHWCapability::Init(const std::string& windowSystemExtensions) {
  InitFrom(ReadDriverFacts(windowSystemExtensions));
}

void CHWCapability::InitFrom(const DriverFacts& facts) {
  const std::string& gl = facts.glExtensions;
  m_bFrameBufferObject = Has(gl, "GL_EXT_framebuffer_object");
  m_bShadingLanguage = Has(gl, "GL_ARB_shading_language_100");
  m_bColorBufferFloat = Has(gl, "GL_ARB_color_buffer_float");
  m_bTextureFloat = Has(gl, "GL_ARB_texture_float");
  m_bFrameBufferMultisample = Has(gl, "GL_EXT_framebuffer_multisample");
  m_bFrameBufferBlit = Has(gl, "GL_EXT_framebuffer_blit");
  m_bPackedDepthStencil = Has(gl, "GL_EXT_packed_depth_stencil");
  m_bBufferObjects = Has(gl, "GL_ARB_vertex_buffer_object");
  m_bGenerateMipmap = Has(gl, "GL_SGIS_generate_mipmap");
  m_bWindowMultisample = facts.windowSystemExtensions.empty() ? Has(gl, "GL_ARB_multisample")
                                                              : Has(facts.windowSystemExtensions, "GLX_ARB_multisample");
  m_MaxSamples = facts.maxSamples;

  const uint8_t base = m_bFrameBufferObject && m_bShadingLanguage;
  m_bRenderPath1 = base;
  m_bMultisampledRenderPath = base && m_bFrameBufferBlit && m_bFrameBufferMultisample && m_MaxSamples > 0;
  m_bRenderPath2 = base;
  m_bRenderPath3 = base;
  m_bRenderPath4 = base;

  std::printf("Graphics vendor: %s\n", facts.vendor.c_str());
  m_Vendor = facts.vendor;
  m_Renderer = facts.renderer;
  m_bAnisotropicFiltering = Has(gl, "GL_EXT_texture_filter_anisotropic") && !IsSoftwareRasteriser();
  m_MaxRenderbufferSize = m_bFrameBufferObject ? facts.maxRenderbufferSize : 0;
  m_MaxColorAttachments = m_bFrameBufferObject ? facts.maxColorAttachments : 0;
}

bool CHWCapability::bSupported() const {
  return m_bFrameBufferObject && m_bTextureFloat && m_bShadingLanguage && m_MaxSamples >= 4 && m_bRenderPath1 &&
         m_bRenderPath2;
}

bool AnisotropicFilteringAllowed() {
  const CHWCapability* capability = CHWCapability::getSingletonPtr();
  return GLEW_EXT_texture_filter_anisotropic && capability && capability->m_bAnisotropicFiltering;
}

float MaxAnisotropyAllowed() {
  if (!AnisotropicFilteringAllowed()) return 1.0f;
  GLfloat most = 1.0f;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
  return most > 1.0f ? most : 1.0f;
}
