#include "app/frame/CommandRouter.h"

bool CCommandRouter::OnCommand(WPARAM wParam, LPARAM lParam) {
  for (auto& controller : m_Controllers) {
    if (controller->OnCommand(wParam, lParam)) return true;
  }
  if (m_PluginCommand) m_PluginCommand(wParam, lParam);
  return OnCmdMsg(static_cast<UINT>(wParam & 0xFFFF), CN_COMMAND, nullptr, nullptr);
}

bool CCommandRouter::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
  for (auto& controller : m_Controllers) {
    if (controller->OnCmdMsg(id, code, extra, handlerInfo)) return true;
  }
  if (m_PluginCmdMsg && m_PluginCmdMsg(id, code, extra)) return true;
  bool handled = false;
  if (code == CN_COMMAND) {
    const auto row = m_Commands.find(id);
    handled = row != m_Commands.end();
    if (handled && row->second) row->second();
  } else if (code == CN_UPDATE_COMMAND_UI && extra) {
    const auto row = m_Updates.find(id);
    handled = row != m_Updates.end();
    if (handled) row->second(*static_cast<CCmdUI*>(extra));
  }
  return handled;
}
