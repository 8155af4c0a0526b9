#pragma once
// The viewer's answer to the engine's progress and question calls: a small
// white box with a caption and a bar in the middle of the main window while
// a long job (a load, the textures after it) runs; every question is
// answered "no" and tips are dropped.
//
// Threads: the UI thread, inside engine calls the viewer made; the box is
// repainted explicitly, since the loop does not run meanwhile.

#include <functional>
#include <string>

#include "foundation/system/UICallBack.h"

class wxWindow;
class wxGauge;
class wxStaticText;

namespace vantor {

class UICallBackImp : public UICallBack {
 public:
  static constexpr int kBoxWidth = 300;
  static constexpr int kBoxHeight = 140;
  static constexpr int kCaptionCharWidth = 8;

  // owner: the window that holds the box (null: no box is ever shown);
  // mainWindow: the handle GetMainWindow hands out.
  UICallBackImp(std::function<wxWindow*()> owner, std::function<HWND()> mainWindow);
  ~UICallBackImp() override = default;

  void SetProgress(float fraction) override;
  void StepProgress(float delta) override;
  void BeginProgress(const char* caption) override;
  void EndProgress() override;
  HWND GetMainWindow() override;
  bool InputValue(std::string prompt, float& value) override { return false; }
  void ClearTips() override {}
  void AddTip(std::string tip) override {}
  void ShowRandomTip() override {}

  float Fraction() const { return m_fFraction; }
  // How often the bar was redrawn for a changed position.
  int Repaints() const { return m_nRepaints; }
  // The box shown last, its bar and its caption (null while closed).
  wxWindow* Box() const { return m_pBox; }
  wxGauge* Bar() const { return m_pBar; }
  wxStaticText* Caption() const { return m_pCaption; }

 private:
  void ShowFraction();

  std::function<wxWindow*()> m_Owner;
  std::function<HWND()> m_MainWindow;
  wxGauge* m_pBar = nullptr;          // owned by the box
  wxStaticText* m_pCaption = nullptr;  // owned by the box
  wxWindow* m_pBox = nullptr;         // owned by the owner window
  float m_fFraction = 0.0f;
  int m_nRepaints = 0;
};

}  // namespace vantor
