// The RS-485 link against simulated loggers on a pseudo-terminal line.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "TempHome.h"
#include "devices/PortTable.h"
#include "devices/RSThread.h"
#include "devices/protocol_codes.h"
#include "platform/Cp1251.h"
#include "tools/sim/Rs485Line.h"
#include "rs485_test_util.h"
#include "wait_for.h"

namespace {

constexpr uint8_t kPort = 5;
using rs485_test::kBaud19200;
using rs485_test::kBaud9600;
constexpr int32_t kNoPolling = 1000000;  // only the value request AddDevice queues

// What one FGetNewValue delivered.
struct Delivery {
  QueueCommand command{};
  std::string serial;
  int dev_id = 0;  // the logger's workspace id when its reply was handled
  TChannelsVal channels{};
  TRelayVal relays{};
  TDiInVal inputs{};
};

// Collects the link's events; the test thread waits on it.
class Recorder {
 public:
  void Attach(TRS_Thread& link) {
    link.FGetNewValue = [this](TRS_Thread* sender) {
      Delivery d;
      d.command = sender->CurrentCommand();
      d.serial = sender->DevInf().Serial.str();
      if (TDevRS485* dev = sender->Device(d.command.Index)) {
        auto lock = sender->LockValues();
        d.dev_id = dev->FDeviceID;
        d.channels = dev->gChanValue;
        d.relays = dev->gRelay;
        d.inputs = dev->gDigitalIn;
      }
      std::lock_guard lock(mutex_);
      deliveries_.push_back(d);
    };
    link.FConfigApplied = [this](TRS_Thread*) {
      std::lock_guard lock(mutex_);
      ++configs_;
    };
    link.FErrorReading = [this](TRS_Thread*) {
      std::lock_guard lock(mutex_);
      ++errors_;
    };
    link.FPortState = [this](TRS_Thread* sender) {
      const TRSPortState state = sender->PortState();
      std::lock_guard lock(mutex_);
      states_.push_back(state);
    };
  }

  template <typename Pred>
  static bool WaitFor(Pred done) {
    return testing_support::WaitFor(done);
  }
  // Value deliveries of one slot, in order.
  std::vector<Delivery> Values(int slot) {
    std::lock_guard lock(mutex_);
    std::vector<Delivery> out;
    for (const Delivery& d : deliveries_)
      if (d.command.Index == slot && d.command.Command == devices::kReqValues) out.push_back(d);
    return out;
  }
  std::size_t CountValues(int slot) { return Values(slot).size(); }
  int Configs() {
    std::lock_guard lock(mutex_);
    return configs_;
  }
  int Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  std::vector<TRSPortState> States() {
    std::lock_guard lock(mutex_);
    return states_;
  }
  bool SawState(TRSPortState state) {
    std::lock_guard lock(mutex_);
    return std::find(states_.begin(), states_.end(), state) != states_.end();
  }

