/*
 * Tests UiQueue, a queue that any thread posts tasks to and one thread drains. Drain runs the
 * tasks in post order, including tasks posted by a running task, and returns how many ran. A
 * notifier is called once per Post, and Clear drops the tasks still pending.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/UiQueue.h"

namespace {

TEST(UiQueue, DrainRunsTasksInOrderIncludingThosePostedWhileDraining) {
  platform::UiQueue q;
  std::vector<int> seen;
  q.Post([&] { seen.push_back(1); });
  q.Post([&] {
    seen.push_back(2);
    // This task is posted while the queue drains and lands after task 3; the same Drain call runs
    // it, which is why Drain returns 4 although Pending was 3.
    q.Post([&] { seen.push_back(4); });
  });
  q.Post([&] { seen.push_back(3); });
  EXPECT_EQ(q.Pending(), 3u);
  EXPECT_EQ(q.Drain(), 4u);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(q.Pending(), 0u);
  EXPECT_EQ(q.Drain(), 0u);
}

TEST(UiQueue, NotifierRunsOncePerPostAndClearDropsWork) {
  platform::UiQueue q;
  int notified = 0;
  q.SetNotifier([&] { ++notified; });
  q.Post([] {});
  q.Post(nullptr);  // an empty task is counted but not called
  // The notifier ran for both posts, including the empty task.
  EXPECT_EQ(notified, 2);
  q.Clear();
  EXPECT_EQ(q.Drain(), 0u);
}

TEST(UiQueue, TasksFromManyThreadsKeepEachThreadsOrder) {
  platform::UiQueue q;
  constexpr int kThreads = 4, kPerThread = 500;
  std::vector<std::vector<int>> got(kThreads);
  std::atomic<int> notified{0};
  q.SetNotifier([&] { notified.fetch_add(1, std::memory_order_relaxed); });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) q.Post([&got, t, i] { got[t].push_back(i); });
    });
  size_t ran = 0;
  // Drain concurrently with the posting threads, as the GUI does.
  while (ran < static_cast<size_t>(kThreads * kPerThread)) ran += q.Drain();
  for (auto& th : threads) th.join();
  // Drain after join picks up anything left, so ran counts every task exactly once.
  ran += q.Drain();
  EXPECT_EQ(ran, static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(notified.load(), kThreads * kPerThread);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), static_cast<size_t>(kPerThread));
    // Each thread's tasks ran in the order that thread posted them, even though the threads
    // interleave.
    for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(got[t][i], i);
  }
}

}  // namespace
