#include "app/core/NameLabels.h"

#include <wx/control.h>

wxString NameAsLabel(const std::string& name) {
  wxString text = wxString::FromUTF8(name);
  if (text.empty() && !name.empty()) text = wxString(name.data(), wxConvISO8859_1, name.size());
  for (auto it = text.begin(); it != text.end(); ++it) {
    const wxUniChar c = *it;
    if (c < 0x20 || c == 0x7f) *it = ' ';
  }
  return text;
}

wxString NameAsMenuLabel(const std::string& name) { return wxControl::EscapeMnemonics(NameAsLabel(name)); }
