// The workspace's screen clearing (panes, undo record, subscriptions) and RS-485 loggers of a
// settings file: registered on their simulated line in the file's order and polled; saved
// panes without them; download events of an earlier step dropped.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TempHome.h"
#include "devices/PortTable.h"
#include "platform/UiQueue.h"
#include "helpers/Addresses.h"
#include "tools/sim/Rs485Line.h"
#include "tools/sim/TcpLoggerServer.h"
#include "widgets/ChildPanel.h"
#include "widgets/PaneSource.h"
#include "workspace/BasePanel.h"
#include "tests/workspace/WorkspaceTestUtil.h"

namespace {

using namespace std::chrono_literals;

using workspace_test::PumpUntil;

// Screen 1 split into three panes and screen 2 with one; every pane has a caption and a source.
class ClearScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bp = std::make_unique<TBasePanel>(nullptr, 0, TImageList{});
    bp->resize(800, 500);
    bp->show();
    bp->SetDesignMode(true);
    TPaneScreen& s = bp->Screen();
    bp->AddNewScreen();  // slot 2
    bp->SetgCurScreenId(1);
    ASSERT_TRUE(s.SplitPane(s.Pane(1)));  // slot 3
    s.Pane(3)->gCutDirection = 1;
    ASSERT_TRUE(s.SplitPane(s.Pane(3)));  // slot 4
    ASSERT_EQ(s.SlotCount(), 5);
    for (int slot = 1; slot < s.SlotCount(); ++slot) {
      TChildPanel* p = s.Pane(slot);
      p->gPanelCaption = QStringLiteral("pane %1").arg(slot);
      // Panes of screen 1 show device 1, the pane of screen 2 device 2.
      p->AddSource((p->gScreenId == 1 ? "1;0;" : "2;0;") + std::to_string(slot) + ";-1;-1|");
    }
    ASSERT_TRUE(s.Tiling().CanUndo());
    ASSERT_EQ(bp->SubscribeMap().ChannelItemCount(), 4);
  }
  void TearDown() override {
    bp.reset();
    platform::UiQueue::Instance().Drain();
  }
  int PanesOf(int screen) {
    int n = 0;
    for (int slot = 1; slot < bp->Screen().SlotCount(); ++slot)
      if (TChildPanel* p = bp->Screen().Pane(slot); p && p->gScreenId == screen) ++n;
    return n;
  }
  std::unique_ptr<TBasePanel> bp;
};

TEST_F(ClearScreenTest, LeavesOneEmptyFullPaneAndReleasesTheRemovedPanesSubscriptions) {
  int changed = 0;
  bp->FWorkspaceChanged = [&] { ++changed; };
  bp->ClearScreen(1);
  TPaneScreen& s = bp->Screen();
  ASSERT_EQ(s.SlotCount(), 3);  // two slots fewer
  TChildPanel* kept = s.Pane(1);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->gScreenId, 1);
  EXPECT_EQ(kept->panelID, 1);
  EXPECT_EQ(kept->posPanel, TPosPanel{});
  EXPECT_EQ(kept->gMoveSide, TMoveSide{});
  EXPECT_TRUE(kept->gPanelCaption.isEmpty());
  EXPECT_TRUE(kept->gStrSRC.empty());
  EXPECT_EQ(kept->gUCCount(), 0);
  EXPECT_EQ(kept->geometry(), QRect(0, 0, 800, 500));
  EXPECT_FALSE(s.Tiling().CanUndo());
  EXPECT_FALSE(s.UndoCut());
  // The pane of screen 2 keeps its slot and still reads its own buffer.
  TChildPanel* other = s.Pane(2);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->gScreenId, 2);
  EXPECT_EQ(other->gPanelCaption, QStringLiteral("pane 2"));
  ASSERT_EQ(other->Buffers().size(), 1u);
  EXPECT_NE(other->Buffers()[0], nullptr);
  EXPECT_EQ(bp->SubscribeMap().ChannelItemCount(), 1);
  EXPECT_EQ(bp->SubscribeMap().DevCount(), 1);
  EXPECT_EQ(bp->SubscribeMap().DevPeriod(1), 0);
  EXPECT_GE(changed, 1);
  // The cleared screen can be split again; the new pane takes the next id.
  ASSERT_TRUE(s.SplitPane(kept));
  EXPECT_EQ(PanesOf(1), 2);
}

