/*
 * Places text on a Canvas. TCanvasMargins shrinks a rectangle, and the placement functions turn
 * alignment and measured text size into a drawing point. TTextOut draws one or two lines, level or
 * rotated, optionally searching for the largest font size that fits. It keeps alignment, fixed
 * size and the automatic flag between calls; the overloads that take alignments store them and
 * hand over to the plain ones. Horizontal drawing leaves the canvas at the size it drew with,
 * while rotated drawing restores the canvas's size and style.
 */
#include "widgets/TextOUTclass.h"

#include <algorithm>

namespace {

constexpr int kMinAutoSize = 8;
constexpr int kMaxAutoSize = 100;

}  // namespace

// Clockwise turns are negative, so tr90ClockWise gives −900; trNone gives 0.
int RotationEscapement(TRotationAngle rotation) {
  switch (rotation) {
    case tr45ClockWise: return -450;
    case tr90ClockWise: return -900;
    case tr45AntiClockWise: return 450;
    case tr90AntiClockWise: return 900;
    case trNone: break;
  }
  return 0;
}

// --- TCanvasMargins ---

void TCanvasMargins::SetEqualeMargin(int v) { BoundMargins(v, v, v, v); }

void TCanvasMargins::BoundMargins(int left, int top, int right, int bottom) {
  setLeftMargin(left);
  setTopMargin(top);
  setRightMargin(right);
  setBottomMargin(bottom);
}

bool TCanvasMargins::GetRectWithMargins(CanvasRect& rect) const {
  // Margins of 3 and 3 on a 10-wide rectangle leave 4; a 5-wide one fails and is left unchanged.
  if (rect.Width() < left_ + right_ || rect.Height() < top_ + bottom_) return false;
  rect = {rect.Left + left_, rect.Top + top_, rect.Right - right_, rect.Bottom - bottom_};
  return true;
}

// --- TTextAttr ---

TTextAttr::TTextAttr() : gFont_color(ThemeColors[3]) {}

TTextAttr::TTextAttr(int font_size) : TTextAttr() { gFont_size = font_size; }

// --- placement ---

CanvasPoint HorizontalTextPoint(THorAlignment h, TVertAlignment v, const CanvasRect& rect,
                                const TCanvasMargins& m, int tw, int th) {
  CanvasPoint p;
  // Centering ignores the margins: a rect starting at 0 and 100 wide, with tw 30, puts X at 50 −
  // 15 = 35.
  switch (h) {
    case taLeftJustify: p.X = rect.Left + m.LeftMargin(); break;
    case taRightJustify: p.X = rect.Right - m.RightMargin() - tw; break;
    case taCenter: p.X = rect.Left + rect.Width() / 2 - tw / 2; break;
  }
  switch (v) {
    case taAlignTop: p.Y = rect.Top + m.TopMargin(); break;
    case taAlignBottom: p.Y = rect.Bottom - m.BottomMargin() - th; break;
    case taVerticalCenter: p.Y = rect.Top + rect.Height() / 2 - th / 2; break;
  }
  return p;
}

CanvasPoint VerticalTextPoint(THorAlignment h, TVertAlignment v, int escapement,
                              const CanvasRect& r, const TCanvasMargins& m, int tw, int th) {
  const int w = r.Width();
  const int hgt = r.Height();
  CanvasPoint p;
  // The point is where the rotated run starts. Downward text starts at p.Y with its height left of
  // p.X, so left alignment adds th. Upward text ends tw above p.Y, so top alignment adds tw.
  if (escapement <= 0) {  // text runs downward: its top faces right
    switch (h) {
      case taLeftJustify: p.X = r.Left + m.LeftMargin() + th; break;
      case taCenter: p.X = r.Left + w / 2 + th / 2; break;
      case taRightJustify: p.X = r.Right - m.RightMargin(); break;
    }
    switch (v) {
      case taAlignTop: p.Y = r.Top + m.TopMargin(); break;
      case taAlignBottom: p.Y = r.Bottom - m.BottomMargin() - tw; break;
      case taVerticalCenter: p.Y = r.Bottom - hgt / 2 - tw / 2; break;
    }
  } else {  // text runs upward: its top faces left
    switch (h) {
      case taLeftJustify: p.X = r.Left + m.LeftMargin(); break;
      case taCenter: p.X = r.Left + w / 2 - th / 2; break;
      case taRightJustify: p.X = r.Right - m.RightMargin() - th; break;
    }
    switch (v) {
      case taAlignTop: p.Y = r.Top + m.TopMargin() + tw; break;
      case taAlignBottom: p.Y = r.Bottom - m.BottomMargin(); break;
      case taVerticalCenter: p.Y = r.Bottom + tw / 2 - hgt / 2; break;
    }
  }
  return p;
}

