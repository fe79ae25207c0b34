// Which thread of the RS-485 link touches the port: the reader thread alone. Callers and timer
// callbacks only queue work and wake the reader, so none of them waits for a port operation.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "devices/RSThread.h"
#include "devices/protocol_codes.h"
#include "platform/TimerService.h"
#include "tools/sim/Rs485Line.h"
#include "rs485_test_util.h"
#include "wait_for.h"

namespace {

using rs485_test::kBaud19200;
using rs485_test::kBaud9600;

// What the port hook saw; the hook is a plain function, so its state is global.
struct PortWatch {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::thread::id, TSerialPort::TPortOp>> ops;
  std::set<TSerialPort::TPortOp> on_timer_thread;
  bool hold_writes = false;  // a write waits here until released
  bool write_held = false;   // the reader waits in a held write

  static PortWatch& Get() {
    static PortWatch watch;
    return watch;
  }
  static void Hook(TSerialPort::TPortOp op) {
    PortWatch& w = Get();
    std::unique_lock lock(w.mutex);
    w.ops.emplace_back(std::this_thread::get_id(), op);
    if (platform::TimerService::Instance().IsTimerThread()) w.on_timer_thread.insert(op);
    if (op == TSerialPort::TPortOp::Write && w.hold_writes) {
      w.write_held = true;
      w.changed.notify_all();
      w.changed.wait(lock, [&] { return !w.hold_writes; });
      w.write_held = false;
    }
  }
  void Reset() {
    std::lock_guard lock(mutex);
    ops.clear();
    on_timer_thread.clear();
    hold_writes = write_held = false;
  }
  void Release() {
    std::lock_guard lock(mutex);
    hold_writes = false;
    changed.notify_all();
  }
};

class Rs485Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    PortWatch::Get().Reset();
    TSerialPort::SetIoHook(&PortWatch::Hook);
  }
  void TearDown() override {
    PortWatch::Get().Release();
    link_.reset();
    TSerialPort::SetIoHook(nullptr);
  }
  void StartLine(std::initializer_list<std::pair<uint8_t, uint8_t>> loggers) {
    std::string error;
    for (auto [address, baud] : loggers)
      ASSERT_TRUE(line_.AddLogger(address, baud, {}, {}, error)) << error;
    ASSERT_TRUE(line_.Start(error)) << error;
  }
  void Open(TRSLinkTimes times = {300, 300}) {
    link_ = std::make_unique<TRS_Thread>(nullptr, kBaud9600, 0, times, line_.SlavePath());
    link_->FGetNewValue = [this](TRS_Thread* s) {
      std::lock_guard lock(mutex_);
      if (s->CurrentCommand().Command == devices::kReqValues) ++values_[s->CurrentCommand().Index];
    };
    link_->FConfigApplied = [this](TRS_Thread*) {
      std::lock_guard lock(mutex_);
      ++configs_;
    };
  }
  int Values(int slot) {
    std::lock_guard lock(mutex_);
    return values_[slot];
  }
  int Configs() {
    std::lock_guard lock(mutex_);
    return configs_;
  }
  template <typename Pred>
  static bool WaitFor(Pred done) {
    return testing_support::WaitFor(done);
  }

  sim::Rs485Line line_;
  std::unique_ptr<TRS_Thread> link_;
  std::mutex mutex_;
  int values_[8] = {};
  int configs_ = 0;
};

// Creation, adding loggers, the probe, closing and opening, baud-rate changes, response
// time-outs and poll ticks: every open, close, purge and write happens on one thread, which is
// neither the caller's nor the timer thread.
TEST_F(Rs485Threads, EveryPortOperationRunsOnTheReaderThread) {
  ASSERT_NO_FATAL_FAILURE(StartLine({{1, kBaud9600}, {2, kBaud19200}}));
  line_.IgnoreRequests(1, devices::kReqValues, 2);  // two response time-outs
  Open();
  ASSERT_TRUE(link_->WaitForPort(std::chrono::seconds(20)));
  link_->GetDeviceInf(0);
  const int first = link_->AddDevice(RSsettings{0, 1, kBaud9600, 20, 1});
  const int second = link_->AddDevice(RSsettings{0, 2, kBaud19200, 20, 1});
  ASSERT_TRUE(WaitFor([&] { return Configs() == 1 && Values(first) >= 2 && Values(second) >= 2; }));
  ASSERT_TRUE(link_->SetConnected(false));
  ASSERT_TRUE(WaitFor([&] { return link_->PortState() == RS_PORT_CLOSED; }));
  ASSERT_TRUE(link_->SetConnected(true));
  const int before = Values(first);
  ASSERT_TRUE(WaitFor([&] { return Values(first) >= before + 2; }));
  EXPECT_GE(line_.Requests(1), static_cast<uint64_t>(before + 2));
  TSerialPort::SetIoHook(nullptr);  // destruction closes the port on this thread: allowed

  PortWatch& w = PortWatch::Get();
  std::lock_guard lock(w.mutex);
  std::set<std::thread::id> threads;
  std::set<TSerialPort::TPortOp> kinds;
  for (const auto& [id, op] : w.ops) {
    threads.insert(id);
    kinds.insert(op);
  }
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  EXPECT_TRUE(w.on_timer_thread.empty());
  EXPECT_EQ(kinds.size(), 4u);  // open, close, purge and write were all seen
}

// While the reader is held in a write (a port whose driver queue stays full), the caller's
// operations return and timer callbacks keep running: nobody else waits for the port.
TEST_F(Rs485Threads, CallersAndTimersDoNotWaitForAWriteInProgress) {
  ASSERT_NO_FATAL_FAILURE(StartLine({{1, kBaud9600}, {2, kBaud19200}}));
  Open();
  ASSERT_TRUE(link_->WaitForPort(std::chrono::seconds(20)));
  PortWatch& w = PortWatch::Get();
  {
    std::lock_guard lock(w.mutex);
    w.hold_writes = true;
  }
  const int first = link_->AddDevice(RSsettings{0, 1, kBaud9600, 10, 1});
  {
    std::unique_lock lock(w.mutex);
    ASSERT_TRUE(w.changed.wait_for(lock, std::chrono::seconds(20), [&] { return w.write_held; }));
  }
  // The reader is stuck in the write of the first poll now.
  auto calls = std::async(std::launch::async, [&] {
    const int second = link_->AddDevice(RSsettings{0, 2, kBaud19200, 10, 1});
    link_->GetDeviceInf(0);
    link_->GetConnected();
    link_->QueuedCount();
    link_->SetConnected(false);
    link_->SetConnected(true);
    return second;
  });
  const bool returned = calls.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Poll ticks of both loggers run on the timer thread meanwhile, and so does any timer.
  std::promise<void> ticked;
  platform::TimerService::Instance().StartTimer(
      1, platform::TimerKind::OneShot, [&](platform::TimerId, uintptr_t) { ticked.set_value(); });
  const bool timer_ran =
      ticked.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  {
    std::lock_guard lock(w.mutex);
    EXPECT_TRUE(w.write_held) << "the reader left the write before it was released";
  }
  w.Release();
  EXPECT_TRUE(returned) << "a caller waited for the port";
  EXPECT_TRUE(timer_ran) << "the timer thread waited for the port";
  const int second = calls.get();
  ASSERT_GT(second, 0);
  EXPECT_TRUE(WaitFor([&] { return Values(first) >= 1 && Values(second) >= 1; }));
}

}  // namespace