// The device information counts the screens, panes and source items that show a device;
// device 12 must not be taken for device 1, nor a relay entry missed.
TEST_F(ClearScreenTest, DeviceUseCountsScreensPanesAndItems) {
  bp->Screen().Pane(1)->AddSource("1;0;1;-1;-1|1;1;0|12;0;2;-1;-1|2;2;3|");
  struct Case {
    int dev;
    TDevItemUse want;
  };
  for (const Case& c : {Case{1, {true, 1, 3, 4}}, Case{2, {true, 2, 2, 2}},
                        Case{12, {true, 1, 1, 1}}, Case{3, {false, 0, 0, 0}}}) {
    TDevItemUse use;
    bp->GetDevItemUse(c.dev, use);
    EXPECT_EQ(use.is_use, c.want.is_use) << c.dev;
    EXPECT_EQ(use.screen_count, c.want.screen_count) << c.dev;
    EXPECT_EQ(use.panel_count, c.want.panel_count) << c.dev;
    EXPECT_EQ(use.item_count, c.want.item_count) << c.dev;
  }
}

TEST_F(ClearScreenTest, OtherScreensAndIdsOutsideTheScreensAreLeftAlone) {
  struct Case {
    int id;
    int panes1, panes2;
  };
  for (const Case c : {Case{0, 3, 1}, Case{3, 3, 1}, Case{-1, 3, 1}, Case{2, 3, 1}}) {
    SCOPED_TRACE(c.id);
    bp->ClearScreen(c.id);
    EXPECT_EQ(PanesOf(1), c.panes1);
    EXPECT_EQ(PanesOf(2), c.panes2);
  }
  // Clearing screen 2 (one pane, not current) resets that pane only; screen 1 keeps its layout.
  EXPECT_TRUE(bp->Screen().Pane(2)->gStrSRC.empty());
  EXPECT_EQ(bp->Screen().SlotCount(), 5);
  EXPECT_EQ(bp->Screen().Pane(1)->gPanelCaption, QStringLiteral("pane 1"));
  EXPECT_EQ(bp->SubscribeMap().ChannelItemCount(), 3);
}

// Loggers at addresses 1 (115200) and 2 (57600) on a simulated line pinned as COM7.
class RsRestore : public ::testing::Test {
 protected:
  static constexpr uint8_t kCom = 7;
  static constexpr int32_t kPeriod = 50;

