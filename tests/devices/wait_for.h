#pragma once
// Waiting in the link tests: until a condition holds, polled every 5 ms. The 20 s bound only
// keeps a broken link from hanging the run; no test relies on it for its result.
#include <chrono>
#include <thread>

namespace testing_support {

template <typename Pred>
bool WaitFor(Pred done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testing_support
