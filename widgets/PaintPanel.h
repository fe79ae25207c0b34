#pragma once
// An older painted panel that shows one text line, fitting its font to the panel at each
// paint; the base of the digit view and the bar graph.
#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "widgets/ColorCollections.h"
#include "widgets/WidgetGeometry.h"

using platform::gui::Canvas;

enum TFontStyleElement { fsBold, fsItalic, fsUnderline };

// The font-size search of painted panels: from `start`, grow while the text is strictly
// smaller than (width, height); when it no longer is, keep a size at which it fits with
// equality, else the last strictly fitting size, else shrink by one until it fits or the
// size reaches `min_size`.
int FitTextSize(const QFont& font, const QString& text, int width, int height, int start,
                int min_size);

struct TAutoTextResult {
  int font_size = 0;
  int x = 0;
  int y = 0;
};

class TMyPanel : public QWidget {
 public:
  explicit TMyPanel(QWidget* owner);

  QString gText;
  // With gAutoFontSize: when set, the size is fitted to this text (the widest the panel is
  // meant to show) rather than to gText, so that the size does not jump with the text; a
  // gText that is wider still is shrunk to fit.
  QString gSizingText;
  TColor gColor = platform::gui::kBlack;
  QString gFontName = QStringLiteral("Tahoma");
  int gFontSize = 12;
  int gMinFontSize = 8;
  TColor gFontColor = platform::gui::kBlack;
  TColor gFontBrush = platform::gui::kBlack;
  TFontStyleElement gFontStyle = fsBold;
  uint8_t gTextAlligment = 0;  // 0 left, 1 centre, 2 right
  uint8_t gPanelType = 0;      // 0 draws a dark bottom line
  int16_t gMargin = 5;
  bool gAutoFontSize = true;
  TColor gColorOfParent = platform::gui::kBlack;
  bool gBorderOn = false;
  int16_t gBorderWidth = 1;
  TColor gBorderColor = platform::gui::kWhite;
  int16_t gBorderType = 0;  // 0 rectangle, 1 left and right, 2 left, right and bottom

  // Measured size of gText in the current font, and where it was last drawn.
  CanvasPoint gSizeOfText() const;
  CanvasPoint gPosition() const { return position_; }
  const CanvasRect& PanelRect() const { return panel_rect_; }

  // The font the text is drawn in at a given size.
  QFont TextFont(int size) const;
  // The area inside the border lines (and above the dark bottom line) where text may show.
  CanvasRect TextArea() const;
  // The height `text` needs at gMinFontSize, border lines included: a part lower than this
  // cuts it.
  int MinTextHeight(const QString& text) const;
  // The width `text` needs at gMinFontSize, margins and border lines included (0 for no text).
  int MinTextWidth(const QString& text) const;
  // Fits (with gAutoFontSize) and returns the point where gText goes; changes gFontSize.
  CanvasPoint LayoutText();
  TAutoTextResult AutoText(const QString& text, const CanvasRect& rect, int margin,
                           int alignment, const QFont& font) const;
  // Corner cuts are never drawn; kept for callers that switch them off.
  void SetCornerCutSettings() {}

  // Paints the panel with `painter` (off-screen pictures, tests).
  void PaintTo(QPainter& painter);

 protected:
  // Painted after the panel's own text; subclasses add their drawing here.
  virtual void PaintExtra(Canvas& canvas) {}
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CanvasRect TextAreaOf(CanvasRect r) const;
  void PaintAll(QPainter& painter);

  Canvas canvas_;  // kept between paints: its font and text measures stay cached
  CanvasRect panel_rect_;
  CanvasPoint position_;
  bool painting_ = false;
  // Last fitted size for (text, size of panel, start size): fitting runs once per change.
  QString fitted_text_;
  QString fitted_sizing_;
  int fitted_w_ = -1, fitted_h_ = -1, fitted_from_ = -1, fitted_size_ = 0;
  // Measured size of gText for the font it was measured in.
  mutable CanvasPoint text_size_;
  mutable QString sized_text_;
  mutable QString sized_font_name_;
  mutable int sized_font_size_ = -1;
  mutable TFontStyleElement sized_style_ = fsBold;
};