// Halves by integer division: a height of 21 gives two halves of 10, the bottom one starting at
// Top + 10, so one row is in neither.
CanvasRect RectPart(const CanvasRect& r, TRectPart part) {
  const int w = r.Width();
  const int h = r.Height();
  switch (part) {
    case tpTopPart: return RectOfSize(r.Left, r.Top, w, h / 2);
    case tpBottomPart: return RectOfSize(r.Left, r.Top + h / 2, w, h / 2);
    case tpLeftPart: return RectOfSize(r.Left, r.Top, w / 2, h);
    case tpRightPart: return RectOfSize(r.Left + w / 2, r.Top, w / 2, h);
  }
  return r;
}

// --- TTextOut ---

TTextOut::TTextOut(Canvas& canvas) : canvas_(canvas) {}

TTextOut::TTextOut(Canvas& canvas, int font_size) : canvas_(canvas), font_size_(font_size) {}

void TTextOut::set_gFontSize(int size) {
  // Sizes of 7 or less are ignored and leave automatic sizing as it was.
  if (size <= 7) return;
  font_size_ = size;
  AutoFontSizeOn = false;
}

// Reads the canvas, not the stored fixed size, so after automatic sizing it reports the fitted
// size.
int TTextOut::gFontSize() const { return canvas_.FontSize(); }

void TTextOut::set_gFontName(const QString& name) { canvas_.SetFontName(name); }

void TTextOut::set_gFontBrush(TColor color) { canvas_.SetBrush(color); }

void TTextOut::set_gFontColor(TColor color) { canvas_.SetFontColor(color); }

bool TTextOut::TextFits(const QString& text, const CanvasRect& rect,
                        TOrientation orientation) const {
  CanvasRect inner = rect;
  if (!margins_.GetRectWithMargins(inner)) return false;
  const int tw = canvas_.TextWidth(text);
  const int th = canvas_.TextHeight(text);
  // Vertical text runs along the height, so its width is checked against the inner height;
  // horizontally, a zero width or height never fits.
  if (orientation == taVertical) return tw <= inner.Height() && th <= inner.Width();
  return tw > 0 && tw <= inner.Width() && th > 0 && th <= inner.Height();
}

void TTextOut::FitFontSize(const QString& text, const CanvasRect& rect,
                           TOrientation orientation) {
  canvas_.SetFontSize(SearchFontSize(text, rect, orientation));
}

int TTextOut::SearchFontSize(const QString& text, const CanvasRect& rect,
                             TOrientation orientation) {
  // Grows while the next size fits, else shrinks until one fits or 8 is reached. Starting at 12
  // with 15 too big, 13 and 14 fit and 15 fails, giving 14. The clamp covers a start outside 8 …
  // 100: a start of 120 that fits returns 100.
  const int start = canvas_.FontSize();
  int size = start;
  if (TextFits(text, rect, orientation)) {
    while (size < kMaxAutoSize) {
      canvas_.SetFontSize(size + 1);
      if (!TextFits(text, rect, orientation)) break;
      ++size;
    }
  } else {
    while (size > kMinAutoSize) {
      canvas_.SetFontSize(--size);
      if (TextFits(text, rect, orientation)) break;
    }
  }
  // Restores the canvas so that measuring leaves no trace; the caller sets the size it wants.
  canvas_.SetFontSize(start);
  return std::clamp(size, kMinAutoSize, kMaxAutoSize);
}

void TTextOut::TextToCanvas(const QString& text, const CanvasRect& rect) {
  // Empty text draws nothing and leaves the stored text and rect as they were.
  if (text.isEmpty()) return;
  text_ = text;
  rect_ = rect;
  if (AutoFontSizeOn) {
    FitFontSize(text, rect, taHorizontal);
  } else {
    // The fixed size replaces whatever size the caller set on the canvas.
    canvas_.SetFontSize(font_size_);
  }
  const CanvasPoint p = HorizontalTextPoint(h_align_, v_align_, rect, margins_,
                                            canvas_.TextWidth(text), canvas_.TextHeight(text));
  // A text that cannot fit (even at the smallest size) is cut at its rectangle rather than
  // drawn over the parts beside it.
  canvas_.TextRect(rect, p.X, p.Y, text);
}

