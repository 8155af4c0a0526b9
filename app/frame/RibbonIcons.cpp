#include "app/frame/RibbonIcons.h"

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

enum class Glyph {
  kNone, kSquare, kPaste, kCut, kCopy, kSelect, kBake, kBulb, kSpot, kBox, kPlane, kClip, kFilm, kPackage,
  kCamera, kFullScreen, kGear, kGlobe, kPencil, kSphere, kPlus, kEye, kHouse, kImport, kFolder, kDisk,
};

Glyph GlyphOfImage(int index) {
  switch (index) {
    case -1: return Glyph::kNone;
    case 0: return Glyph::kPaste;
    case 1: return Glyph::kCut;
    case 2: return Glyph::kCopy;
    case 25: return Glyph::kSelect;
    case 20: return Glyph::kBake;
    case 36: return Glyph::kBulb;
    case 37: return Glyph::kSpot;
    case 39: return Glyph::kBox;
    case 40: return Glyph::kPlane;
    case 14: return Glyph::kClip;
    case 24: return Glyph::kFilm;
    case 22: return Glyph::kPackage;
    case 27: return Glyph::kCamera;
    case 23: return Glyph::kFullScreen;
    case 4: return Glyph::kGear;
    case 21: return Glyph::kGlobe;
    case 6: return Glyph::kSphere;
    // The panels' own pictures.
    case kPanelImages + 3: return Glyph::kPencil;
    case kPanelImages + 8: case kPanelImages + 1: return Glyph::kCamera;
    case kPanelImages + 7: return Glyph::kBake;
    case kPanelImages + 6: return Glyph::kSphere;
    case kPanelImages + 2: return Glyph::kPlus;
    case kPanelImages + 0: return Glyph::kEye;
    case kPanelImages + 5: return Glyph::kGear;
    case kImageApplication: return Glyph::kHouse;
    case kImageImport: return Glyph::kImport;
    case kImageOpen: return Glyph::kFolder;
    case kImageSave: return Glyph::kDisk;
    default: return Glyph::kSquare;
  }
}

// Drawing in a unit square of 16, scaled to the picture.
class Painter {
 public:
  Painter(wxGraphicsContext& gc, double scale) : m_Gc(gc), m_Scale(scale) {}
  void Pen(const wxColour& colour, double width = 1.2) { m_Gc.SetPen(wxPen(colour, std::max(1, int(width * m_Scale)))); }
  void NoPen() { m_Gc.SetPen(*wxTRANSPARENT_PEN); }
  void Fill(const wxColour& colour) { m_Gc.SetBrush(wxBrush(colour)); }
  void NoFill() { m_Gc.SetBrush(*wxTRANSPARENT_BRUSH); }
  void Rect(double x, double y, double w, double h, double r = 0) {
    m_Gc.DrawRoundedRectangle(x * m_Scale, y * m_Scale, w * m_Scale, h * m_Scale, r * m_Scale);
  }
  void Circle(double x, double y, double r) { m_Gc.DrawEllipse((x - r) * m_Scale, (y - r) * m_Scale, 2 * r * m_Scale, 2 * r * m_Scale); }
  void Line(double x0, double y0, double x1, double y1) { m_Gc.StrokeLine(x0 * m_Scale, y0 * m_Scale, x1 * m_Scale, y1 * m_Scale); }
  void Polygon(std::initializer_list<wxPoint2DDouble> points) {
    wxGraphicsPath path = m_Gc.CreatePath();
    bool first = true;
    for (const wxPoint2DDouble& p : points) {
      if (first) path.MoveToPoint(p.m_x * m_Scale, p.m_y * m_Scale);
      else path.AddLineToPoint(p.m_x * m_Scale, p.m_y * m_Scale);
      first = false;
    }
    path.CloseSubpath();
    m_Gc.DrawPath(path);
  }
  void Rays(double x, double y, double r0, double r1, int count) {
    for (int i = 0; i < count; ++i) {
      const double a = 2 * M_PI * i / count;
      Line(x + r0 * std::cos(a), y + r0 * std::sin(a), x + r1 * std::cos(a), y + r1 * std::sin(a));
    }
  }

