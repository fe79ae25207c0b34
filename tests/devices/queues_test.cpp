// The request queues of the links and the value ring buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "live/CycleBuff.h"
#include "devices/QueueClass.h"
#include "devices/queue_engine.h"

namespace {

// Capacity equals the storage size in bytes: 101 codes fill it and the 102nd push is refused.
// After one pop, the freed slot takes the next push, and the order stays first in, first out.
TEST(UniQueue, HoldsOneHundredOneCodesAndWraps) {
  uint8_t storage[101];
  TUniQueue q(storage, Q_STATE_QUERY, sizeof storage);
  for (int i = 0; i < 101; ++i) {
    uint8_t code = static_cast<uint8_t>(i);
    ASSERT_TRUE(q.push_data(&code)) << i;
  }
  uint8_t extra = 200;
  EXPECT_FALSE(q.push_data(&extra));
  uint8_t out = 0;
  ASSERT_TRUE(q.pop_data_state(&out));
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(q.push_data(&extra));  // wraps into the freed slot
  for (int i = 1; i < 101; ++i) {
    ASSERT_TRUE(q.pop_data_state(&out));
    EXPECT_EQ(out, i);
  }
  ASSERT_TRUE(q.pop_data_state(&out));
  EXPECT_EQ(out, 200);
  EXPECT_FALSE(q.pop_data_state(&out));
}

TEST(UniQueue, UniquePushKeepsOneCopyAndReportsSuccess) {
  uint8_t storage[4];
  TUniQueue q(storage, Q_STATE_QUERY, sizeof storage);
  uint8_t ten = 10, fifty = 50;
  EXPECT_TRUE(q.push_uniq_data(&ten));
  EXPECT_TRUE(q.push_uniq_data(&fifty));
  // A code already queued is reported as pushed but is not added a second time.
  EXPECT_TRUE(q.push_uniq_data(&ten));
  EXPECT_EQ(q.Count(), 2);
  // PrintQueue lists the codes front first, each one followed by ";".
  EXPECT_EQ(q.PrintQueue(), "10;50;");
  q.clear_queue();
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.PrintQueue(), "");
}

TEST(UniQueue, ConditionalPopKeepsTheCodeWhenTheHandOverFails) {
  uint8_t storage[8];
  TUniQueue q(storage, Q_STATE_QUERY, sizeof storage);
  for (uint8_t code : {20, 50}) q.push_data(&code);
  uint8_t out = 0;
  // The front code is written to out before the condition runs, so the condition can test it; when
  // the condition is false, the code stays queued.
  EXPECT_FALSE(q.pop_data_state_if(&out, [] { return false; }));
  EXPECT_EQ(out, 20);  // seen, but still queued
  EXPECT_EQ(q.PrintQueue(), "20;50;");
  EXPECT_TRUE(q.pop_data_state_if(&out, [&] { return out == 20; }));
  EXPECT_EQ(q.PrintQueue(), "50;");
  EXPECT_TRUE(q.peek_data_state(&out));
  EXPECT_EQ(out, 50);
  EXPECT_TRUE(q.pop_data_state(&out));
  // On an empty queue the conditional pop fails even though the condition would pass.
  EXPECT_FALSE(q.pop_data_state_if(&out, [] { return true; }));
}

