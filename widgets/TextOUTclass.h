#pragma once
// Text placement in a rectangle with margins, alignment, automatic font sizing, rotation and
// two-line layouts, on one drawing surface.
#include <QString>

#include <cstdint>

#include "widgets/ColorCollections.h"
#include "widgets/WidgetGeometry.h"

using platform::gui::Canvas;

// One type serves both spellings used by the text helpers and the widget settings.
enum TOrientation { taHorizontal = 0, taVertical = 1, orHorisontal = 0, orVertical = 1 };
enum TRotationAngle { trNone, tr45ClockWise, tr90ClockWise, tr45AntiClockWise, tr90AntiClockWise };
enum TRectPart { tpTopPart, tpBottomPart, tpLeftPart, tpRightPart };
enum THorAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TVertAlignment { taAlignTop = 0, taAlignBottom = 1, taVerticalCenter = 2 };

// Escapement of a rotation in tenths of a degree (counter-clockwise positive).
int RotationEscapement(TRotationAngle rotation);

class TCanvasMargins {
 public:
  int16_t LeftMargin() const { return left_; }
  int16_t TopMargin() const { return top_; }
  int16_t RightMargin() const { return right_; }
  int16_t BottomMargin() const { return bottom_; }
  // Values below 0 or above 1000 are stored as 0.
  void setLeftMargin(int v) { left_ = Checked(v); }
  void setTopMargin(int v) { top_ = Checked(v); }
  void setRightMargin(int v) { right_ = Checked(v); }
  void setBottomMargin(int v) { bottom_ = Checked(v); }

  void SetEqualeMargin(int v);
  void BoundMargins(int left, int top, int right, int bottom);
  // Shrinks `rect` by the margins; false (rect unchanged) when it is too small for them.
  bool GetRectWithMargins(CanvasRect& rect) const;

 private:
  static int16_t Checked(int v) { return (v < 0 || v > 1000) ? 0 : static_cast<int16_t>(v); }
  int16_t left_ = 3, top_ = 3, right_ = 3, bottom_ = 3;
};

// How a text is to look, passed between dialogs and panels.
class TTextAttr {
 public:
  TTextAttr();
  explicit TTextAttr(int font_size);
  TTextAttr(const TTextAttr& other) = default;
  TTextAttr& operator=(const TTextAttr& other) = default;

  int gFont_size = 12;
  bool gFont_bold = false;
  bool gFont_auto_size = false;
  TColor gFont_color;
  TColor gFont_brush = platform::gui::kBlack;
  TOrientation gOrientation = taHorizontal;
  TRotationAngle gRotate = trNone;
  THorAlignment gH_alignment = taCenter;
  TVertAlignment gV_alignment = taVerticalCenter;
};

// Where one line of text of size tw × th is drawn in `rect`.
CanvasPoint HorizontalTextPoint(THorAlignment h, TVertAlignment v, const CanvasRect& rect,
                                const TCanvasMargins& m, int tw, int th);
// Drawing point of rotated text (tw, th measured in the rotated font).
CanvasPoint VerticalTextPoint(THorAlignment h, TVertAlignment v, int escapement,
                              const CanvasRect& rect, const TCanvasMargins& m, int tw, int th);
// One half of a rectangle.
CanvasRect RectPart(const CanvasRect& rect, TRectPart part);

class TTextOut {
 public:
  explicit TTextOut(Canvas& canvas);
  TTextOut(Canvas& canvas, int font_size);

  TCanvasMargins& Margins() { return margins_; }
  const TCanvasMargins& Margins() const { return margins_; }
  bool AutoFontSizeOn = false;

  // Sizes above 7 are stored and switch automatic sizing off; smaller ones are ignored.
  void set_gFontSize(int size);
  int gFontSize() const;  // the surface font's current size
  int FixedFontSize() const { return font_size_; }
  void set_gFontName(const QString& name);
  void set_gFontBrush(TColor color);
  void set_gFontColor(TColor color);

  THorAlignment HorAlignment() const { return h_align_; }
  TVertAlignment VertAlignment() const { return v_align_; }

  void TextToCanvas(const QString& text, const CanvasRect& rect);
  void TextToCanvas(const QString& text, const CanvasRect& rect, THorAlignment h);
  void TextToCanvas(const QString& text, const CanvasRect& rect, TVertAlignment v,
                    THorAlignment h);
  void TextToCanvas(const QString& text, const CanvasRect& rect, TVertAlignment v,
                    THorAlignment h, TRectPart part);

  void VerticalTextToCanvas(const QString& text, const CanvasRect& rect, TRotationAngle rotation);
  void VerticalTextToCanvas(const QString& text, const CanvasRect& rect, TVertAlignment v,
                            THorAlignment h, TRotationAngle rotation);

  void TwoLinesTextToCanvas(const QString& first, const QString& second, const CanvasRect& rect);
  void TwoLinesTextToCanvas(const QString& first, const QString& second, TVertAlignment v,
                            THorAlignment h, const CanvasRect& rect);
  void VerticalTwoLineTextToCanvas(const QString& first, const QString& second,
                                   TRotationAngle rotation, const CanvasRect& rect);
  void VerticalTwoLineTextToCanvas(const QString& first, const QString& second,
                                   TRotationAngle rotation, TVertAlignment v, THorAlignment h,
                                   const CanvasRect& rect);

  int GetWidthOfText(const QString& text);
  int GetHeightOfText(const QString& text);
  // Largest size (8 … 100) at which `text` fits `rect`; the surface's size is left alone.
  int GetMaxFontSize(const QString& text, const CanvasRect& rect, TOrientation orientation);

  // Does `text` fit `rect` (shrunk by the margins) at the surface's current size?
  bool TextFits(const QString& text, const CanvasRect& rect, TOrientation orientation) const;

 private:
  void FitFontSize(const QString& text, const CanvasRect& rect, TOrientation orientation);
  // The fitted size (8 … 100) from the surface's current size; the surface is left as it was.
  int SearchFontSize(const QString& text, const CanvasRect& rect, TOrientation orientation);

  Canvas& canvas_;
  TCanvasMargins margins_;
  QString text_;
  CanvasRect rect_;
  THorAlignment h_align_ = taCenter;
  TVertAlignment v_align_ = taVerticalCenter;
  int font_size_ = 12;
};
