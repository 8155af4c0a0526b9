#pragma once
// The OpenAL device and audio context the positional sounds play through.
// Open makes the context current for the process; the sound sources then
// use OpenAL directly and stay silent while no context is current.

class CAudioDevice {
 public:
  CAudioDevice() = default;
  ~CAudioDevice() { Close(); }
  CAudioDevice(const CAudioDevice&) = delete;
  CAudioDevice& operator=(const CAudioDevice&) = delete;

  // Closes what is open, then opens the named device (the default one for
  // null) and makes an audio context on it current. Without a device the
  // engine goes on without sound: the first failure in the process says so
  // on standard output, later ones are quiet.
  bool Open(const char* deviceName = nullptr);
  // Destroys the audio context, then closes the device.
  void Close();
  bool IsOpen() const { return m_pDevice != nullptr; }

 private:
  void* m_pContext = nullptr;  // ALCcontext*
  void* m_pDevice = nullptr;   // ALCdevice*
};
