#pragma once
// The main program's answer to the engine's progress, caption, tip and
// value-prompt calls: progress and captions go to the status bar, tips to
// its tip list, prompts to a value dialog over the main window.
//
// The engine's long jobs run on the UI thread, so every progress report lets
// the window repaint (PumpMessages); the user's input waits in the queue
// until the job is over. Threads: the UI thread only.

#include <functional>
#include <string>

#include "foundation/system/UICallBack.h"

class UICallBackImp : public UICallBack {
 public:
  // The window handle GetMainWindow hands out (the main frame's).
  explicit UICallBackImp(std::function<HWND()> mainWindow = {});
  ~UICallBackImp() override = default;

  void SetProgress(float fraction) override;
  void StepProgress(float delta) override;
  void BeginProgress(const char* caption) override;
  void EndProgress() override;
  HWND GetMainWindow() override;
  // A number between 0.1 and 10, starting at value; false (value kept) when
  // cancelled.
  bool InputValue(std::string prompt, float& value) override;
  void ClearTips() override;
  void AddTip(std::string tip) override;
  void ShowRandomTip() override;
  // In the status bar's text field.
  void ShowStatusText(std::string text) override;

  float GetProgress() const { return m_fProgress; }

  // Processes the queued painting and status-bar work; input, commands and
  // timers stay queued for the main loop. Returns 0.
  static int PumpMessages();
  // True while PumpMessages runs: a job that reports progress is on the
  // stack below the event being handled.
  static bool IsPumping();

  // Replaces the value dialog (tests); an empty function restores it.
  using ValuePrompt = std::function<bool(const std::string& prompt, float& value)>;
  static void SetValuePrompt(ValuePrompt prompt);

 private:
  void ShowProgress();

  std::function<HWND()> m_MainWindow;
  float m_fProgress = 0.0f;
};