void TTextOut::TextToCanvas(const QString& text, const CanvasRect& rect, THorAlignment h) {
  h_align_ = h;
  TextToCanvas(text, rect);
}

void TTextOut::TextToCanvas(const QString& text, const CanvasRect& rect, TVertAlignment v,
                            THorAlignment h) {
  v_align_ = v;
  h_align_ = h;
  TextToCanvas(text, rect);
}

void TTextOut::TextToCanvas(const QString& text, const CanvasRect& rect, TVertAlignment v,
                            THorAlignment h, TRectPart part) {
  TextToCanvas(text, RectPart(rect, part), v, h);
}

void TTextOut::VerticalTextToCanvas(const QString& text, const CanvasRect& rect,
                                    TRotationAngle rotation) {
  if (text.isEmpty()) return;
  text_ = text;
  rect_ = rect;
  const int previous_size = canvas_.FontSize();
  const platform::gui::FontStyle previous_style = canvas_.Style();
  // Without automatic sizing, the canvas's current size is used, not the fixed size.
  if (AutoFontSizeOn) FitFontSize(text, rect, taVertical);
  // The rotated face is drawn at normal weight, as a rotated system font would be.
  platform::gui::FontStyle rotated_style = previous_style;
  rotated_style.bold = false;
  canvas_.SetFontStyle(rotated_style);
  const int esc = RotationEscapement(rotation);
  const CanvasPoint p = VerticalTextPoint(h_align_, v_align_, esc, rect, margins_,
                                          canvas_.TextWidth(text), canvas_.TextHeight(text));
  canvas_.RotatedTextOut(p.X, p.Y, esc, text);
  canvas_.SetFontStyle(previous_style);
  canvas_.SetFontSize(previous_size);
}

void TTextOut::VerticalTextToCanvas(const QString& text, const CanvasRect& rect,
                                    TVertAlignment v, THorAlignment h, TRotationAngle rotation) {
  if (text.isEmpty()) return;
  v_align_ = v;
  h_align_ = h;
  VerticalTextToCanvas(text, rect, rotation);
}

void TTextOut::TwoLinesTextToCanvas(const QString& first, const QString& second,
                                    const CanvasRect& rect) {
  TextToCanvas(first, RectPart(rect, tpTopPart));
  // The second line is drawn at the fixed size, and automatic sizing stays off for later calls on
  // this helper.
  AutoFontSizeOn = false;
  TextToCanvas(second, RectPart(rect, tpBottomPart));
}

void TTextOut::TwoLinesTextToCanvas(const QString& first, const QString& second,
                                    TVertAlignment v, THorAlignment h, const CanvasRect& rect) {
  v_align_ = v;
  h_align_ = h;
  TwoLinesTextToCanvas(first, second, rect);
}

void TTextOut::VerticalTwoLineTextToCanvas(const QString& first, const QString& second,
                                           TRotationAngle rotation, const CanvasRect& rect) {
  // Only tr90AntiClockWise puts the first text in the left half; every other rotation puts it in
  // the right half.
  const bool upward = rotation == tr90AntiClockWise;
  VerticalTextToCanvas(upward ? first : second, RectPart(rect, tpLeftPart), rotation);
  VerticalTextToCanvas(upward ? second : first, RectPart(rect, tpRightPart), rotation);
}

void TTextOut::VerticalTwoLineTextToCanvas(const QString& first, const QString& second,
                                           TRotationAngle rotation, TVertAlignment v,
                                           THorAlignment h, const CanvasRect& rect) {
  v_align_ = v;
  h_align_ = h;
  VerticalTwoLineTextToCanvas(first, second, rotation, rect);
}

int TTextOut::GetWidthOfText(const QString& text) {
  // Measures at the canvas's current font and records the text as a side effect.
  text_ = text;
  return canvas_.TextWidth(text);
}

int TTextOut::GetHeightOfText(const QString& text) {
  text_ = text;
  return canvas_.TextHeight(text);
}

int TTextOut::GetMaxFontSize(const QString& text, const CanvasRect& rect,
                             TOrientation orientation) {
  // Empty text returns the current canvas size without a search.
  if (text.isEmpty()) return canvas_.FontSize();
  return SearchFontSize(text, rect, orientation);
}
