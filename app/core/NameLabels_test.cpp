// Names from scene files shown in controls and menus: what the file says is
// what the user reads, whatever bytes it holds.

#include <gtest/gtest.h>
#include <wx/menuitem.h>

#include "app/core/NameLabels.h"

namespace {

TEST(NameLabels, ANameFromAFileShowsAsOneLineAndAsItselfInAMenu) {
  const struct {
    std::string name;
    const char* label;  // UTF-8, as the control shows it
  } cases[] = {
      {"Hall", "Hall"},
      {"Hall\tCtrl+Q", "Hall Ctrl+Q"},  // no accelerator from a file
      {"Tom & Jerry &&", "Tom & Jerry &&"},
      {"two\nlines\r", "two lines "},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"caf\xE9", "caf\xC3\xA9"},  // a byte that is no UTF-8 is read as one character
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameAsLabel(c.name).utf8_string(), c.label) << c.name;
    const wxString menu = NameAsMenuLabel(c.name);
    EXPECT_EQ(wxMenuItem::GetLabelText(menu).utf8_string(), c.label) << c.name;
    EXPECT_EQ(menu.Find('\t'), wxNOT_FOUND) << c.name;
  }
}

}  // namespace
