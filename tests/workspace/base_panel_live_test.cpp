// The workspace against two simulated loggers on loopback: links restored from settings reach
// polling in the start-up order, values reach the panes, a silent logger shows the gap marker,
// design mode freezes the values. Waits are bounded; nothing measures time.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TempHome.h"
#include "platform/UiQueue.h"
#include "config/Configurator.h"
#include "tools/sim/TcpLoggerServer.h"
#include "widgets/ChildPanel.h"
#include "widgets/WidgetsDC.h"
#include "workspace/BasePanel.h"
#include "tests/workspace/WorkspaceTestUtil.h"

namespace {

using namespace std::chrono_literals;

// The polling period given to each link.
constexpr int32_t kPeriod = 50;

// The timings are shortened so that connects, retries and 10 ms frames all happen well inside the
// bounded waits.
TBasePanel::TOptions FastOptions() {
  TBasePanel::TOptions o;
  o.tcp_timings.connect_timeout_ms = 1000;
  o.tcp_timings.read_timeout_ms = 400;
  o.tcp_timings.reconnect_delay_ms = 50;
  o.tcp_timings.retry_wait_ms = 20;
  o.tcp_timings.terminate_delay_ms = 20;
  o.frame_ms = 10;
  return o;
}

using workspace_test::PumpUntil;

// Copies the current value of buffer item `item`. The checks below treat NaN as "no value".
double Current(const TChildPanel& pane, int item) {
  double v = 0;
  pane.Buffers()[static_cast<size_t>(item)]->copy_cur(&v);
  return v;
}

class WorkspaceLive : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two simulated loggers with serials 1001 and 1002. Port 0 lets each server pick its own port,
    // which is read back through Port().
    for (const char* serial : {"1001", "1002"}) {
      sim::LoggerOptions logger;
      logger.serial = serial;
      logger.relay_count = 4;
      auto s = std::make_unique<sim::TcpLoggerServer>(logger);
      std::string error;
      ASSERT_TRUE(s->Start(0, error)) << error;
      servers.push_back(std::move(s));
    }
  }
  void TearDown() override {
    // The workspace is freed before the UI queue is drained. The queue is a shared instance, so
    // this leaves nothing for the next test.
    bp.reset();
    platform::UiQueue::Instance().Drain();
  }

  // The main window's part: a description -> configuration, the settings -> polling.
  void MakeWorkspace() {
    bp = std::make_unique<TBasePanel>(nullptr, 0, TImageList{}, FastOptions());
    bp->resize(800, 500);
    bp->show();
    // These two callbacks chain the start-up. Device information goes back into DeviceInfArrived,
    // and the settings report starts reading for that device.
    bp->FReciveDeviceInf = [this](const TLinkReport& r) { bp->DeviceInfArrived(r); };
    bp->FReciveDevSettings = [this](const TLinkReport& r) { bp->StartDevReading(r.dev_id); };
  }

  // A pane of screen 1 with the first two channels of both loggers, out of design mode.
  TChildPanel& ShowChannels() {
    TChildPanel& pane = *bp->Screen().Pane(1);
    // Items 0 and 1 belong to device 1 and items 2 and 3 to device 2. Current(pane, 0) and
    // Current(pane, 2) therefore each watch one logger.
    pane.AddSource("1;0;0;-1;-1|1;0;1;-1;-1|2;0;0;-1;-1|2;0;1;-1;-1|");
    bp->SetDesignMode(false);
    return pane;
  }

  bool BothPolling() {
    return PumpUntil([&] {
      // Both links must be reading, and each server must have answered more than two polls.
      return bp->TcpLinkCount() == 2 && bp->TcpLink(0)->ReadingTF() && bp->TcpLink(1)->ReadingTF() &&
             servers[0]->PollsServed() > 2 && servers[1]->PollsServed() > 2;
    });
  }

  std::vector<std::unique_ptr<sim::TcpLoggerServer>> servers;
  std::unique_ptr<TBasePanel> bp;
};

TEST_F(WorkspaceLive, LinksReachPollingInStartUpOrderAndValuesReachThePanes) {
  MakeWorkspace();
  for (auto& s : servers) bp->AddTCPFromConfig("127.0.0.1", s->Port(), "", kPeriod, true);
  TChildPanel& pane = ShowChannels();
  ASSERT_TRUE(BothPolling());

  for (auto& s : servers) {
    // Serial number, configuration, relay count, then values; nothing polled before.
    const std::vector<uint8_t> log = s->RequestLog();
    // The first request with code 10 ends the start-up part of the log. Before it there must be at
    // least three requests: the first is code 110 and one of them is code 20.
    const auto first_values = std::find(log.begin(), log.end(), uint8_t{10});
    ASSERT_NE(first_values, log.end());
    const std::vector<uint8_t> start(log.begin(), first_values);
    ASSERT_GE(start.size(), 3u);
    EXPECT_EQ(start.front(), 110);
    EXPECT_NE(std::find(start.begin(), start.end(), uint8_t{20}), start.end());
  }
  EXPECT_EQ(bp->Devices()[0].Serial, "1001");
  EXPECT_EQ(bp->Devices()[1].Serial, "1002");

  // Each logger must have delivered a number, and the pane must have refreshed more than twice.
  ASSERT_TRUE(PumpUntil([&] {
    return !std::isnan(Current(pane, 0)) && !std::isnan(Current(pane, 2)) &&
           bp->RefreshCount(pane.panelID) > 2;
  }));
  // The digit views show what the buffers hold.
  ASSERT_EQ(pane.DigitViewCount(), 4);
  EXPECT_NE(pane.DigitView(0).gValue(), QStringLiteral("----"));
  // Many replies, few refreshes: never more refreshes than frames.
  EXPECT_LE(bp->RefreshCount(pane.panelID), bp->FrameCount());
}

TEST_F(WorkspaceLive, SilentLoggerShowsTheGapMarkerAfterItsGapPeriod) {
  MakeWorkspace();
  for (auto& s : servers) bp->AddTCPFromConfig("127.0.0.1", s->Port(), "", kPeriod, true);
  TChildPanel& pane = ShowChannels();
  ASSERT_TRUE(BothPolling());
  // The gap period is the polling period plus a fifth: 50 + 50 / 5 = 60.
  EXPECT_EQ(bp->SubscribeMap().DevPeriod(1), kPeriod + kPeriod / 5);
  ASSERT_TRUE(PumpUntil([&] { return !std::isnan(Current(pane, 0)); }));

  // Once logger 1001 stops, its items turn to NaN and its digit view shows "----", while device
  // 2's items go on.
  servers[0]->Stop();
  ASSERT_TRUE(PumpUntil([&] { return pane.DigitView(0).gValue() == QStringLiteral("----"); }));
  EXPECT_TRUE(std::isnan(Current(pane, 1)));
  // The other logger goes on.
  EXPECT_FALSE(std::isnan(Current(pane, 2)));
  EXPECT_NE(pane.DigitView(2).gValue(), QStringLiteral("----"));
}

TEST_F(WorkspaceLive, DesignModeFreezesTheValues) {
  MakeWorkspace();
  for (auto& s : servers) bp->AddTCPFromConfig("127.0.0.1", s->Port(), "", kPeriod, true);
  TChildPanel& pane = ShowChannels();
  ASSERT_TRUE(BothPolling());
  ASSERT_TRUE(PumpUntil([&] { return bp->RefreshCount(pane.panelID) > 0; }));

  // In design mode the refresh count must stay frozen, even while the server answers more than
  // five further polls.
  bp->SetDesignMode(true);
  const int64_t frozen = bp->RefreshCount(pane.panelID);
  const uint64_t polls = servers[0]->PollsServed();
  ASSERT_TRUE(PumpUntil([&] { return servers[0]->PollsServed() > polls + 5; }));
  PumpUntil([] { return false; }, 0s);
  EXPECT_EQ(bp->RefreshCount(pane.panelID), frozen);

  // Leaving design mode makes refreshes resume.
  bp->SetDesignMode(false);
  EXPECT_TRUE(PumpUntil([&] { return bp->RefreshCount(pane.panelID) > frozen; }));
}

TEST_F(WorkspaceLive, LinksRestoredFromASettingsFileReachPolling) {
  testing_support::TempHome home;
  const std::string dir = home.path() + "/settings/";
  {
    // A workspace with the two loggers and one pane, saved.
    MakeWorkspace();
    for (auto& s : servers) bp->AddTCPFromConfig("127.0.0.1", s->Port(), "", kPeriod, true);
    ShowChannels();
    TConfigurator cfg(dir);
    // The saved workspace is freed before loading, so the restore starts from an empty one.
    ASSERT_TRUE(cfg.SaveConfig(*bp, dir + "two.rcd"));
    bp.reset();
  }
  MakeWorkspace();
  TConfigurator cfg(dir);
  // Each connection unit read from the file is added as a device.
  cfg.FNewDevConnect = [this](TConfigurator&, const TConnectionUnit& u) { bp->AddDevFromConfig(u); };
  ASSERT_TRUE(cfg.LoadConfig(*bp, dir + "two.rcd"));
  ASSERT_EQ(bp->FcountOfAllDevice(), 2);
  // The second link gets the second server's port, so the file order is kept.
  EXPECT_EQ(bp->TcpLink(1)->Port(), servers[1]->Port());
  ASSERT_TRUE(BothPolling());
}

}  // namespace
