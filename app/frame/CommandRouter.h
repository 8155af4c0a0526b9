#pragma once
// The road every command of the main frame takes: first the category
// controllers in list order, then the plug-ins, then the frame's own message
// map. An update pass takes the same road through OnCmdMsg.
//
// Threads: the UI thread.

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/core/CategoryCtrl.h"
#include "foundation/core/Refobj.h"

class CCommandRouter {
 public:
  using Handler = std::function<void()>;
  using UpdateHandler = std::function<void(CCmdUI&)>;
  // The plug-ins' two entries (the engine's RouteCommand and RouteWndCmd);
  // unset, the plug-ins claim nothing.
  using PluginCommand = std::function<void(WPARAM, LPARAM)>;
  using PluginCmdMsg = std::function<bool(UINT id, int code, void* extra)>;

  std::vector<ref_pointer<CCategoryCtrl>>& Controllers() { return m_Controllers; }
  void SetPluginRoutes(PluginCommand command, PluginCmdMsg cmdMsg) {
    m_PluginCommand = std::move(command);
    m_PluginCmdMsg = std::move(cmdMsg);
  }

  // A row of the message map: what the command does, and its update pass.
  // A command with an empty handler is still handled (a menu button whose
  // click only opens its menu).
  void On(UINT id, Handler handler) { m_Commands[id] = std::move(handler); }
  void OnUpdate(UINT id, UpdateHandler handler) { m_Updates[id] = std::move(handler); }
  bool HasHandler(UINT id) const { return m_Commands.count(id) != 0; }
  // Keeps an object that rows capture alive as long as the router.
  void Keep(std::shared_ptr<void> owner) { m_Kept.push_back(std::move(owner)); }

  // The command id is the low word of wParam. True when anyone handled it.
  bool OnCommand(WPARAM wParam, LPARAM lParam);
  // code CN_COMMAND runs the command, CN_UPDATE_COMMAND_UI fills the CCmdUI
  // that extra points to. True when handled.
  bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo);

 private:
  std::vector<ref_pointer<CCategoryCtrl>> m_Controllers;
  PluginCommand m_PluginCommand;
  PluginCmdMsg m_PluginCmdMsg;
  std::unordered_map<UINT, Handler> m_Commands;
  std::unordered_map<UINT, UpdateHandler> m_Updates;
  std::vector<std::shared_ptr<void>> m_Kept;
};
