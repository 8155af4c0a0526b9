#include "app/core/TirSoftView.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

namespace {

// The depth is laid out as the deferred frame's own (24 bits with stencil),
// so that the frame can hand its scene depth to what is drawn over it.
wxGLAttributes ViewAttributes() {
  wxGLAttributes attributes;
  attributes.PlatformDefaults().RGBA().DoubleBuffer().MinRGBA(8, 8, 8, 0).Depth(24).Stencil(8).EndList();
  return attributes;
}

class CViewDropTarget : public wxTextDropTarget {
 public:
  explicit CViewDropTarget(CTirSoftView& view) : m_View(view) {}

  wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult) override {
    return wxGetKeyState(WXK_CONTROL) ? wxDragCopy : wxDragMove;
  }
  wxDragResult OnEnter(wxCoord, wxCoord, wxDragResult) override { return wxDragMove; }
  bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override {
    POINT at;
    at.x = x;
    at.y = y;
    return m_View.HandleDroppedText(text.ToStdString(wxConvUTF8), at);
  }

 private:
  CTirSoftView& m_View;
};

}  // namespace

bool IsViewNavigationKey(const wxKeyEvent& event) {
  if (event.ControlDown() || event.AltDown() || event.MetaDown()) return false;
  switch (event.GetKeyCode()) {
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_HOME:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_DOWN:
    case WXK_NUMPAD_PAGEUP:
    case WXK_NUMPAD_PAGEDOWN:
    case WXK_NUMPAD_HOME:
      return true;
    default:
      return false;
  }
}

std::string FirstLineOfDroppedText(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r\n\f\v");
  if (start == std::string::npos) return std::string();
  const size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

CTirSoftView::CTirSoftView(wxWindow* parent)
    : wxGLCanvas(parent, ViewAttributes(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CTirSoftView::OnPaint, this);
  Bind(wxEVT_SET_CURSOR, &CTirSoftView::OnSetCursor, this);
  // The program's input filter has given the key to the camera already.
  // Left unhandled, the toolkit would take an arrow key to move the focus
  // to the next control of the window, and the view would get no more keys.
  auto keepKey = [](wxKeyEvent& event) { event.Skip(!IsViewNavigationKey(event)); };
  Bind(wxEVT_KEY_DOWN, keepKey);
  Bind(wxEVT_KEY_UP, keepKey);
  SetDropTarget(new CViewDropTarget(*this));
}

CTirSoftView::~CTirSoftView() = default;

HWND CTirSoftView::GetEngineWindow() {
  const unsigned long xid = GetXWindow();
  if (xid == 0) return nullptr;
  m_Native.display = wxGetDisplay();
  m_Native.window = xid;
  return &m_Native;
}

RECT CTirSoftView::ScreenRect() const {
  const wxRect r = wxWindow::GetScreenRect();
  RECT out;
  out.left = r.x;
  out.top = r.y;
  out.right = r.x + r.width;
  out.bottom = r.y + r.height;
  return out;
}

void CTirSoftView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (m_Present) m_Present();
}

void CTirSoftView::OnSetCursor(wxSetCursorEvent& event) {
  const int mode = m_CursorMode ? m_CursorMode() : 0;
  if (mode == 1) {
    event.SetCursor(wxCursor(wxCURSOR_BULLSEYE));
  } else if (mode == 2) {
    event.SetCursor(wxCursor(wxCURSOR_PAINT_BRUSH));
  } else {
    event.Skip();
  }
}

bool CTirSoftView::HandleDroppedText(const std::string& text, POINT at) {
  return m_Drop && m_Drop(FirstLineOfDroppedText(text), at);
}
