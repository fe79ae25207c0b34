#pragma once
// A wake-up for one waiting thread: Notify from any thread, Wait on the owner's thread.
// Built on a futex so that a notify costs no system call unless the thread sleeps, and a
// wait neither spins nor yields.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

class TWakeSignal {
 public:
  // The value to pass to Wait: read it before checking for work.
  uint32_t Seen() const { return seq_.load(); }

  void Notify() {
    seq_.fetch_add(1);
    if (sleeping_.load()) Futex(FUTEX_WAKE_PRIVATE, INT32_MAX);
  }

  // Returns at once when Notify was called after `seen` was read.
  void Wait(uint32_t seen) {
    sleeping_.store(true);
    while (seq_.load() == seen) Futex(FUTEX_WAIT_PRIVATE, seen);
    sleeping_.store(false);
  }

 private:
  void Futex(int op, uint32_t value) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&seq_), op, value, nullptr, nullptr, 0);
  }

  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  std::atomic<uint32_t> seq_{0};
  std::atomic<bool> sleeping_{false};
};
