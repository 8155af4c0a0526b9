#pragma once
// Small steps the illumination stages share at every texel and at the
// start of a stage: the scene behind the bake engine, the unit normal of a
// texel's packed normal, the ray offset and the weighted luminance.
//
// Threads: SceneOf on the calling thread; the others are pure and run on
// any thread.

#include "api/IBakeEngine.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/math/VertexTypes.h"

class BakingParam;
class SceneData;
class SGIntersectorKDImp;

namespace RavelPipeline {

// The scene of a bake engine that is a CPipeline; null otherwise.
SceneData* SceneOf(TirvaneEngineAPI::IBakeEngine* engine);

// The packed normal (signed bytes / 127), normalised when its length is
// above 0.
inline VERTEX3D UnitNormal(const VERTEX3D_SignedChar& n) {
  VERTEX3D v(n.x / 127.0f, n.y / 127.0f, n.z / 127.0f);
  const float length = v.length();
  return length > 0.0f ? v / length : v;
}

// The ray offset along the normal; 0.1 without settings.
float RayOffset(const BakingParam* settings);

// The light that passes a shadow ray from `from` to `to` (direction dir):
// unchanged when nothing is in the way, black behind an opaque surface,
// attenuated through transparent ones. Any thread, with its own
// intersector.
PixelFloat ThroughShadowRay(const PixelFloat& light, const VERTEX3D& from, const VERTEX3D& to, const VERTEX3D& dir,
                            SGIntersectorKDImp& rays);

// 0.27 r + 0.67 g + 0.06 b.
inline float WeightedLuminance(const PixelFloat& c) { return 0.27f * c.r + 0.67f * c.g + 0.06f * c.b; }

}  // namespace RavelPipeline
