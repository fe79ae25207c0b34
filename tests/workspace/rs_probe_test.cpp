// The workspace's RS-485 probe against simulated loggers on a pseudo-terminal line: a test
// succeeds only once the logger's configuration is in, an unanswered probe is a failed test,
// and an added logger is known by its id from its first values on.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "TempHome.h"
#include "WorkspaceTestUtil.h"
#include "devices/RSThread.h"
#include "platform/Cp1251.h"
#include "platform/UiQueue.h"
#include "tools/sim/LoggerModel.h"
#include "tools/sim/Rs485Line.h"
#include "workspace/BasePanel.h"

namespace {

using namespace std::chrono_literals;

constexpr uint8_t kPort = 6;
// The simulated line lets the first logger at the line's rate answer: each logger has a rate.
constexpr uint8_t kBaud4800 = 2;   // nobody listens at this rate
constexpr uint8_t kBaud9600 = 3;
constexpr uint8_t kBaud19200 = 4;
constexpr uint8_t kGood = 3;     // 9600: answers everything
constexpr uint8_t kMute = 4;     // 19200: answers the serial number only
constexpr uint8_t kAbsent = 9;   // 4800: no logger
constexpr int32_t kPeriod = 200;
const char kProbeError[] = "Ошибка соединения при запросе информации о конфигурации прибора";

// The link reports through the UI hand-over queue: drained at each turn.
using workspace_test::PumpUntil;

std::string SimName(uint8_t address, int channel) {
  return platform::Utf8ToCp1251(sim::LoggerModel::ChannelName(address, channel)).substr(0, 25);
}

// One report as the main window sees it, with the probe's channel 5 name at that moment.
struct ProbeReport {
  TLinkReport report;
  std::string probe_name;
};

class WorkspaceRsProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    AddLogger(kGood, "RS-GOOD-1", {}, kBaud9600);
    sim::FaultOptions mute;
    mute.silent_after = 1;  // the serial number, then nothing
    AddLogger(kMute, "RS-MUTE-1", mute, kBaud19200);
    std::string error;
    ASSERT_TRUE(line.Start(error)) << error;

    TBasePanel::TOptions o;
    o.rs_times = TRSLinkTimes{300, 300};
    o.rs_times.FStartupTries = 1;
    o.rs_times.FStartupRetry = 600000;  // one round per test
    o.frame_ms = 10;
    bp = std::make_unique<TBasePanel>(nullptr, 0, TImageList{}, o);
    bp->FReciveDeviceInf = [this](const TLinkReport& r) {
      ProbeReport p{r, {}};
      if (TRS_Thread* link = bp->RsLink(r.link_index)) {
        TDevRS485* probe = link->Device(0);
        auto lock = link->LockValues();
        p.probe_name = probe->gChanSett[5].name_of_channel.str();
      }
      answers.push_back(p);
    };
    bp->FProbeFailed = [this](const TLinkReport& r) { failures.push_back(r); };
    link = bp->Add_rsSource(kPort, kBaud9600, line.SlavePath());
    ASSERT_EQ(link, 0) << bp->FExceptionMsg;
    ASSERT_TRUE(bp->RsLink(link)->WaitForPort(20s)) << bp->RsLink(link)->PortError();
  }
  void TearDown() override {
    bp.reset();
    platform::UiQueue::Instance().Drain();
  }
  void AddLogger(uint8_t address, const std::string& serial, sim::FaultOptions faults,
                 uint8_t baud) {
    sim::LoggerOptions options;
    options.serial = serial;
    options.seed = address;
    std::string error;
    ASSERT_TRUE(line.AddLogger(address, baud, options, faults, error)) << error;
  }
  bool Settled() {
    return PumpUntil([&] { return answers.size() + failures.size() >= 1; });
  }

  testing_support::TempHome home;
  sim::Rs485Line line;
  std::unique_ptr<TBasePanel> bp;
  int link = -1;
  std::vector<ProbeReport> answers;
  std::vector<TLinkReport> failures;
};

TEST_F(WorkspaceRsProbe, AnswerComesWithTheConfigurationAndTheAddedLoggerKeepsIt) {
  bp->requestRSDeviceInf(link, kGood, 0, kBaud9600);
  ASSERT_TRUE(Settled());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(failures.empty());
  const TLinkReport& r = answers[0].report;
  EXPECT_EQ(r.kind, 3);
  EXPECT_EQ(r.dev_id, 0);
  EXPECT_EQ(r.link_index, link);
  EXPECT_EQ(r.serial, "RS-GOOD-");  // the link keeps 8 characters
  // When the test is reported, the names are the logger's, not the defaults.
  EXPECT_EQ(answers[0].probe_name, SimName(kGood, 5));
  EXPECT_NE(answers[0].probe_name, DefaultChannelSettings(5).name_of_channel.str());

  bp->SaversSource(kPort, kPeriod, r.serial);
  ASSERT_EQ(bp->FcountOfAllDevice(), 1);
  const TDevIndexPath path = bp->Get_Dev_ID(1);
  ASSERT_EQ(path.main_index, link);
  ASSERT_EQ(path.sub_index, 1);
  TRS_Thread* l = bp->RsLink(link);
  {
    TDevRS485* dev = l->Device(1);
    auto lock = l->LockValues();
    EXPECT_EQ(dev->FDeviceID, 1);
    for (int c : {0, 5, 47}) EXPECT_EQ(dev->gChanSett[c].name_of_channel.str(), SimName(kGood, c));
  }
  // The new logger is polled at its rate.
  ASSERT_TRUE(PumpUntil([&] { return line.PollsServed(kGood) >= 2; }));

  // The same address again: the link refuses it and the table stays as it was.
  answers.clear();
  bp->requestRSDeviceInf(link, kGood, 0, kBaud9600);
  ASSERT_TRUE(Settled());
  bp->SaversSource(kPort, kPeriod, "RS-GOOD-");
  EXPECT_EQ(bp->FcountOfAllDevice(), 1);
  EXPECT_EQ(bp->FExceptionMsg, "Дублирование адреса");
}

// A probe that gets no configuration is a failed test, never a success; a second aim of the
// probe at an answering logger on the same line then succeeds with that logger's settings.
TEST_F(WorkspaceRsProbe, UnansweredProbeFailsAndTheNextAimStartsClean) {
  struct Case {
    uint8_t address;
    uint8_t baud;
    const char* what;
  };
  for (const Case& c : {Case{kAbsent, kBaud4800, "nobody at the address"},
                        Case{kMute, kBaud19200, "serial number but no configuration"}}) {
    SCOPED_TRACE(c.what);
    answers.clear();
    failures.clear();
    bp->requestRSDeviceInf(link, c.address, 0, c.baud);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(answers.empty());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].kind, 3);
    EXPECT_EQ(failures[0].link_index, link);
    EXPECT_EQ(failures[0].error, kProbeError);
    EXPECT_EQ(bp->FExceptionMsg, kProbeError);
  }
  failures.clear();
  bp->requestRSDeviceInf(link, kGood, 0, kBaud9600);
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(failures.empty());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].report.serial, "RS-GOOD-");
  EXPECT_EQ(answers[0].probe_name, SimName(kGood, 5));
}

}  // namespace
