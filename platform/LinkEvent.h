#pragma once
// A single-subscriber event that may be bound on one thread while a link raises it on
// another: binding and raising take a short lock, the handler runs without it.
#include <functional>
#include <mutex>
#include <utility>

template <typename... Args>
class TLinkEvent {
 public:
  using Handler = std::function<void(Args...)>;

  TLinkEvent& operator=(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    return *this;
  }
  explicit operator bool() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(handler_);
  }
  // Raising an event without a handler does nothing.
  void operator()(Args... args) const {
    Handler copy;
    {
      std::lock_guard lock(mutex_);
      copy = handler_;
    }
    if (copy) copy(std::forward<Args>(args)...);
  }

 private:
  mutable std::mutex mutex_;
  Handler handler_;
};
