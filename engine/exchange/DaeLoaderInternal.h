#pragma once
// What the COLLADA loader's own files (DaeLoader.cpp, DaeLoaderGeometry.cpp,
// DaeLoaderMaterials.cpp, DaeLoaderNodes.cpp) share: the loader class, the
// document model it reads and the small readers more than one of them uses.
// Only those files include it (and the character model, for its test of
// finite numbers); callers of the loader include DaeLoader.h.

#include <cstddef>
#include <string>

#include "exchange/DaeLoader.h"
#include "exchange/collada/ColladaDocument.h"

namespace dae_loader {

// Base64 text decoded over the destination from its first byte, never more
// than size bytes; the number of bytes written.
int DecodeInto(const std::string& text, void* destination, int size);

// True when every one of the values is a finite number.
bool Finite(const float* values, size_t count);
bool Finite(const VERTEX3D& v);
bool Finite(const VERTEX2D& v);

}  // namespace dae_loader
