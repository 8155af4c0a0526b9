#pragma once
// Buttons that draw themselves: a colour swatch with the colour chooser
// behind it, and a button showing a 32 x 32 picture. Both are rounded
// buttons whose face is filled inside a small edge; a click sends the usual
// button event (wxEVT_BUTTON).
//
// Threads: the UI thread.

#include <wx/bitmap.h>
#include <wx/control.h>

#include <cstdint>

#include "foundation/math/PixelTypes.h"

// An engine colour (channels 0..1) as a colour value 0x00BBGGRR: each
// channel times 255, truncated, its low 8 bits taken; and back, alpha 1.
uint32_t ColourValueOfFloats(float red, float green, float blue);
PixelFloat FloatsOfColourValue(uint32_t value);

// What the two buttons share: hover and focus tracking, the rounded face
// and the click.
class COwnerDrawnButton : public wxControl {
 public:
  COwnerDrawnButton(wxWindow* parent, wxWindowID id, const wxSize& size);
  bool Hover() const { return m_bHover; }

 protected:
  // Fills the face (the button less its edge).
  virtual void FillFace(wxDC& dc, const wxRect& face) = 0;
  virtual bool HoverFrameWanted() const { return m_bHover; }
  // A frame drawn over a hovered face; none by default.
  virtual void DrawHoverFrame(wxDC& dc, const wxRect& face);
  bool Focused() const { return m_bFocused; }
  wxSize DoGetBestSize() const override { return {32, 24}; }

 private:
  void OnPaint(wxPaintEvent& event);

  bool m_bHover = false;
  bool m_bFocused = false;
  bool m_bPressed = false;
};

class CColorButton : public COwnerDrawnButton {
 public:
  explicit CColorButton(wxWindow* parent, wxWindowID id = wxID_ANY, const wxSize& size = wxDefaultSize);

  void SetColor(float red, float green, float blue);
  uint32_t ColourValue() const { return m_Colour; }
  // The colour chooser, opened on `colour` in full with the custom colours
  // kept for the process; the button takes the chosen colour on OK. Returns
  // the button's colour, chosen or unchanged.
  PixelFloat PickColor(float red, float green, float blue);

 protected:
  void FillFace(wxDC& dc, const wxRect& face) override;

 private:
  uint32_t m_Colour = 0xFFFFFF;
};

class CPictureButton : public COwnerDrawnButton {
 public:
  explicit CPictureButton(wxWindow* parent, wxWindowID id = wxID_ANY, const wxSize& size = wxDefaultSize);

  // Keeps a copy scaled to 32 x 32; the caller keeps its own bitmap.
  void SetBitmap(const wxBitmap& bitmap);
  const wxBitmap& Picture() const { return m_Bitmap; }

 protected:
  void FillFace(wxDC& dc, const wxRect& face) override;
  bool HoverFrameWanted() const override { return Hover() || Focused(); }

 private:
  wxBitmap m_Bitmap;
};
