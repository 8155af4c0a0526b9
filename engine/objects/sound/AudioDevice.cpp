#include "objects/sound/AudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdio>

namespace {
std::atomic<bool> g_noDeviceReported{false};
}  // namespace

bool CAudioDevice::Open(const char* deviceName) {
  Close();
  ALCdevice* device = alcOpenDevice(deviceName);
  if (device == nullptr) {
    if (!g_noDeviceReported.exchange(true)) {
      std::printf("No sound device could be opened; the engine goes on without sound.\n");
    }
    return false;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (context == nullptr || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    if (!g_noDeviceReported.exchange(true)) {
      std::printf("No audio context could be made on the sound device; the engine goes on without sound.\n");
    }
    return false;
  }
  alGetError();
  m_pDevice = device;
  m_pContext = context;
  return true;
}

void CAudioDevice::Close() {
  if (m_pContext != nullptr) {
    auto* context = static_cast<ALCcontext*>(m_pContext);
    if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    m_pContext = nullptr;
  }
  if (m_pDevice != nullptr) {
    alcCloseDevice(static_cast<ALCdevice*>(m_pDevice));
    m_pDevice = nullptr;
  }
}
