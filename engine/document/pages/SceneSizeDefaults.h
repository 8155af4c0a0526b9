#pragma once
// Bake and rendering settings scaled to the size of the scene.
//
// A new import can be a chair or a city block, so the settings that depend
// on distances are derived from the scene's bounding box and radius. The
// scene runs this after every import and when the rendering parameters are
// reset.

#include "foundation/params/BakingParam.h"
#include "foundation/params/RenderingParam.h"
#include "foundation/math/SGBoundingBox.h"

// Writes the size-derived bake and rendering values from the scene box and
// radius; `advancedGpu` tells whether the device offers framebuffer objects
// together with the shading language and float textures. Nothing is written
// for a box that is not valid. Values that would divide by a zero radius or
// unit size keep what the record holds, so every value written is finite.
void ApplySizeDefaults(const SGBoundingBox& box, float radius, bool advancedGpu, BakingParam& bake,
                       RenderingParam& render);
