#pragma once
// What the deferred lighting passes call on their full-screen effects (the
// sun and sky effect, kind 12, and the local-light effect, kind 13). The
// effects implement it beside IShaderFx; a pass finds it by dynamic_cast on
// the variant the processor hands out.

#include <vector>

#include "foundation/math/MathLib.h"

namespace TirvaneEngineAPI {
class IShaderState;
}
class IAttatchInc;
class SGTextureImage;

class IDeferredPassFx {
 public:
  virtual ~IDeferredPassFx() = default;
  // The camera and tiling of the state; quadMatrix is the projection the
  // pass draws its screen quad with.
  virtual void UpdateGlobalParam(TirvaneEngineAPI::IShaderState& state, MATH_LIB::Matrixd quadMatrix) = 0;
  // Binds the G-buffer targets; null ones are skipped.
  virtual void BindGBuffer(SGTextureImage* diAlSpSh, SGTextureImage* emAO, SGTextureImage* nmDe,
                           SGTextureImage* refRs) = 0;
  // Sun effect: rebuilds the variant when the cascade count changes.
  virtual void SetShadowMapCount(int) {}
  // Light effect: the parameters of one light placement.
  virtual void UpdateLightParam(IAttatchInc*, MATH_LIB::Matrixd) {}
  // Light effect, group variant: the parameters of up to four point-light
  // placements; false when the effect cannot take them.
  virtual bool UpdateLightGroupParam(const std::vector<IAttatchInc*>&, MATH_LIB::Matrixd) { return false; }
};
