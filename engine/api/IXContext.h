#pragma once
// The engine's rendering context, as the programs and the scene see it. The
// renderer implements it; the engine root owns the one instance.
//
// Slot order matters: do not reorder.

namespace TirvaneEngineAPI {

class IXContext {
 public:
  virtual ~IXContext() = default;
  // The graphics device passes the renderer's capability check.
  virtual bool IsHWSupported() = 0;
  // The GL context exists.
  virtual bool IsCreated() = 0;
  // The device's vendor is exactly "Intel".
  virtual bool IsIntel() = 0;
  // The driver draws on the processor (a software rasteriser): the programs
  // then take adaptive frames as if "Fast Respons" were on.
  virtual bool IsSoftwareRasteriser() { return false; }
};

}  // namespace TirvaneEngineAPI