 private:
  wxGraphicsContext& m_Gc;
  double m_Scale;
};

const wxColour kInk(50, 60, 80), kPaper(250, 250, 245), kYellow(245, 200, 40), kBlue(70, 130, 200),
    kGreen(80, 160, 90), kRed(200, 70, 60), kBrown(160, 110, 60);

void Draw(Painter& p, Glyph glyph) {
  switch (glyph) {
    case Glyph::kNone:
      break;
    case Glyph::kSquare:
      p.Pen(kInk); p.Fill(kBlue); p.Rect(2, 2, 12, 12, 2);
      break;
    case Glyph::kPaste:
      p.Pen(kInk); p.Fill(kBrown); p.Rect(3, 3, 10, 12, 1);
      p.Fill(kPaper); p.Rect(5, 6, 6, 7); p.Fill(kInk); p.Rect(6, 2, 4, 2.5);
      break;
    case Glyph::kCut:
      p.Pen(kInk); p.Line(4, 2, 11, 11); p.Line(12, 2, 5, 11);
      p.NoFill(); p.Pen(kRed, 1.5); p.Circle(4.5, 12.5, 2.2); p.Circle(11.5, 12.5, 2.2);
      break;
    case Glyph::kCopy:
      p.Pen(kInk); p.Fill(kPaper); p.Rect(2, 2, 8, 10); p.Rect(6, 5, 8, 10);
      break;
    case Glyph::kSelect:
      p.Pen(kInk); p.Fill(kPaper); p.Polygon({{4, 2}, {4, 14}, {7, 11}, {9, 15}, {11, 14}, {9, 10}, {13, 10}});
      break;
    case Glyph::kBake:
      p.Pen(kRed); p.Fill(kYellow); p.Circle(8, 8, 3.5); p.Rays(8, 8, 5, 7.5, 8);
      break;
    case Glyph::kBulb:
      p.Pen(kInk); p.Fill(kYellow); p.Circle(8, 6.5, 4.5); p.Fill(kInk); p.Rect(6, 11, 4, 3);
      break;
    case Glyph::kSpot:
      p.Pen(kInk); p.Fill(kInk); p.Rect(6, 1, 4, 3);
      p.NoPen(); p.Fill(kYellow); p.Polygon({{6.5, 4}, {9.5, 4}, {14, 15}, {2, 15}});
      break;
    case Glyph::kBox:
      p.Pen(kInk); p.Fill(kBlue); p.Polygon({{2, 5}, {8, 2}, {14, 5}, {14, 12}, {8, 15}, {2, 12}});
      p.Line(2, 5, 8, 8); p.Line(14, 5, 8, 8); p.Line(8, 8, 8, 15);
      break;
    case Glyph::kPlane:
      p.Pen(kInk); p.Fill(kBlue); p.Polygon({{1, 12}, {5, 4}, {15, 4}, {11, 12}});
      break;
    case Glyph::kClip:
      p.Pen(kInk); p.Fill(kGreen); p.Polygon({{1, 12}, {5, 4}, {15, 4}, {11, 12}});
      p.Pen(kRed, 1.5); p.Line(8, 1, 8, 15);
      break;
    case Glyph::kFilm:
      p.Pen(kInk); p.Fill(kInk); p.Rect(2, 3, 12, 10, 1);
      p.NoPen(); p.Fill(kPaper);
      for (int i = 0; i < 4; ++i) { p.Rect(3 + i * 3, 4, 1.5, 1.5); p.Rect(3 + i * 3, 10.5, 1.5, 1.5); }
      p.Fill(kBlue); p.Rect(4, 6.5, 8, 3);
      break;
    case Glyph::kPackage:
      p.Pen(kInk); p.Fill(kBrown); p.Rect(2, 5, 12, 9); p.Fill(kYellow); p.Rect(7, 5, 2, 9);
      p.Fill(kBrown); p.Polygon({{2, 5}, {4, 2}, {12, 2}, {14, 5}});
      break;
    case Glyph::kCamera:
      p.Pen(kInk); p.Fill(kInk); p.Rect(1, 5, 14, 9, 1.5); p.Rect(5, 3, 5, 3);
      p.Fill(kBlue); p.Circle(8, 9.5, 3);
      break;
    case Glyph::kFullScreen:
      p.Pen(kInk, 1.6);
      p.Line(2, 2, 6, 2); p.Line(2, 2, 2, 6); p.Line(14, 2, 10, 2); p.Line(14, 2, 14, 6);
      p.Line(2, 14, 6, 14); p.Line(2, 14, 2, 10); p.Line(14, 14, 10, 14); p.Line(14, 14, 14, 10);
      break;
    case Glyph::kGear:
      p.Pen(kInk, 2.2); p.Rays(8, 8, 4, 7, 8);
      p.Pen(kInk); p.Fill(kPaper); p.Circle(8, 8, 4.5); p.Fill(kInk); p.Circle(8, 8, 1.5);
      break;
    case Glyph::kGlobe:
      p.Pen(kInk); p.Fill(kBlue); p.Circle(8, 8, 6.5);
      p.NoFill(); p.Line(1.5, 8, 14.5, 8); p.Line(8, 1.5, 8, 14.5);
      p.Circle(8, 8, 3);
      break;
    case Glyph::kPencil:
      p.Pen(kInk); p.Fill(kYellow); p.Polygon({{3, 13}, {4, 10}, {12, 2}, {14, 4}, {6, 12}});
      break;
    case Glyph::kSphere:
      p.Pen(kInk); p.Fill(kRed); p.Circle(8, 8, 6); p.NoPen(); p.Fill(kPaper); p.Circle(6, 6, 1.8);
      break;
    case Glyph::kPlus:
      p.Pen(kGreen, 3); p.Line(8, 2, 8, 14); p.Line(2, 8, 14, 8);
      break;
    case Glyph::kEye:
      p.Pen(kInk); p.Fill(kPaper); p.Polygon({{1, 8}, {5, 4}, {11, 4}, {15, 8}, {11, 12}, {5, 12}});
      p.Fill(kBlue); p.Circle(8, 8, 2.5);
      break;
    case Glyph::kHouse:
      p.Pen(kInk); p.Fill(kPaper); p.Rect(3, 7, 10, 7);
      p.Fill(kRed); p.Polygon({{1, 8}, {8, 2}, {15, 8}});
      p.Fill(kYellow); p.Rect(7, 9, 3, 3);
      break;
    case Glyph::kImport:
      p.Pen(kInk); p.Fill(kPaper); p.Rect(6, 2, 8, 12);
      p.Pen(kGreen, 2); p.Line(1, 8, 9, 8); p.Line(9, 8, 6, 5); p.Line(9, 8, 6, 11);
      break;
    case Glyph::kFolder:
      p.Pen(kInk); p.Fill(kYellow); p.Polygon({{1, 4}, {6, 4}, {7, 6}, {15, 6}, {15, 14}, {1, 14}});
      break;
    case Glyph::kDisk:
      p.Pen(kInk); p.Fill(kBlue); p.Rect(2, 2, 12, 12, 1); p.Fill(kPaper); p.Rect(4, 2, 8, 5); p.Rect(4, 9, 8, 5);
      break;
  }
}

}  // namespace

wxBitmap RibbonImage(int index, int size) {
  wxImage image(size, size);
  image.InitAlpha();
  unsigned char* alpha = image.GetAlpha();
  std::fill(alpha, alpha + size * size, 0);
  {
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    if (gc) {
      gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
      Painter painter(*gc, size / 16.0);
      Draw(painter, GlyphOfImage(index));
    }
  }
  return wxBitmap(image);
}
