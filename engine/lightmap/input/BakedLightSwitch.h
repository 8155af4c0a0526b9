#pragma once

#include <cstdint>

class SceneData;

namespace RavelPipeline {

// The frame draws baked light, lightmaps and baked vertex colours alike, only
// while the scene's light-map switch is on; a scene starts with it off.
// Handing baked light to a scene turns it on. Returns the change flag to
// notify (the rendering parameters) when the switch was off, else 0.
uint32_t SwitchOnBakedLight(SceneData& scene);

}  // namespace RavelPipeline
