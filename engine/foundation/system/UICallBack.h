#pragma once
// The progress and question sink that each program implements and the engine
// calls. Callers accept a null callback and then report nothing. The default
// bodies do nothing, so a host overrides only what it shows.

#include <string>

#include "platform/WinTypes.h"

class UICallBack {
 public:
  virtual ~UICallBack() = default;
  // Sets the shown progress (fraction 0..1).
  virtual void SetProgress(float /*fraction*/) {}
  // Adds delta to the stored fraction and shows the sum.
  virtual void StepProgress(float /*delta*/) {}
  // Opens the progress display with a caption.
  virtual void BeginProgress(const char* /*caption*/) {}
  // Closes the progress display.
  virtual void EndProgress() {}
  virtual HWND GetMainWindow() { return nullptr; }
  // Asks the user for a number; false when cancelled.
  virtual bool InputValue(std::string /*prompt*/, float& /*value*/) { return false; }
  virtual void ClearTips() {}
  virtual void AddTip(std::string /*tip*/) {}
  virtual void ShowRandomTip() {}
  // A one-line notice for the status bar (what an operation did that the
  // user would not otherwise see).
  virtual void ShowStatusText(std::string /*text*/) {}
};
