#include "widgets/ChartView.h"

#include <QDateTime>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "live/DevSubscribeMap.h"
#include "widgets/ColorCollections.h"

using platform::gui::HexColor;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double NewestValue(TCycleBuff* buffer) {
  double v = kNaN;
  if (buffer == nullptr || !buffer->copy_cur(&v)) return kNaN;
  return v;
}

// How far a change of one sample reaches: a span of a pen up to 10 pixels wide covers 5 rows
// above and below its point and depends on the points next to it.
constexpr int kRowReach = 12;
// Rows below a time line that its label may cover.
constexpr int kLabelRows = 50;

}  // namespace

// --- TScalePen ---

TScalePen::TScalePen(int number, double scale_max, double scale_min, int width, TColor color)
    : number_(number), color_(color), width_(width), scale_min_(scale_min), scale_max_(scale_max) {}

void TScalePen::SetValue(double value) {
  value_ = value;
  if (std::isnan(value)) {
    has_value_ = false;
    return;
  }
  has_value_ = true;
  position_ = ScalePosition(value, scale_min_, scale_max_);
  last_position_ = position_;
}

double TScalePen::GetPenPointPosition(double value) const {
  if (std::isnan(value)) return last_position_;
  return ScalePosition(value, scale_min_, scale_max_);
}

// --- TChartView ---

TChartView::TChartView(QWidget* owner, std::span<const TChanInf> channels,
                       TChartOrientation orientation, int trends)
    : TWidget_panel(owner), gGridColor(HexColor(0xC0C0C0)), orientation_(orientation) {
  content_fills_panel_ = true;
  TColorMap colors;
  trends = std::clamp(trends, 0, std::min<int>(kMaxTrends, static_cast<int>(channels.size())));
  for (int i = 0; i < trends; ++i) {
    const TChanInf& ch = channels[static_cast<std::size_t>(i)];
    const int width = ch.LineWidth > 0 ? ch.LineWidth : 1;
    // Copies: the settings record is packed, its doubles may sit at odd addresses.
    const double scale_max = ch.ChanSettings.scale_max;
    const double scale_min = ch.ChanSettings.scale_min;
    pens_.emplace_back(i + 1, scale_max, scale_min, width, colors.GetColorByIndex(ch.ColorId));
    pens_.back().SetValue(10.0 * (i + 1));
  }
}

void TChartView::SetDataSource(std::span<TCycleBuff* const> buffers, TCycleBuff* fallback) {
  buffers_.assign(buffers.begin(), buffers.end());
  reference_ = fallback;
  for (TCycleBuff* b : buffers_) {
    if (b != nullptr) {
      reference_ = b;
      break;
    }
  }
  time_line_ = TChartTimeLine();
  picture_valid_ = false;
  if (reference_ != nullptr) time_line_.Start(reference_->PushCount());
}

void TChartView::UpdateValues(int64_t now_ms) {
  if (reference_ != nullptr) time_line_.Update(reference_->PushCount(), now_ms);
  for (std::size_t i = 0; i < pens_.size() && i < buffers_.size(); ++i) {
    if (buffers_[i] != nullptr) pens_[i].SetValue(NewestValue(buffers_[i]));
  }
  update();
}

QString TChartView::TimeLabel(int64_t time_ms) {
  return QDateTime::fromMSecsSinceEpoch(time_ms).toString(QStringLiteral("hh:mm:ss"));
}

std::vector<int> TChartView::MarkerXs() const {
  std::vector<int> xs;
  for (const TScalePen& p : pens_) {
    xs.push_back(MarkerX(scale_rect_.Width(), p.HasValue() ? p.Position() : p.LastPosition(),
                         scale_rect_.Left));
  }
  return xs;
}

std::vector<int> TChartView::MarkerLefts() const {
  // Parked markers share the pointers' band, so they take their place in a group as well.
  const std::vector<bool> all(pens_.size(), true);
  return ::MarkerLefts(MarkerXs(), all, scale_rect_.Left, scale_rect_.Right);
}

std::vector<int> TChartView::Levels() const {
  const std::vector<int> xs = MarkerXs();
  std::vector<bool> with_value;
  for (const TScalePen& p : pens_) with_value.push_back(p.HasValue());
  return MarkerLevels(xs, with_value);
}