// The Ethernet link's hand-over: a queued code goes into the idle request slot with a
// compare-and-swap while other threads write the slot too. Every queued code reaches the
// worker, however the swaps race.
TEST(UniQueue, HandOverIntoARacedSlotLosesNoCode) {
  // kIdle marks an empty slot. Only the rival thread writes kOther, and it is never queued, so the
  // worker drops it.
  constexpr uint8_t kIdle = 254, kOther = 77;
  uint8_t storage[101];
  TUniQueue q(storage, Q_STATE_QUERY, sizeof storage);
  std::mutex lock;
  std::atomic<uint8_t> slot{kIdle};
  // A code leaves the queue only when the swap finds the slot idle. If the rival or an undelivered
  // code holds the slot, the code stays queued for a later call.
  auto hand_over = [&] {
    std::lock_guard guard(lock);
    uint8_t code;
    q.pop_data_state_if(&code, [&] {
      uint8_t idle = kIdle;
      return slot.compare_exchange_strong(idle, code);
    });
  };
  std::atomic<bool> producing{true};
  std::set<int> delivered;
  std::thread worker([&] {
    while (true) {
      // Takes whatever is in the slot and leaves it idle, then tries a hand-over itself, so codes
      // left behind by failed swaps still move.
      const uint8_t code = slot.exchange(kIdle);
      if (code != kIdle && code != kOther) delivered.insert(code);
      hand_over();
      if (!producing) {
        std::lock_guard guard(lock);
        // Stops only once the producer has finished, the queue is empty and the slot is idle, all
        // checked under the lock.
        if (q.Count() == 0 && slot.load() == kIdle) break;
      }
    }
  });
  std::thread rival([&] {
    for (int i = 0; i < 20000 && producing; ++i) {
      uint8_t idle = kIdle;
      slot.compare_exchange_strong(idle, kOther);
    }
  });
  std::set<int> queued;
  for (int round = 0; round < 20; ++round) {
    for (int code = 1; code < 200; ++code) {
      // Each code from 1 to 199 comes up in exactly one round, except 77, which is kOther. For
      // example, round 0 queues 20, 40 and so on up to 180, and round 1 queues 19, 39 and so on.
      if (code == kOther || (code + round) % 20 != 0) continue;
      const uint8_t c = static_cast<uint8_t>(code);
      // Retries while the queue is full until the worker has freed room; push_uniq_data also
      // returns true for a code already queued.
      while (true) {  // the worker makes room
        std::lock_guard guard(lock);
        if (q.push_uniq_data(&c)) break;
      }
      queued.insert(code);
      hand_over();
    }
  }
  rival.join();
  producing = false;
  worker.join();
  EXPECT_EQ(delivered, queued);
}

QueueCommand Cmd(uint8_t priority, uint8_t id, int16_t command) {
  // The second and last fields are fixed at 0 and 3 for every command in these tests.
  return QueueCommand{priority, 0, id, command, 3};
}

TEST(QueueClass, ServesByPriorityKeepingArrivalOrder) {
  TQueueClass q;
  EXPECT_TRUE(q.GetisEmpty());
  ASSERT_TRUE(q.Enqueue(Cmd(1, 1, 10)));
  ASSERT_TRUE(q.Enqueue(Cmd(4, 2, 10)));
  ASSERT_TRUE(q.Enqueue(Cmd(1, 3, 10)));
  ASSERT_TRUE(q.Enqueue(Cmd(3, 4, 10)));
  // Lower priority numbers are served first; ids 1 and 3 share priority 1 and come out in arrival
  // order.
  const std::pair<int, int> expected[] = {{1, 1}, {1, 3}, {3, 4}, {4, 2}};
  for (auto [priority, id] : expected) {
    QueueCommand c{};
    ASSERT_TRUE(q.Dequeue(c));
    EXPECT_EQ(c.Priority, priority);
    EXPECT_EQ(c.Id, id);
  }
  QueueCommand c{};
  EXPECT_FALSE(q.Dequeue(c));
}

// A command given back to the queue goes ahead of its equals, behind the more urgent ones.
TEST(QueueClass, EnqueueAheadKeepsTheTurnAmongEqualPriorities) {
  TQueueClass q;
  ASSERT_TRUE(q.Enqueue(Cmd(1, 1, 10)));
  ASSERT_TRUE(q.Enqueue(Cmd(3, 2, 20)));
  ASSERT_TRUE(q.Enqueue(Cmd(4, 3, 10)));
  // Goes before the queued command with the same priority, and after the priority 1 one.
  ASSERT_TRUE(q.EnqueueAhead(Cmd(3, 2, 110)));
  EXPECT_FALSE(q.EnqueueAhead(Cmd(3, 2, 20)));  // already queued
  const std::pair<int, int> expected[] = {{1, 10}, {3, 110}, {3, 20}, {4, 10}};
  for (auto [priority, code] : expected) {
    QueueCommand c{};
    ASSERT_TRUE(q.Dequeue(c));
    const int command = c.Command;  // packed: copied before comparing
    EXPECT_EQ(c.Priority, priority);
    EXPECT_EQ(command, code);
  }
  ASSERT_TRUE(q.EnqueueAhead(Cmd(2, 9, 10)));  // into an empty queue
  EXPECT_EQ(q.Count(), 1);
}

