#pragma once
// The GL name generation lives in foundation so that every layer holding GL
// names (textures, cube maps, buffers, frame buffers) can use it.
#include "foundation/core/GLNameGeneration.h"
