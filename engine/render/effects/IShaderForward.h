#pragma once
// IShaderForward: what the state-graph renderers ask of a geometry effect
// (the G-buffer, transparent-forward and shadow-map variants). The renderers
// call, per effect node: UpdateGlobalState, BeginPass; per material node:
// UpdateMaterialState, UpdateLightMapState; per probe node:
// UpdateReflectState, UpdateFadeOut, CommitPassParameters; per draw:
// SetWorldMatrix (and UpdateTexListAni); and EndPass when the effect node is
// left. GetVAttMask and UsesInstanceData say which vertex streams to bind.
//
// GL contract: every call needs the GL context current; EndPass restores
// what BeginPass changed.

#include <cstdint>

#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"

class SGAdvanceMaterial;
class SGTextureImage;
class ReflectProbe;

namespace TirvaneEngineAPI {
class IShaderState;
}

class IShaderForward : public virtual Refobj {
 public:
  ~IShaderForward() override = default;

  // The variant's state mask.
  virtual uint32_t GetMask() const = 0;
  // Sets the state of the technique's first pass; 0, or E_FAIL when the
  // pass cannot be set (the renderer then draws nothing useful but goes on).
  virtual long BeginPass() = 0;
  virtual void EndPass() = 0;
  // Uploads the parameters changed since the pass was set.
  virtual void CommitPassParameters() = 0;

  virtual void UpdateExtraState(uint32_t flags) = 0;
  virtual void UpdateLightMapState(SGTextureImage* lightMap) = 0;
  virtual void UpdateTexListAni(SGAdvanceMaterial* material, VERTEX3D eye, VERTEX3D viewDir, VERTEX3D centre,
                                float time) {}
  virtual void UpdateGlobalState(TirvaneEngineAPI::IShaderState& state) = 0;
  virtual void UpdateFadeOut(bool fadeOut) = 0;
  virtual void SetWorldMatrix(const MATH_LIB::Matrixd& world) = 0;
  virtual void UpdateMaterialState(SGAdvanceMaterial* material) = 0;
  virtual void UpdateReflectState(SGAdvanceMaterial* material, ReflectProbe* probe) = 0;
  // Optional streams besides positions and normals, in vertex-buffer
  // attribute bits: 0x10 diffuse coordinates, 0x8 tangents.
  virtual uint32_t GetVAttMask() = 0;
  // True when the variant reads the per-vertex wind stream.
  virtual bool UsesInstanceData() = 0;
};
