#pragma once
// The status bar of the main frame: an information text (captions of long
// engine jobs, rotating tips) or, while no text is set, its one element, the
// progress gauge labelled "Download Process"; and the list of tips it
// rotates. One instance, reached by every part of the program directly.
//
// The bar works without a window too (tests, start-up before the frame):
// the text and the gauge position are kept and shown once a bar is bound.
// Threads: the UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "app/core/CategoryCtrl.h"
#include "foundation/core/Refobj.h"
#include "foundation/core/Singleton.h"

class wxStatusBar;
class wxGauge;
class wxFrame;

class CStatusBarMan : public CCategoryCtrl, public Singleton<CStatusBarMan> {
 public:
  CStatusBarMan() = default;
  ~CStatusBarMan() override;

  // Creates the bar on the frame (bottom, the text field and the 300 x 22
  // gauge with range 0..100 at 0).
  void CreateCategory(wxFrame* frame);
  // As the first of the frame's controllers it claims no command: the
  // command of the cancel hook runs the hook and goes on along the road.
  void CreateCategory(wxRibbonPage*) override {}
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool OnCmdMsg(UINT, int, void*, void*) override { return false; }
  void Refresh() override {}

  // Non-empty: the bar shows only the text; empty: it shows its gauge.
  void SetInfoText(const std::string& text);
  const std::string& GetInfoText() const { return m_strInfo; }
  // Clears the text and sets the gauge to fraction x 100, redrawn at once
  // when that changes what the bar shows (values above 100 are shown as a
  // full gauge but kept as given).
  void SetProgressPos(float fraction);
  int GetProgressValue() const { return m_nProgress; }
  void ShowStatusBar();
  wxGauge* GetProgressElement() const { return m_pGauge; }
  wxStatusBar* GetStatusBar() const { return m_pBar; }

  void AddTip(const std::string& text);
  void ClearTips();
  const std::vector<std::string>& GetTips() const { return m_Tips; }
  // A tip of the list chosen at random as the information text; nothing
  // when the list is empty.
  void ShowRandomTip();
  // Called whenever a tip was shown (the main loop's tip clock).
  void SetTipShownHook(std::function<void()> hook) { m_TipShown = std::move(hook); }
  // The command that cancels the dropped-model downloads, and what it does.
  void SetCancelHook(unsigned command, std::function<void()> hook) {
    m_nCancelCommand = command;
    m_Cancel = std::move(hook);
  }
  // Called after the gauge was drawn at a new position (with that position).
  void SetProgressShownHook(std::function<void(int)> hook) { m_ProgressShown = std::move(hook); }

 private:
  void ShowFace();

  wxStatusBar* m_pBar = nullptr;  // owned by the frame
  wxGauge* m_pGauge = nullptr;    // child of the bar
  std::string m_strInfo;
  int m_nProgress = 0;
  std::vector<std::string> m_Tips;
  std::function<void()> m_TipShown;
  std::function<void(int)> m_ProgressShown;
  unsigned m_nCancelCommand = 0;
  std::function<void()> m_Cancel;
};
