#include "app/dialogs/OwnerDrawnButtons.h"

#include <wx/colordlg.h>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "app/core/AppStrings.h"

namespace {

constexpr unsigned kStrChooseColour = 5301;

uint32_t ChannelByte(float v) { return static_cast<uint32_t>(static_cast<int>(v * 255.0f)) & 0xFFu; }

wxColour ColourOfValue(uint32_t value) { return wxColour(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

// The user's custom colours, kept between choosers for the process.
wxColourData& SharedColourData() {
  static wxColourData data;
  return data;
}

}  // namespace

uint32_t ColourValueOfFloats(float red, float green, float blue) {
  return ChannelByte(red) | ChannelByte(green) << 8 | ChannelByte(blue) << 16;
}

PixelFloat FloatsOfColourValue(uint32_t value) {
  return PixelFloat((value & 0xFF) / 255.0f, ((value >> 8) & 0xFF) / 255.0f, ((value >> 16) & 0xFF) / 255.0f, 1.0f);
}

COwnerDrawnButton::COwnerDrawnButton(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxControl(parent, id, wxDefaultPosition, size, wxBORDER_NONE | wxWANTS_CHARS) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &COwnerDrawnButton::OnPaint, this);
  Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) {
    m_bHover = true;
    Refresh();
    event.Skip();
  });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    m_bHover = false;
    m_bPressed = false;
    Refresh();
    event.Skip();
  });
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
    m_bPressed = true;
    SetFocus();
    Refresh();
    event.Skip();
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    const bool click = m_bPressed && GetClientRect().Contains(event.GetPosition());
    m_bPressed = false;
    Refresh();
    if (click) {
      wxCommandEvent pressed(wxEVT_BUTTON, GetId());
      pressed.SetEventObject(this);
      ProcessWindowEvent(pressed);
    }
  });
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    m_bFocused = true;
    Refresh();
    event.Skip();
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    m_bFocused = false;
    Refresh();
    event.Skip();
  });
}

void COwnerDrawnButton::DrawHoverFrame(wxDC&, const wxRect&) {}

void COwnerDrawnButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  const wxRect item = GetClientRect();
  dc.SetPen(wxPen(m_bPressed || m_bFocused ? wxColour(0x15, 0x42, 0x8B) : wxColour(0x80, 0x80, 0x80)));
  dc.SetBrush(wxBrush(wxColour(0xF4, 0xF4, 0xF4)));
  dc.DrawRoundedRectangle(item, 2.5);
  wxRect face = item;
  face.Deflate(wxSystemSettings::GetMetric(wxSYS_EDGE_X, this) > 0 ? wxSystemSettings::GetMetric(wxSYS_EDGE_X, this) : 2,
               wxSystemSettings::GetMetric(wxSYS_EDGE_Y, this) > 0 ? wxSystemSettings::GetMetric(wxSYS_EDGE_Y, this) : 2);
  FillFace(dc, face);
  if (HoverFrameWanted()) DrawHoverFrame(dc, face);
}

CColorButton::CColorButton(wxWindow* parent, wxWindowID id, const wxSize& size)
    : COwnerDrawnButton(parent, id, size) {}

void CColorButton::SetColor(float red, float green, float blue) {
  m_Colour = ColourValueOfFloats(red, green, blue);
  Refresh();
  Update();
}

PixelFloat CColorButton::PickColor(float red, float green, float blue) {
  wxColourData& data = SharedColourData();
  data.SetChooseFull(true);
  data.SetColour(ColourOfValue(ColourValueOfFloats(red, green, blue)));
  wxColourDialog chooser(wxGetTopLevelParent(this), &data);
  chooser.SetTitle(wxString::FromUTF8(AppString(kStrChooseColour)));
  if (chooser.ShowModal() == wxID_OK) {
    data = chooser.GetColourData();
    const wxColour chosen = data.GetColour();
    m_Colour = chosen.Red() | chosen.Green() << 8 | chosen.Blue() << 16;
    Refresh();
    Update();
  }
  return FloatsOfColourValue(m_Colour);
}

void CColorButton::FillFace(wxDC& dc, const wxRect& face) {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ColourOfValue(m_Colour)));
  dc.DrawRectangle(face);
}

CPictureButton::CPictureButton(wxWindow* parent, wxWindowID id, const wxSize& size)
    : COwnerDrawnButton(parent, id, size) {}

void CPictureButton::SetBitmap(const wxBitmap& bitmap) {
  m_Bitmap = bitmap.IsOk() ? wxBitmap(bitmap.ConvertToImage().Scale(32, 32, wxIMAGE_QUALITY_HIGH)) : wxBitmap();
  Refresh();
}

void CPictureButton::FillFace(wxDC& dc, const wxRect& face) {
  dc.SetPen(*wxTRANSPARENT_PEN);
  // The picture tiles the face; without one the face is black.
  dc.SetBrush(m_Bitmap.IsOk() ? wxBrush(m_Bitmap) : *wxBLACK_BRUSH);
  dc.DrawRectangle(face);
}
