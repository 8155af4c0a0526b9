#include "app/frame/ContextMenu.h"

#include "api/IOperaEngine.h"
#include "app/core/AppStrings.h"
#include "app/frame/CommandIds.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/editing/Operables.h"

namespace {

constexpr unsigned kStrAddCharacter = 5310;

using Item = ContextMenuItem;

Item Command(UINT command, const char* text, bool checkable = false) {
  Item item;
  item.command = command;
  item.text = text;
  item.checkable = checkable;
  return item;
}

Item Separator() { return Item(); }

Item SubMenu(const char* text, std::vector<Item> items) {
  Item item;
  item.text = text;
  item.items = std::move(items);
  return item;
}

Item HideAndLock() {
  return SubMenu("Hide And Lock", {Command(Cmd::kHide, "Hide"), Command(Cmd::kLock, "Lock"),
                                   Command(Cmd::kUnHideLast, "UnHideLast"), Command(Cmd::kUnHideAll, "UnHideAll"),
                                   Command(Cmd::kUnlockLast, "UnlockLast"), Command(Cmd::kUnlockAll, "UnLockAll")});
}

Item ModelOperation() {
  return SubMenu("Model Operation", {Command(Cmd::kSmoothModel, "Smooth Model"), Command(Cmd::kFlipModel, "Flip Model"),
                                     Command(Cmd::kSwayWithWind, "Sway With Wind"), Command(Cmd::kCloseSway, "Close Sway"),
                                     Command(Cmd::kAdjustToCenter, "Adjuest To Center")});
}

Item FaceCamera(const char* flippedText) {
  return SubMenu("Face Camera", {Command(Cmd::kFaceCamera, "Face Camera"), Command(Cmd::kFaceCameraFlipped, flippedText),
                                 Command(Cmd::kDisableFaceCamera, "Disable Face Camera"),
                                 Command(Cmd::kDisableAllFaceCamera, "Disable All Face Camera")});
}

Item AntiLeak() {
  return SubMenu("Anti-Leak(Sun Light Leakage)",
                 {Command(Cmd::kAntiLeakPolygons, "Anti-Leak Polygens"),
                  Command(Cmd::kAntiLeakTriangles, "Anti-Leak Triangles"), Command(Cmd::kAntiLeakReset, "Reset")});
}

Item EditModeItem() { return Command(Cmd::kEditMode, "EditMode(Show/Hide lights,probes etc.)", true); }
Item DirectSelectItem() { return Command(Cmd::kDirectSelect, "Direct Select", true); }

// Marks every command item from the update pass, recursively.
void ApplyUpdates(std::vector<Item>& items, const std::function<CCmdUI(UINT)>& updatePass,
                  const std::function<bool(UINT)>& hasHandler) {
  for (Item& item : items) {
    if (item.IsSubMenu()) {
      ApplyUpdates(item.items, updatePass, hasHandler);
      continue;
    }
    if (item.command == 0) continue;
    const CCmdUI state = updatePass ? updatePass(item.command) : CCmdUI(item.command);
    const bool handled = hasHandler && hasHandler(item.command);
    item.enabled = state.enabled >= 0 ? state.enabled != 0 : handled;
    item.checked = item.checkable && state.checked > 0;
  }
}

}  // namespace

ContextMenuChoice ChooseContextMenu(TirvaneEngineAPI::IOperaEngine& opera, bool directSelect) {
  ref_pointer<TirvaneEngineAPI::OperateableObject> selection = opera.GetSelection();
  const TirvaneEngineAPI::IOperaEngine::NodeRefList nodes = opera.GetSelectedNodeList();
  const bool multiple = dynamic_cast<OperaStateMachine::OperatableMulObj*>(selection.get()) != nullptr;
  const ContextMenuChoice objects{directSelect ? 2 : 0,
                                  directSelect ? ContextMenuHook::kDirectSel : ContextMenuHook::kObjSel};
  if (nodes.size() > 1 || multiple) return objects;
  if (nodes.size() == 1) {
    const SGNode* node = nodes.front().get();
    if (node && node->m_Name == "Ground Node") return {1, ContextMenuHook::kDirectSel};
    return objects;
  }
  if (selection) return {3, ContextMenuHook::kObjSel};
  return {1, ContextMenuHook::kNoSel};
}

