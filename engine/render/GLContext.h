#pragma once
// CGLContext: the engine's one rendering context, owned by the engine root.
// It bundles what exists once per process and lives as long as the GL
// context: the GL context on the program's window (GLX) or without a window
// (EGL), the shared images, the audio device of the positional sounds, and
// the capability record of the driver.
//
// Threads: the UI thread that created the GL context; it stays current there
// from creation on.

#include <memory>
#include <mutex>
#include <string>

#include "api/IXContext.h"
#include "foundation/core/Refobj.h"
#include "objects/sound/AudioDevice.h"
#include "platform/WinTypes.h"
#include "render/HWCapability.h"
#include "render/SharedImages.h"

class IPlatformGLContext;

class CGLContext : public TirvaneEngineAPI::IXContext {
 public:
  // Takes a reference on the capability record, creating it when none exists.
  CGLContext();
  // Teardown first, then the capability reference.
  ~CGLContext() override;
  CGLContext(const CGLContext&) = delete;
  CGLContext& operator=(const CGLContext&) = delete;

  bool IsHWSupported() override;
  bool IsCreated() override { return m_pGLContext != nullptr; }
  bool IsIntel() override;
  bool IsSoftwareRasteriser() override;

  // Makes the GL context on the window: 0, or E_FAIL for a null window, an
  // unusable window or pixel format, or a GL context that cannot be made
  // current (nothing changes for a null window). Then loads the entry points,
  // records the capabilities, loads the shared images and opens the audio
  // device.
  HRESULT CreateContext(HWND window);
  // The same without a window: an off-screen context drawing into a pbuffer
  // of the size (surfaceless for 0 x 0).
  HRESULT CreateOffscreenContext(int width, int height);
  // Releases the shared images while the GL context is still current, then
  // deletes the GL context and closes the audio device; nothing while no GL
  // context exists.
  void DestoryContextAndMembers();
  // Checks that the window's pixel format suits the context (0 or E_FAIL,
  // printed); the viewer's full-screen window goes through it too.
  HRESULT SetupPixelFormat(HWND window);
  // Loads every shared image that is still empty.
  void LoadSharedImages();
  // (Re)opens the default audio device.
  void OpenAudioDevice();

  // Makes the GL context current on its own drawable or on another window
  // that passed SetupPixelFormat; presents the back buffer likewise.
  bool MakeCurrent(HWND window = nullptr);
  bool SwapBuffers(HWND window = nullptr);

  SGTextureImage* GetSharedImage(SharedImageId id) const { return m_Images[id].get(); }
  // The random normal map, built and uploaded on the first call (render/GroundSkyDom.cpp).
  SGTextureImage* GetRandNormalMap();
  // Enter and leave the context's lock (recursive); the label is not used.
  void EnterLock(std::string label);
  void LeaveLock(std::string label);
  CHWCapability* GetCapability() const { return m_Capability.get(); }
  CAudioDevice& GetAudioDevice() { return m_Audio; }
  HWND GetWindow() const { return m_hWindow; }
  // "GLX" or "EGL"; "" while no GL context exists.
  const char* GetBackendName() const;

 private:
  HRESULT FinishCreation();

  CAudioDevice m_Audio;
  ref_pointer<SGTextureImage> m_Images[kSharedImageCount];
  HWND m_hWindow = nullptr;
  ref_pointer<SGTextureImage> m_RandNormalMap;
  std::recursive_mutex m_Lock;  // taken by the teardown
  ref_pointer<CHWCapability> m_Capability;
  std::unique_ptr<IPlatformGLContext> m_pGLContext;
};
