#pragma once
// The base of the program's dialogs: controls in the program's theme colours,
// and content larger than the window scrolled vertically or horizontally in
// 10-pixel steps.
//
// The controls of a styled dialog go into Content(), a child panel that
// fills the dialog and carries the scroll bars (a top-level window has none
// of its own here). A subclass whose content is taller or wider than the
// window overrides GetContentHeight / GetContentWidth.
//
// Threads: the UI thread.

#include <wx/dialog.h>
#include <wx/panel.h>

// One scroll bar as the scrolling sees it: positions run from minimum to
// maximum - page.
struct ScrollBarState {
  int minimum = 0;
  int maximum = 0;
  int page = 0;
  int position = 0;
};

enum class ScrollCode { kLineUp, kLineDown, kPageUp, kPageDown, kThumbTrack, kThumbPosition, kTop, kBottom, kEnd };

// The position a scroll request moves the bar to: lines and pages are 10
// pixels, kept inside the bar; the thumb codes take `thumb`; kEnd stays.
int NextScrollPosition(const ScrollBarState& bar, ScrollCode code, int thumb);

// The program's theme: the colours its dialogs and panels paint their
// controls with, applied to a window and all its children.
void ApplyThemedColours(wxWindow& window);

class CStyledDialog : public wxDialog {
 public:
  // Scrolling per direction; the dialog is made at once with `title`.
  CStyledDialog(bool vScroll, bool hScroll, wxWindow* parent, const wxString& title = wxString(),
                long style = wxDEFAULT_DIALOG_STYLE);

  // The panel the dialog's controls are children of.
  wxPanel* Content() { return m_pContent; }

  // Lays out the content, applies the theme colours and computes the bars.
  // Subclasses call it at the end of their construction.
  virtual bool OnInitDialog();

  // Height and width in pixels of the scrollable content: by default the
  // client area of the content panel.
  virtual int GetContentHeight();
  virtual int GetContentWidth();

  void UpdateVScrollBar(bool scrollBack);
  void UpdateHScrollBar(bool scrollBack);
  // A scroll request in one direction (wxVERTICAL or wxHORIZONTAL).
  void OnScroll(int orientation, ScrollCode code, int thumb);

  ScrollBarState Bar(int orientation) const;
  bool BarShown() const { return m_bBarShown; }

 private:
  void OnSize(wxSizeEvent& event);
  void OnScrollWin(wxScrollWinEvent& event);
  void SetBar(int orientation, const ScrollBarState& bar);
  // Moves the content by (dx, dy) pixels, children with it.
  void ScrollContent(int dx, int dy);

  wxPanel* m_pContent = nullptr;
  bool m_bBarShown = true;
  bool m_bInitialised = false;
  bool m_bVScroll;
  bool m_bHScroll;
  wxSize m_ClientSize;
  // The bars as the scrolling last set them: the native bar has moved
  // already when its scroll event arrives.
  ScrollBarState m_Bars[2];
};