TChartView::TPictureKey TChartView::PictureKey(double ratio) const {
  return {width(), height(), ratio,      scale_rect_, data_rect_, gColor,    gGridColor,
          gScaleColor, gFontName, buffers_, reference_};
}

std::vector<TChartView::TMarkerState> TChartView::MarkerStates() const {
  const std::vector<int> xs = MarkerXs();
  const std::vector<int> lefts = MarkerLefts();
  std::vector<TMarkerState> states;
  for (std::size_t i = 0; i < pens_.size(); ++i) states.push_back({xs[i], lefts[i], pens_[i].HasValue()});
  return states;
}

void TChartView::TakeSnapshot() {
  const int max_rows = std::max(data_rect_.Height(), 0);
  snapshot_.resize(buffers_.size());
  snapshot_torn_ = false;
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    TCycleBuff* b = buffers_[i];
    TTrendSnapshot& s = snapshot_[i];
    if (b == nullptr) {
      s = TTrendSnapshot();
      continue;
    }
    // The count, the samples and the push count are read under separate locks: a push in
    // between is seen by the push count, and the copy is taken again.
    for (int attempt = 0;; ++attempt) {
      const uint64_t before = b->PushCount();
      s.count = b->Count();
      const int32_t wanted = std::max(std::min(s.count, max_rows + 1), 0);
      s.samples.resize(static_cast<std::size_t>(wanted));
      s.got = b->copy_last(s.samples.data(), wanted);
      s.pushed = b->PushCount();
      if (s.pushed == before) break;
      if (attempt == 3) {
        snapshot_torn_ = true;
        break;
      }
    }
  }
}

std::vector<int> TChartView::TrendRows() const {
  const int max_rows = std::max(data_rect_.Height(), 0);
  std::vector<int> rows;
  for (const TTrendSnapshot& s : snapshot_) {
    rows.push_back(std::max(0, std::min<int>(s.got == s.count ? s.got - 1 : s.got, max_rows)));
  }
  return rows;
}

bool TChartView::ChangedBands(uint64_t gained, const std::vector<TChartTimeLine::Line>& lines,
                              const std::vector<int>& rows, std::vector<TRowBand>& bands) const {
  const int height = data_rect_.Height();
  bands.clear();
  if (height <= 0 || gained > static_cast<uint64_t>(height / 2)) return false;
  if (rows.size() != picture_rows_.size()) return false;
  const int g = static_cast<int>(gained);
  // Every time line still on the picture must have moved down unchanged (a label is dropped
  // when its line stops being among the first ten).
  auto moved = [&](const TChartTimeLine::Line& line) {
    for (const TChartTimeLine::Line& old : picture_lines_) {
      if (old.row + g != line.row) continue;
      return old.labelled == line.labelled && (!line.labelled || old.time_ms == line.time_ms);
    }
    return false;
  };
  int top_end = g == 0 ? 0 : g + kRowReach;
  for (const TChartTimeLine::Line& line : lines) {
    if (line.row >= g) {
      if (!moved(line)) return false;
    } else {
      top_end = std::max(top_end, line.row + kLabelRows);  // a new line brings its label
    }
  }
  // The bottom edge: the frame, the last time line and every trend that ends there.
  int bottom_from = g == 0 ? height : height - 1 - g - kRowReach;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (buffers_.size() != pens_.size() || buffers_[i] == nullptr) continue;  // not drawn
    // A trend whose run grew by the gained rows ends on the same sample as before.
    if (rows[i] != picture_rows_[i] + g) {
      bottom_from = std::min(bottom_from, std::min(rows[i], picture_rows_[i] + g) - kRowReach);
    }
  }
  if (top_end >= bottom_from) return false;
  if (top_end > 0) bands.push_back({0, top_end});
  if (bottom_from < height) bands.push_back({std::max(bottom_from, 0), height});
  return true;
}

bool TChartView::InBands(int from, int to) const {
  if (bands_.empty()) return true;
  for (const TRowBand& b : bands_) {
    if (from < b.to && b.from < to) return true;
  }
  return false;
}

void TChartView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintKept(painter);
}

