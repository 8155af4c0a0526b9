#pragma once
// The reader's part for skin controllers and animations (internal to the
// COLLADA reader): ReadSkinsAndAnimations runs inside ReadDocument. A
// controller or an animation that breaks is kept with its fault (its other
// fields empty), so that a document whose skins nobody reads still loads.

#include <string>

#include <pugixml.hpp>

#include "ColladaDocument.h"

namespace Collada::detail {

// A <source> with its array and accessor, checked as mesh sources are;
// false with error set when it breaks.
bool ReaderReadSource(pugi::xml_node n, Source& s, std::string& error);
// Every <library_controllers> and <library_animations> of the root.
void ReadSkinsAndAnimations(pugi::xml_node root, Document& doc);

}  // namespace Collada::detail
