#pragma once
// Points written as one COLLADA line set: a visual scene with one node
// instancing one geometry whose lines join points 2k and 2k + 1 (a last
// point without a partner stays in the positions, joined to nothing).

#include <string>
#include <vector>

#include "foundation/math/VertexTypes.h"

// True when the document was written to path (through a temporary file, so
// that a failed write leaves what was there); error says why not.
bool WriteLinesDocument(const std::string& path, const std::vector<VERTEX3D>& points, std::string& error);
