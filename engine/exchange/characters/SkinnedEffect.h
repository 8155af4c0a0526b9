#pragma once
// The effect side of drawing a skinned triangle list with the scene's
// geometry effects. The renderer, which sits above this room, implements it
// and installs it when the engine library loads; without one the main and
// depth passes draw no characters (the fast and channel passes need none).
//
// Threads: the GL context's thread only.

#include <vector>

#include "foundation/math/MathLib.h"

class SGAdvanceMaterial;
namespace TirvaneEngineAPI {
class IScene;
class IShaderState;
}  // namespace TirvaneEngineAPI

class ISkinnedEffectBinding {
 public:
  virtual ~ISkinnedEffectBinding() = default;
  // Takes the scene's effect of the shader type (11 the G-buffer, 2 the
  // shadow map) for the material's state bits plus the skeletal bit, gives
  // it the frame's state, the material, the world matrix, the palette and
  // the bind-shape matrix, and sets its pass. False when there is no such
  // effect or its pass cannot be set: draw nothing and do not call End.
  virtual bool Begin(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state, int shaderType,
                     SGAdvanceMaterial* material, const MATH_LIB::Matrixd& world,
                     const std::vector<MATH_LIB::Matrixd>& palette, const MATH_LIB::Matrixd& bindShape) = 0;
  // Resets the pass that Begin set.
  virtual void End() = 0;
};

// The installed binding (not owned; it lives as long as the library).
void SetSkinnedEffectBinding(ISkinnedEffectBinding* binding);
ISkinnedEffectBinding* GetSkinnedEffectBinding();
