// Live value distribution: subscriptions, pushes, gap markers and clearing under load.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "live/DevSubscribeMap.h"

namespace {

class SubscribeMapTest : public ::testing::Test {
 protected:
  platform::TimerService timers;
  TDevSubscribeMap map{timers};
  TDeviceValueBlock block;

  TCycleBuff* One(std::string_view text) {
    TCycleBuff* out[1] = {nullptr};
    map.GetSubscribePtr(out, text);
    return out[0];
  }
};

TEST_F(SubscribeMapTest, SameItemSharesOneBufferAndNewChannelReadsNaN) {
  TCycleBuff* a = One("1;0;5");
  TCycleBuff* b = One("|1;0;5|");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  double v = 0;
  ASSERT_TRUE(a->copy_cur(&v));
  EXPECT_TRUE(IsNoValueNaN(v));
  EXPECT_EQ(map.ChannelItemCount(), 1);
  EXPECT_EQ(map.DevCount(), 1);
}

TEST_F(SubscribeMapTest, BadItemsGetNoBuffer) {
  TCycleBuff* out[6];
  const int n = map.GetSubscribePtr(out, "1;3;0|1;0;48|1;1;32|1;2;12|x;0;1|2;2;11");
  EXPECT_EQ(n, 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], nullptr) << i;
  EXPECT_NE(out[5], nullptr);
  EXPECT_EQ(out[5]->Count(), 0);  // discrete buffers start empty
}

TEST_F(SubscribeMapTest, PushLandsInTheSubscribedBuffers) {
  std::vector<std::pair<int, int>> asked;
  map.FAskPeriod = [&](TDevSubscribeMap* sender, int32_t index, int32_t dev) {
    asked.emplace_back(index, dev);
    sender->SetDevPeriod(index, 1200);
  };
  TCycleBuff* out[4];
  map.GetSubscribePtr(out, "7;0;47|7;1;15|7;2;11|8;0;0");
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 7}, {1, 8}}));
  EXPECT_EQ(map.DevPeriod(7), 1200);

  block.gChanValue[47] = 12.5;
  block.gRelay[15] = true;
  block.gDigitalIn[11] = true;
  map.PushData(7, block.Pointers());
  map.PushData(99, block.Pointers());  // unknown device: nothing
  double v;
  uint8_t bit;
  ASSERT_TRUE(out[0]->copy_cur(&v));
  EXPECT_EQ(v, 12.5);
  ASSERT_TRUE(out[1]->copy_cur(&bit));
  EXPECT_EQ(bit, 1);
  ASSERT_TRUE(out[2]->copy_cur(&bit));
  EXPECT_EQ(bit, 1);
  EXPECT_EQ(out[3]->Count(), 1);  // device 8 not pushed: still the initial gap only
}

TEST_F(SubscribeMapTest, SilentDeviceGetsGapMarkersEveryPeriod) {
  std::mutex m;
  std::condition_variable cv;
  int gaps = 0;
  map.FAskPeriod = [](TDevSubscribeMap* sender, int32_t index, int32_t) {
    sender->SetDevPeriod(index, 20);
  };
  map.FGapEvent = [&](TDevSubscribeMap*, int32_t dev) {
    EXPECT_EQ(dev, 3);
    std::lock_guard lock(m);
    ++gaps;
    cv.notify_all();
  };
  TCycleBuff* out[2];
  map.GetSubscribePtr(out, "3;0;0|3;1;0");
  block.gChanValue[0] = 1.0;
  block.gRelay[0] = true;
  map.PushData(3, block.Pointers());
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return gaps >= 2; }));
  }
  map.ClearSubscribeMap();  // stops the timer; buffers are gone afterwards
  EXPECT_EQ(map.DevCount(), 0);
}

