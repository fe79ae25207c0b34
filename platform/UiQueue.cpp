/*
 * Post appends under the lock and calls the notifier outside it. Drain pops one task at a time and
 * runs each without the lock, so a task may post further work.
 */
#include "platform/UiQueue.h"

namespace platform {

UiQueue& UiQueue::Instance() {
  static UiQueue queue;
  return queue;
}

void UiQueue::Post(Task task) {
  std::function<void()> notifier;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    notifier = notifier_;
  }
  // Called unlocked, so the notifier may itself call Post or Pending.
  if (notifier) notifier();
}

size_t UiQueue::Drain() {
  size_t count = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return count;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // An empty task is popped and counted but not run.
    if (task) task();
    ++count;
  }
}

size_t UiQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void UiQueue::SetNotifier(std::function<void()> notifier) {
  std::lock_guard lock(mutex_);
  notifier_ = std::move(notifier);
}

void UiQueue::Clear() {
  std::lock_guard lock(mutex_);
  tasks_.clear();
}

}  // namespace platform
