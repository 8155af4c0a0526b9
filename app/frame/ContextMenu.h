#pragma once
// The 3D view's right-button menu (menu 206): which of its four popups the
// selection calls for, which plug-in hook may add items to it, and the
// menu as it is shown (the plug-ins' items on top, every item enabled and
// ticked as the command road's update pass says). The chosen command takes
// the command road of the main frame; the toolkit's menu is made from this
// model by the application object.
//
// Threads: the UI thread.

#include <functional>
#include <string>
#include <vector>

#include "app/core/CategoryCtrl.h"
#include "platform/NativeMenu.h"
#include "platform/WinTypes.h"

namespace TirvaneEngineAPI {
class IOperaEngine;
}

// The plug-in hook that may add items: nothing selected, objects selected,
// single instances selected directly (or the ground).
enum class ContextMenuHook { kNoSel, kObjSel, kDirectSel };

struct ContextMenuChoice {
  int popup = 1;
  ContextMenuHook hook = ContextMenuHook::kNoSel;
};

// The popup and hook for the engine's selection now.
ContextMenuChoice ChooseContextMenu(TirvaneEngineAPI::IOperaEngine& opera, bool directSelect);

// One item of the menu as it is shown: a command, a separator (command 0,
// no text, no items) or a sub-menu (its items).
struct ContextMenuItem {
  UINT command = 0;
  std::string text;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  std::vector<ContextMenuItem> items;
  bool IsSubMenu() const { return !items.empty(); }
};

// The command that issues the character plug-in's "add a character".
inline constexpr UINT kAddCharacterCommand = 40001;

// The popup's items as menu 206 holds them (all enabled, nothing ticked);
// popup 1 ends with "Add Character...", the command of the character
// plug-in.
std::vector<ContextMenuItem> ContextMenuItems(int popup);

// The menu as shown: the plug-ins' items first (in the order they left
// them), then the popup's; each command item's state from its update pass
// (a command no row handles is disabled, one the plug-ins added keeps the
// state they gave it). "Export Selected" of popup 3 (no model selected) is
// disabled: there is no geometry to export.
std::vector<ContextMenuItem> BuildContextMenu(int popup, const NativeMenu& pluginItems,
                                              const std::function<CCmdUI(UINT)>& updatePass,
                                              const std::function<bool(UINT)>& hasHandler);
