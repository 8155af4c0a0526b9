#pragma once
// The page caption bar above the 3D view: a strip of tabs, one per page of
// the scene (its saved views). A click on a tab moves the view smoothly to
// that page; a double-click on the active tab renames it in place; the
// strip's context menu adds, deletes, updates, exports and imports pages.
//
// CDlgNoUse is the empty client window each tab carries: the strip binds a
// tab to its page only through that window (the page map), never through
// the tab's position, except when a rename stores the new name.
//
// Threads: the UI thread; the page switch steps on the bar's timer.

#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "document/pages/SceneTabs.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

class wxTextCtrl;

// The empty child window of one tab (9 x 9, no controls, never shown).
class CDlgNoUse : public wxPanel {
 public:
  explicit CDlgNoUse(wxWindow* parent);
};

class CMyCaptionBar;

class CSceneTabCtrl : public wxPanel {
 public:
  CSceneTabCtrl(CMyCaptionBar* bar, wxWindow* parent);
  ~CSceneTabCtrl() override;

  // ---- the strip ------------------------------------------------------------------
  int GetTabsNum() const { return static_cast<int>(m_Tabs.size()); }
  // -1 when there are no tabs.
  int GetActiveTab() const { return m_nActive; }
  // Makes the tab active (also when it is already) and tells the bar, as a
  // click on it does; false for an index outside the tabs.
  bool SetActiveTab(int index);
  void AddTab(CDlgNoUse* window, const std::string& label);
  // Removes the tab; its window stays (the caller owns it now).
  void RemoveTab(int index);
  void RemoveAllTabs();
  CDlgNoUse* GetTabWnd(int index) const;
  std::string GetTabLabel(int index) const;
  void SetTabLabel(int index, const std::string& label);
  // The tab's rectangle in the strip (empty for an index outside).
  wxRect GetTabRect(int index) const;
  // The tab under a point of the strip, -1 when none.
  int TabFromPoint(const wxPoint& point) const;

  // ---- scrolling --------------------------------------------------------------------
  // When the tabs are wider than the strip, the strip shows the tabs from a
  // first one on, as many as fit, and two arrow buttons at its right end
  // move that first tab by one (so does the mouse wheel); a tab made active
  // is scrolled into view. Tabs out of view have an empty rectangle.
  int GetFirstShownTab() const { return m_nFirst; }
  // The arrow button's rectangle (empty while all tabs fit).
  wxRect GetScrollArrowRect(bool right) const;
  // Whether the arrow has tabs to show on its side.
  bool CanScroll(bool right) const;
  // Moves the first shown tab by steps (negative to the left), within the
  // tabs; false when nothing moved.
  bool ScrollTabs(int steps);
  // Scrolls until the tab is shown whole (or is the first shown).
  void EnsureTabVisible(int index);

  // ---- pages ----------------------------------------------------------------------
  // The page a tab window is bound to (null when none).
  CSceneParam* PageOf(CDlgNoUse* window) const;
  void BindPage(CDlgNoUse* window, CSceneParam* page);
  // The position of the window's page in the manager's list, 0 when the
  // window is not bound or its page is not listed.
  unsigned PageIndexOf(CDlgNoUse* window) const;
  void DeletePage();
  void UpdatePage();
  void ExportPage();
  void ImportPage();

  // ---- renaming ---------------------------------------------------------------------
  // Opens the edit box over the tab; false for an index outside the tabs or
  // a tab without extent, or while a box is open.
  bool StartLabelEdit(int index);
  bool IsEditingLabel() const { return m_pEdit != nullptr; }
  wxTextCtrl* GetLabelEdit() const { return m_pEdit; }
  // Enter in the box, a click beside it or its losing the focus otherwise:
  // the text becomes the label and the name of the page at the active tab's
  // position. Escape: the box goes, nothing changes.
  void EndLabelEdit(bool take);

  // The context menu's showing (tests record it instead of a popup).
  void SetMenuHandler(std::function<void()> handler) { m_MenuHandler = std::move(handler); }
  // The page file dialogs: save (true) or open, for the path; none for
  // Cancel. Tests replace them.
  using PathChooser = std::function<std::optional<std::string>(bool save)>;
  void SetPathChooser(PathChooser chooser) { m_ChoosePath = std::move(chooser); }

  static constexpr int kTabHeight = 22;
  static constexpr int kArrowWidth = 18;

 private:
  struct Tab {
    CDlgNoUse* window;
    std::string label;
  };
  void LayoutTabs();
  // Lays out the tabs from m_nFirst on; the width is the strip's less the
  // arrows when they show. The x past the last tab laid out.
  int PlaceTabsFromFirst(int limit);
  int TabWidth(int index) const;
  void OnPaint(wxPaintEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDoubleClick(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void ShowContextMenu();
  std::optional<std::string> ChoosePagePath(bool save);

  CMyCaptionBar* m_pBar;
  std::vector<Tab> m_Tabs;
  std::vector<wxRect> m_Rects;
  int m_nActive = -1;
  int m_nFirst = 0;        // the first tab in view
  bool m_bArrows = false;  // the tabs do not fit: the arrows show
  wxRect m_LeftArrow, m_RightArrow;
  std::map<CDlgNoUse*, ref_pointer<CSceneParam>> m_Pages;
  wxTextCtrl* m_pEdit = nullptr;  // the open rename box (a child)
  int m_nEdited = -1;
  std::function<void()> m_MenuHandler;
  PathChooser m_ChoosePath;
};

class CMyCaptionBar : public wxPanel {
 public:
  explicit CMyCaptionBar(wxWindow* parent);
  ~CMyCaptionBar() override;

  CSceneTabCtrl& GetTabCtrl() { return *m_pTabs; }
  // "Add Page": a page from the current view, named "Scene N+1" for N pages
  // before, as the last tab, made active.
  void AddPage();
  // A new document: no tabs (the page map keeps its entries).
  void RemoveAllTabs();
  // After a file was opened or the pages changed: one tab per page.
  void RebuildTabs();
  // The active tab changed: the switch toward its page starts.
  void OnActiveTabChanged();
  // One step of the running switch (the timer's tick).
  void StepPageSwitch();
  bool IsSwitching() const { return m_Timer.IsRunning(); }
  bool IsBusy() const { return m_nBusy != 0; }
  int TabCount() const { return m_pTabs->GetTabsNum(); }

 private:
  CDlgNoUse* NewTabWindow();

  CSceneTabCtrl* m_pTabs = nullptr;  // a child
  int m_nBusy = 0;
  wxTimer m_Timer;
};
