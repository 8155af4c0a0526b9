#pragma once
// What the graphics driver supports: the extensions the renderer relies on,
// its limits and its vendor, recorded once per process by the GL context.
//
// IsGLExtensionSupported and CHWCapability::Init read the current GL context;
// everything else works on recorded values.

#include <cstdint>
#include <string>

#include "foundation/core/Refobj.h"
#include "foundation/core/Singleton.h"

// True when name occurs in the blank-separated list as a whole word (not as
// the beginning or end of a longer one); false for an empty name or a null
// list.
bool ExtensionInList(const char* list, const char* name);

// 1 when the current context's GL_EXTENSIONS string holds the name as a whole
// word, else 0; prints "openglExt :<name> support : <0|1> ".
int IsGLExtensionSupported(const char* name);

// The driver answers Init reads from the current context.
struct DriverFacts {
  std::string glExtensions;
  // The window system's extension string (GLX or EGL); "" where none.
  std::string windowSystemExtensions;
  int32_t maxSamples = 0;
  int32_t maxRenderbufferSize = 0;
  int32_t maxColorAttachments = 0;
  int32_t maxDrawBuffers = 0;
  std::string vendor;
  std::string renderer;
};

// The current context's answers (a GL context must be current).
DriverFacts ReadDriverFacts(const std::string& windowSystemExtensions);

// What the deferred frame needs and the driver lacks, named for a message:
// framebuffer objects with a packed depth-stencil buffer, float textures,
// the shading language, depth textures with compare mode, and four colour
// attachments drawn at once. "" when the driver has all of it.
std::string MissingForDeferredFrame(const DriverFacts& facts);

class CHWCapability : public Refobj, public Singleton<CHWCapability> {
 public:
  CHWCapability() = default;

  // Records the current context's answers (a GL context must be current).
  void Init(const std::string& windowSystemExtensions);
  // Records the given answers.
  void InitFrom(const DriverFacts& facts);
  // Framebuffer objects, float textures and the shading language present, at
  // least 4 samples, render paths 1 and 2.
  bool bSupported() const;
  // The vendor string is exactly "Intel".
  bool IsIntel() const { return m_Vendor == "Intel"; }
  // The renderer string names one of Mesa's software rasterisers (llvmpipe,
  // softpipe, swrast) or another "software" renderer: every pixel is drawn
  // by the processor, so full frames are slow.
  bool IsSoftwareRasteriser() const;

  // Recorded flags and limits, all false / 0 until Init runs.
  // Anisotropic texture filtering: the driver has it and draws on a graphics
  // processor. A software rasteriser takes up to as many samples a pixel as
  // the anisotropy asks, and on views with extreme texture-coordinate
  // derivatives (the eye pressed against a wall) one of Mesa's rasteriser
  // threads kept sampling without end, so the frame never finished.
  uint8_t m_bAnisotropicFiltering = 0;
  uint8_t m_bFrameBufferObject = 0;
  uint8_t m_bShadingLanguage = 0;
  uint8_t m_bTextureFloat = 0;
  uint8_t m_bFrameBufferMultisample = 0;
  uint8_t m_bColorBufferFloat = 0;
  uint8_t m_bFrameBufferBlit = 0;
  uint8_t m_bPackedDepthStencil = 0;
  uint8_t m_bGenerateMipmap = 0;
  // Multisampled window formats ("GLX_ARB_multisample" of the window system,
  // else "GL_ARB_multisample").
  uint8_t m_bWindowMultisample = 0;
  int32_t m_MaxSamples = 0;
  int32_t m_MaxRenderbufferSize = 0;
  uint8_t m_bRenderPath1 = 0;
  uint8_t m_bMultisampledRenderPath = 0;
  uint8_t m_bRenderPath2 = 0;
  uint8_t m_bRenderPath3 = 0;
  uint8_t m_bRenderPath4 = 0;
  std::string m_Vendor;
  std::string m_Renderer;
  uint8_t m_bBufferObjects = 0;
  int32_t m_MaxColorAttachments = 0;
};

// Anisotropic texture filtering may be asked for: the recorded device has it
// (see CHWCapability::m_bAnisotropicFiltering) and the extension is loaded;
// false without a recorded device.
bool AnisotropicFilteringAllowed();
// The largest anisotropy the device takes when it is allowed, else 1. Needs
// the GL context current.
float MaxAnisotropyAllowed();
