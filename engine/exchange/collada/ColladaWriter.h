#pragma once
// Writes the document model as a COLLADA 1.4.1 document in UTF-8: every
// record the model holds, in the schema's order, numbers in the shortest form
// that reads back to the same float. What ColladaReader reads from a written
// document equals what was written.

#include <string>

#include "ColladaDocument.h"

namespace Collada {

// False (with a message) for nodes or free content nested deeper than
// kMaxDepth.
bool WriteString(const Document& doc, std::string& out, std::string& error);
// Writes through a temporary file beside path and renames it, so that a
// failed write leaves the file that was there.
bool WriteFile(const Document& doc, const std::string& path, std::string& error);

}  // namespace Collada