 private:
  std::mutex mutex_;
  std::vector<Delivery> deliveries_;
  int configs_ = 0;
  int errors_ = 0;
  std::vector<TRSPortState> states_;
};

bool SameValue(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (a != a && b != b);
}

void ExpectDelivered(const Delivery& got, const sim::LoggerValues& want, const char* what) {
  for (int c = 0; c < kChannelCount; ++c)
    EXPECT_TRUE(SameValue(got.channels[c], want.channels[c])) << what << " channel " << c;
  EXPECT_EQ(got.relays, want.relays) << what;
  EXPECT_EQ(got.inputs, want.inputs) << what;
}

class Rs485Link : public ::testing::Test {
 protected:
  // Puts a logger on the line; call before StartLine.
  void AddLogger(uint8_t address, uint8_t baud, sim::FaultOptions faults = {},
                 std::string serial = "R485-0001-X") {
    sim::LoggerOptions options;
    options.serial = std::move(serial);
    options.seed = address;
    std::string error;
    ASSERT_TRUE(line_.AddLogger(address, baud, options, faults, error)) << error;
  }
  // Starts the line and pins COM5 to it.
  void StartLine() {
    std::string error;
    ASSERT_TRUE(line_.Start(error)) << error;
    std::filesystem::create_directories(home_.file("settings"));
    testing_support::WriteFile(TPortTable::PinFilePath(),
                               "COM" + std::to_string(kPort) + " = " + line_.SlavePath() + "\n");
    TPortTable::Shared().Load(home_.file("no-dev"));
  }
  void OpenLink(uint8_t baud, TRSLinkTimes times = {}, std::string path = {}) {
    link_ = std::make_unique<TRS_Thread>(nullptr, baud, kPort, times, std::move(path));
    recorder_.Attach(*link_);
    link_->WaitForPort(std::chrono::seconds(20));
  }
  // Opens the link at 9600 on the line's fixed name, with short reopening pauses.
  void OpenOnLinkName() {
    TRSLinkTimes times{300, 300};
    times.FReopenFirst = 20;
    times.FReopenMax = 80;
    OpenLink(kBaud9600, times, line_.LinkPath());
    ASSERT_TRUE(link_->GetConnected()) << link_->PortError();
  }
  int Add(uint8_t address, uint8_t baud, int32_t period) {
    return link_->AddDevice(RSsettings{kPort, address, baud, period, 1});
  }
  void TearDown() override { link_.reset(); }

  testing_support::TempHome home_;
  sim::Rs485Line line_;
  Recorder recorder_;
  std::unique_ptr<TRS_Thread> link_;
};

TEST_F(Rs485Link, ValuesRelaysAndInputsLandWhereThisLinkPutsThem) {
  AddLogger(7, kBaud9600);
  StartLine();
  OpenLink(kBaud9600);
  ASSERT_TRUE(link_->GetConnected()) << link_->PortError();
  const int slot = Add(7, kBaud9600, 20);
  ASSERT_EQ(slot, 1);
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.CountValues(slot) >= 4; }));
  link_.reset();
  std::vector<Delivery> got = recorder_.Values(slot);
  bool some_input = false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    ExpectDelivered(got[i], line_.ValuesAt(7, i), ("poll " + std::to_string(i)).c_str());
    for (bool b : got[i].inputs) some_input |= b;
  }
  EXPECT_TRUE(some_input) << "the inputs (payload offset 424) never showed a set bit";
}

TEST_F(Rs485Link, ProbeReadsSerialAndConfigurationAndNewLoggersCopyIt) {
  AddLogger(3, kBaud9600, {}, "SN-123456789");
  StartLine();
  OpenLink(kBaud9600);
  link_->Device(0)->GetDeviceInf();
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.Configs() == 1; }));
  EXPECT_EQ(link_->DevInf().Serial.str(), "SN-12345");  // cut to 8 characters
  EXPECT_EQ(link_->Device(0)->FSerial, "SN-123456789");
  for (int c : {0, 17, 47}) {
    std::string name = platform::Utf8ToCp1251(sim::LoggerModel::ChannelName(3, c)).substr(0, 25);
    EXPECT_EQ(link_->Device(0)->gChanSett[c].name_of_channel.str(), name) << c;
  }
  const int slot = Add(3, kBaud9600, kNoPolling);
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(link_->Device(slot)->gChanSett[17].name_of_channel.str(),
            link_->Device(0)->gChanSett[17].name_of_channel.str());
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.CountValues(slot) == 1; }));
}