void TChartView::PaintKept(QPainter& painter) {
  const int w = width();
  const int h = height();
  if (w <= 0 || h <= 0) return;
  // The pixel ratio of the surface actually painted (the screen, or an image when rendered).
  const QPaintEngine* engine = painter.paintEngine();
  const double ratio = engine != nullptr && engine->paintDevice() != nullptr
                           ? engine->paintDevice()->devicePixelRatioF()
                           : devicePixelRatioF();
  const QSize device_size(static_cast<int>(std::lround(w * ratio)),
                          static_cast<int>(std::lround(h * ratio)));
  const TPictureKey key = PictureKey(ratio);
  TakeSnapshot();
  snapshot_taken_ = true;
  const std::vector<TChartTimeLine::Line> lines = time_line_.Lines(data_rect_.Height() - 1);
  const std::vector<int> rows = TrendRows();
  const std::vector<TMarkerState> markers = MarkerStates();
  std::vector<uint64_t> counts;
  for (const TTrendSnapshot& s : snapshot_) counts.push_back(s.pushed);
  // The time lines stand where the last UpdateValues left them.
  const uint64_t reference_count = time_line_.PushCount();

  // Scrolling moves whole device rows: only for whole pixel ratios.
  bool full = !picture_valid_ || ratio < 1 || ratio != std::floor(ratio) || !(key == picture_key_) ||
              picture_.size() != device_size || counts.size() != picture_counts_.size() ||
              reference_count < picture_reference_count_;
  const uint64_t gained = full ? 0 : reference_count - picture_reference_count_;
  // Every trend must have gained as many samples as the time lines moved.
  for (std::size_t i = 0; !full && i < counts.size(); ++i) {
    if (buffers_[i] != nullptr && counts[i] - picture_counts_[i] != gained) full = true;
  }
  std::vector<TRowBand> bands;
  if (!full) full = !ChangedBands(gained, lines, rows, bands);

  if (full) {
    if (picture_.size() != device_size || picture_.devicePixelRatio() != ratio) {
      picture_ = QImage(device_size, QImage::Format_ARGB32_Premultiplied);
      picture_.setDevicePixelRatio(ratio);
    }
    QPainter p(&picture_);
    bands_.clear();
    PaintTo(p);
  } else {
    const int r = static_cast<int>(ratio);
    const int g = static_cast<int>(gained) * r;
    const int top = std::clamp(data_rect_.Top * r, 0, picture_.height());
    const int bottom = std::clamp(data_rect_.Bottom * r, top, picture_.height());
    if (g > 0 && bottom - top > g) {
      uchar* bits = picture_.bits();
      const qsizetype line = picture_.bytesPerLine();
      std::memmove(bits + (top + g) * line, bits + top * line,
                   static_cast<std::size_t>((bottom - top - g) * line));
    }
    paint_scale_ = markers != picture_markers_;
    // A pointer's tip touches the first row of the data field.
    if (paint_scale_ && (bands.empty() || bands.front().from > 0)) {
      bands.insert(bands.begin(), TRowBand{0, 2});
    }
    if (!bands.empty() || paint_scale_) {
      QRegion clip;
      if (paint_scale_) {
        clip += QRect(scale_rect_.Left, scale_rect_.Top, scale_rect_.Width(), scale_rect_.Height());
      }
      for (const TRowBand& b : bands) {
        clip += QRect(data_rect_.Left, data_rect_.Top + b.from, data_rect_.Width(), b.to - b.from);
      }
      QPainter p(&picture_);
      p.setClipRegion(clip);
      bands_ = bands;
      PaintTo(p);
      bands_.clear();
    }
    paint_scale_ = true;
  }
  snapshot_taken_ = false;
  // A copy torn by a busy writer may not match its push count: paint whole next time.
  picture_valid_ = !snapshot_torn_;
  last_paint_full_ = full;
  picture_key_ = key;
  picture_counts_ = std::move(counts);
  picture_reference_count_ = reference_count;
  picture_lines_ = lines;
  picture_rows_ = rows;
  picture_markers_ = markers;
  painter.drawImage(QPoint(0, 0), picture_);
}