  void SetUp() override {
    std::string error;
    for (uint8_t address : {1, 2}) {
      sim::LoggerOptions o;
      o.serial = "300000" + std::to_string(address);
      o.flavor = sim::LinkFlavor::Rs485;
      ASSERT_TRUE(line.AddLogger(address, Baud(address), o, {}, error)) << error;
    }
    ASSERT_TRUE(line.Start(error)) << error;
    std::filesystem::create_directories(home.file("settings"));
    testing_support::WriteFile(TPortTable::PinFilePath(),
                               "COM" + std::to_string(kCom) + " = " + line.SlavePath() + "\n");
    TPortTable::Shared().Load(home.file("no-dev"));
  }
  void TearDown() override {
    bp.reset();
    platform::UiQueue::Instance().Drain();
  }
  // The line tells its loggers apart by baud rate; address 3 has nobody listening.
  static uint8_t Baud(uint8_t address) { return static_cast<uint8_t>(8 - address); }
  void MakeWorkspace(TBasePanel::TOptions options = {}) {
    options.frame_ms = 10;
    bp = std::make_unique<TBasePanel>(nullptr, 0, TImageList{}, options);
    bp->resize(600, 400);
    bp->show();
    // The main window's part of the restore.
    bp->FReciveDeviceInf = [this](const TLinkReport& r) { bp->DeviceInfArrived(r); };
    bp->FReciveDevSettings = [this](const TLinkReport& r) { bp->StartDevReading(r.dev_id); };
  }
  static TConnectionUnit Rs(uint8_t address) {
    TConnectionUnit u;
    u.conn_type = R_KORVWORKER_485;
    u.rs_sett = {kCom, address, Baud(address)};
    u.period = kPeriod;
    return u;
  }
  static sim::LoggerOptions EthOptions() {
    sim::LoggerOptions eth;
    eth.serial = "4000001";
    return eth;
  }
  // A workspace restored from records: RS-485 address 1, the Ethernet logger of `server`,
  // RS-485 address 2 (devices 1, 2, 3).
  void RestoreRsTcpRs(sim::TcpLoggerServer& server) {
    std::string error;
    ASSERT_TRUE(server.Start(0, error)) << error;
    MakeWorkspace();
    TConnectionUnit tcp;
    tcp.conn_type = R_KORVWORKER_TCP;
    tcp.tcp_sett = {TextToIP("127.0.0.1"), server.Port()};
    tcp.period = kPeriod;
    ASSERT_TRUE(bp->AddDevFromConfig(Rs(1)));
    ASSERT_TRUE(bp->AddDevFromConfig(tcp));
    ASSERT_TRUE(bp->AddDevFromConfig(Rs(2)));
  }
  // The logger behind device `id`, polled: its slot on the line.
  const TDevRS485* Registered(int32_t id) {
    const TDevIndexPath path = bp->Get_Dev_ID(id);
    if (path.main_index != 0 || path.sub_index < 1) return nullptr;
    return bp->RsLink(0)->Device(path.sub_index);
  }

  testing_support::TempHome home;
  sim::Rs485Line line;
  std::unique_ptr<TBasePanel> bp;
};

TEST_F(RsRestore, LoggersOfASettingsFileAreRegisteredInFileOrderAndPolled) {
  sim::TcpLoggerServer server(EthOptions());
  ASSERT_NO_FATAL_FAILURE(RestoreRsTcpRs(server));
  // Ids follow the file at once: the panes' sources name them.
  ASSERT_EQ(bp->FcountOfAllDevice(), 3);
  EXPECT_EQ(bp->Devices()[0].conn_type, R_KORVWORKER_485);
  EXPECT_EQ(bp->Devices()[1].conn_type, R_KORVWORKER_TCP);
  EXPECT_EQ(bp->Devices()[2].conn_type, R_KORVWORKER_485);
  EXPECT_EQ(bp->RsLinkCount(), 1);

  TChildPanel& pane = *bp->Screen().Pane(1);
  pane.AddSource("1;0;0;-1;-1|2;0;0;-1;-1|3;0;0;-1;-1|");
  bp->SetDesignMode(false);
  ASSERT_TRUE(PumpUntil([&] {
    return Registered(1) && Registered(3) && line.PollsServed(1) > 2 && line.PollsServed(2) > 2 &&
           server.PollsServed() > 2;
  }));
  for (int32_t id : {1, 3}) {
    SCOPED_TRACE(id);
    const TDevRS485* dev = Registered(id);
    EXPECT_EQ(dev->FAddress, id == 1 ? 1 : 2);
    EXPECT_EQ(dev->FPeriod, kPeriod);
    EXPECT_EQ(bp->Devices()[static_cast<size_t>(id - 1)].Serial, id == 1 ? "3000001" : "3000002");
    // The map's gap period follows the record's polling period.
    EXPECT_EQ(bp->SubscribeMap().DevPeriod(id), kPeriod + kPeriod / 5);
  }
  // Values of the loggers reach the pane.
  const int64_t before = bp->RefreshCount(pane.panelID);
  ASSERT_TRUE(PumpUntil([&] { return bp->RefreshCount(pane.panelID) > before + 3; }));
  EXPECT_FALSE(bp->CheckDevList());
}

