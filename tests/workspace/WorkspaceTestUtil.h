#pragma once
// Waiting in the workspace tests: the Qt event loop turns (timers, the UI hand-over queue)
// until a condition holds. The 20 s bound only keeps a broken link from hanging the run.
#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/UiQueue.h"

namespace workspace_test {

template <typename Pred>
bool TurnUntil(Pred done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

// Turns the event loop for a while: for checks that something does NOT happen after a
// bounded cause (a deadline, a freed object) has had its chance.
inline void TurnFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
}

// Runs the UI thread's work (posted link reports, timers) until `done` or the limit.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    platform::UiQueue::Instance().Drain();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace workspace_test
