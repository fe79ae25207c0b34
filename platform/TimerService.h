#pragma once
// Millisecond timers on one timer thread: the stand-in for the multimedia timers the links use.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace platform {

using TimerId = uint32_t;  // 0 is never a valid id
using TimerCallback = std::function<void(TimerId id, uintptr_t user)>;

enum class TimerKind { OneShot, Periodic };

// All callbacks run on the service's single thread, one at a time. Start and Stop may be
// called from any thread, the timer thread included. After StopTimer returns, the timer's
// callback does not start again; when it is called from another thread while the callback
// runs, it waits for that callback to return.
class TimerService {
 public:
  static TimerService& Instance();

  TimerService();
  ~TimerService();
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // Returns 0 when the delay is 0 or the service is shutting down.
  TimerId StartTimer(uint32_t delay_ms, TimerKind kind, TimerCallback callback, uintptr_t user = 0);
  // True when the timer was still known (a fired one-shot timer is gone).
  bool StopTimer(TimerId id);
  bool IsTimerThread() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    Clock::time_point due;
    std::chrono::milliseconds period;
    bool periodic;
    TimerCallback callback;
    uintptr_t user;
  };

  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable callback_done_;
  std::unordered_map<TimerId, Timer> timers_;
  std::multimap<Clock::time_point, TimerId> schedule_;
  TimerId next_id_ = 1;
  TimerId running_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform
