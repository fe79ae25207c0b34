// The RS-485 link against simulated loggers on a pseudo-terminal line.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "TempHome.h"
#include "devices/PortTable.h"
#include "devices/RSThread.h"
#include "platform/Cp1251.h"
#include "tools/sim/Rs485Line.h"

namespace {

constexpr uint8_t kPort = 5;
constexpr uint8_t kBaud9600 = 3;
constexpr uint8_t kBaud19200 = 4;
constexpr int32_t kNoPolling = 1000000;  // only the value request AddDevice queues

// What one FGetNewValue delivered.
struct Delivery {
  QueueCommand command{};
  std::string serial;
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
  }

  // Waits until `done` holds; the 20 s bound only keeps a broken link from hanging the run.
  template <typename Pred>
  static bool WaitFor(Pred done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Value deliveries of one slot, in order.
  std::vector<Delivery> Values(int slot) {
    std::lock_guard lock(mutex_);
    std::vector<Delivery> out;
    for (const Delivery& d : deliveries_)
      if (d.command.Index == slot && d.command.Command == 10) out.push_back(d);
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

 private:
  std::mutex mutex_;
  std::vector<Delivery> deliveries_;
  int configs_ = 0;
  int errors_ = 0;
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
  void OpenLink(uint8_t baud, TRSLinkTimes times = {}) {
    link_ = std::make_unique<TRS_Thread>(nullptr, baud, kPort, times);
    recorder_.Attach(*link_);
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
  EXPECT_FALSE(link_->GetConnected());
  EXPECT_EQ(link_->ExceptionMsg(), "  Ошибка открытия порта");
  EXPECT_NE(link_->PortError().find("COM5"), std::string::npos) << link_->PortError();
  EXPECT_FALSE(link_->SetConnected(false));
  EXPECT_EQ(link_->ExceptionMsg(), "ClosePort=false Порт уже закрыт");
}

}  // namespace
