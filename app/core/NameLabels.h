#pragma once
// Names that come from a scene file (pages, animations) shown as the text
// of a control or a menu item.

#include <wx/string.h>

#include <string>

// The name as one line of text: bytes that are no UTF-8 (older files, other
// systems) are read one character a byte rather than shown as nothing; line
// breaks, tabs and other control characters show as spaces.
wxString NameAsLabel(const std::string& name);

// The same for a menu item: an '&' stands for itself (it marks no mnemonic),
// and a tab (which would start an accelerator) shows as a space.
wxString NameAsMenuLabel(const std::string& name);