void TChartView::PaintContent() {
  if (!snapshot_taken_) TakeSnapshot();
  Canvas& c = canvas();
  c.SetBrush(gColor);
  c.FillRect(RectOfSize(0, 0, width(), height()));
  c.SetPen(platform::gui::kWhite);
  c.FrameRect(scale_rect_);
  c.FrameRect(data_rect_);
  PaintTimeLines();
  c.SetBrush(gColor);
  if (paint_scale_) c.FillRect(scale_rect_);
  PaintScale();
  if (paint_scale_) PaintMarkers();
  PaintTrends();
  c.SetPen(platform::gui::kWhite);
  c.Line(scale_rect_.Left, scale_rect_.Top, scale_rect_.Right, scale_rect_.Top);
}

void TChartView::PaintTimeLines() {
  Canvas& c = canvas();
  TTextOut& text = PanelText();
  const CanvasRect& d = data_rect_;
  c.SetFont(gFontName, 12, gGridColor);
  c.SetBrush(gColor);
  text.Margins().SetEqualeMargin(3);
  text.set_gFontSize(12);
  for (const TChartTimeLine::Line& line : time_line_.Lines(d.Height() - 1)) {
    if (!InBands(line.row, line.row + kLabelRows)) continue;
    const int y = d.Top + line.row;
    c.SetPen(gGridColor);
    c.Line(d.Left + 1, y, d.Right - 1, y);
    if (line.labelled) {
      text.TextToCanvas(TimeLabel(line.time_ms), RectOfSize(d.Left + 5, y, d.Width(), 50),
                        taAlignTop, taLeftJustify);
    }
  }
}

std::vector<TChartView::TScaleLabel> TChartView::ScaleLabels() const {
  const CanvasRect& s = scale_rect_;
  Canvas c;  // measures in the scale fonts without touching the painting surface
  std::vector<TScaleLabel> labels;
  // One baseline for every number, above the pen markers (which take the lower 35 pixels),
  // the ends kept inside the scale: "0" at its left, "100" at its right; the unit "%", smaller,
  // in the corner above "100".
  const int top = s.Top;
  const int bottom = s.Bottom - kMarkerHeight - 2;
  c.SetFont(gFontName, kUnitFontSize, gScaleColor);
  const int pct_w = c.TextWidth(QStringLiteral("%"));
  const CanvasRect pct = {s.Right - 4 - pct_w, top + 3, s.Right - 4, top + 3 + c.TextHeight({})};
  c.SetFont(gFontName, kLabelFontSize, gScaleColor);
  const int end_w = c.TextWidth(QStringLiteral("100"));
  const CanvasRect end = {s.Right - 4 - end_w, top, s.Right - 4, bottom};
  const CanvasRect zero = {s.Left + 5, top, s.Left + 5 + c.TextWidth(QStringLiteral("0")), bottom};
  labels.push_back({QStringLiteral("0"), zero, kLabelFontSize});
  const TPercentDivisions div = PercentDivisions(s.Width());
  for (int k = 1; k < div.divisions; ++k) {
    const int x = s.Left + RoundHalfEven(s.Width() * k * div.step / 100);
    const QString text = QString::number(k * div.step);
    const int w = c.TextWidth(text);
    const CanvasRect r = {x - w / 2, top, x - w / 2 + w, bottom};
    // A division label that would run into an end label gives way to it.
    if (r.Left < zero.Right + 4 || r.Right > end.Left - 4) continue;
    labels.push_back({text, r, kLabelFontSize});
  }
  labels.push_back({QStringLiteral("100"), end, kLabelFontSize});
  labels.push_back({QStringLiteral("%"), pct, kUnitFontSize});
  return labels;
}

