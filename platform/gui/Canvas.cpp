/*
 * Canvas keeps pen, brush and font state and pushes it into the attached QPainter; state set while
 * detached takes effect on the next Attach. One-pixel frames, axis-parallel lines and dots are
 * filled as rectangles so they cover exact pixels at any scale; other outlines are QPainter
 * strokes shifted by StrokeOffset. Text widths and the font height are cached per font and device
 * resolution, and FontChanged or CheckDevice drops them. Bitmap owns a QImage with a QPainter on
 * it and ends the painter before handing out the image.
 */
#include "platform/gui/Canvas.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPolygon>

#include <algorithm>
#include <vector>

namespace platform::gui {

namespace {

void ToPolygon(std::span<const CanvasPoint> points, QPolygon& poly) {
  poly.resize(static_cast<int>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) {
    poly[static_cast<int>(i)] = QPoint(points[i].X, points[i].Y);
  }
}

// Outline rectangle of a pen of width w drawn inside r (as the classic surface does).
QRectF InnerOutline(const CanvasRect& r, int w) {
  // Pen width 3 in a 0..10 rectangle: a path from 1.5 to 8.5, whose stroke covers 0..10 exactly.
  const double half = w / 2.0;
  return QRectF(r.Left + half, r.Top + half, r.Width() - w, r.Height() - w);
}

}  // namespace

Canvas::Canvas() : font_(QStringLiteral("Tahoma"), 12) {}

Canvas::Canvas(QPainter* painter) : Canvas() { Attach(painter); }

void Canvas::Attach(QPainter* painter) {
  painter_ = painter;
  if (painter_ != nullptr) {
    // The cached text measures belong to another device, so they are dropped.
    if (DeviceKey() != dpi_key_) FontChanged();
    // Fills and spans land on whole pixels; only RoundRect and Ellipse turn antialiasing on.
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    painter_->setFont(font_);
    ApplyPen();
    ApplyBrush();
  }
}

void Canvas::Detach() { painter_ = nullptr; }

void Canvas::SetPen(TColor color, int width) {
  pen_color_ = color;
  pen_width_ = width < 1 ? 1 : width;
  ApplyPen();
}

void Canvas::SetBrush(TColor color) {
  brush_color_ = color;
  brush_clear_ = false;
  ApplyBrush();
}

void Canvas::SetBrushClear() {
  brush_clear_ = true;
  ApplyBrush();
}

void Canvas::ApplyPen() {
  if (painter_ == nullptr) return;
  QPen pen(ToQColor(pen_color_));
  pen.setWidth(pen_width_);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  // Widths are logical pixels, as for filled shapes: a one-pixel line is two device pixels at
  // 200 %. (At 100 % Qt still draws it with the fast line rasteriser.)
  pen.setCosmetic(false);
  painter_->setPen(pen);
}

void Canvas::ApplyBrush() {
  if (painter_ == nullptr) return;
  painter_->setBrush(brush_clear_ ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush_color_)));
}

void Canvas::SetFont(const QString& name, int size, TColor color, FontStyle style) {
  SetFontName(name);
  SetFontSize(size);
  font_color_ = color;
  SetFontStyle(style);
}

void Canvas::FontChanged() {
  font_key_.clear();
  // -1 means the height has not been measured yet.
  height_ = -1;
  dpi_key_ = DeviceKey();
}

int Canvas::DeviceKey() const {
  if (painter_ == nullptr || painter_->device() == nullptr) return 0;
  const QPaintDevice* d = painter_->device();
  // Both resolutions in one int: 96 × 96 gives 960096, and no device gives 0.
  return d->logicalDpiX() * 10000 + d->logicalDpiY();
}

void Canvas::SetFontDpi(int dpi) {
  font_dpi_ = dpi < 0 ? 0 : dpi;
  const int size = font_size_;
  // Forces SetFontSize past its equal-size check, so the same size is recomputed for the new
  // resolution.
  font_size_ = -1;
  SetFontSize(size);
}