// The probe is aimed, and aimed again, through one call: each aim starts from the defaults, so
// nothing of the first logger (serial, channel names) is left for the second.
TEST_F(Rs485Link, SetupProbeReaimsTheProbeFromItsDefaults) {
  AddLogger(3, kBaud9600, {}, "SN-AAAA");
  AddLogger(5, kBaud19200, {}, "SN-BBBB");
  StartLine();
  OpenLink(kBaud9600);
  auto name = [](uint32_t address, int c) {
    return platform::Utf8ToCp1251(sim::LoggerModel::ChannelName(address, c)).substr(0, 25);
  };
  link_->SetupProbe(3, kBaud9600, 1);
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.Configs() == 1; }));
  EXPECT_EQ(link_->DevInf().Serial.str(), "SN-AAAA");
  EXPECT_EQ(link_->Device(0)->gChanSett[7].name_of_channel.str(), name(3, 7));

  link_->SetupProbe(5, kBaud19200, 0);
  {
    // Right after the call (before any answer can be stored) the probe is at its defaults.
    TDevRS485* probe = link_->Device(0);
    auto lock = link_->LockValues();
    const bool answered = !probe->FSerial.empty();
    EXPECT_EQ(probe->FAddress, 5);
    EXPECT_EQ(probe->FBaundRate, kBaud19200);
    EXPECT_EQ(probe->FDeviceType, 0);
    if (!answered) {
      EXPECT_EQ(probe->gChanSett[7].name_of_channel.str(),
                DefaultChannelSettings(7).name_of_channel.str());
    }
  }
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.Configs() == 2; }));
  EXPECT_EQ(link_->DevInf().Serial.str(), "SN-BBBB");
  for (int c : {0, 7, 47}) EXPECT_EQ(link_->Device(0)->gChanSett[c].name_of_channel.str(), name(5, c));
  EXPECT_EQ(recorder_.Errors(), 0);
}

// A logger carries its id and serial from its creation: the first value reply, handled on the
// reader thread right after AddDevice queued it, already names the device.
TEST_F(Rs485Link, AddedLoggerCarriesItsIdFromTheFirstValueReply) {
  AddLogger(4, kBaud9600);
  StartLine();
  OpenLink(kBaud9600);
  const int slot = link_->AddDevice(RSsettings{kPort, 4, kBaud9600, kNoPolling, 1}, 7, "R485-01");
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(link_->Device(slot)->FSerial, "R485-01");
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.CountValues(slot) >= 1; }));
  EXPECT_EQ(recorder_.Values(slot).front().dev_id, 7);
}

TEST_F(Rs485Link, TwoLoggersAtDifferentRatesReopenThePortPerCommand) {
  AddLogger(1, kBaud9600);
  AddLogger(2, kBaud19200);
  StartLine();
  OpenLink(kBaud9600);
  const int first = Add(1, kBaud9600, 10);
  const int second = Add(2, kBaud19200, 10);
  ASSERT_TRUE(recorder_.WaitFor(
      [&] { return recorder_.CountValues(first) >= 3 && recorder_.CountValues(second) >= 3; }));
  EXPECT_GE(link_->ReopenCount(), 5);
  link_.reset();
  // Each logger answers only at its own rate: every request reached the right one.
  EXPECT_EQ(line_.Unheard(), 0u);
  std::vector<Delivery> a = recorder_.Values(first), b = recorder_.Values(second);
  for (std::size_t i = 0; i < a.size(); ++i) ExpectDelivered(a[i], line_.ValuesAt(1, i), "first");
  for (std::size_t i = 0; i < b.size(); ++i) ExpectDelivered(b[i], line_.ValuesAt(2, i), "second");
}

TEST_F(Rs485Link, ReplyDribbledInSingleBytesIsAssembled) {
  sim::FaultOptions slow;
  slow.dribble_ms = 1;
  AddLogger(4, kBaud9600, slow);
  StartLine();
  OpenLink(kBaud9600);
  const int slot = Add(4, kBaud9600, kNoPolling);
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.CountValues(slot) == 1; }));
  ExpectDelivered(recorder_.Values(slot)[0], line_.ValuesAt(4, 0), "dribbled");
  EXPECT_EQ(line_.Requests(4), 1u);  // no time-out, no resend
}

