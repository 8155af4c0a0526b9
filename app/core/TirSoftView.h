#pragma once
// The 3D view: a GL-capable child window whose X11 window the engine's scene
// viewer draws on with its own GL context. The view itself draws nothing; a
// repaint presents the last frame. It shows the material tools' cursors and
// accepts dragged text (a model URL from a web page) for the download queue.
//
// Threads: the UI thread.

#include <wx/dnd.h>
#include <wx/glcanvas.h>

#include <functional>
#include <string>

#include "platform/WinTypes.h"

class CTirSoftView : public wxGLCanvas {
 public:
  explicit CTirSoftView(wxWindow* parent);
  ~CTirSoftView() override;

  // The view's window as the engine knows it; null until the window exists
  // on the X server (after the frame is shown).
  HWND GetEngineWindow();
  // The screen rectangle of the view.
  RECT ScreenRect() const;

  // Presents the last frame (when the program has a document and a viewer).
  void SetPresenter(std::function<void()> present) { m_Present = std::move(present); }
  // Cursor mode: 0 standard, 1 pick-material, 2 paint-material.
  void SetCursorModeSource(std::function<int()> mode) { m_CursorMode = std::move(mode); }
  // A dropped text: accepted (true) or refused.
  void SetDropHandler(std::function<bool(const std::string& text, POINT at)> handler) {
    m_Drop = std::move(handler);
  }
  bool HandleDroppedText(const std::string& text, POINT at);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSetCursor(wxSetCursorEvent& event);

  NativeWindow m_Native;
  std::function<void()> m_Present;
  std::function<int()> m_CursorMode;
  std::function<bool(const std::string&, POINT)> m_Drop;
};

// Whether a key is one the view keeps: the arrows, Page Up, Page Down and
// Home (on either block, without Ctrl or Alt) walk the camera and must not
// move the focus out of the view.
bool IsViewNavigationKey(const wxKeyEvent& event);

// The first line of a dropped text, leading white space skipped.
std::string FirstLineOfDroppedText(const std::string& text);
