#include "app/UICallBackImp.h"

#include <wx/app.h>
#include <wx/evtloop.h>


#include "app/core/StatusBarMan.h"
#include "app/dialogs/InputDialogs.h"

namespace {

constexpr float kMinValue = 0.1f;
constexpr float kMaxValue = 10.0f;

int g_pumpDepth = 0;

UICallBackImp::ValuePrompt& Prompt() {
  static UICallBackImp::ValuePrompt prompt;
  return prompt;
}

bool AskValueDialog(const std::string& prompt, float& value) {
  CDlgInput dialog(kMinValue, kMaxValue, value, prompt, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  if (dialog.ShowModal() != wxID_OK) return false;
  value = dialog.Value();
  return true;
}

}  // namespace

UICallBackImp::UICallBackImp(std::function<HWND()> mainWindow) : m_MainWindow(std::move(mainWindow)) {}

void UICallBackImp::ShowProgress() {
  if (auto* bar = CStatusBarMan::getSingletonPtr()) bar->SetProgressPos(m_fProgress);
  PumpMessages();
}

void UICallBackImp::SetProgress(float fraction) {
  m_fProgress = fraction;
  ShowProgress();
}

void UICallBackImp::StepProgress(float delta) {
  m_fProgress += delta;
  ShowProgress();
}

void UICallBackImp::BeginProgress(const char* caption) {
  if (auto* bar = CStatusBarMan::getSingletonPtr()) {
    bar->ShowStatusBar();
    bar->SetInfoText(caption ? caption : "");
  }
}

void UICallBackImp::EndProgress() {
  // The job is over: the gauge empties for the next one.
  m_fProgress = 0.0f;
  if (auto* bar = CStatusBarMan::getSingletonPtr()) {
    bar->SetProgressPos(0.0f);
    bar->SetInfoText("");
  }
}

HWND UICallBackImp::GetMainWindow() { return m_MainWindow ? m_MainWindow() : nullptr; }

bool UICallBackImp::InputValue(std::string prompt, float& value) {
  return Prompt() ? Prompt()(prompt, value) : AskValueDialog(prompt, value);
}

void UICallBackImp::ClearTips() {
  if (auto* bar = CStatusBarMan::getSingletonPtr()) bar->ClearTips();
}

void UICallBackImp::AddTip(std::string tip) {
  if (auto* bar = CStatusBarMan::getSingletonPtr()) bar->AddTip(tip);
}

void UICallBackImp::ShowRandomTip() {
  if (auto* bar = CStatusBarMan::getSingletonPtr()) bar->ShowRandomTip();
}

int UICallBackImp::PumpMessages() {
  // Only the user-interface category (painting, sizing) is processed; wx
  // keeps the events of the other categories (input, timers, socket and
  // thread notices) queued and delivers them once the job is over.
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
    ++g_pumpDepth;
    loop->YieldFor(wxEVT_CATEGORY_UI);
    --g_pumpDepth;
  }
  return 0;
}

bool UICallBackImp::IsPumping() { return g_pumpDepth > 0; }

void UICallBackImp::SetValuePrompt(ValuePrompt prompt) { Prompt() = std::move(prompt); }

void UICallBackImp::ShowStatusText(std::string text) {
  if (auto* bar = CStatusBarMan::getSingletonPtr()) bar->SetInfoText(text);
}