TEST_F(RsRestore, ASilentLoggerDoesNotHoldUpTheNextOneOnItsLine) {
  TBasePanel::TOptions options;
  options.rs_times.FInterval = 200;
  options.rs_times.FReadTime = 200;
  options.rs_times.FStartupTries = 1;
  MakeWorkspace(options);
  ASSERT_TRUE(bp->AddDevFromConfig(Rs(3)));  // nobody answers at its rate
  ASSERT_TRUE(bp->AddDevFromConfig(Rs(2)));
  ASSERT_TRUE(PumpUntil([&] { return Registered(2) && line.PollsServed(2) > 2; }));
  EXPECT_EQ(Registered(1), nullptr);
  EXPECT_EQ(bp->FcountOfAllDevice(), 2);
  EXPECT_EQ(bp->RsLink(0)->CountOfDevice(), 2);  // the probe and the logger at address 2
}

}  // namespace

namespace {

// Removing a device that is not the last: the devices after it take the ids their panes'
// entries now name, and keep delivering values under them; a removed RS-485 logger is polled
// no more and its address can be added again.
TEST_F(RsRestore, RemovingADeviceRenumbersTheOnesAfterItAndTakesTheLoggerOffItsLine) {
  sim::TcpLoggerServer server(EthOptions());
  ASSERT_NO_FATAL_FAILURE(RestoreRsTcpRs(server));
  TChildPanel& pane = *bp->Screen().Pane(1);
  pane.AddSource("2;0;0;-1;-1|3;0;0;-1;-1|");
  bp->SetDesignMode(false);
  ASSERT_TRUE(PumpUntil([&] { return Registered(1) && Registered(3) && line.PollsServed(1) > 2; }));

  ASSERT_TRUE(bp->RemoveDev(0));  // the first RS-485 logger
  ASSERT_EQ(bp->FcountOfAllDevice(), 2);
  EXPECT_EQ(TPaneSource::Parse(pane.gStrSRC).size(), 2u);
  EXPECT_TRUE(TPaneSource::HasDevice(pane.gStrSRC, 1));
  EXPECT_TRUE(TPaneSource::HasDevice(pane.gStrSRC, 2));
  EXPECT_EQ(bp->Devices()[0].deviceID, 1);
  EXPECT_EQ(bp->Devices()[1].deviceID, 2);
  EXPECT_EQ(bp->TcpLink(bp->Get_Dev_ID(1).main_index)->DeviceID(), 1);
  ASSERT_NE(Registered(2), nullptr);
  EXPECT_EQ(Registered(2)->FAddress, 2);

  // Both remaining loggers go on reaching the pane, under their new ids.
  const uint64_t tcp_polls = server.PollsServed(), rs_polls = line.PollsServed(2);
  const int64_t before = bp->RefreshCount(pane.panelID);
  ASSERT_TRUE(PumpUntil([&] {
    return server.PollsServed() > tcp_polls + 2 && line.PollsServed(2) > rs_polls + 2 &&
           bp->RefreshCount(pane.panelID) > before + 3;
  }));
  // The removed logger is asked nothing more.
  const uint64_t removed_polls = line.PollsServed(1);
  workspace_test::TurnFor(4 * kPeriod);
  EXPECT_LE(line.PollsServed(1), removed_polls + 1);  // one request may have been on the way
  // Its address is free for a new logger on the line.
  RSsettings again{kCom, 1, Baud(1), kPeriod, 1};
  EXPECT_GE(bp->RsLink(0)->AddDevice(again), 1) << bp->RsLink(0)->ExceptionMsg();
}

}  // namespace

