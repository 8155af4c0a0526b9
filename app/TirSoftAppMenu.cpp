// The application object's share of the 3D view: its right-button menu and
// the keys that commands press in it.

#include <wx/menu.h>

#include <functional>
#include <unordered_map>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/PluginManager.h"
#include "api/iTirvaneEngine.h"
#include "app/TirSoftApp.h"
#include "app/core/TirSoftView.h"
#include "app/frame/CommandIds.h"
#include "app/frame/ContextMenu.h"
#include "app/frame/MainFrame.h"
#include "exchange/characters/CallodaPlugin.h"

namespace {

constexpr unsigned kContextMenuTips[] = {147, 148};
// The plug-ins' items take wx ids from here (their commands are theirs).
constexpr int kFirstPluginItemId = 30000;

// The toolkit's menu of the model; ids maps each item's wx id back to its
// command.
void FillMenu(wxMenu& menu, const std::vector<ContextMenuItem>& items, std::unordered_map<int, UINT>& ids) {
  for (const ContextMenuItem& item : items) {
    if (item.IsSubMenu()) {
      auto* sub = new wxMenu();
      FillMenu(*sub, item.items, ids);
      menu.AppendSubMenu(sub, wxString::FromUTF8(item.text));
      continue;
    }
    if (item.command == 0) {
      menu.AppendSeparator();
      continue;
    }
    int id = WxIdOfCommand(item.command);
    if (id < 0) id = kFirstPluginItemId + static_cast<int>(ids.size());
    ids[id] = item.command;
    wxMenuItem* added =
        menu.Append(id, wxString::FromUTF8(item.text), wxEmptyString, item.checkable ? wxITEM_CHECK : wxITEM_NORMAL);
    added->Enable(item.enabled);
    if (item.checkable) added->Check(item.checked);
  }
}

}  // namespace

void CTirSoftApp::ShowContextMenu() {
  TirvaneEngineAPI::IScene* scene = GetScene();
  TirvaneEngineAPI::IOperaEngine* opera = GetOperaEngine();
  if (!m_pFrame || !m_pEngine || !m_Viewer || !scene || !scene->HasRoot() || !opera) return;
  ReplaceTips(std::vector<unsigned>(std::begin(kContextMenuTips), std::end(kContextMenuTips)));
  const ContextMenuChoice choice = ChooseContextMenu(*opera, scene->GetRenderingParam().DirectSelect != 0);
  NativeMenu pluginItems;
  if (TirvaneEngineAPI::CPluginManager* plugins = m_pEngine->GetPluginManager()) {
    switch (choice.hook) {
      case ContextMenuHook::kNoSel:
        plugins->OnCreateRBMenuNoSel(&pluginItems, *m_Viewer, *scene);
        break;
      case ContextMenuHook::kObjSel:
        plugins->OnCreateRBMenuOnObjSel(&pluginItems, *m_Viewer, *scene);
        break;
      case ContextMenuHook::kDirectSel:
        plugins->OnCreateRBMenuOnDirectSel(&pluginItems, *m_Viewer, *scene);
        break;
    }
  }
  CMainFrame* frame = m_pFrame;
  const std::vector<ContextMenuItem> items = BuildContextMenu(
      choice.popup, pluginItems, [frame](UINT command) { return frame->UpdateCommand(command); },
      [frame](UINT command) {
        // The character plug-in answers its add command itself.
        if (command == kAddCharacterCommand) return GetCallodaPlugin() != nullptr;
        return frame->HasHandler(command);
      });
  wxMenu menu;
  std::unordered_map<int, UINT> ids;
  FillMenu(menu, items, ids);
  const int chosen = frame->GetPopupMenuSelectionFromUser(menu, frame->ScreenToClient(wxGetMousePosition()));
  const auto found = ids.find(chosen);
  if (found == ids.end() || !m_pFrame) return;
  m_pFrame->OnCommand(found->second, 0);
  wxWakeUpIdle();
}

void CTirSoftApp::PressViewKey(UINT key) {
  CallAfter([this, key] {
    CTirSoftView* view = m_pFrame ? m_pFrame->GetView() : nullptr;
    HWND window = view ? view->GetEngineWindow() : nullptr;
    if (!window || !m_Viewer) return;
    MSG msg{};
    msg.hwnd = window;
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    msg.lParam = 0;
    // The key is pressed with the pointer over the view.
    const RECT rect = view->ScreenRect();
    msg.pt.x = (rect.left + rect.right) / 2;
    msg.pt.y = (rect.top + rect.bottom) / 2;
    ViewRouting routing = MakeRouting(window);
    RouteViewMessage(routing, msg);
    wxWakeUpIdle();
  });
}
