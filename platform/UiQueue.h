#pragma once
// Hand-over queue to the user-interface thread: links, timers and workers post work here,
// the GUI drains it on its own thread in order of arrival.
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

class UiQueue {
 public:
  using Task = std::function<void()>;

  static UiQueue& Instance();

  // Safe from any thread. The notifier (if set) is called after each post so that the GUI
  // can schedule a drain on its own thread.
  void Post(Task task);
  // Runs every task posted so far, in order; tasks posted while draining run in the same
  // call. Returns the number of tasks run. Call only on the user-interface thread.
  size_t Drain();
  size_t Pending() const;
  void SetNotifier(std::function<void()> notifier);
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  std::function<void()> notifier_;
};

}  // namespace platform
