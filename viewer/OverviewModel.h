#pragma once
// The overview of a whole archive beside the chart: for each shown channel the smallest and
// largest value per pixel column over the file's time range, and the columns no segment covers
// (pauses). Plain arithmetic, fed chunk by chunk; the overview panel paints what it holds.
#include <cstdint>
#include <vector>

namespace viewer {

struct TOverviewCell {
  double lo = 0, hi = 0;
  bool has = false;      // at least one valid sample fell into the column
  bool missing = false;  // at least one missing sample fell into the column
};

class TOverviewModel {
 public:
  TOverviewModel() = default;
  // Times in milliseconds, from_ms <= to_ms; `channels` are the channel numbers shown.
  TOverviewModel(int64_t from_ms, int64_t to_ms, int columns, std::vector<int32_t> channels);

  // Raw samples of `chan` (scaled with `decimals`; kMissingSample and below are missing) at
  // first_ms + i * period_ms; other channels and samples outside the range are ignored. Each
  // sample covers its period: a column it spans is no pause.
  void Add(int32_t chan, int64_t first_ms, int32_t period_ms, int32_t decimals, const int32_t* raw,
           int n);

  // Takes in what another model of the same range, columns and channels holds (the part of the
  // file another worker read).
  void Merge(const TOverviewModel& other);

  int columns() const { return columns_; }
  const std::vector<int32_t>& channels() const { return channels_; }
  int64_t from_ms() const { return from_; }
  int64_t to_ms() const { return to_; }
  const TOverviewCell& Cell(int channel_index, int column) const {
    return cells_[static_cast<std::size_t>(channel_index) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
  }
  // No sample of any channel covers the column.
  bool Pause(int column) const { return !covered_[static_cast<std::size_t>(column)]; }
  // Smallest and largest value of a channel over all columns; false when it has none.
  bool Range(int channel_index, double& lo, double& hi) const;

  // The column holding time t (clamped to the columns), and the time a column starts at.
  int ColumnOf(int64_t t_ms) const;
  int64_t TimeOf(int column) const;

 private:
  int64_t from_ = 0, to_ = 0;
  int columns_ = 0;
  std::vector<int32_t> channels_;
  std::vector<TOverviewCell> cells_;
  std::vector<char> covered_;
};

}  // namespace viewer
