#pragma once
// The menu behind HMENU: an ordered list of command items that the engine's
// plug-ins fill while the programs build a right-button menu, and that the
// programs then show with their toolkit. Only what the plug-ins use: string
// items inserted by position and enabling by command.

#include <string>
#include <vector>

#include "platform/WinTypes.h"

struct NativeMenu {
  struct Item {
    UINT id = 0;
    std::string text;  // UTF-8
    bool enabled = true;
  };
  std::vector<Item> items;
};

inline constexpr UINT MF_STRING = 0x0;
inline constexpr UINT MF_ENABLED = 0x0;
inline constexpr UINT MF_GRAYED = 0x1;
inline constexpr UINT MF_BYCOMMAND = 0x0;
inline constexpr UINT MF_BYPOSITION = 0x400;

// Inserts a string item before the item at position (MF_BYPOSITION; past
// the end appends). False for a null menu.
inline bool InsertMenuA(HMENU menu, UINT position, UINT flags, UINT id, const char* text) {
  if (!menu || !(flags & MF_BYPOSITION)) return false;
  const size_t at = position < menu->items.size() ? position : menu->items.size();
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), {id, text ? text : "", true});
  return true;
}

// Enables or greys the first item of the command (MF_BYCOMMAND); the
// earlier state (MF_ENABLED or MF_GRAYED), or -1 when no item has the id.
inline int EnableMenuItem(HMENU menu, UINT id, UINT flags) {
  if (!menu) return -1;
  for (NativeMenu::Item& item : menu->items) {
    if (item.id != id) continue;
    const int before = item.enabled ? static_cast<int>(MF_ENABLED) : static_cast<int>(MF_GRAYED);
    item.enabled = !(flags & MF_GRAYED);
    return before;
  }
  return -1;
}