void Canvas::SetFontName(const QString& name) {
  if (font_.family() == name) return;
  font_.setFamily(name);
  FontChanged();
  if (painter_ != nullptr) painter_->setFont(font_);
}

void Canvas::SetFontSize(int size) {
  if (size < 1) size = 1;
  if (font_size_ == size) return;
  font_size_ = size;
  if (font_dpi_ > 0) {
    // Points to pixels, rounded: 12 points at 96 gives (1152 + 36) / 72 = 16 pixels.
    font_.setPixelSize(std::max(1, (size * font_dpi_ + 36) / 72));
  } else {
    font_.setPointSize(size);
  }
  FontChanged();
  if (painter_ != nullptr) painter_->setFont(font_);
}

void Canvas::SetFontStyle(FontStyle style) {
  if (Style() == style) return;
  FontChanged();
  font_.setBold(style.bold);
  font_.setItalic(style.italic);
  font_.setUnderline(style.underline);
  if (painter_ != nullptr) painter_->setFont(font_);
}

FontStyle Canvas::Style() const { return {font_.bold(), font_.italic(), font_.underline()}; }

void Canvas::FillRect(const CanvasRect& r) {
  if (painter_ == nullptr || r.Width() <= 0 || r.Height() <= 0) return;
  // Uses the brush colour even when the brush is clear.
  painter_->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ToQColor(brush_color_));
}

void Canvas::FillRects(std::span<const CanvasRect> rects) {
  if (painter_ == nullptr || rects.empty()) return;
  rect_scratch_.resize(static_cast<qsizetype>(rects.size()));
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const CanvasRect& r = rects[i];
    rect_scratch_[static_cast<qsizetype>(i)] = QRect(r.Left, r.Top, r.Width(), r.Height());
  }
  // Without this, drawRects would also outline each rectangle in the current pen; ApplyBrush below
  // puts back the brush, clear or not.
  const QPen pen = painter_->pen();
  painter_->setPen(Qt::NoPen);
  painter_->setBrush(ToQColor(brush_color_));
  painter_->drawRects(rect_scratch_.constData(), static_cast<int>(rect_scratch_.size()));
  painter_->setPen(pen);
  ApplyBrush();
}

void Canvas::FrameRect(const CanvasRect& r) {
  if (painter_ == nullptr || r.Width() <= 0 || r.Height() <= 0) return;
  // Four one-pixel cells wide spans: the same pixels at every scale as the filled shapes.
  const QColor color = ToQColor(pen_color_);
  painter_->fillRect(QRect(r.Left, r.Top, r.Width(), 1), color);
  // Bottom is outside the rectangle, so the bottom row is Bottom − 1; a one-row rectangle draws
  // only the top row.
  if (r.Height() > 1) painter_->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), color);
  // The sides cover only the rows between the top and bottom rows, e.g. rows 1..3 of a five-row
  // rectangle.
  if (r.Height() > 2) {
    painter_->fillRect(QRect(r.Left, r.Top + 1, 1, r.Height() - 2), color);
    if (r.Width() > 1) painter_->fillRect(QRect(r.Right - 1, r.Top + 1, 1, r.Height() - 2), color);
  }
}

void Canvas::Rectangle(const CanvasRect& r) {
  if (painter_ == nullptr || r.Width() <= 0 || r.Height() <= 0) return;
  if (!brush_clear_) FillRect(r);
  if (pen_width_ == 1) {
    FrameRect(r);
    return;
  }
  // The fill was already done by FillRect; the saved state lets the stroke draw without the brush
  // and then puts the brush back.
  painter_->save();
  painter_->setBrush(Qt::NoBrush);
  painter_->drawRect(InnerOutline(r, pen_width_));
  painter_->restore();
}

