/*
 * Counts the samples a reference buffer has received and keeps the arrival times of the last
 * kHistory of them in a ring indexed by sequence number. Lines turns this into time lines spaced
 * kLineSpacing samples apart. A falling count restarts everything.
 */
#include "widgets/ChartTimeLine.h"

void TChartTimeLine::Start(uint64_t push_count) {
  started_ = true;
  push_count_ = push_count;
  first_timed_ = push_count;
}

uint64_t TChartTimeLine::Update(uint64_t push_count, int64_t now_ms) {
  if (!started_ || push_count < push_count_) {
    // First sight of the buffer, or the buffer was cleared: nothing before now is timed.
    Start(push_count);
    return 0;
  }
  const uint64_t gained = push_count - push_count_;
  // Only the newest kHistory samples can still be shown.
  const uint64_t from = gained > kHistory ? push_count - kHistory : push_count_;
  for (uint64_t s = from; s < push_count; ++s) times_[s % kHistory] = now_ms;
  push_count_ = push_count;
  return gained;
}

std::vector<TChartTimeLine::Line> TChartTimeLine::Lines(int rows) const {
  std::vector<Line> lines;
  if (!started_ || push_count_ == 0) return lines;
  const uint64_t newest = push_count_ - 1;
  // Lines fall on sequence numbers that are multiples of 100. A newest sequence of 1234 puts the
  // first line at row 34, which is sequence 1200.
  int row = static_cast<int>(newest % kLineSpacing);
  for (int k = 0; row < rows && static_cast<uint64_t>(row) <= newest; ++k, row += kLineSpacing) {
    const uint64_t seq = newest - static_cast<uint64_t>(row);
    Line line;
    line.row = row;
    line.labelled = k < kLabels && seq >= first_timed_ && newest - seq < kHistory;
    if (line.labelled) line.time_ms = times_[seq % kHistory];
    lines.push_back(line);
  }
  return lines;
}