namespace {

// Saved without RS-485 loggers, a pane keeps only the other devices' entries, renumbered to the
// ids they get in the saved file: with RS-485, Ethernet, RS-485 the Ethernet logger is device 1.
TEST_F(RsRestore, APaneSavedWithoutRs485LoggersKeepsTheEthernetEntryAsDeviceOne) {
  sim::TcpLoggerServer server(EthOptions());
  ASSERT_NO_FATAL_FAILURE(RestoreRsTcpRs(server));
  // Channel 1 of the first RS-485 logger, 6 of the Ethernet one, 10 of the second RS-485 one.
  bp->Screen().Pane(1)->AddSource("1;0;0;-1;-1|2;0;5;-1;-1|3;0;9;-1;-1|");
  bp->SetSaveWithoutRs485(true);

  ASSERT_EQ(bp->DeviceCount(), 1);
  TConnectionUnit unit;
  ASSERT_TRUE(bp->CollectDeviceInfo(unit, 0));
  EXPECT_EQ(unit.conn_type, R_KORVWORKER_TCP);
  TChildView saved;
  ASSERT_TRUE(bp->GetChildPaneDescription(saved, 1));
  const std::string src = saved.panel_src.str();
  const auto entries = TPaneSource::Parse(src);
  ASSERT_EQ(entries.size(), 1u) << src;
  EXPECT_EQ(entries[0].dev, 1) << src;
  EXPECT_EQ(entries[0].index, 5) << src;
  // The workspace itself keeps its entries.
  EXPECT_EQ(TPaneSource::Parse(bp->Screen().Pane(1)->gStrSRC).size(), 3u);
}

}  // namespace

namespace {

// Events a link raises for an earlier step (a late range answer, the file of a download the
// user closed) are not taken for the step under way: only the generation the workspace's
// latest request got reaches the dialog.
TEST_F(RsRestore, DownloadEventsOfAnEarlierStepAreDropped) {
  sim::TcpLoggerServer server(EthOptions());
  ASSERT_NO_FATAL_FAILURE(RestoreRsTcpRs(server));
  std::vector<std::string> heard;
  bp->FDownload.file = [&] { heard.push_back("file"); };
  bp->FDownload.error = [&](const std::string& why) { heard.push_back(why); };
  ASSERT_TRUE(bp->TimeRange_Remote_Export(2, T_ARCHIVE));
  const uint32_t range_gen = bp->ExportState().sessionID;
  TDownloadParams params;
  params.path = home.file("temp_db_4000001_1");
  bp->SetExportParams(params);
  const uint32_t data_gen = bp->ExportState().sessionID;
  EXPECT_NE(data_gen, range_gen);

  TTCPThread* link = bp->TcpLink(bp->Get_Dev_ID(2).main_index);
  ASSERT_NE(link, nullptr);
  link->FonReciveFile(link, range_gen);
  link->FonReciveError(link, data_gen - 1, err_ARCHIVER_CONNECTION, "earlier");
  link->FonReciveError(link, data_gen, err_ARCHIVER_CONNECTION, "now");
  ASSERT_TRUE(PumpUntil([&] { return !heard.empty(); }));
  workspace_test::TurnFor(50);
  EXPECT_EQ(heard, std::vector<std::string>{"now"});
  bp->CloseRemoteExport();
}

}  // namespace

namespace {

// A logger that never answers the range request: the dialog hears within the bound why nothing
// came, in the user's words, instead of waiting for ever.
TEST_F(RsRestore, ARangeRequestNobodyAnswersEndsWithTheReason) {
  sim::FaultOptions silent;
  silent.ignore_code = 206;
  silent.ignore_count = 1000000;
  sim::TcpLoggerServer server(EthOptions(), silent);
  std::string error;
  ASSERT_TRUE(server.Start(0, error)) << error;
  TBasePanel::TOptions options;
  options.download_times.ranges_ms = 300;
  MakeWorkspace(options);
  TConnectionUnit tcp;
  tcp.conn_type = R_KORVWORKER_TCP;
  tcp.tcp_sett = {TextToIP("127.0.0.1"), server.Port()};
  tcp.period = kPeriod;
  ASSERT_TRUE(bp->AddDevFromConfig(tcp));
  ASSERT_TRUE(PumpUntil([&] { return bp->TcpLink(0)->ConnectionTF(); }));
  std::vector<std::string> errors;
  bool ranges = false;
  bp->FDownload.error = [&](const std::string& why) { errors.push_back(why); };
  bp->FDownload.ranges = [&](const TArch_time_ranges&) { ranges = true; };
  ASSERT_TRUE(bp->TimeRange_Remote_Export(1, T_ARCHIVE));
  ASSERT_TRUE(PumpUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors[0], "прибор не ответил на запрос диапазонов за 1 с");
  EXPECT_FALSE(ranges);
  bp->CloseRemoteExport();
}

}  // namespace
