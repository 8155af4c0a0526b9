#pragma once
// The function pane: the tab pages of the main program (the bake tab and the
// other task pages) in one docked pane.
//
// Threads: the UI thread.

#include <wx/panel.h>

#include <memory>

#include "app/bake/BakeControl.h"
#include "app/pages/TabPage.h"
#include "foundation/core/Singleton.h"
#include "platform/WinTypes.h"

class wxNotebook;
class CDlgBakeInit;

// The "Bake" tab: the initialisation page, and below it the compute page once
// the bake engine has lightmaps.
class CTabBake : public CTabPage {
 public:
  explicit CTabBake(wxWindow* parent, BakeContext (*context)() = CurrentBakeContext);
  ~CTabBake() override;

  void InitRollouts() override;
  // Shown: stacks the compute page when the bake input exists already.
  void OnShown();

  CDlgBakeInit& InitPage() { return *m_pInit; }

 private:
  BakeContext (*m_Context)();
  std::unique_ptr<CDlgBakeInit> m_pInit;
};

class CFunctionView : public wxPanel, public Singleton<CFunctionView> {
 public:
  explicit CFunctionView(wxWindow* parent);
  ~CFunctionView() override;

  // Hands a scene change (its flag word) to the bake tab's pages.
  void NotifyBakeTab(DWORD flags);
  // Switches the bake-rate colouring off on the bake initialisation page.
  void TurnOffBakeRate();

  CTabBake* BakeTab() const { return m_pBake; }

 private:
  wxNotebook* m_pTabs = nullptr;
  CTabBake* m_pBake = nullptr;  // owned by the notebook
};
