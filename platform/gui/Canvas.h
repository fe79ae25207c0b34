#pragma once
// The drawing surface of the hand-drawn panels: pen, brush and font state over a QPainter,
// with the few drawing and measuring operations the widgets use. Coordinates are logical
// pixels; rectangles are (left, top, right, bottom) with right and bottom outside the area.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QString>

#include <unordered_map>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace platform::gui {

// A colour as the records store it: red in the low byte (0x00BBGGRR).
using TColor = uint32_t;

constexpr TColor RGBColor(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// #RRGGBB as written in texts -> TColor.
constexpr TColor HexColor(uint32_t rrggbb) {
  return RGBColor((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF);
}
inline QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline TColor FromQColor(const QColor& c) { return RGBColor(c.red(), c.green(), c.blue()); }

inline constexpr TColor kBlack = 0x000000;
inline constexpr TColor kWhite = 0xFFFFFF;
inline constexpr TColor kSilver = 0xC0C0C0;

struct CanvasRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  static CanvasRect FromSize(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
  }
  bool operator==(const CanvasRect&) const = default;
};

struct CanvasPoint {
  int X = 0, Y = 0;
  bool operator==(const CanvasPoint&) const = default;
};

struct FontStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const FontStyle&) const = default;
};

class Canvas {
 public:
  Canvas();
  // Draws through `painter` (not owned) until Detach().
  explicit Canvas(QPainter* painter);

  void Attach(QPainter* painter);
  void Detach();
  bool IsDrawing() const { return painter_ != nullptr; }

  // --- state ---
  void SetPen(TColor color, int width = 1);
  TColor PenColor() const { return pen_color_; }
  int PenWidth() const { return pen_width_; }
  void SetBrush(TColor color);
  // A clear brush: shapes are only outlined and text has no background.
  void SetBrushClear();
  TColor BrushColor() const { return brush_color_; }
  bool BrushClear() const { return brush_clear_; }

  void SetFont(const QString& name, int size, TColor color, FontStyle style = {});
  void SetFontName(const QString& name);
  void SetFontSize(int size);
  void SetFontColor(TColor color) { font_color_ = color; }
  void SetFontStyle(FontStyle style);
  QString FontName() const { return font_.family(); }
  int FontSize() const { return font_size_; }
  TColor FontColor() const { return font_color_; }
  FontStyle Style() const;
  const QFont& Font() const { return font_; }

  // --- shapes ---
  void FillRect(const CanvasRect& r);                 // brush colour, no outline
  void FillRects(std::span<const CanvasRect> rects);  // many at once, brush colour
  void FrameRect(const CanvasRect& r);                // one-pixel outline in the pen colour
  void Rectangle(const CanvasRect& r);                // brush fill (unless clear) + pen outline
  void RoundRect(const CanvasRect& r, int radius);
  void Ellipse(const CanvasRect& r);
  void Line(int x1, int y1, int x2, int y2);
  void Dot(int x, int y);
  // Many separate lines in one call: points 2k and 2k + 1 are the ends of line k.
  void Lines(std::span<const CanvasPoint> ends);  // one point as wide as the pen, in the pen colour
  void Polygon(std::span<const CanvasPoint> points);  // brush fill + pen outline

  // --- text ---
  // Top-left of the text cell at (x, y), in the font colour, on the brush unless clear.
  void TextOut(int x, int y, const QString& text);
  // Rotated text: the cell's top-left corner at (x, y), turned by escapement tenths of a
  // degree counter-clockwise (900 runs upward, -900 downward).
  void RotatedTextOut(int x, int y, int escapement, const QString& text);
  // TextOut that marks nothing outside `clip` (the part of a panel the text belongs to).
  void TextRect(const CanvasRect& clip, int x, int y, const QString& text);
  int TextWidth(const QString& text) const;
  int TextHeight(const QString& text) const;

  // Fills `r` with a diagonal cross hatch in `color` (lines only; the cells between stay).
  void HatchRect(const CanvasRect& r, TColor color);

  // Sizes of fonts set from now on are points at `dpi` dots per logical pixel inch instead of the
  // device's: a page drawn in fixed logical units (printing) keeps its text sizes whatever the
  // resolution of the device. 0 goes back to device points.
  void SetFontDpi(int dpi);
  int FontDpi() const { return font_dpi_; }

  // Drawing is limited to `r` until NoClip().
  void ClipTo(const CanvasRect& r);
  void NoClip();

  // --- pictures ---
  void StretchDraw(const CanvasRect& r, const QImage& image);
  void Draw(int x, int y, const QImage& image);

 private:
  void ApplyPen();
  bool AxisLine(int x1, int y1, int x2, int y2);
  // Shift that puts a stroke of the pen's width on the cells of its path.
  double StrokeOffset() const;
  void Stroked(const std::function<void()>& draw);
  void ApplyBrush();

  QPainter* painter_ = nullptr;
  TColor pen_color_ = kBlack;
  int pen_width_ = 1;
  TColor brush_color_ = kWhite;
  bool brush_clear_ = false;
  QFont font_;
  int font_size_ = 12;  // points, as set
  int font_dpi_ = 0;
  TColor font_color_ = kBlack;
  QPolygon scratch_;  // reused for line batches and polygons
  QList<QRect> rect_scratch_;
  // Text is measured with the metrics of the device being painted (a printer's differ from the
  // screen's); dpi_key_ tells the device the cached measures belong to.
  int DeviceKey() const;
  void CheckDevice() const;  // drops the cached measures when the device changed
  QFontMetrics Metrics() const;
  mutable int dpi_key_ = -1;
  // Text widths by font and text: panels measure the same few texts at every paint, and
  // shaping a text costs far more than drawing it.
  mutable std::unordered_map<QString, int> widths_;
  mutable QString font_key_;
  mutable int height_ = -1;
  mutable int ascent_ = 0;
  int Ascent() const;
  void FontChanged();
};

// An off-screen bitmap with its own surface (measuring text, pictures drawn once).
class Bitmap {
 public:
  Bitmap(int width, int height);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  void SetSize(int width, int height);
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  Canvas& canvas();
  const QImage& Image();  // finishes pending drawing; canvas() starts a new one

 private:
  void Begin();
  void End();

  QImage image_;
  std::unique_ptr<QPainter> painter_;
  Canvas canvas_;
};

}  // namespace platform::gui
