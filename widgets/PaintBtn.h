#pragma once
// Windowless buttons: rectangles inside another panel that the panel draws itself.
#include <QString>

#include "widgets/TextOUTclass.h"

enum TBtnColorStyle { cmRed = 0, cmBlue = 1, cmGreen = 2 };

struct TBtnColorMap {
  TColor common_color;
  TColor active_color;
  TColor common_lines;
  TColor active_lines;
  TColor font_color;
  TColor active_font;
};
TBtnColorMap BtnColorMap(TBtnColorStyle style);

// A rectangle that lights up under the mouse.
class TDT_btn {
 public:
  explicit TDT_btn(const CanvasRect& rect);

  CanvasRect gRect;
  bool gEnabled = true;
  bool gVisible = true;
  QString gCaption;
  bool gUnderLine = false;
  bool gActive() const { return active_; }
  TBtnColorStyle gColorStyle() const { return style_; }
  // Takes effect at the next change of activity.
  void set_gColorStyle(TBtnColorStyle style) { style_ = style; }
  TColor gBrushColor = 0, gPenColor = 0, gFontColor = 0;

  // Active exactly when (x, y) lies strictly inside gRect; `repaint` is set on a change.
  void CatchCursor(int x, int y, bool& repaint);
  // A click at (x, y) presses the button: shown, enabled and strictly inside gRect.
  bool Hit(int x, int y) const {
    return gVisible && gEnabled && x > gRect.Left && x < gRect.Right && y > gRect.Top &&
           y < gRect.Bottom;
  }
  // How owners draw the button: a rounded rectangle with the caption centred.
  void Paint(Canvas& canvas, int radius) const;

 private:
  void SetActive(bool active);
  bool active_ = false;
  TBtnColorStyle style_ = cmRed;
};

enum TPStyle { psNone, psRaised, psLowered };

// A check button record drawn by its owner.
class TPaintButton {
 public:
  const CanvasRect& Rect() const { return rect_; }
  void SetRect(const CanvasRect& r);
  int Left() const { return rect_.Left; }
  int Top() const { return rect_.Top; }
  int Width() const { return rect_.Width(); }
  int Height() const { return rect_.Height(); }
  void SetBounds(int left, int top, int width, int height) {
    SetRect(RectOfSize(left, top, width, height));
  }
  const CanvasRect& CheckRect() const { return check_rect_; }
  void ChangeChekedStatus() { Cheked = !Cheked; }
  // Fill, edges (raised: light top and left, dark bottom and right; lowered: the reverse),
  // the check mark and the caption.
  void Paint(Canvas& canvas) const;
  // Strictly inside Rect (the border itself is outside).
  bool Hit(int x, int y) const;

  // The four edge strips, LineWidth thick (capped at half the smaller side), inside Rect.
  struct TEdges {
    CanvasRect top, left, bottom, right;
  };
  TEdges Edges() const;

  TColor Color = platform::gui::kWhite;
  TPStyle Style = psNone;
  int LineWidth = 1;
  bool ChekStyle = false;
  bool Cheked = false;
  TColor CheckColor = platform::gui::kBlack;
  QString Caption;
  int Font_size = 10;
  QString Font_name = QStringLiteral("Tahoma");
  TColor Font_color = platform::gui::kBlack;

 private:
  CanvasRect rect_ = RectOfSize(0, 0, 10, 10);
  CanvasRect check_rect_ = RectOfSize(2, 2, 5, 5);
};
