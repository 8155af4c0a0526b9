#pragma once
// The roll-out container of the function pane: a tab page is a vertically
// scrolling stack of roll-outs, and a roll-out is a small page whose 20-pixel
// title strip collapses it to a bar or expands it again on a double-click.
//
// Roll-out objects outlive their windows: CreateRollout builds the window
// (and loads the page's values), DestroyRollout drops it; the expanded flag
// and the full height survive. The page does not own its roll-outs.
//
// Threads: the UI thread.

#include <wx/scrolwin.h>

#include <string>
#include <vector>

#include "foundation/core/Observer.h"
#include "platform/WinTypes.h"

class wxPanel;
class CTabPage;

class CDlgExten {
 public:
  static constexpr int kTitleHeight = 20;

  explicit CDlgExten(CTabPage* page) : m_pPage(page) {}
  virtual ~CDlgExten();
  CDlgExten(const CDlgExten&) = delete;
  CDlgExten& operator=(const CDlgExten&) = delete;

  // (Re)creates the window under parent and loads the page's values
  // (OnSceneNotify with every flag set).
  virtual BOOL CreateRollout(wxWindow* parent);
  virtual void DestroyRollout();
  virtual void OnSceneNotify(int flags) = 0;
  virtual UINT GetDialogID() const = 0;

  // A double-click at y: inside the title strip it flips the expanded flag
  // and re-places the roll-outs from this one.
  void OnTitleDoubleClick(int y);

  wxPanel* GetWindow() const { return m_pWindow; }
  bool HasWindow() const { return m_pWindow != nullptr; }
  int ClientHeight() const;
  bool Expanded() const { return m_bExpanded != 0; }
  int FullHeight() const { return m_nFullHeight; }
  void SetFullHeight(int height) { m_nFullHeight = height; }
  CTabPage* GetPage() const { return m_pPage; }

 protected:
  // Builds the page's controls on window (a title strip is already at its
  // top, kTitleHeight pixels high).
  virtual void BuildControls(wxPanel* window) = 0;
  // Forgets the control pointers when the window goes.
  virtual void ForgetControls() {}
  virtual std::string Title() const = 0;

 private:
  CTabPage* m_pPage;
  int m_bExpanded = 1;
  int m_nFullHeight = 0;
  wxPanel* m_pWindow = nullptr;
};

class CTabPage : public wxScrolledWindow, public CObserver {
 public:
  explicit CTabPage(wxWindow* parent);
  ~CTabPage() override;

  BOOL AddRollout(CDlgExten* rollout);
  BOOL RegisterRollout(CDlgExten* rollout);
  BOOL RemoveRolloutsAfter(CDlgExten* keep);
  void ReplaceRolloutsAfter(CDlgExten* keep, CDlgExten* add);
  // Re-creates and places the roll-outs from `from` (from the first
  // without a window before it, or from the start when null).
  void LayoutRollouts(CDlgExten* from);
  // Re-places the roll-outs from `from` after a collapse or an expansion.
  void RelayoutRollouts(CDlgExten* from);
  BOOL DestroyRollouts(CDlgExten* from);
  // The sum of the client heights of the roll-outs that have a window.
  int GetContentHeight() const;
  // Hands the scene's flags to the roll-outs that have a window.
  virtual void OnNotify(int flags);
  void OnChange(DWORD flags) override { OnNotify(static_cast<int>(flags)); }
  virtual void InitRollouts() = 0;
  // The first roll-outs again (a new scene). A page that is not in front
  // only lists them: their windows are made when it comes to the front
  // (MakeListedWindows), so that a scene's first picture does not wait for
  // pages nobody sees.
  void StartAgain(bool inFront);
  // Makes the windows of the listed roll-outs that have none.
  void MakeListedWindows();
  void UpdateVScrollBar();
  // The page scrolled by a wheel turn (10-pixel steps, as many as the
  // turn's lines).
  void ScrollByWheel(const wxMouseEvent& event);
  // The wheel over the control scrolls this page and leaves the control as
  // it is (the roll-outs' trackbars get this when they are created).
  void KeepWheelForPage(wxWindow* control);

  const std::vector<CDlgExten*>& Rollouts() const { return m_Rollouts; }

 private:
  std::vector<CDlgExten*> m_Rollouts;
  bool m_bListOnly = false;  // AddRollout makes no window (StartAgain)
  int m_nTopOffset = 0;
  int m_nCursor = 0;
};
