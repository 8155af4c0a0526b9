#pragma once
// Whether values are close in ratio: the bake's adaptive sampling compares
// neighbouring results with these.

#include <cstdint>

#include "foundation/math/PixelTypes.h"

// True when max(a, b) is 0 or min(a, b) / max(a, b) > ratio.
bool IsSimilar(float a, float b, float ratio);
// Every channel similar.
bool IsSimilar(const PixelFloat& a, const PixelFloat& b, float ratio);
bool IsSimilar(int16_t a, int16_t b, float ratio);
// Every one of the six pairs similar.
bool IsSimilar4(float a, float b, float c, float d, float ratio);
bool IsSimilar4(const PixelFloat& a, const PixelFloat& b, const PixelFloat& c, const PixelFloat& d, float ratio);
bool IsSimilar4(int16_t a, int16_t b, int16_t c, int16_t d, float ratio);