// Duplicates are matched on id and command, whatever the priority; the same id with another
// command is accepted.
TEST(QueueClass, RefusesSameAddressAndCode) {
  TQueueClass q;
  ASSERT_TRUE(q.Enqueue(Cmd(1, 5, 10)));
  EXPECT_FALSE(q.Enqueue(Cmd(2, 5, 10)));
  EXPECT_TRUE(q.Enqueue(Cmd(1, 5, 50)));
  EXPECT_TRUE(q.Enqueue(Cmd(1, 6, 10)));
  EXPECT_EQ(q.Count(), 3);
  q.ClearQueue();
  EXPECT_TRUE(q.GetisEmpty());
}

TEST(CycleBuff, OverwritesOldestWhenFull) {
  double storage[1000];
  TCycleBuff b(storage, I_DOUBLE, sizeof storage);
  EXPECT_EQ(b.get_cur_data(), nullptr);
  // 1001 pushes into 1000 slots push out the first value, so index 0 now holds 2.
  for (int i = 1; i <= 1001; ++i) {
    double v = i;
    b.push_data(&v);
  }
  EXPECT_EQ(b.Count(), 1000);
  EXPECT_EQ(*static_cast<const double*>(b.get_data(0)), 2.0);
  EXPECT_EQ(*static_cast<const double*>(b.get_data(999)), 1001.0);
  EXPECT_EQ(*static_cast<const double*>(b.get_cur_data()), 1001.0);
  EXPECT_EQ(b.get_data(1000), nullptr);
  double last[3];
  // copy_last copies the newest values oldest first: 999, 1000, 1001.
  ASSERT_EQ(b.copy_last(last, 3), 3);
  EXPECT_EQ(last[0], 999.0);
  EXPECT_EQ(last[2], 1001.0);
  b.clear_queue();
  EXPECT_EQ(b.Count(), 0);
  EXPECT_FALSE(b.copy_cur(last));
}

TEST(CycleBuff, ToleratesStorageNotAMultipleOfTheUnit) {
  uint8_t storage[10];
  TCycleBuff b(storage, I_INTEGER, sizeof storage);  // logs "Wrong size of buffer"
  // 10 bytes hold two 4-byte integers, and the 2 leftover bytes are unused; pushing 7, 8 and 9
  // leaves only 8 and 9.
  EXPECT_EQ(b.MaxCount(), 2);
  for (int32_t v : {7, 8, 9}) b.push_data(&v);
  EXPECT_EQ(b.PrintQueue(), "8 9");
  EXPECT_EQ(ItemUnitSize(I_TIME), 8);
  // An item type it does not know gets a unit size of 1.
  EXPECT_EQ(ItemUnitSize(17), 1);
}

// A writer pushes pairs of equal halves; a reader must never see a torn unit.
TEST(CycleBuff, ConcurrentPushAndReadSeeWholeUnits) {
  double storage[64];
  TCycleBuff b(storage, I_DOUBLE, sizeof storage);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      double v = i;
      b.push_data(&v);
    }
    done = true;
  });
  // The value read by copy_cur must never go backwards and must be a whole number, and each block
  // from copy_last must count up by 1.
  double prev = -1;
  int torn = 0;
  while (!done) {
    double v;
    if (b.copy_cur(&v)) {
      if (v < prev || v != std::floor(v)) ++torn;
      prev = v;
    }
    double block[64];
    const int n = b.copy_last(block, 64);
    for (int i = 1; i < n; ++i)
      if (block[i] != block[i - 1] + 1) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
