#include "app/core/TirSoftView.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

namespace {

wxGLAttributes ViewAttributes() {
  wxGLAttributes attributes;
  attributes.PlatformDefaults().RGBA().DoubleBuffer().MinRGBA(8, 8, 8, 0).Depth(24).EndList();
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
