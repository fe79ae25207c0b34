/*
 * Runs one or two worker threads over the file's segments; each fills its own copy of the model
 * and posts snapshots to the UI thread through queued calls. Publish merges the latest snapshot of
 * every part into model_, which paintEvent draws and mousePressEvent maps back to a time. run_
 * tags each pass so that posts from an earlier pass are dropped. Stop must join the workers before
 * they or the file go away, which is why Clear and the destructor call it first.
 */
#include "viewer/OverviewPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "archive_db/arch_segment_scan.h"
#include "platform/gui/Canvas.h"

// model_ starts as a default model with zero columns, so paintEvent and mousePressEvent return
// early until Start has run.
TOverviewPanel::TOverviewPanel(QWidget* owner)
    : QWidget(owner), model_(std::make_shared<viewer::TOverviewModel>()) {
  // paintEvent fills the whole rect black first, so Qt need not clear the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TOverviewPanel::~TOverviewPanel() { Stop(); }

// Workers see stop_ inside scan.Run and return without posting a final copy, while join blocks the
// UI thread until each one ends. stop_ is reset afterwards so the next pass can run. Snapshots
// already queued still reach Publish unless run_ has changed since.
void TOverviewPanel::Stop() {
  stop_ = true;
  for (std::thread& w : workers_) w.join();
  workers_.clear();
  stop_ = false;
}

void TOverviewPanel::Clear() {
  Stop();
  // Publish compares run_, so snapshots of the stopped pass still waiting in the event queue are
  // dropped.
  ++run_;
  model_ = std::make_shared<viewer::TOverviewModel>();
  parts_.clear();
  parts_done_.clear();
  complete_ = failed_ = false;
  error_.clear();
  update();
}

void TOverviewPanel::Start(const std::string& path, int64_t from_ms, int64_t to_ms,
                           std::vector<int32_t> channels) {
  Clear();
  // One column per pixel of the current width; a zero width still gives one column.
  const int columns = std::max(width(), 1);
  // Each worker lambda copies `empty`, so every part starts from the same range, columns and
  // channels, and Merge accepts it.
  const viewer::TOverviewModel empty(from_ms, to_ms, columns, std::move(channels));
  model_ = std::make_shared<viewer::TOverviewModel>(empty);
  // Two workers, each over half of the segment rows, when the machine has two cores: the pass
  // is mostly reading pages and comparing samples, which parts do independently.
  int64_t lo = 0, hi = 0;
  TSegmentScan bounds(path);
  // The split needs more than one hardware thread, readable id bounds and hi > lo. With lo = 1 and
  // hi = 10, mid = 5, so the parts are [INT64_MIN, 5] and [6, INT64_MAX]; the open outer ends
  // leave no id outside both parts.
  const bool split = std::thread::hardware_concurrency() > 1 && bounds.IdBounds(lo, hi) && hi > lo;
  const int64_t mid = lo + (hi - lo) / 2;
  const std::vector<std::pair<int64_t, int64_t>> ranges =
      split ? std::vector<std::pair<int64_t, int64_t>>{{INT64_MIN, mid}, {mid + 1, INT64_MAX}}
            : std::vector<std::pair<int64_t, int64_t>>{{INT64_MIN, INT64_MAX}};
  parts_.assign(ranges.size(), nullptr);
  parts_done_.assign(ranges.size(), 0);
  // Each post from a worker carries this pass number; `every` is hand_over_bytes_ as it was at
  // Start.
  const uint64_t run = run_;
  for (std::size_t k = 0; k < ranges.size(); ++k)
    workers_.emplace_back([this, k, path, r = ranges[k], empty, run, every = hand_over_bytes_] {
      Work(k, path, r.first, r.second, empty, run, every);
    });
}

void TOverviewPanel::Work(std::size_t part, const std::string& path, int64_t from_id, int64_t to_id,
                          const viewer::TOverviewModel& empty, uint64_t run, int64_t every) {
  // m is touched only on this worker thread; the UI thread only ever sees copies of it.
  viewer::TOverviewModel m = empty;
  TSegmentScan scan(path);
  scan.Limit(from_id, to_id);
  int64_t since = 0;
  const bool ok = scan.Run(
      [&](int32_t chan, int64_t first_ms, int32_t period_ms, int32_t decimals, const int32_t* raw,
          int n) {
        m.Add(chan, first_ms, period_ms, decimals, raw, n);
        // Four bytes are counted per sample. With the default 16 << 20 = 16777216 bytes, a
        // snapshot goes out after about 4194304 samples.
        since += int64_t{n} * 4;
        if (since < every) return;
        since = 0;
        // The snapshot is copied here on the worker, so the UI thread never reads m while it is
        // being written; it is posted with done = false.
        auto copy = std::make_shared<const viewer::TOverviewModel>(m);
        QMetaObject::invokeMethod(
            this, [this, part, copy, run] { Publish(part, copy, false, {}, run); },
            Qt::QueuedConnection);
      },
      stop_);
  if (stop_) return;  // stopped: the UI thread waits in Stop and wants nothing more
  auto copy = std::make_shared<const viewer::TOverviewModel>(std::move(m));
  // An error text is passed only when Run reported failure.
  std::string error = ok ? std::string() : scan.error();
  QMetaObject::invokeMethod(
      this, [this, part, copy, error, run] { Publish(part, copy, true, error, run); },
      Qt::QueuedConnection);
}

void TOverviewPanel::Publish(std::size_t part, std::shared_ptr<const viewer::TOverviewModel> m,
                             bool done, const std::string& error, uint64_t run) {
  // Runs on the UI thread. It drops posts from an earlier pass and parts outside the current list.
  if (run != run_ || part >= parts_.size()) return;
  parts_[part] = std::move(m);
  parts_done_[part] = done ? 1 : 0;
  // The merge is rebuilt from the posting part plus the latest copy of every other part. A part
  // that has not posted yet adds nothing, and the stored copies are never changed.
  auto merged = std::make_shared<viewer::TOverviewModel>(*parts_[part]);
  for (std::size_t k = 0; k < parts_.size(); ++k)
    if (k != part && parts_[k]) merged->Merge(*parts_[k]);
  model_ = std::move(merged);
  // The model is complete only once every part has posted done. failed_ and error_ stay set until
  // Clear.
  complete_ = std::all_of(parts_done_.begin(), parts_done_.end(), [](char d) { return d != 0; });
  if (!error.empty()) {
    failed_ = true;
    error_ = error;
  }
  update();
  if (onProgress) onProgress();
}

void TOverviewPanel::SetCursorTime(int64_t t_ms) {
  // An unchanged cursor time causes no repaint.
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
  // Pauses are hatched only once complete_ is set.
  const QBrush hatch(QColor(90, 90, 90), Qt::BDiagPattern);
  // Until every part is read, a column no sample covers yet may still be filled: no pause shown.
  for (int c = 0; c < cols && complete_; ++c)
    if (m.Pause(c)) p.fillRect(x_of(c), 0, std::max(x_of(c + 1) - x_of(c), 1), h, hatch);
  // Two pixels are kept free at the top and bottom; span is at least 1.
  const int top = 2, span = std::max(h - 4, 1);
  for (int k = 0; k < static_cast<int>(m.channels().size()); ++k) {
    // Only the first nine channels take their colour from colors_. The others are drawn white,
    // width 1, visible.
    const TColorLineSett ls =
        colors_ != nullptr && k < 9 ? colors_->map[k] : TColorLineSett{0xFFFFFF, 1, true};
    if (!ls.visible) continue;
    double lo = 0, hi = 0;
    if (!m.Range(k, lo, hi)) continue;
    // A flat channel (hi == lo) uses a range of 1, which avoids dividing by zero and puts its
    // values on the bottom row.
    const double range = hi > lo ? hi - lo : 1.0;
    auto y_of = [&](double v) {
      // lo maps to the bottom row and hi to the top row. With h = 104, span = 100, so hi gives y =
      // 2 and lo gives y = 101.
      return top + span - 1 - static_cast<int>((v - lo) / range * (span - 1) + 0.5);
    };
    p.setPen(platform::gui::ToQColor(ls.color));
    for (int c = 0; c < cols; ++c) {
      const viewer::TOverviewCell& cell = m.Cell(k, c);
      if (!cell.has) continue;
      // x1 is at least x0, so a column narrower than a pixel still gets one vertical line.
      const int x0 = x_of(c), x1 = std::max(x_of(c + 1) - 1, x0);
      for (int x = x0; x <= x1; ++x) p.drawLine(x, y_of(cell.hi), x, y_of(cell.lo));
    }
  }
  if (cursor_ms_ >= 0) {
    // ColumnOf clamps, so a cursor outside the range is drawn at the first or last column.
    const int c = m.ColumnOf(cursor_ms_);
    p.setPen(Qt::white);
    p.drawLine(x_of(c), 0, x_of(c), h - 1);
  }
}

void TOverviewPanel::mousePressEvent(QMouseEvent* event) {
  const viewer::TOverviewModel& m = *model_;
  if (event->button() != Qt::LeftButton || m.columns() <= 0 || width() <= 0) return;
  const int x = std::clamp(static_cast<int>(event->position().x()), 0, width() - 1);
  // This is the inverse of x_of and also holds after a resize changes the width. For example,
  // width 300, 200 columns and x = 150 give c = 100; onPick gets TimeOf(100), the first
  // millisecond of that column.
  const int c = static_cast<int>(int64_t{x} * m.columns() / width());
  if (onPick) onPick(m.TimeOf(c));
}
