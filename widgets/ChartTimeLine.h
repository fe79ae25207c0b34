#pragma once
// Time lines of the trend chart. They move with the samples the reference buffer actually
// gained and are labelled with the samples' own arrival times, so that a logger polled every
// 100 ms or every minute, or a pane updated by two loggers, still shows true times.
#include <array>
#include <cstdint>
#include <vector>

class TChartTimeLine {
 public:
  static constexpr int kLineSpacing = 100;  // rows between two time lines
  static constexpr int kLabels = 10;        // lines beyond these stay unlabelled
  static constexpr int kHistory = 1000;     // samples whose arrival time is kept

  // Starts counting from a buffer that has received `push_count` units; those samples came
  // before the chart watched and have no known arrival time.
  void Start(uint64_t push_count);
  bool Started() const { return started_; }
  // The buffer has received `push_count` units in all; the new ones arrived at `now_ms`.
  // Returns the number of samples gained.
  uint64_t Update(uint64_t push_count, int64_t now_ms);

  struct Line {
    int row = 0;            // rows below the newest sample
    bool labelled = false;  // arrival time known and among the first ten lines
    int64_t time_ms = 0;
  };
  // Lines on the rows 0 … rows − 1 (every 100th sample of the buffer), newest first.
  std::vector<Line> Lines(int rows) const;
  uint64_t PushCount() const { return push_count_; }

 private:
  bool started_ = false;
  uint64_t push_count_ = 0;
  uint64_t first_timed_ = 0;  // first sequence number with a known arrival time
  std::array<int64_t, kHistory> times_{};
};
