#pragma once
// Logs for tests: LogError, LogWarning and LogInfo write through a log the test made, as a
// program starting afresh would, and the log used before comes back afterwards.
#include <memory>
#include <string>
#include <utility>

#include "logging/logger_unit.h"

namespace testing_support {

// Holds the log in use while it lives; the one used before comes back at its end.
class TLogSlot {
 public:
  TLogSlot() = default;
  ~TLogSlot() {
    if (log_) logger_unit::UseLog(before_);
  }
  TLogSlot(const TLogSlot&) = delete;
  TLogSlot& operator=(const TLogSlot&) = delete;

  // A new log (see logger_unit::TLog) in place of the one in use; it initialises at its
  // first line.
  void Start(std::string folder = {}, logger_unit::TLog::TClock clock = {}) {
    auto next = std::make_unique<logger_unit::TLog>(std::move(folder), std::move(clock));
    logger_unit::TLog* before = logger_unit::UseLog(next.get());
    if (!log_) before_ = before;
    log_ = std::move(next);
  }

 private:
  std::unique_ptr<logger_unit::TLog> log_;
  logger_unit::TLog* before_ = nullptr;
};

// A new log under the base folder of each moment with the real clock, in use until the next
// call: a window test's program starting in its scratch home.
inline void FreshLog() {
  // Never destroyed: lines written while the test program ends still find their log.
  static TLogSlot& slot = *new TLogSlot;
  slot.Start();
}

}  // namespace testing_support
