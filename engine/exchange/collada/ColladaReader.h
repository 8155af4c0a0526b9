#pragma once
// Reads a COLLADA document (1.4.1 or 1.5; UTF-8, UTF-16 with or without a
// byte-order mark, ISO-8859-1 by its declaration) into the document model.
//
// The document is checked as it is read: broken XML, a root that is not
// COLLADA, numbers that do not read, declared counts that disagree with the
// data, accessors reaching past their arrays, inputs naming missing sources,
// index lists of the wrong length, indices beyond their sources and nesting
// deeper than kMaxDepth are refused. On a refusal the document is left empty
// and error names the file, the line and the fault. Nothing is allocated from
// a declared count.
//
// Skin controllers with their weights and animations with their samplers
// are read and checked too; one that breaks (weights naming joints or
// weights past their arrays, outputs that disagree with their key times)
// keeps its fault for its reader and does not refuse the document.
// Elements the model has no place for (morph controllers, physics, other
// profiles) are passed over.

#include <cstddef>
#include <string>

#include "ColladaDocument.h"

namespace Collada {

bool ReadFile(const std::string& path, Document& out, std::string& error);
// name stands for the file in messages.
bool ReadBuffer(const void* data, size_t size, Document& out, std::string& error,
                const std::string& name = "(memory)");
// The same on bytes that may be changed: UTF-8 text is parsed where it lies,
// without a copy.
bool ReadBufferInPlace(char* bytes, size_t size, Document& out, std::string& error,
                       const std::string& name = "(memory)");

}  // namespace Collada
