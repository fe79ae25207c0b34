/*
 * Exercises TimerService: one-shot and periodic timers, each started with a delay, a kind, a
 * callback and a user value, with callbacks run on the service's own thread and ended by
 * StopTimer. The tests rely on callbacks running one at a time in due order, so a later one-shot
 * timer serves as a fence proving that every earlier callback has run. Other tests cover refusal
 * of bad arguments, stopping from another thread or from inside a callback, a callback that starts
 * a timer, many threads at once, and destruction with timers still pending.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/TimerService.h"

namespace {

using namespace std::chrono_literals;
using platform::TimerId;
using platform::TimerKind;
using platform::TimerService;

constexpr auto kPatience = 10s;  // only reached when something is broken

// Callbacks run one at a time in due order, so once a later one-shot timer has fired, every
// callback due before it has run.
void WaitForFence(TimerService& service, uint32_t delay_ms) {
  std::promise<void> fired;
  auto done = fired.get_future();
  // Id 0 means the service refused the timer. An ASSERT in a void helper only returns from the
  // helper, so the calling test keeps running after a failure here.
  ASSERT_NE(service.StartTimer(delay_ms, TimerKind::OneShot,
                               [&fired](TimerId, uintptr_t) { fired.set_value(); }),
            0u);
  ASSERT_EQ(done.wait_for(kPatience), std::future_status::ready);
}

TEST(TimerService, OneShotFiresOnceWithItsUserValueOnTheTimerThread) {
  TimerService service;
  std::promise<std::pair<TimerId, uintptr_t>> got;
  auto fut = got.get_future();
  std::atomic<int> calls{0};
  std::atomic<bool> on_timer_thread{false};
  TimerId id = service.StartTimer(
      5, TimerKind::OneShot,
      [&](TimerId tid, uintptr_t user) {
        on_timer_thread = service.IsTimerThread();
        // Only the first call sets the promise, because setting a promise twice throws; calls
        // still counts any extra firing for the later check.
        if (calls.fetch_add(1) == 0) got.set_value({tid, user});
      },
      0xBEEF);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(fut.wait_for(kPatience), std::future_status::ready);
  auto [tid, user] = fut.get();
  EXPECT_EQ(tid, id);
  EXPECT_EQ(user, 0xBEEFu);
  EXPECT_TRUE(on_timer_thread);
  // The test body runs on a thread other than the timer thread, so the same question gets the
  // opposite answer here.
  EXPECT_FALSE(service.IsTimerThread());
  // The fence fires 30 ms out, which gives a one-shot timer that wrongly repeats time to run again
  // before calls is checked.
  WaitForFence(service, 30);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(service.StopTimer(id));  // a fired one-shot timer is gone
}

TEST(TimerService, RefusesZeroDelayAndEmptyCallback) {
  TimerService service;
  // A zero delay or an empty callback yields id 0, and stopping an id that was never issued
  // returns false.
  EXPECT_EQ(service.StartTimer(0, TimerKind::OneShot, [](TimerId, uintptr_t) {}), 0u);
  EXPECT_EQ(service.StartTimer(5, TimerKind::Periodic, nullptr), 0u);
  EXPECT_FALSE(service.StopTimer(12345));
}

TEST(TimerService, OneShotsFireInDueOrder) {
  TimerService service;
  std::mutex m;
  std::vector<int> order;
  // The timers are started out of order (40, then 10, then 25 ms), and the 60 ms fence comes after
  // all three.
  for (int delay : {40, 10, 25})
    service.StartTimer(static_cast<uint32_t>(delay), TimerKind::OneShot,
                       [&, delay](TimerId, uintptr_t) {
                         std::lock_guard lock(m);
                         order.push_back(delay);
                       });
  WaitForFence(service, 60);
  std::lock_guard lock(m);
  EXPECT_EQ(order, (std::vector<int>{10, 25, 40}));
}

TEST(TimerService, PeriodicRepeatsUntilStoppedAndNeverRunsAfterStopReturns) {
  TimerService service;
  std::atomic<int> calls{0};
  std::promise<void> three;
  TimerId id = service.StartTimer(1, TimerKind::Periodic, [&](TimerId, uintptr_t) {
    // fetch_add returns the count before this call, so adding 1 gives the number of the current
    // call; the promise is set on the third call only.
    if (calls.fetch_add(1) + 1 == 3) three.set_value();
  });
  ASSERT_EQ(three.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(service.StopTimer(id));
  int at_stop = calls.load();
  WaitForFence(service, 20);
  // Once StopTimer has returned, no further call may come, so the count must stay as it was at the
  // stop.
  EXPECT_EQ(calls.load(), at_stop);
  EXPECT_FALSE(service.StopTimer(id));
}

TEST(TimerService, PeriodicTimerCanStopItselfFromItsCallback) {
  TimerService service;
  std::atomic<int> calls{0};
  std::atomic<bool> stop_result{false};
  std::atomic<TimerId> id{0};
  std::promise<void> started;
  auto started_f = started.get_future();
  id = service.StartTimer(1, TimerKind::Periodic, [&](TimerId tid, uintptr_t) {
    started_f.wait();  // the id is stored before the first call looks at it
    // Calling StopTimer from inside the timer's own callback must not wait on that same callback;
    // it returns true, and the count stays at three.
    if (calls.fetch_add(1) + 1 == 3) stop_result = service.StopTimer(tid);
  });
  started.set_value();
  WaitForFence(service, 50);
  EXPECT_EQ(calls.load(), 3);
  EXPECT_TRUE(stop_result.load());
  EXPECT_FALSE(service.StopTimer(id));
}

TEST(TimerService, StopFromAnotherThreadWaitsForTheRunningCallback) {
  TimerService service;
  std::atomic<int> calls{0};
  std::promise<void> entered;
  std::promise<void> release;
  // The future is shared so that the callback can wait on it while the test thread keeps the
  // promise that releases it.
  auto release_f = release.get_future().share();
  std::atomic<bool> in_callback{false};
  TimerId id = service.StartTimer(1, TimerKind::Periodic, [&](TimerId, uintptr_t) {
    if (calls.fetch_add(1) == 0) {
      in_callback = true;
      entered.set_value();
      release_f.wait();
      in_callback = false;
    }
  });
  ASSERT_EQ(entered.get_future().wait_for(kPatience), std::future_status::ready);

  std::atomic<bool> stop_returned{false};
  // This starts true, so a stopper that never writes it fails the check.
  std::atomic<bool> callback_was_running_at_return{true};
  std::thread stopper([&] {
    service.StopTimer(id);
    callback_was_running_at_return = in_callback.load();
    stop_returned = true;
  });
  std::this_thread::sleep_for(20ms);  // give the stopper every chance to return too early
  // StopTimer must still be blocked on the callback, which is waiting for release.
  EXPECT_FALSE(stop_returned.load());
  release.set_value();
  stopper.join();
  EXPECT_TRUE(stop_returned.load());
  // The callback had cleared in_callback before StopTimer returned, so the stop waited for the
  // callback to finish.
  EXPECT_FALSE(callback_was_running_at_return.load());
  int at_stop = calls.load();
  // Only the blocked call happened: no second call ran between the release and the stop taking
  // effect.
  EXPECT_EQ(at_stop, 1);
  WaitForFence(service, 20);
  EXPECT_EQ(calls.load(), at_stop);
}

TEST(TimerService, CallbackMayStartAnotherTimer) {
  TimerService service;
  std::promise<uintptr_t> chained;
  auto fut = chained.get_future();
  service.StartTimer(2, TimerKind::OneShot, [&](TimerId, uintptr_t) {
    // Starting a timer from a callback on the timer thread must work, and the user value 7 must
    // reach the chained callback.
    service.StartTimer(
        2, TimerKind::OneShot, [&](TimerId, uintptr_t user) { chained.set_value(user); }, 7);
  });
  ASSERT_EQ(fut.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(fut.get(), 7u);
}

TEST(TimerService, StopsManyTimersFromManyThreads) {
  TimerService service;
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  std::atomic<bool> any_failed{false};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // Delays run from 1 to 3 ms. Odd iterations sleep 1 ms first, so some timers fire before
        // they are stopped and others are stopped before their first call.
        TimerId id = service.StartTimer(1 + i % 3, TimerKind::Periodic,
                                        [&](TimerId, uintptr_t) { calls.fetch_add(1); });
        if (id == 0) any_failed = true;
        if (i % 2) std::this_thread::sleep_for(1ms);
        service.StopTimer(id);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_FALSE(any_failed.load());
  int at_stop = calls.load();
  WaitForFence(service, 20);
  EXPECT_EQ(calls.load(), at_stop);  // every timer was stopped
}

TEST(TimerService, DestructionWithPendingTimersReturnsWithoutRunningThem) {
  std::atomic<int> calls{0};
  {
    TimerService service;
    // Both timers are due a minute out, so the service is destroyed long before either would fire.
    service.StartTimer(60000, TimerKind::OneShot, [&](TimerId, uintptr_t) { ++calls; });
    service.StartTimer(60000, TimerKind::Periodic, [&](TimerId, uintptr_t) { ++calls; });
  }
  EXPECT_EQ(calls.load(), 0);
}

TEST(TimerService, InstanceIsOneService) {
  // Instance returns the same service on every call.
  EXPECT_EQ(&TimerService::Instance(), &TimerService::Instance());
}

}  // namespace