void TChartView::PaintScale() {
  Canvas& c = canvas();
  const CanvasRect& s = scale_rect_;
  const TPercentDivisions div = PercentDivisions(s.Width());
  if (paint_scale_) {
    c.SetFont(gFontName, kLabelFontSize, gScaleColor);
    c.SetBrush(gColor);
    for (const TScaleLabel& l : ScaleLabels()) {
      c.SetFontSize(l.size);
      c.TextRect(l.rect, l.rect.Left, l.rect.Bottom - c.TextHeight(l.text), l.text);
    }
    lines_.clear();
    for (const TScaleTick& t : PercentTicks(s.Width(), div)) {
      lines_.push_back({s.Left + t.x, s.Bottom - 1});
      lines_.push_back({s.Left + t.x, s.Bottom - 1 - t.length});
    }
    c.SetPen(gScaleColor);
    c.Lines(lines_);
  }
  lines_.clear();
  for (int k = 1; k < div.divisions; ++k) {
    const int x = s.Left + RoundHalfEven(s.Width() * k * div.step / 100);
    lines_.push_back({x, data_rect_.Bottom - 1});
    lines_.push_back({x, data_rect_.Top});
  }
  c.SetPen(gGridColor);
  c.Lines(lines_);
}

void TChartView::PaintMarkers() {
  Canvas& c = canvas();
  TTextOut& text = PanelText();
  const CanvasRect& s = scale_rect_;
  const int bottom = s.Bottom;
  const int top = bottom - kMarkerHeight;
  const std::vector<int> xs = MarkerXs();
  const std::vector<int> lefts = MarkerLefts();
  const TColor outline = ThemeColors[7];
  c.SetFont(gFontName, 10, platform::gui::kWhite);
  text.set_gFontSize(10);
  for (int i = static_cast<int>(pens_.size()) - 1; i >= 0; --i) {
    const TScalePen& pen = pens_[static_cast<std::size_t>(i)];
    const int x = xs[static_cast<std::size_t>(i)];
    const int left = lefts[static_cast<std::size_t>(i)];
    const int right = left + kMarkerWidth;
    c.SetBrush(gColor);
    c.SetPen(outline);
    if (!pen.HasValue()) {
      // Parked: a box without a pointer, in the markers' band under the labels.
      c.Rectangle(RectOfSize(left, top, kMarkerWidth, 25));
    } else {
      const CanvasPoint shape[] = {{x, bottom},  {left, bottom - 10},  {left, top},
                                   {right, top}, {right, bottom - 10}, {x, bottom}};
      c.Polygon(shape);
    }
    c.SetBrush(pen.Color());
    c.FillRect(RectOfSize(left + 1, top + 1, kMarkerWidth - 1, 7));
    c.SetBrush(gColor);
    text.TextToCanvas(pen.Label(), RectOfSize(left + 1, top + 8, kMarkerWidth - 1, 17),
                      taVerticalCenter, taCenter);
  }
}

void TChartView::PaintTrends() {
  if (buffers_.size() != pens_.size()) return;
  Canvas& c = canvas();
  const CanvasRect& d = data_rect_;
  const int max_rows = d.Height();
  for (std::size_t i = 0; i < pens_.size(); ++i) {
    if (buffers_[i] == nullptr || max_rows <= 0 || i >= snapshot_.size()) continue;
    const TScalePen& pen = pens_[i];
    // The newest samples, oldest first; the buffer's oldest sample is not drawn.
    const TTrendSnapshot& snap = snapshot_[i];
    const std::vector<double>& samples = snap.samples;
    const int32_t got = snap.got;
    const int rows = std::min<int>(got == snap.count ? got - 1 : got, max_rows);
    // One point per row: the line is filled as horizontal spans, which costs far less than
    // stroking a thousand short segments.
    points_.clear();
    spans_.clear();
    auto flush = [&] {
      TrendRunRects(points_, pen.Width(), spans_);
      points_.clear();
    };
    // A partial paint computes the rows of its bands and enough rows around them that the
    // spans inside come out as in a full paint (the cut ends fall outside the clip).
    auto run_rows = [&](int from, int to) {
      for (int r = std::max(from, 0); r < std::min(to, rows); ++r) {
        const double v = samples[static_cast<std::size_t>(got - 1 - r)];
        if (std::isnan(v)) {
          flush();  // a gap: the next valid sample starts a new line
          continue;
        }
        points_.push_back({MarkerX(d.Width(), pen.GetPenPointPosition(v), d.Left), d.Top + r});
      }
      flush();
    };
    if (bands_.empty()) {
      run_rows(0, rows);
    } else {
      for (const TRowBand& b : bands_) run_rows(b.from - kRowReach, b.to + kRowReach);
    }
    c.SetBrush(pen.Color());
    c.FillRects(spans_);
  }
}
