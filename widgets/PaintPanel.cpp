/*
 * Paints a text panel whose font size can follow the panel's size. PaintAll fills the background,
 * draws the bottom line and the chosen border, places gText with LayoutText and draws it clipped
 * to TextArea before PaintExtra adds the rest. LayoutText and gSizeOfText cache their results
 * under keys with every digit replaced, so a changing number of one length reuses the fitted size
 * and the measured extent. FitTextSize searches the largest point size that fits, and TextAreaOf
 * gives the border insets that MinTextHeight and MinTextWidth also use to report the smallest
 * panel a text needs.
 */
#include "widgets/PaintPanel.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

int FitTextSize(const QFont& font, const QString& text, int width, int height, int start,
                int min_size) {
  QFont f = font;
  auto measure = [&](int size, int& tw, int& th) {
    // QFont needs a positive point size, so sizes below 1 are measured at 1.
    f.setPointSize(size < 1 ? 1 : size);
    const QFontMetrics fm(f);
    tw = fm.horizontalAdvance(text);
    th = fm.height();
  };
  constexpr int kLargest = 300;
  int size = start;
  int fitted = -1;
  bool shrunk = false;
  while (true) {
    int tw = 0, th = 0;
    measure(size, tw, th);
    // Growing continues while the text is strictly inside the box and below 300 points; the first
    // size that fails ends it, and the shrunk flag keeps it from starting again.
    if (!shrunk && tw < width && th < height && size < kLargest) {
      fitted = size;
      ++size;
      continue;
    }
    // Example: a text fitting strictly at 10 and 11 but not at 12 returns 12 if it exactly touches
    // the bounds there, else 11.
    if (tw <= width && th <= height) return size;
    if (fitted >= 0) return fitted;
    // With nothing fitted, the size drops one point at a time and stops at min_size or 1 even if
    // the text still overflows.
    if (size <= min_size || size <= 1) return size;
    --size;
    shrunk = true;
  }
}

namespace {

// Digits of the display faces all have one width, so a text is measured (and its font fitted)
// once per pattern of digits: new values of the same length cost no shaping.
QString MeasureKey(const QString& text) {
  QString key = text;
  for (QChar& ch : key) {
    if (ch.isDigit()) ch = QLatin1Char('0');
  }
  return key;
}

}  // namespace