TEST_F(SubscribeMapTest, GapMarkersFollowTheValues) {
  std::atomic<int> gaps{0};
  map.FAskPeriod = [](TDevSubscribeMap* sender, int32_t index, int32_t) {
    sender->SetDevPeriod(index, 10);
  };
  map.FGapEvent = [&](TDevSubscribeMap*, int32_t) { ++gaps; };
  TCycleBuff* out[2];
  map.GetSubscribePtr(out, "3;0;0|3;2;0");
  block.gChanValue[0] = 4.0;
  map.PushData(3, block.Pointers());
  while (gaps.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double v;
  ASSERT_TRUE(out[0]->copy_data(1, &v));
  EXPECT_EQ(v, 4.0);
  ASSERT_TRUE(out[0]->copy_data(2, &v));
  EXPECT_TRUE(std::isnan(v));
  uint8_t bit;
  ASSERT_TRUE(out[1]->copy_data(1, &bit));
  EXPECT_EQ(bit, kDiscreteGap);
}

// Pushers on two threads, gaps on the timer thread, readers and clear-and-resubscribe on
// this thread: nothing may crash or race (run under the thread checker).
TEST_F(SubscribeMapTest, ClearingNeverRacesPushesOrGaps) {
  map.FAskPeriod = [](TDevSubscribeMap* sender, int32_t index, int32_t) {
    sender->SetDevPeriod(index, 1);
  };
  std::atomic<bool> stop{false};
  auto pusher = [&](int dev) {
    TDeviceValueBlock own;
    double x = 0;
    while (!stop) {
      own.gChanValue.fill(x += 1);
      own.gRelay[1] = !own.gRelay[1];
      map.PushData(dev, own.Pointers());
    }
  };
  std::thread a(pusher, 1), b(pusher, 2);
  for (int round = 0; round < 200; ++round) {
    TCycleBuff* out[4];
    map.GetSubscribePtr(out, "1;0;0|1;1;1|2;0;47|2;2;3");
    double v;
    for (int i = 0; i < 50; ++i) out[0]->copy_cur(&v);
    map.ClearSubscribeMap();
  }
  stop = true;
  a.join();
  b.join();
}

// A gap event handler under way while the map is cleared or destroyed on another thread: the
// call must wait for it, so no handler runs with a freed map or with the old subscriptions.
TEST(SubscribeMapLifetime, ClearAndDestroyWaitForAGapEventUnderWay) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroy" : "clear");
    platform::TimerService timers;
    auto map = std::make_unique<TDevSubscribeMap>(timers);
    map->FAskPeriod = [](TDevSubscribeMap* sender, int32_t index, int32_t) {
      sender->SetDevPeriod(index, 5);
    };
    std::promise<void> entered;
    std::atomic<bool> first{true}, handler_done{false};
    map->FGapEvent = [&](TDevSubscribeMap*, int32_t) {
      if (!first.exchange(false)) return;
      entered.set_value();
      // Holds the event open long enough for the clear below to overtake it if it could.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      handler_done = true;
    };
    TCycleBuff* out[1];
    map->GetSubscribePtr(out, "4;0;1");
    TDeviceValueBlock block;
    map->PushData(4, block.Pointers());
    entered.get_future().wait();
    if (destroy)
      map.reset();
    else
      map->ClearSubscribeMap();
    EXPECT_TRUE(handler_done);
  }
}

// The handler of a gap event may clear the map from the timer thread without waiting for
// itself.
TEST(SubscribeMapLifetime, GapHandlerMayClearTheMap) {
  platform::TimerService timers;
  TDevSubscribeMap map(timers);
  map.FAskPeriod = [](TDevSubscribeMap* sender, int32_t index, int32_t) {
    sender->SetDevPeriod(index, 5);
  };
  std::promise<void> cleared;
  std::atomic<bool> once{true};
  map.FGapEvent = [&](TDevSubscribeMap* sender, int32_t) {
    if (!once.exchange(false)) return;
    sender->ClearSubscribeMap();
    cleared.set_value();
  };
  TCycleBuff* out[1];
  map.GetSubscribePtr(out, "4;2;0");
  TDeviceValueBlock block;
  map.PushData(4, block.Pointers());
  ASSERT_EQ(cleared.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(map.DevCount(), 0);
}

}  // namespace
