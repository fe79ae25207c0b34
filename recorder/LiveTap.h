#pragma once
// Where the window's links hand their values to a recorder: each logger is known by its
// serial, described when first seen and again whenever its channel settings change. Link
// threads call Values(); the UI thread sets or clears the recorder.
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "recorder/Recorder.h"

namespace recorder {

class TLiveTap {
 public:
  // nullptr: stop handing values over. The recorder must outlive its use here (clear it first).
  void SetRecorder(TRecorder* recorder);
  // Cheap test for the link threads, so that nothing is copied while nobody records.
  bool Active() const { return active_.load(std::memory_order_relaxed); }
  // Link thread: one poll of the logger `serial` (relay_count < 0: not known, all are kept).
  void Values(const std::string& serial, int period_ms,
              const std::array<TChannel_settings, kChannelCount>& settings, int relay_count,
              const TCommonPtrToVal& values);

 private:
  struct Logger {
    int id = -1;
    TLoggerDescription described;
  };
  std::mutex lock_;
  TRecorder* recorder_ = nullptr;
  std::atomic<bool> active_{false};
  std::map<std::string, Logger> loggers_;
};

}  // namespace recorder