TEST_F(Rs485Link, CorruptRepliesAreDroppedAndTheRequestIsRetried) {
  for (sim::CorruptKind kind : {sim::CorruptKind::EndMarker, sim::CorruptKind::Length}) {
    SCOPED_TRACE(kind == sim::CorruptKind::Length ? "length" : "end marker");
    sim::Rs485Line line;
    sim::FaultOptions faults;
    faults.corrupt_every = 2;  // replies 2, 4, ... are broken
    faults.corrupt_kind = kind;
    std::string error;
    ASSERT_TRUE(line.AddLogger(9, kBaud9600, {}, faults, error)) << error;
    ASSERT_TRUE(line.Start(error)) << error;
    Recorder recorder;
    TRS_Thread link(nullptr, kBaud9600, 0, TRSLinkTimes{400, 400}, line.SlavePath());
    recorder.Attach(link);
    const int slot = link.AddDevice(RSsettings{0, 9, kBaud9600, 10, 1});
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.CountValues(slot) >= 3; }));
    std::vector<Delivery> got = recorder.Values(slot);
    for (std::size_t i = 0; i < 3; ++i)  // polls 0, 2, 4 got through
      ExpectDelivered(got[i], line.ValuesAt(9, 2 * i), "after a corrupt reply");
    link.FGetNewValue = nullptr;
  }
}

TEST_F(Rs485Link, SilentLoggerTimesOutIsAskedAgainOnceAndRecovers) {
  sim::FaultOptions silent;
  silent.silent_after = 1;  // answers the first request only
  AddLogger(6, kBaud9600, silent);
  StartLine();
  OpenLink(kBaud9600, TRSLinkTimes{300, 300});
  const int slot = Add(6, kBaud9600, 20);
  ASSERT_TRUE(recorder_.WaitFor([&] { return line_.Requests(6) >= 4; }));
  // Poll ticks keep coming, but the request waits in the queue once only.
  EXPECT_LE(link_->QueuedCount(), 1);
  EXPECT_EQ(recorder_.CountValues(slot), 1u);
  line_.SetFaults(6, {});
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.CountValues(slot) >= 3; }));
}

TEST_F(Rs485Link, SilentProbeReportsTheConfigurationQueryError) {
  sim::FaultOptions silent;
  silent.silent_after = 1;  // the serial number only
  AddLogger(2, kBaud9600, silent);
  StartLine();
  OpenLink(kBaud9600, TRSLinkTimes{300, 300});
  link_->GetDeviceInf(0);
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.Errors() == 1; }));
  EXPECT_EQ(link_->ExceptionMsg(),
            "Ошибка соединения при запросе информации о конфигурации прибора");
  EXPECT_FALSE(link_->IsBusy());
  EXPECT_EQ(recorder_.Configs(), 0);
}

TEST_F(Rs485Link, AddDeviceRefusesDuplicateAddressAndForeignPort) {
  AddLogger(1, kBaud9600);
  StartLine();
  OpenLink(kBaud9600);
  EXPECT_EQ(Add(1, kBaud9600, kNoPolling), 1);
  EXPECT_EQ(Add(1, kBaud19200, kNoPolling), -1);
  EXPECT_EQ(link_->ExceptionMsg(), "Дублирование адреса");
  EXPECT_EQ(link_->AddDevice(RSsettings{kPort + 1, 2, kBaud9600, kNoPolling, 1}), -1);
  EXPECT_EQ(link_->ExceptionMsg(), "Ошибка номера порта");
  EXPECT_EQ(Add(2, kBaud9600, kNoPolling), 2);
  EXPECT_EQ(link_->CountOfDevice(), 3);
}

TEST_F(Rs485Link, PortThatCannotBeOpenedIsReportedAndClosingTwiceFails) {
  TPortTable::Shared().Load(home_.file("no-dev"));  // no pin file: COM5 is unknown
  OpenLink(kBaud9600);
  EXPECT_FALSE(link_->WaitForPort(std::chrono::seconds(20)));
  EXPECT_FALSE(link_->GetConnected());
  EXPECT_EQ(link_->PortState(), RS_PORT_LOST);  // and tried again later
  EXPECT_EQ(link_->ExceptionMsg(), "  Ошибка открытия порта");
  EXPECT_NE(link_->PortError().find("COM5"), std::string::npos) << link_->PortError();
  EXPECT_FALSE(link_->SetConnected(false));
  EXPECT_EQ(link_->ExceptionMsg(), "ClosePort=false Порт уже закрыт");
}

