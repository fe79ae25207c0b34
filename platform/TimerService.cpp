/*
 * One background thread runs Run. It sleeps on wake_ until the earliest entry of the time-ordered
 * schedule_ is due, then calls that timer's callback with the mutex released. timers_ holds each
 * live timer by id, while schedule_ may still hold entries of stopped timers; those are dropped
 * when they come due. running_ and callback_done_ let StopTimer wait for a callback in flight. The
 * destructor sets stopping_, wakes the thread and joins it.
 */
#include "platform/TimerService.h"

namespace platform {

TimerService& TimerService::Instance() {
  static TimerService service;
  return service;
}

// thread_ is the last member declared, so every other member is initialised before Run starts.
TimerService::TimerService() : thread_([this] { Run(); }) {}

TimerService::~TimerService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joining waits for a callback that is still running.
  if (thread_.joinable()) thread_.join();
}

bool TimerService::IsTimerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

TimerId TimerService::StartTimer(uint32_t delay_ms, TimerKind kind, TimerCallback callback,
                                 uintptr_t user) {
  if (delay_ms == 0 || !callback) return 0;
  std::lock_guard lock(mutex_);
  if (stopping_) return 0;
  // Ids wrap after 2^32 starts; skip 0 and any id still held by a long-lived timer.
  while (next_id_ == 0 || timers_.count(next_id_) != 0) ++next_id_;
  TimerId id = next_id_++;
  auto period = std::chrono::milliseconds(delay_ms);
  Timer timer{Clock::now() + period, period, kind == TimerKind::Periodic, std::move(callback),
              user};
  schedule_.emplace(timer.due, id);
  timers_.emplace(id, std::move(timer));
  // Wakes Run so it recomputes its wait when the new timer is due before the one it sleeps for.
  wake_.notify_all();
  return id;
}

bool TimerService::StopTimer(TimerId id) {
  std::unique_lock lock(mutex_);
  bool known = timers_.erase(id) > 0;
  // A schedule entry of an erased timer is skipped when it comes due.
  if (running_ == id && !IsTimerThread()) {
    // On the timer thread the running callback is the caller, so waiting there would never end.
    // The wait releases the mutex so Run can clear running_.
    callback_done_.wait(lock, [&] { return running_ != id; });
  }
  return known;
}

void TimerService::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (schedule_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto first = schedule_.begin();
    if (first->first > Clock::now()) {
      // A notify may end the wait early; the loop checks the schedule again.
      wake_.wait_until(lock, first->first);
      continue;
    }
    TimerId id = first->second;
    schedule_.erase(first);
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;
    Timer& timer = it->second;
    // Copied because StopTimer may erase the timer while the callback runs unlocked.
    TimerCallback callback = timer.callback;
    uintptr_t user = timer.user;
    if (timer.periodic) {
      timer.due += timer.period;
      auto now = Clock::now();
      // Period 10 ms, due 100, now 135: the next due is 110, which is already past, so it becomes
      // 135.
      if (timer.due < now) timer.due = now;  // do not queue a burst after a stall
      schedule_.emplace(timer.due, id);
    } else {
      // Erased before the call, so StopTimer returns false for a one-shot timer that has fired or
      // is firing.
      timers_.erase(it);
    }
    running_ = id;
    lock.unlock();
    callback(id, user);
    lock.lock();
    running_ = 0;
    callback_done_.notify_all();
  }
}

}  // namespace platform