void Canvas::RoundRect(const CanvasRect& r, int radius) {
  if (painter_ == nullptr || r.Width() <= 0 || r.Height() <= 0) return;
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, true);
  // The value passed is halved for both corner radii, so 8 gives 4-pixel corners.
  painter_->drawRoundedRect(InnerOutline(r, pen_width_), radius / 2.0, radius / 2.0);
  painter_->restore();
}

void Canvas::Ellipse(const CanvasRect& r) {
  if (painter_ == nullptr || r.Width() <= 0 || r.Height() <= 0) return;
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, true);
  painter_->drawEllipse(InnerOutline(r, pen_width_));
  painter_->restore();
}

bool Canvas::AxisLine(int x1, int y1, int x2, int y2) {
  // Horizontal and vertical lines are filled spans (the end point is not drawn, as with any
  // line) covering the pen's cells across the line: exact at every scale and much cheaper
  // than the line rasteriser for long grid lines.
  if (x1 != x2 && y1 != y2) return false;
  const int w = pen_width_;
  // Width 3 covers the cells x − 1 to x + 1; width 2 covers x and x + 1.
  const int pad = (w - 1) / 2;
  QRect r;
  if (x1 == x2) {
    // A zero-length line draws nothing but still counts as handled.
    if (y1 == y2) return true;
    // Backwards lines also leave out the end point: y1 = 10 and y2 = 4 fill rows 5 to 10.
    r = y2 > y1 ? QRect(x1 - pad, y1, w, y2 - y1) : QRect(x1 - pad, y2 + 1, w, y1 - y2);
  } else {
    r = x2 > x1 ? QRect(x1, y1 - pad, x2 - x1, w) : QRect(x2 + 1, y1 - pad, x1 - x2, w);
  }
  painter_->fillRect(r, ToQColor(pen_color_));
  return true;
}

double Canvas::StrokeOffset() const {
  // A line on cell c covers the cells c − (w − 1) / 2 … onward, w of them. Thin lines at
  // 100 % are drawn on their cells by the line rasteriser; a stroke is centred on its path.
  const int w = pen_width_;
  // m11 is the device's horizontal scale; at 100 % a thin line goes straight to the rasteriser.
  if (w == 1 && painter_->deviceTransform().m11() == 1.0) return 0;
  // Width 1 at 200 % gives 0.5, width 3 gives 1.5 − 1 = 0.5 and width 2 gives 1, matching the
  // cells AxisLine fills.
  return w / 2.0 - (w - 1) / 2;
}

void Canvas::Line(int x1, int y1, int x2, int y2) {
  if (painter_ == nullptr) return;
  if (AxisLine(x1, y1, x2, y2)) return;
  const double o = StrokeOffset();
  if (o == 0) {
    painter_->drawLine(x1, y1, x2, y2);
  } else {
    painter_->drawLine(QPointF(x1 + o, y1 + o), QPointF(x2 + o, y2 + o));
  }
}

void Canvas::Stroked(const std::function<void()>& draw) {
  // Callers have already checked painter_.
  const double o = StrokeOffset();
  if (o == 0) {
    draw();
    return;
  }
  painter_->save();
  painter_->translate(o, o);
  draw();
  painter_->restore();
}

void Canvas::Dot(int x, int y) {
  if (painter_ == nullptr) return;
  // Same centring as AxisLine: width 3 covers x − 1 to x + 1.
  const int half = (pen_width_ - 1) / 2;
  painter_->fillRect(QRect(x - half, y - half, pen_width_, pen_width_), ToQColor(pen_color_));
}

void Canvas::Lines(std::span<const CanvasPoint> ends) {
  if (painter_ == nullptr || ends.size() < 2) return;
  if (pen_width_ == 1) {
    // Thin lines go one by one through Line, so axis-parallel ones become filled spans; an odd
    // last point is ignored.
    for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
      Line(ends[i].X, ends[i].Y, ends[i + 1].X, ends[i + 1].Y);
    }
    return;
  }
  // Masking off the low bit drops an unpaired last point: 5 points become 4.
  ToPolygon(ends.first(ends.size() & ~std::size_t{1}), scratch_);
  Stroked([&] { painter_->drawLines(scratch_.constData(), scratch_.size() / 2); });
}

void Canvas::Polygon(std::span<const CanvasPoint> points) {
  if (painter_ == nullptr || points.size() < 3) return;
  ToPolygon(points, scratch_);
  // The brush fills the polygon (nothing when clear) and the pen outlines it.
  Stroked([&] { painter_->drawPolygon(scratch_); });
}

void Canvas::TextOut(int x, int y, const QString& text) {
  if (painter_ == nullptr || text.isEmpty()) return;
  if (!brush_clear_) {
    painter_->fillRect(QRect(x, y, TextWidth(text), TextHeight(text)), ToQColor(brush_color_));
  }
  const QPen pen = painter_->pen();
  painter_->setPen(ToQColor(font_color_));
  // drawText takes the baseline, so adding the ascent puts the cell's top at y.
  painter_->drawText(QPoint(x, y + Ascent()), text);
  painter_->setPen(pen);
}

void Canvas::TextRect(const CanvasRect& clip, int x, int y, const QString& text) {
  if (painter_ == nullptr || text.isEmpty()) return;
  if (clip.Width() <= 0 || clip.Height() <= 0) return;
  // Right and bottom are outside the clip, so text ending exactly on them counts as inside and
  // needs no clipping state.
  const bool inside = x >= clip.Left && y >= clip.Top && x + TextWidth(text) <= clip.Right &&
                      y + TextHeight(text) <= clip.Bottom;
  if (inside) {
    TextOut(x, y, text);
    return;
  }
  painter_->save();
  painter_->setClipRect(QRect(clip.Left, clip.Top, clip.Width(), clip.Height()),
                        Qt::IntersectClip);
  TextOut(x, y, text);
  painter_->restore();
}

void Canvas::ClipTo(const CanvasRect& r) {
  if (painter_ == nullptr) return;
  // Negative sizes become 0, an empty clip.
  painter_->setClipRect(QRect(r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0)));
}

void Canvas::NoClip() {
  if (painter_ != nullptr) painter_->setClipping(false);
}

void Canvas::RotatedTextOut(int x, int y, int escapement, const QString& text) {
  if (painter_ == nullptr || text.isEmpty()) return;
  painter_->save();
  painter_->translate(x, y);
  // QPainter turns positive angles clockwise on a downward y axis, so 900 becomes −90°, running
  // upward.
  painter_->rotate(-escapement / 10.0);
  if (!brush_clear_) {
    painter_->fillRect(QRect(0, 0, TextWidth(text), TextHeight(text)), ToQColor(brush_color_));
  }
  painter_->setPen(ToQColor(font_color_));
  painter_->drawText(QPoint(0, Ascent()), text);
  painter_->restore();
}

void Canvas::CheckDevice() const {
  const int key = DeviceKey();
  if (key == dpi_key_) return;
  font_key_.clear();
  height_ = -1;
  dpi_key_ = key;
}

QFontMetrics Canvas::Metrics() const {
  if (painter_ != nullptr && painter_->device() != nullptr)
    return QFontMetrics(font_, painter_->device());
  return QFontMetrics(font_);
}

void Canvas::HatchRect(const CanvasRect& r, TColor color) {
  if (painter_ == nullptr || r.Width() <= 0 || r.Height() <= 0) return;
  painter_->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()),
                     QBrush(ToQColor(color), Qt::DiagCrossPattern));
}

int Canvas::TextWidth(const QString& text) const {
  CheckDevice();
  // Font, device key and a 0x1f separator form the prefix, so the digits of the device key cannot
  // run into the text.
  if (font_key_.isEmpty()) font_key_ = font_.key() + QString::number(dpi_key_) + QLatin1Char('\x1f');
  const QString key = font_key_ + text;
  if (auto it = widths_.find(key); it != widths_.end()) return it->second;
  // Past 2048 entries the whole cache is dropped rather than trimmed.
  if (widths_.size() > 2048) widths_.clear();
  const int w = Metrics().horizontalAdvance(text);
  widths_.emplace(key, w);
  return w;
}

