#include "viewer/OverviewPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "archive_db/arch_segment_scan.h"
#include "platform/gui/Canvas.h"

TOverviewPanel::TOverviewPanel(QWidget* owner)
    : QWidget(owner), model_(std::make_shared<viewer::TOverviewModel>()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TOverviewPanel::~TOverviewPanel() { Stop(); }

void TOverviewPanel::Stop() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  stop_ = false;
}

void TOverviewPanel::Clear() {
  Stop();
  ++run_;
  model_ = std::make_shared<viewer::TOverviewModel>();
  complete_ = failed_ = false;
  error_.clear();
  update();
}

void TOverviewPanel::Start(const std::string& path, int64_t from_ms, int64_t to_ms,
                           std::vector<int32_t> channels) {
  Clear();
  const int columns = std::max(width(), 1);
  model_ = std::make_shared<viewer::TOverviewModel>(from_ms, to_ms, columns, channels);
  const uint64_t run = run_;
  worker_ = std::thread([this, path, from_ms, to_ms, columns, channels, run,
                         every = hand_over_bytes_] {
    viewer::TOverviewModel m(from_ms, to_ms, columns, channels);
    TSegmentScan scan(path);
    int64_t since = 0;
    const bool ok = scan.Run(
        [&](int32_t chan, int64_t first_ms, int32_t period_ms, int32_t decimals, const int32_t* raw,
            int n) {
          m.Add(chan, first_ms, period_ms, decimals, raw, n);
          since += int64_t{n} * 4;
          if (since < every) return;
          since = 0;
          auto copy = std::make_shared<const viewer::TOverviewModel>(m);
          QMetaObject::invokeMethod(
              this, [this, copy, run] { Publish(copy, false, {}, run); }, Qt::QueuedConnection);
        },
        stop_);
    if (stop_) return;  // stopped: the UI thread waits in Stop and wants nothing more
    auto copy = std::make_shared<const viewer::TOverviewModel>(std::move(m));
    std::string error = ok ? std::string() : scan.error();
    QMetaObject::invokeMethod(
        this, [this, copy, error, run] { Publish(copy, true, error, run); }, Qt::QueuedConnection);
  });
}

void TOverviewPanel::Publish(std::shared_ptr<const viewer::TOverviewModel> m, bool done,
                             const std::string& error, uint64_t run) {
  if (run != run_) return;
  model_ = std::move(m);
  complete_ = done;
  failed_ = !error.empty();
  error_ = error;
  update();
  if (onProgress) onProgress();
}

void TOverviewPanel::SetCursorTime(int64_t t_ms) {
  if (t_ms == cursor_ms_) return;
  cursor_ms_ = t_ms;
  update();
}

void TOverviewPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const viewer::TOverviewModel& m = *model_;
  const int cols = m.columns();
  if (cols <= 0) return;
  const int w = width(), h = height();
  // Column c is drawn over pixels [c * w / cols, (c + 1) * w / cols).
  auto x_of = [&](int c) { return static_cast<int>(int64_t{c} * w / cols); };
  const QBrush hatch(QColor(90, 90, 90), Qt::BDiagPattern);
  for (int c = 0; c < cols; ++c)
    if (m.Pause(c)) p.fillRect(x_of(c), 0, std::max(x_of(c + 1) - x_of(c), 1), h, hatch);
  const int top = 2, span = std::max(h - 4, 1);
  for (int k = 0; k < static_cast<int>(m.channels().size()); ++k) {
    const TColorLineSett ls =
        colors_ != nullptr && k < 9 ? colors_->map[k] : TColorLineSett{0xFFFFFF, 1, true};
    if (!ls.visible) continue;
    double lo = 0, hi = 0;
    if (!m.Range(k, lo, hi)) continue;
    const double range = hi > lo ? hi - lo : 1.0;
    auto y_of = [&](double v) {
      return top + span - 1 - static_cast<int>((v - lo) / range * (span - 1) + 0.5);
    };
    p.setPen(platform::gui::ToQColor(ls.color));
    for (int c = 0; c < cols; ++c) {
      const viewer::TOverviewCell& cell = m.Cell(k, c);
      if (!cell.has) continue;
      const int x0 = x_of(c), x1 = std::max(x_of(c + 1) - 1, x0);
      for (int x = x0; x <= x1; ++x) p.drawLine(x, y_of(cell.hi), x, y_of(cell.lo));
    }
  }
  if (cursor_ms_ >= 0) {
    const int c = m.ColumnOf(cursor_ms_);
    p.setPen(Qt::white);
    p.drawLine(x_of(c), 0, x_of(c), h - 1);
  }
}

void TOverviewPanel::mousePressEvent(QMouseEvent* event) {
  const viewer::TOverviewModel& m = *model_;
  if (event->button() != Qt::LeftButton || m.columns() <= 0 || width() <= 0) return;
  const int x = std::clamp(static_cast<int>(event->position().x()), 0, width() - 1);
  const int c = static_cast<int>(int64_t{x} * m.columns() / width());
  if (onPick) onPick(m.TimeOf(c));
}
