#pragma once
// The function pane: the tab pages of the main program (the bake tab and the
// other task pages) in one docked pane.
//
// Threads: the UI thread.

#include <wx/panel.h>

#include <functional>
#include <memory>

#include "app/bake/BakeControl.h"
#include "app/pages/ObjectPages.h"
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
  // Hands a scene change to the Objects and Actions tabs; a full change
  // (-1) brings the pane back to the Objects tab's first pages.
  void NotifyObjectTabs(DWORD flags);
  // The tab of the index (0 Objects, 1 Actions, 2 Bake) in front. A change
  // while an object is being placed is refused (the user is told); false
  // then.
  bool SelectTab(int index);
  int SelectedTab() const;
  // Switches the bake-rate colouring off on the bake initialisation page.
  void TurnOffBakeRate();

  // The command road of the main frame, which the pages' commands take.
  void SetCommandRunner(std::function<void(UINT)> run) { m_RunCommand = std::move(run); }

  CTabBake* BakeTab() const { return m_pBake; }
  CTabAdd* ObjectsTab() const { return m_pObjects; }
  CTabAction* ActionsTab() const { return m_pActions; }

 private:
  // The tab of the index has come to the front.
  void ShowingTab(int index);

  std::function<void(UINT)> m_RunCommand;
  wxNotebook* m_pTabs = nullptr;
  CTabAdd* m_pObjects = nullptr;     // owned by the notebook
  CTabAction* m_pActions = nullptr;  // owned by the notebook
  CTabBake* m_pBake = nullptr;       // owned by the notebook
};
