#include "viewer/OverviewModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "archive_db/arch_sample.h"

namespace viewer {

namespace {

// Smallest and largest valid sample of raw[0..n) and how many were missing (lo > hi when none
// was valid). Missing samples are rare: a plain pass first, the filtering one only when needed.
int RawMinMax(const int32_t* raw, int n, int32_t& lo, int32_t& hi) {
  lo = hi = raw[0];
  for (int k = 1; k < n; ++k) {
    lo = std::min(lo, raw[k]);
    hi = std::max(hi, raw[k]);
  }
  if (lo > kMissingSample) return 0;
  int missing = 0;
  lo = std::numeric_limits<int32_t>::max();
  hi = std::numeric_limits<int32_t>::min();
  for (int k = 0; k < n; ++k) {
    const int32_t x = raw[k];
    const bool miss = x <= kMissingSample;
    missing += miss ? 1 : 0;
    lo = std::min(lo, miss ? std::numeric_limits<int32_t>::max() : x);
    hi = std::max(hi, miss ? std::numeric_limits<int32_t>::min() : x);
  }
  return missing;
}

}  // namespace

TOverviewModel::TOverviewModel(int64_t from_ms, int64_t to_ms, int columns,
                               std::vector<int32_t> channels)
    : from_(from_ms),
      to_(std::max(to_ms, from_ms)),
      columns_(std::max(columns, 0)),
      channels_(std::move(channels)),
      cells_(channels_.size() * static_cast<std::size_t>(columns_)),
      covered_(static_cast<std::size_t>(columns_), 0) {}

int TOverviewModel::ColumnOf(int64_t t_ms) const {
  if (columns_ <= 0) return 0;
  const int64_t span = to_ - from_ + 1;
  const int64_t c = (std::clamp(t_ms, from_, to_) - from_) * columns_ / span;
  return static_cast<int>(std::min<int64_t>(c, columns_ - 1));
}

int64_t TOverviewModel::TimeOf(int column) const {
  const int64_t span = to_ - from_ + 1;
  const int64_t c = std::clamp(column, 0, std::max(columns_ - 1, 0));
  // The first millisecond whose column is c (ColumnOf rounds down).
  return from_ + (c * span + columns_ - 1) / std::max(columns_, 1);
}

void TOverviewModel::Add(int32_t chan, int64_t first_ms, int32_t period_ms, int32_t decimals,
                         const int32_t* raw, int n) {
  if (columns_ <= 0 || n <= 0 || period_ms <= 0) return;
  const auto it = std::find(channels_.begin(), channels_.end(), chan);
  if (it == channels_.end()) return;
  const int64_t last_ms = first_ms + int64_t{n - 1} * period_ms;
  if (last_ms < from_ || first_ms > to_) return;
  TOverviewCell* row = &cells_[static_cast<std::size_t>(it - channels_.begin()) *
                               static_cast<std::size_t>(columns_)];
  // Coverage: every column from the first sample to the end of the last sample's period.
  const int c0 = ColumnOf(first_ms), c1 = ColumnOf(last_ms + period_ms - 1);
  std::fill(covered_.begin() + c0, covered_.begin() + c1 + 1, 1);
  // Column by column: the index range of the column, its raw min and max, scaled once (scaling
  // keeps the order, so the raw extremes are the scaled ones).
  int i = first_ms < from_ ? static_cast<int>((from_ - first_ms + period_ms - 1) / period_ms) : 0;
  while (i < n) {
    const int64_t t = first_ms + int64_t{i} * period_ms;
    if (t > to_) break;
    const int c = ColumnOf(t);
    const int64_t col_end = c + 1 < columns_ ? TimeOf(c + 1) : to_ + 1;  // first ms past c
    const int j =
        static_cast<int>(std::min<int64_t>(n, i + (col_end - t + period_ms - 1) / period_ms));
    int32_t lo = 0, hi = 0;
    const int missing = RawMinMax(raw + i, j - i, lo, hi);
    i = j;
    TOverviewCell& cell = row[c];
    cell.missing = cell.missing || missing > 0;
    if (lo > hi) continue;  // only missing samples
    const double slo = ScaleSample(lo, decimals), shi = ScaleSample(hi, decimals);
    cell.lo = cell.has ? std::min(cell.lo, slo) : slo;
    cell.hi = cell.has ? std::max(cell.hi, shi) : shi;
    cell.has = true;
  }
}

void TOverviewModel::Merge(const TOverviewModel& other) {
  if (other.columns_ != columns_ || other.channels_ != channels_) return;
  for (std::size_t c = 0; c < covered_.size(); ++c) covered_[c] = covered_[c] || other.covered_[c];
  for (std::size_t k = 0; k < cells_.size(); ++k) {
    TOverviewCell& a = cells_[k];
    const TOverviewCell& b = other.cells_[k];
    a.missing = a.missing || b.missing;
    if (!b.has) continue;
    a.lo = a.has ? std::min(a.lo, b.lo) : b.lo;
    a.hi = a.has ? std::max(a.hi, b.hi) : b.hi;
    a.has = true;
  }
}

bool TOverviewModel::Range(int channel_index, double& lo, double& hi) const {
  bool any = false;
  for (int c = 0; c < columns_; ++c) {
    const TOverviewCell& cell = Cell(channel_index, c);
    if (!cell.has) continue;
    lo = any ? std::min(lo, cell.lo) : cell.lo;
    hi = any ? std::max(hi, cell.hi) : cell.hi;
    any = true;
  }
  return any;
}

}  // namespace viewer