std::vector<ContextMenuItem> ContextMenuItems(int popup) {
  switch (popup) {
    case 0:
      return {Command(Cmd::kMenuCopy, "Copy"),
              Command(Cmd::kMenuCut, "Cut"),
              Command(Cmd::kMenuPaste, "Paste"),
              Command(Cmd::kMenuDelete, "Delete"),
              Separator(),
              Command(Cmd::kUndo, "UnDo"),
              Command(Cmd::kRedo, "ReDo"),
              Separator(),
              Command(Cmd::kClearSelection, "Clear Selection"),
              DirectSelectItem(),
              Command(Cmd::kModelInfoSelection, "Model Info(Selection)"),
              Command(Cmd::kExportSelection, "Export Selection"),
              Command(Cmd::kOptimizeSelection, "Optimize Selection"),
              Separator(),
              HideAndLock(),
              SubMenu("Components", {Command(Cmd::kCreateGroup, "Create Group"), Command(Cmd::kExplode, "Explode"),
                                     Command(Cmd::kEditGroup, "Edit This Group"), Command(Cmd::kQuitToRoot, "Quit To Root")}),
              ModelOperation(),
              FaceCamera("Face Camera(Flipped)"),
              AntiLeak(),
              Command(Cmd::kOptimizeDynamics, "Optimize Dynamics"),
              Separator(),
              EditModeItem()};
    case 1:
      return {Command(Cmd::kModelInfo, "Model Info"),
              Command(Cmd::kAddPage, "Add Page"),
              Separator(),
              Command(Cmd::kUndo, "UnDo"),
              Command(Cmd::kRedo, "ReDo"),
              Separator(),
              Command(Cmd::kClearSelection, "Clear Selection"),
              DirectSelectItem(),
              HideAndLock(),
              Command(Cmd::kClearPlaneProbes, "Clear All Plane Probe"),
              Command(Cmd::kClearBoxProbes, "Clear All Box Probe"),
              Command(Cmd::kQuitToRoot, "Quit To Root"),
              Command(Cmd::kDisableAllFaceCamera, "Disable All Face Camera"),
              Command(Cmd::kRestartTracks, "Restart All Track Animation"),
              AntiLeak(),
              Separator(),
              EditModeItem(),
              Separator(),
              Command(kAddCharacterCommand, AppString(kStrAddCharacter).c_str())};
    case 2:
      return {Command(Cmd::kUndo, "UnDo"),
              Command(Cmd::kRedo, "ReDo"),
              Separator(),
              Command(Cmd::kClearSelection, "Clear Selection"),
              DirectSelectItem(),
              Command(Cmd::kSelectSameShape, "Select All Same Shape"),
              Command(Cmd::kSelectSameMaterial, "Select All Same Material"),
              HideAndLock(),
              ModelOperation(),
              FaceCamera("Face Camera(Fliped)"),
              AntiLeak(),
              Separator(),
              EditModeItem()};
    case 3:
      return {Command(Cmd::kFlipDirection, "FlipDirection"), Command(Cmd::kExportSelection, "Export Selected")};
    default:
      return {};
  }
}

std::vector<ContextMenuItem> BuildContextMenu(int popup, const NativeMenu& pluginItems,
                                              const std::function<CCmdUI(UINT)>& updatePass,
                                              const std::function<bool(UINT)>& hasHandler) {
  std::vector<Item> items = ContextMenuItems(popup);
  ApplyUpdates(items, updatePass, hasHandler);
  // Popup 3 is the menu of an object that is no model (a light, a sound, a
  // probe): exporting writes the selected models' geometry, and there is
  // none, so "Export Selected" waits for a model selection.
  if (popup == 3) {
    for (Item& item : items)
      if (item.command == Cmd::kExportSelection) item.enabled = false;
  }
  // The add-character item is the character plug-in's command: enabled
  // whenever the road can reach the plug-ins.
  for (Item& item : items) {
    if (item.command == kAddCharacterCommand) item.enabled = hasHandler && hasHandler(kAddCharacterCommand);
  }
  std::vector<Item> shown;
  for (const NativeMenu::Item& added : pluginItems.items) {
    Item item;
    item.command = added.id;
    item.text = added.text;
    item.enabled = added.enabled;
    shown.push_back(std::move(item));
  }
  if (!shown.empty() && !items.empty()) shown.push_back(Separator());
  shown.insert(shown.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  return shown;
}