int Canvas::TextHeight(const QString& text) const {
  (void)text;
  CheckDevice();
  if (height_ < 0) {
    const QFontMetrics fm = Metrics();
    height_ = fm.height();
    ascent_ = fm.ascent();
  }
  return height_;
}

int Canvas::Ascent() const {
  // Measuring the height also fills ascent_.
  TextHeight(QString());
  return ascent_;
}

void Canvas::StretchDraw(const CanvasRect& r, const QImage& image) {
  if (painter_ == nullptr || image.isNull() || r.Width() <= 0 || r.Height() <= 0) return;
  painter_->save();
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QTransform& t = painter_->deviceTransform();
  // Only on pixel surfaces: a printer or PDF keeps the picture as it is and scales it itself.
  const QPaintEngine* engine = painter_->paintEngine();
  if (t.type() <= QTransform::TxScale && engine != nullptr &&
      engine->type() == QPaintEngine::Raster) {
    // The picture scaled once to the whole device pixels the rectangle covers and drawn one to
    // one: at 125-175 % the sampling of a stretched draw would leave it soft or jagged.
    const QRectF d = t.mapRect(QRectF(r.Left, r.Top, r.Width(), r.Height()));
    // Right and bottom are inclusive in QRect, hence the −1: a rectangle from 10 to 20 at 150 %
    // maps to 15..30, giving pixels 15..29, 15 wide.
    const QRect pixels(QPoint(qRound(d.left()), qRound(d.top())),
                       QPoint(qRound(d.right()) - 1, qRound(d.bottom()) - 1));
    if (pixels.width() > 0 && pixels.height() > 0) {
      QImage scaled =
          image.size() == pixels.size()
              ? image
              : image.scaled(pixels.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      // Ratio 1, so one image pixel is one device pixel.
      scaled.setDevicePixelRatio(1.0);
      // Device pixels one to one: undo the world transform and the device's own scale.
      painter_->resetTransform();
      // After the reset, deviceTransform holds only the device's own scale; its inverse cancels
      // that scale, so the image is drawn at device coordinates.
      painter_->setWorldTransform(painter_->deviceTransform().inverted());
      painter_->drawImage(pixels.topLeft(), scaled);
    }
  } else {
    // Other surfaces scale the picture themselves.
    painter_->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), image);
  }
  painter_->restore();
}

void Canvas::Draw(int x, int y, const QImage& image) {
  if (painter_ == nullptr || image.isNull()) return;
  painter_->drawImage(QPoint(x, y), image);
}

// --- Bitmap ---

Bitmap::Bitmap(int width, int height) { SetSize(width, height); }

Bitmap::~Bitmap() { End(); }

void Bitmap::SetSize(int width, int height) {
  // The painter is still open on the old image, so it is ended before that image is replaced.
  End();
  // Sizes below 1 become 1; the new image starts white.
  image_ = QImage(width < 1 ? 1 : width, height < 1 ? 1 : height, QImage::Format_RGB32);
  image_.fill(Qt::white);
  Begin();
}

void Bitmap::Begin() {
  painter_ = std::make_unique<QPainter>(&image_);
  canvas_.Attach(painter_.get());
}

void Bitmap::End() {
  canvas_.Detach();
  // Ending flushes pending drawing into image_.
  if (painter_) painter_->end();
  painter_.reset();
}

Canvas& Bitmap::canvas() {
  // After Image() has ended the painter, drawing resumes on the same image.
  if (!painter_) Begin();
  return canvas_;
}

const QImage& Bitmap::Image() {
  // Ended so that the image holds everything drawn so far.
  End();
  return image_;
}

}  // namespace platform::gui