// Start-up replies lost: a logger that leaves the first two serial-number requests unanswered is
// asked again and reaches polling.
TEST_F(Rs485Link, LoggerIgnoringTheFirstTwoSerialRequestsReachesPolling) {
  AddLogger(3, kBaud9600, {}, "SN-777");
  StartLine();
  line_.IgnoreRequests(3, devices::kReqSerial, 2);
  OpenLink(kBaud9600, TRSLinkTimes{300, 300});
  link_->GetDeviceInf(0);
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.Configs() == 1; }));
  EXPECT_EQ(link_->DevInf().Serial.str(), "SN-777");
  EXPECT_EQ(recorder_.Errors(), 0);
  const int slot = Add(3, kBaud9600, 20);
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.CountValues(slot) >= 2; }));
}

// A logger that never answers: after the tries the failure is reported through FErrorReading,
// and the start-up keeps being retried until the logger answers.
TEST_F(Rs485Link, UnansweredStartUpIsReportedAndRetriedUntilTheLoggerAnswers) {
  AddLogger(4, kBaud9600, {}, "SN-4444");
  StartLine();
  line_.IgnoreRequests(4, devices::kReqSerial, 1000000);
  TRSLinkTimes times{200, 200};
  times.FStartupRetry = 100;
  OpenLink(kBaud9600, times);
  link_->GetDeviceInf(0);
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.Errors() >= 2; }));
  EXPECT_GE(line_.Requests(4), 6u);  // three tries per round
  EXPECT_EQ(recorder_.Configs(), 0);
  line_.IgnoreRequests(4, devices::kReqSerial, 0);
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.Configs() == 1; }));
  EXPECT_EQ(link_->DevInf().Serial.str(), "SN-4444");
}

// The far end hangs up (an adapter pulled): the link reports the lost port, closes it, reopens
// it under the same name when it is back, and every logger on the line is polled again.
TEST_F(Rs485Link, LostPortIsReopenedUnderTheSameNameAndPollingResumes) {
  AddLogger(1, kBaud9600);
  AddLogger(2, kBaud19200);
  StartLine();
  ASSERT_NO_FATAL_FAILURE(OpenOnLinkName());
  const int first = Add(1, kBaud9600, 20);
  const int second = Add(2, kBaud19200, 20);
  ASSERT_TRUE(recorder_.WaitFor(
      [&] { return recorder_.CountValues(first) >= 2 && recorder_.CountValues(second) >= 2; }));
  line_.HangUp();
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.SawState(RS_PORT_LOST); }));
  EXPECT_FALSE(link_->GetConnected());
  const int reopen_tries = link_->OpenCount();
  const std::size_t a = recorder_.CountValues(first), b = recorder_.CountValues(second);
  std::string error;
  ASSERT_TRUE(line_.ComeBack(error)) << error;
  ASSERT_TRUE(recorder_.WaitFor([&] {
    return recorder_.CountValues(first) >= a + 3 && recorder_.CountValues(second) >= b + 3;
  }));
  EXPECT_TRUE(link_->GetConnected());
  EXPECT_GT(link_->OpenCount(), reopen_tries);
  const std::vector<TRSPortState> states = recorder_.States();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), RS_PORT_OPEN);
}

// A reopen for a baud-rate change that fails stays pending: once the port can be opened again
// it is opened at the new rate, and the logger at that rate is polled.
TEST_F(Rs485Link, FailedReopenAfterABaudChangeStaysPendingUntilThePortOpensAtThatRate) {
  AddLogger(2, kBaud19200);
  StartLine();
  ASSERT_NO_FATAL_FAILURE(OpenOnLinkName());
  line_.HidePath();
  const int slot = Add(2, kBaud19200, 20);
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.SawState(RS_PORT_LOST); }));
  EXPECT_NE(link_->ExceptionMsg().find("Ошибка при смене скорости порта"), std::string::npos);
  line_.ShowPath();
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.CountValues(slot) >= 2; }));
  EXPECT_EQ(link_->PortBaudRate(), 19200);
  EXPECT_EQ(line_.Unheard(), 0u);
}