TMyPanel::TMyPanel(QWidget* owner) : QWidget(owner) {
  // PaintAll fills the whole rectangle on every paint, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

QFont TMyPanel::TextFont(int size) const {
  QFont f(gFontName);
  f.setPointSize(size < 1 ? 1 : size);
  f.setBold(gFontStyle == fsBold);
  f.setItalic(gFontStyle == fsItalic);
  f.setUnderline(gFontStyle == fsUnderline);
  return f;
}

CanvasPoint TMyPanel::gSizeOfText() const {
  const QString key = MeasureKey(gText);
  // Measurement is redone only when the digit pattern, size, font name or style changes.
  if (key != sized_text_ || gFontSize != sized_font_size_ || gFontName != sized_font_name_ ||
      gFontStyle != sized_style_) {
    const QFontMetrics fm(TextFont(gFontSize));
    text_size_ = {fm.horizontalAdvance(key), fm.height()};
    sized_text_ = key;
    sized_font_size_ = gFontSize;
    sized_font_name_ = gFontName;
    sized_style_ = gFontStyle;
  }
  return text_size_;
}

CanvasPoint TMyPanel::LayoutText() {
  const int w = width();
  const int h = height();
  if (gAutoFontSize) {
    const QString key = MeasureKey(gText);
    // When gSizingText is set the font is fitted to it, and gText then shrinks it further only if
    // it overflows at that size.
    const QString sizing = gSizingText.isEmpty() ? key : MeasureKey(gSizingText);
    if (key != fitted_text_ || sizing != fitted_sizing_ || w != fitted_w_ || h != fitted_h_ ||
        gFontSize != fitted_from_) {
      const int iw = w - 2 * gMargin;
      const int ih = h - 2 * gMargin;
      fitted_size_ = FitTextSize(TextFont(gFontSize), sizing, iw, ih, gFontSize, gMinFontSize);
      if (sizing != key) {
        const QFontMetrics fm(TextFont(fitted_size_));
        if (fm.horizontalAdvance(key) > iw || fm.height() > ih) {
          fitted_size_ =
              FitTextSize(TextFont(fitted_size_), key, iw, ih, fitted_size_, gMinFontSize);
        }
      }
      fitted_text_ = key;
      fitted_sizing_ = sizing;
      fitted_w_ = w;
      fitted_h_ = h;
      // The result is stored as the start key because gFontSize is overwritten with it below; the
      // next call then matches and hits the cache, while an outside change of gFontSize forces a
      // refit from that size.
      fitted_from_ = fitted_size_;
    }
    gFontSize = fitted_size_;
  }
  const CanvasPoint size = gSizeOfText();
  CanvasPoint p;
  // Example: height 25 and text height 14 give RoundHalfEven(12.5) − 7 = 12 − 7 = 5.
  p.Y = RoundHalfEven(h / 2.0) - RoundHalfEven(size.Y / 2.0);
  // Alignment 1 centres, 2 aligns right inside gMargin, and any other value aligns left at
  // gMargin.
  switch (gTextAlligment) {
    case 1: p.X = RoundHalfEven(w / 2.0) - RoundHalfEven(size.X / 2.0); break;
    case 2: p.X = w - size.X - gMargin; break;
    default: p.X = gMargin; break;
  }
  return p;
}

TAutoTextResult TMyPanel::AutoText(const QString& text, const CanvasRect& rect, int margin,
                                   int alignment, const QFont& font) const {
  TAutoTextResult r;
  r.font_size = font.pointSize();
  // An empty text returns the font's own size with the default position.
  if (text.isEmpty()) return r;
  const int w = rect.Width();
  const int h = rect.Height();
  r.font_size = FitTextSize(font, text, w, h, font.pointSize(), gMinFontSize);
  QFont f = font;
  f.setPointSize(r.font_size);
  const QFontMetrics fm(f);
  const int tw = fm.horizontalAdvance(text);
  const int th = fm.height();
  r.y = RoundHalfEven(h / 2.0) + rect.Top - RoundHalfEven(th / 2.0);
  switch (alignment) {
    case 1: r.x = RoundHalfEven(w / 2.0) + rect.Left - RoundHalfEven(tw / 2.0); break;
    case 2: r.x = w + rect.Left - tw - margin; break;
    default: r.x = rect.Left + margin; break;
  }
  return r;
}

void TMyPanel::PaintAll(QPainter& painter) {
  // A paint started while another is running is dropped.
  if (painting_) return;
  painting_ = true;
  Canvas& canvas = canvas_;
  canvas.Attach(&painter);
  const int w = width();
  const int h = height();
  canvas.SetFont(gFontName, gFontSize, gFontColor,
                 {gFontStyle == fsBold, gFontStyle == fsItalic, gFontStyle == fsUnderline});
  canvas.SetBrush(gColor);
  canvas.FillRect(RectOfSize(0, 0, w, h));
  // Panel type 0 has a 3-pixel black line along its bottom; TextAreaOf takes one pixel off for it.
  if (gPanelType == 0) {
    canvas.SetPen(platform::gui::kBlack, 3);
    canvas.Line(0, h, w, h);
  }
  if (gBorderOn) {
    canvas.SetPen(gBorderColor, gBorderWidth);
    // Type 0 frames the whole panel, 1 draws left and right lines, 2 adds the bottom line;
    // TextAreaOf insets the same sides.
    switch (gBorderType) {
      case 0:
        canvas.SetBrushClear();
        canvas.Rectangle(RectOfSize(0, 0, w, h));
        break;
      case 1:
      case 2:
        canvas.Line(0, 0, 0, h);
        canvas.Line(w - 1, 0, w - 1, h);
        if (gBorderType == 2) canvas.Line(0, h - 1, w, h - 1);
        break;
      default: break;
    }
  }
  canvas.SetBrush(gFontBrush);
  if (!gText.isEmpty()) {
    position_ = LayoutText();
    // LayoutText can change gFontSize when auto-sizing, so the canvas font size is set again
    // afterwards.
    canvas.SetFontSize(gFontSize);
    // The text cell on the text background, with the size already measured for the layout,
    // kept inside the border lines: a text too large for a small part is cut, not drawn over
    // its frame and its neighbours.
    const CanvasRect inner = TextArea();
    const CanvasPoint size = gSizeOfText();
    const CanvasRect cell = RectOfSize(position_.X, position_.Y, size.X, size.Y);
    // The text background is the text cell intersected with the inner area.
    canvas.FillRect({std::max(cell.Left, inner.Left), std::max(cell.Top, inner.Top),
                     std::min(cell.Right, inner.Right), std::min(cell.Bottom, inner.Bottom)});
    canvas.SetBrushClear();
    canvas.TextRect(inner, position_.X, position_.Y, gText);
    canvas.SetBrush(gFontBrush);
  }
  PaintExtra(canvas);
  canvas.Detach();
  painting_ = false;
}

CanvasRect TMyPanel::TextArea() const { return TextAreaOf(RectOfSize(0, 0, width(), height())); }

namespace {

constexpr int kProbe = 1000;  // a panel size large enough for any border

}  // namespace

int TMyPanel::MinTextHeight(const QString& text) const {
  // Insets taken on a 1000-pixel square give the total line and border thickness; e.g. panel type
  // 0 with a full border of width 2 loses 1 + 4 = 5.
  const int lines = kProbe - TextAreaOf(RectOfSize(0, 0, kProbe, kProbe)).Height();
  const QFontMetrics fm(TextFont(gMinFontSize));
  // The text's line is centred in the part; glyphs of the display faces reach beyond their
  // line, so the part is higher by twice the larger overshoot.
  int overshoot = 0;
  if (!text.isEmpty()) {
    const QRect ink = fm.boundingRect(text);  // relative to the baseline
    // The overshoot is how far the ink rises above the ascent or falls below the descent,
    // whichever is larger, and never below 0.
    overshoot = std::max({0, -ink.top() - fm.ascent(), ink.bottom() + 1 - fm.descent()});
  }
  return fm.height() + 2 * overshoot + lines;
}

int TMyPanel::MinTextWidth(const QString& text) const {
  if (text.isEmpty()) return 0;
  const int lines = kProbe - TextAreaOf(RectOfSize(0, 0, kProbe, kProbe)).Width();
  return QFontMetrics(TextFont(gMinFontSize)).horizontalAdvance(text) + 2 * gMargin + lines;
}

CanvasRect TMyPanel::TextAreaOf(CanvasRect r) const {
  if (gPanelType == 0) r.Bottom -= 1;  // the dark bottom line
  if (!gBorderOn) return r;
  // A border width below 1 still insets by 1 pixel.
  const int b = std::max<int>(gBorderWidth, 1);
  switch (gBorderType) {
    case 0: return InsetRect(r, b, b, b, b);
    case 1: return InsetRect(r, b, 0, b, 0);
    case 2: return InsetRect(r, b, 0, b, b);
    default: return r;
  }
}

void TMyPanel::PaintTo(QPainter& painter) { PaintAll(painter); }

// On-screen painting and PaintTo share PaintAll, so a painter passed to PaintTo gets the same
// rendering.
void TMyPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintAll(painter);
}

// Only the rectangle is recorded; the font is refit at the next paint, since LayoutText compares
// the width and height.
void TMyPanel::resizeEvent(QResizeEvent*) { panel_rect_ = RectOfSize(0, 0, width(), height()); }
