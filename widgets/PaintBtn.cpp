/*
 * Provides colour maps, painting and hit tests for windowless buttons that an owning panel draws.
 * TDT_btn copies its brush, pen and font colours from BtnColorMap for its colour style, switching
 * between the common and active sets whenever CatchCursor sees the cursor cross gRect; Paint then
 * uses only those stored colours. TPaintButton keeps its outer rectangle and a centred check
 * rectangle half its size in step through SetRect, and its Paint builds fill, bevel strips, check
 * mark and caption from them.
 */
#include "widgets/PaintBtn.h"

#include <algorithm>

using platform::gui::HexColor;

TBtnColorMap BtnColorMap(TBtnColorStyle style) {
  // The two zero slots are active_lines and active_font; the switch sets the lines by style and
  // the font then copies them.
  TBtnColorMap m{ThemeColors[5], ThemeColors[7], ThemeColors[9], 0, ThemeColors[3], 0};
  switch (style) {
    case cmBlue: m.active_lines = ThemeColors[10]; break;
    case cmGreen: m.active_lines = HexColor(0x008000); break;
    case cmRed: m.active_lines = ThemeColors[6]; break;
  }
  m.active_font = m.active_lines;
  return m;
}

// Loading the inactive colours here lets a button paint correctly before the mouse ever moves.
TDT_btn::TDT_btn(const CanvasRect& rect) : gRect(rect) { SetActive(false); }

void TDT_btn::SetActive(bool active) {
  active_ = active;
  const TBtnColorMap m = BtnColorMap(style_);
  gBrushColor = active ? m.active_color : m.common_color;
  gPenColor = active ? m.active_lines : m.common_lines;
  gFontColor = active ? m.active_font : m.font_color;
}

void TDT_btn::CatchCursor(int x, int y, bool& repaint) {
  if (!gEnabled) return;
  const bool inside = gRect.Left < x && x < gRect.Right && gRect.Top < y && y < gRect.Bottom;
  // Colours change and a repaint is requested only when activity flips, so movement that stays
  // inside or outside costs nothing.
  if (inside == active_) return;
  SetActive(inside);
  repaint = true;
}

void TDT_btn::Paint(Canvas& c, int radius) const {
  if (!gVisible) return;
  c.SetBrush(gBrushColor);
  c.SetPen(gPenColor);
  c.RoundRect(gRect, radius);
  c.SetFontColor(gFontColor);
  c.SetFontStyle({false, false, gUnderLine});
  c.SetBrushClear();
  TTextOut text(c);
  // Canvas font sizes of 7 or below are raised to 8 for the caption.
  text.set_gFontSize(c.FontSize() > 7 ? c.FontSize() : 8);
  text.TextToCanvas(gCaption, gRect, taVerticalCenter, taCenter);
  c.SetBrush(gBrushColor);
}

void TPaintButton::SetRect(const CanvasRect& r) {
  rect_ = r;
  // Example: a 20×12 rectangle at (0, 0) gives a 10×6 check rectangle at (5, 3).
  const int w = r.Width() / 2;
  const int h = r.Height() / 2;
  check_rect_ = RectOfSize(r.Left + (r.Width() - w) / 2, r.Top + (r.Height() - h) / 2, w, h);
}

TPaintButton::TEdges TPaintButton::Edges() const {
  // Example: LineWidth 8 on a 10×6 button gives min(10, 6) / 2 = 3, so each strip is 3 pixels
  // thick.
  const int w = std::clamp(LineWidth, 1, std::max(1, std::min(Width(), Height()) / 2));
  const CanvasRect& r = rect_;
  return {CanvasRect{r.Left, r.Top, r.Right, r.Top + w}, CanvasRect{r.Left, r.Top, r.Left + w, r.Bottom},
          CanvasRect{r.Left, r.Bottom - w, r.Right, r.Bottom},
          CanvasRect{r.Right - w, r.Top, r.Right, r.Bottom}};
}

void TPaintButton::Paint(Canvas& c) const {
  c.SetBrush(Color);
  c.FillRect(rect_);
  if (Style != psNone) {
    // Edges are filled strips inside Rect, so they keep one weight at every scale.
    const TEdges e = Edges();
    // Raised puts white on top and left and black on bottom and right; lowered swaps the two.
    const TColor light = Style == psRaised ? platform::gui::kWhite : platform::gui::kBlack;
    const TColor dark = Style == psRaised ? platform::gui::kBlack : platform::gui::kWhite;
    c.SetBrush(light);
    c.FillRect(e.top);
    c.FillRect(e.left);
    // Strips span the full side, so corners overlap; the dark strips fill last and take the
    // top-right and bottom-left corners.
    c.SetBrush(dark);
    c.FillRect(e.bottom);
    c.FillRect(e.right);
  }
  // The check mark shows only when the button is a check button and is checked.
  if (ChekStyle && Cheked) {
    c.SetBrush(CheckColor);
    c.FillRect(check_rect_);
  }
  if (!Caption.isEmpty()) {
    c.SetFont(Font_name, Font_size, Font_color);
    c.SetBrushClear();
    TTextOut text(c);
    text.set_gFontSize(Font_size);
    text.TextToCanvas(Caption, rect_, taVerticalCenter, taCenter);
  }
}

bool TPaintButton::Hit(int x, int y) const {
  return rect_.Left < x && x < rect_.Right && rect_.Top < y && y < rect_.Bottom;
}