// Closing and opening by the owner: the reader closes the port, tells it, and reopens on request.
TEST_F(Rs485Link, OwnerClosesAndReopensThePort) {
  AddLogger(5, kBaud9600);
  StartLine();
  OpenLink(kBaud9600);
  ASSERT_TRUE(link_->GetConnected());
  EXPECT_FALSE(link_->SetConnected(true));
  EXPECT_EQ(link_->ExceptionMsg(), "Порт уже открыт");
  ASSERT_TRUE(link_->SetConnected(false));
  ASSERT_TRUE(recorder_.WaitFor([&] { return link_->PortState() == RS_PORT_CLOSED; }));
  EXPECT_FALSE(link_->GetConnected());
  const int slot = Add(5, kBaud9600, 20);  // waits in the queue
  ASSERT_TRUE(link_->SetConnected(true));
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.CountValues(slot) >= 1; }));
  EXPECT_TRUE(link_->GetConnected());
}

}  // namespace

// An adapter with a stable name: the port table offers it by its serial/by-id name; pulled
// out and plugged in again it comes back under another ttyUSB number behind the same name, and
// the line reopens it and polls again with nobody touching it.
TEST_F(Rs485Link, AdapterPluggedInAgainUnderAnotherNumberIsFoundByItsStableName) {
  namespace fs = std::filesystem;
  AddLogger(1, kBaud9600);
  std::string error;
  ASSERT_TRUE(line_.Start(error)) << error;
  const std::string dev = home_.file("dev");
  const std::string by_id = dev + "/serial/by-id";
  const std::string stable = by_id + "/usb-Sim_RS485_Adapter_A1B2-if00-port0";
  fs::create_directories(by_id);
  auto plug = [&](const std::string& tty) {
    fs::create_symlink(line_.SlavePath(), dev + "/" + tty);
    fs::create_symlink("../../" + tty, stable);
  };
  plug("ttyUSB0");
  TPortTable::Shared().Load(dev);
  const int com = TPortTable::Shared().NumberOf(stable);
  ASSERT_GT(com, 0);
  EXPECT_EQ(TPortTable::Shared().PathOf(com), stable);
  TRSLinkTimes times{300, 300};
  times.FReopenFirst = 20;
  times.FReopenMax = 80;
  link_ = std::make_unique<TRS_Thread>(nullptr, kBaud9600, static_cast<uint8_t>(com), times);
  recorder_.Attach(*link_);
  ASSERT_TRUE(link_->WaitForPort(std::chrono::seconds(20))) << link_->PortError();
  const int slot = link_->AddDevice(RSsettings{static_cast<uint8_t>(com), 1, kBaud9600, 20, 1});
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.CountValues(slot) >= 2; }));

  // Pulled out: the device and its stable name go away.
  line_.HangUp();
  fs::remove(stable);
  fs::remove(dev + "/ttyUSB0");
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.SawState(RS_PORT_LOST); }));
  const std::size_t before = recorder_.CountValues(slot);
  // Plugged in again: a new pseudo-terminal, now ttyUSB1, behind the same stable name.
  ASSERT_TRUE(line_.ComeBack(error)) << error;
  plug("ttyUSB1");
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.CountValues(slot) >= before + 3; }));
  EXPECT_TRUE(link_->GetConnected());
  EXPECT_EQ(recorder_.States().back(), RS_PORT_OPEN);
  // The table still gives the same number to the adapter under its new ttyUSB number.
  TPortTable::Shared().Load(dev);
  EXPECT_EQ(TPortTable::Shared().NumberOf(stable), com);
}
