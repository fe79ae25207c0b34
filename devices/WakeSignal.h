#pragma once
// A wake-up for one waiting thread: Notify from any thread, Wait on the owner's thread.
// Built on a futex so that a notify costs no system call unless the thread sleeps, and a
// wait neither spins nor yields.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <cstdint>
#include <climits>

class TWakeSignal {
 public:
  // The value to pass to Wait: read it before checking for work.
  uint32_t Seen() const { return seq_.load(); }

  void Notify() {
    seq_.fetch_add(1);
    if (sleeping_.load()) Futex(FUTEX_WAKE_PRIVATE, INT32_MAX);
  }

  // Returns at once when Notify was called after `seen` was read, else after a notify or
  // `timeout_ms` (negative: no limit), whichever comes first.
  void Wait(uint32_t seen, int64_t timeout_ms = -1) {
    sleeping_.store(true);
    if (timeout_ms < 0) {
      while (seq_.load() == seen) Futex(FUTEX_WAIT_PRIVATE, seen, nullptr);
    } else if (seq_.load() == seen) {
      // One wait: a spurious return only brings the caller's next turn forward.
      timespec limit{static_cast<time_t>(timeout_ms / 1000),
                     static_cast<long>(timeout_ms % 1000) * 1000000L};
      Futex(FUTEX_WAIT_PRIVATE, seen, &limit);
    }
    sleeping_.store(false);
  }

 private:
  void Futex(int op, uint32_t value, const timespec* timeout = nullptr) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&seq_), op, value, timeout, nullptr, 0);
  }

  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  std::atomic<uint32_t> seq_{0};
  std::atomic<bool> sleeping_{false};
};
