#pragma once
// The reader's part for skin controllers and animations (internal to the
// COLLADA reader): ReadSkinsAndAnimations runs inside ReadDocument and
// refuses a fault through ReaderFail, as the rest of the reader does.

#include <string>

#include <pugixml.hpp>

#include "ColladaDocument.h"

namespace Collada::detail {

// Refuses the document at that element (never returns).
[[noreturn]] void ReaderFail(pugi::xml_node at, std::string message);
// A <source> with its array and accessor, checked as mesh sources are.
void ReaderReadSource(pugi::xml_node n, Source& s);
// Every <library_controllers> and <library_animations> of the root.
void ReadSkinsAndAnimations(pugi::xml_node root, Document& doc);

}  // namespace Collada::detail
