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
class CObjectRollouts;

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

// The "Objects" tab: the add-objects roll-out, followed by the page of the
// selected light or models.
class CTabAdd : public CTabPage {
 public:
  explicit CTabAdd(wxWindow* parent);
  ~CTabAdd() override;

  void InitRollouts() override;
  // A new selection, or objects added or removed (also by undo and redo):
  // the pages after the add-objects roll-out follow the selection.
  void OnNotify(int flags) override;

  CObjectRollouts& Objects() { return *m_pObjects; }

 private:
  std::unique_ptr<CObjectRollouts> m_pObjects;
};

class CFunctionView : public wxPanel, public Singleton<CFunctionView> {
 public:
  explicit CFunctionView(wxWindow* parent);
  ~CFunctionView() override;

  // Hands a scene change (its flag word) to the tabs' pages.
  void NotifyBakeTab(DWORD flags);
  // Switches the bake-rate colouring off on the bake initialisation page.
  void TurnOffBakeRate();

  CTabBake* BakeTab() const { return m_pBake; }
  CTabAdd* ObjectsTab() const { return m_pObjects; }

 private:
  wxNotebook* m_pTabs = nullptr;
  CTabAdd* m_pObjects = nullptr;  // owned by the notebook
  CTabBake* m_pBake = nullptr;  // owned by the notebook
};
