#pragma once
// The elements of the parameter categories of the ribbon, kept apart from
// their widgets: each element holds what it shows (text, position, check,
// colour, items) and, once its category has been realised on a ribbon page,
// the widget that shows it. Without a widget (tests, before the page exists)
// the element works alone.
//
// A panel lists its elements in the order they were added; a separator
// starts a new column, and a column holds at most three elements.
//
// Threads: the UI thread.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/WinTypes.h"

class wxWindow;
class wxMenu;

enum class RibbonElementKind { kLabel, kSlider, kButton, kCheckBox, kColorButton, kComboBox, kSeparator };

class CRibbonElement {
 public:
  CRibbonElement(RibbonElementKind kind, UINT id, std::string text) : m_Kind(kind), m_nID(id), m_strText(std::move(text)) {}
  virtual ~CRibbonElement() = default;
  CRibbonElement(const CRibbonElement&) = delete;
  CRibbonElement& operator=(const CRibbonElement&) = delete;

  RibbonElementKind Kind() const { return m_Kind; }
  UINT GetID() const { return m_nID; }
  void SetID(UINT id) { m_nID = id; }
  const std::string& GetText() const { return m_strText; }
  // The text, shown at once when a widget exists.
  void SetText(const std::string& text);
  const std::string& GetToolTip() const { return m_strToolTip; }
  void SetToolTip(const std::string& tip) { m_strToolTip = tip; }
  // Repaints the widget (nothing without one).
  void Redraw();

  wxWindow* GetWindow() const { return m_pWindow; }
  // The widget that shows the element (owned by the toolkit); null detaches.
  void Attach(wxWindow* window) { m_pWindow = window; }

 protected:
  RibbonElementKind m_Kind;
  UINT m_nID;
  std::string m_strText;
  std::string m_strToolTip;
  wxWindow* m_pWindow = nullptr;
};

class CRibbonLabel : public CRibbonElement {
 public:
  explicit CRibbonLabel(std::string text, UINT id = 0) : CRibbonElement(RibbonElementKind::kLabel, id, std::move(text)) {}
};

class CRibbonSlider : public CRibbonElement {
 public:
  CRibbonSlider(UINT id, int width) : CRibbonElement(RibbonElementKind::kSlider, id, ""), m_nWidth(width) {}
  // The zoom step when none is set: a hundredth of a 0..10000 range.
  static constexpr int kDefaultZoomIncrement = 100;

  int GetWidth() const { return m_nWidth; }
  void SetRange(int minimum, int maximum);
  int GetRangeMin() const { return m_nMin; }
  int GetRangeMax() const { return m_nMax; }
  int GetPos() const { return m_nPos; }
  // Clamped to the range; the widget follows (redrawn when asked).
  void SetPos(int pos, bool redraw = true);
  // What the user's move or a zoom button did to the widget (no redraw).
  void TakeWidgetPos(int pos);
  bool HasZoomButtons() const { return m_bZoom; }
  void SetZoomButtons(bool on) { m_bZoom = on; }
  int GetZoomIncrement() const { return m_nZoomIncrement; }
  void SetZoomIncrement(int step) { m_nZoomIncrement = step; }

 private:
  int m_nWidth;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nPos = 0;
  bool m_bZoom = false;
  int m_nZoomIncrement = kDefaultZoomIncrement;
};

// A text-only button; with a menu, a click opens the menu instead of
// running the button's command. The menu's items are commands with a check
// mark; the menu itself is made when the button gets its widget.
class CRibbonButton : public CRibbonElement {
 public:
  using MenuItems = std::vector<std::pair<UINT, std::string>>;
  CRibbonButton(UINT id, std::string text) : CRibbonElement(RibbonElementKind::kButton, id, std::move(text)) {}
  const MenuItems& GetMenuItems() const { return m_MenuItems; }
  void SetMenuItems(MenuItems items) { m_MenuItems = std::move(items); }
  bool HasMenu() const { return !m_MenuItems.empty(); }
  wxMenu* GetMenu() const { return m_pMenu; }
  // The menu made for the widget (owned by the category).
  void SetMenu(wxMenu* menu) { m_pMenu = menu; }

 private:
  MenuItems m_MenuItems;
  wxMenu* m_pMenu = nullptr;
};

class CRibbonCheckBox : public CRibbonElement {
 public:
  CRibbonCheckBox(UINT id, std::string text) : CRibbonElement(RibbonElementKind::kCheckBox, id, std::move(text)) {}
  bool IsChecked() const { return m_bChecked; }
  void SetCheck(bool on);

 private:
  bool m_bChecked = false;
};

// A colour swatch with a "More Colors" chooser. The colour is a COLORREF
// (0x00BBGGRR).
class CRibbonColorButton : public CRibbonElement {
 public:
  CRibbonColorButton(UINT id, std::string text, COLORREF color)
      : CRibbonElement(RibbonElementKind::kColorButton, id, std::move(text)), m_Color(color) {}
  COLORREF GetColor() const { return m_Color; }
  void SetColor(COLORREF color);
  // What the user chose in the widget (no redraw).
  void TakeWidgetColor(COLORREF color) { m_Color = color; }
  const std::string& GetOtherButtonText() const { return m_strOther; }
  void EnableOtherButton(const std::string& text) { m_strOther = text; }

 private:
  COLORREF m_Color;
  std::string m_strOther;
};

// A drop-down list without an edit field.
class CRibbonComboBox : public CRibbonElement {
 public:
  CRibbonComboBox(UINT id, int width) : CRibbonElement(RibbonElementKind::kComboBox, id, ""), m_nWidth(width) {}
  int GetWidth() const { return m_nWidth; }
  void SetWidth(int width) { m_nWidth = width; }
  void AddItem(const std::string& text, long data = 0);
  int GetCount() const { return static_cast<int>(m_Items.size()); }
  // The item's text, "" past the end.
  std::string GetItem(int index) const;
  // -1 when nothing is selected.
  int GetCurSel() const { return m_nCurSel; }
  // False, with the selection unchanged, for an index or text not listed.
  bool SelectItem(int index);
  bool SelectItem(const std::string& text);
  // What the user chose in the widget (no redraw).
  void TakeWidgetSelection(int index) { m_nCurSel = index >= 0 && index < GetCount() ? index : m_nCurSel; }

 private:
  int m_nWidth;
  std::vector<std::pair<std::string, long>> m_Items;
  int m_nCurSel = -1;
};

class CRibbonPanel {
 public:
  explicit CRibbonPanel(std::string title) : m_strTitle(std::move(title)) {}
  const std::string& GetTitle() const { return m_strTitle; }
  // The element joins the panel (the category owns it).
  void Add(CRibbonElement* element) { m_Elements.push_back(element); }
  void AddSeparator();
  const std::vector<CRibbonElement*>& Elements() const { return m_Elements; }
  // The first element with the id, or null.
  CRibbonElement* FindByID(UINT id) const;

 private:
  std::string m_strTitle;
  std::vector<CRibbonElement*> m_Elements;
  std::vector<std::unique_ptr<CRibbonElement>> m_Separators;
};

// COLORREF of bytes.
inline constexpr COLORREF MakeColorRef(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}
// The COLORREF that shows a float colour: each channel clamped to 0..1 and
// rounded to a byte (a channel that is no number shows as 0).
COLORREF ColorRefOf(float r, float g, float b);
