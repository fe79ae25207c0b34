// The Ethernet link against the simulated logger on loopback: start-up order, values,
// faults and reconnection. Time-outs are shortened; nothing here measures time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/TCPThread.h"
#include "devices/protocol_codes.h"
#include "platform/TimerService.h"
#include "tools/sim/TcpLoggerServer.h"

namespace {

using namespace std::chrono_literals;

TTcpLinkTimings FastTimings() {
  TTcpLinkTimings t;
  t.connect_timeout_ms = 1000;
  t.read_timeout_ms = 400;
  t.reconnect_delay_ms = 20;
  t.retry_wait_ms = 20;
  t.terminate_delay_ms = 20;
  t.resync_quiet_ms = 30;
  return t;
}

// Counts of what the link reported, with a way to wait for a condition on them.
struct Observed {
  std::mutex m;
  std::condition_variable cv;
  int serials = 0, settings = 0, values = 0, value_mismatches = 0, state_events = 0;
  int connected_events = 0, disconnected_events = 0;

  void Bump(const std::function<void()>& change) {
    {
      std::lock_guard lock(m);
      change();
    }
    cv.notify_all();
  }
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, limit, done);
  }
};

bool SameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

class TcpLinkTest : public ::testing::Test {
 protected:
  void StartServer(sim::FaultOptions faults = {}) {
    sim::LoggerOptions logger;
    logger.serial = "4242";
    logger.relay_count = 16;
    server = std::make_unique<sim::TcpLoggerServer>(logger, faults);
    std::string error;
    ASSERT_TRUE(server->Start(0, error)) << error;
  }

  // Binds the handlers the workspace binds: serial -> configuration, relay count -> polling.
  void Wire(TTCPThread& l, int32_t period = 20) {
    l.FonReadDeviceInfo = [this](TTCPThread* s) {
      seen.Bump([&] { ++seen.serials; });
      if (!s->HasChannSett()) s->SendState(devices::kReqConfig);
    };
    l.FonGetSettings = [this, period](TTCPThread* s) {
      seen.Bump([&] { ++seen.settings; });
      if (!s->ReadingTF()) s->StartReading(period);
    };
    l.FonGetNewValue = [this](TTCPThread* s) {
      // Same thread as the writer: the block may be read directly, as the workspace does.
      const auto ptr = s->Pointers();
      const auto expected = server->ValuesAt(server->PollsServed() - 1);
      bool same = true;
      for (int c = 0; c < kChannelCount; ++c) same &= SameValue((*ptr.channel_ptr)[c], expected.channels[c]);
      for (int r = 0; r < kRelayCount; ++r) same &= (*ptr.relay_ptr)[r] == expected.relays[r];
      for (int i = 0; i < kDigitalInCount; ++i) same &= (*ptr.di_in_ptr)[i] == expected.inputs[i];
      seen.Bump([&] {
        ++seen.values;
        if (!same) ++seen.value_mismatches;
      });
    };
    l.FonConnectionState = [this](TTCPThread* s) {
      const bool up = s->ConnectionTF();
      seen.Bump([&] { (up ? seen.connected_events : seen.disconnected_events)++; });
    };
  }

  std::unique_ptr<TTCPThread> MakeLink(bool restored = false, int32_t period = 20,
                                       const TTcpLinkTimings& timings = FastTimings(),
                                       TTcpReactor& reactor = TTcpReactor::Instance()) {
    const uint16_t port = server->Port();
    auto l = restored
                 ? std::make_unique<TTCPThread>(nullptr, true, port, "127.0.0.1", timings, reactor)
                 : std::make_unique<TTCPThread>(nullptr, port, "127.0.0.1", timings, reactor);
    Wire(*l, period);
    l->Start();
    return l;
  }

  int Values() {
    std::lock_guard lock(seen.m);
    return seen.values;
  }

  // The link must be destroyed before the server and the counters it reports into.
  void TearDown() override { link.reset(); }

  Observed seen;
  std::unique_ptr<sim::TcpLoggerServer> server;
  std::unique_ptr<TTcpReactor> own_reactor;  // outlives the link
  std::unique_ptr<TTCPThread> link;
};

TEST_F(TcpLinkTest, StartUpOrderThenValuesLandInTheBlock) {
  StartServer();
  link = MakeLink();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= 5; }));
  const auto log = server->RequestLog();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], 110);
  EXPECT_EQ(log[1], 20);
  EXPECT_EQ(log[2], 50);
  EXPECT_EQ(log[3], 10);
  std::lock_guard lock(seen.m);
  EXPECT_EQ(seen.value_mismatches, 0);
  EXPECT_EQ(seen.serials, 1);
  EXPECT_EQ(seen.connected_events, 1);
  EXPECT_EQ(link->Serial(), "4242");
  EXPECT_EQ(link->DeviceInf().Serial.str(), "4242");
  EXPECT_EQ(link->CountDiscreteOut(), 16);
  EXPECT_TRUE(link->HasChannSett());
  EXPECT_TRUE(link->ReadingTF());
  const auto sett = link->CopyChannelSettings();
  EXPECT_EQ(sett[3].name_of_channel.utf8(), sim::LoggerModel::ChannelName(1, 3));
  EXPECT_EQ(sett[3].unit_of_measure.utf8(), sim::LoggerModel::ChannelUnit(1, 3));
}

TEST_F(TcpLinkTest, PollingNeverQueuesTheValueRequestTwice) {
  sim::FaultOptions slow;
  slow.delay_ms = 60;  // many period ticks per exchange
  StartServer(slow);
  link = MakeLink(false, 2);
  int checks = 0;
  while (Values() < 4 && checks < 20000) {
    const std::string queued = link->QueuedStates();
    EXPECT_TRUE(queued.empty() || queued == "10;") << queued;
    ++checks;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GE(Values(), 4);
}

TEST_F(TcpLinkTest, ReconnectsAfterTheLoggerDropsTheConnection) {
  sim::FaultOptions faults;
  faults.drop_after = 6;
  StartServer(faults);
  link = MakeLink();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= 10; }));
  EXPECT_GE(server->Connections(), 2u);
  std::lock_guard lock(seen.m);
  EXPECT_GE(seen.serials, 2);  // the serial is read again after each re-creation
  EXPECT_EQ(seen.value_mismatches, 0);
}

// A restored link gets a bounded read time-out, so a logger that keeps the connection but
// stops answering ends in reconnection.
TEST_F(TcpLinkTest, RestoredLinkRecoversFromASilentLogger) {
  sim::FaultOptions faults;
  faults.silent_after = 5;
  StartServer(faults);
  // Read before the link starts: once started, a quick logger can have it polling at 20 ms
  // before the test thread looks.
  link = std::make_unique<TTCPThread>(nullptr, true, server->Port(), "127.0.0.1", FastTimings(),
                                      TTcpReactor::Instance());
  Wire(*link, 20);
  EXPECT_EQ(link->ReadTimeout(), 2000u);  // twice the default period of 1000 ms
  link->Start();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= 6; }));
  EXPECT_EQ(link->ReadTimeout(), 400u);   // polling every 20 ms: the floor
  EXPECT_GE(server->Connections(), 2u);
}

// The first packet of the first configuration image arrives damaged: the rest of that image is
// not applied (it would put other channels' records under the channel numbers), the image is
// asked for again, and the whole one is applied.
TEST_F(TcpLinkTest, DamagedConfigurationPacketIsAskedForAgain) {
  sim::FaultOptions faults;
  faults.corrupt_every = 2;  // reply 2 is the configuration series
  StartServer(faults);
  link = MakeLink();
  for (int i = 0; i < 4000 && !link->HasChannSett(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(link->HasChannSett());
  const auto log = server->RequestLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1], 20);
  EXPECT_EQ(log[2], 20);
  const auto sett = link->CopyChannelSettings();
  for (int c = 0; c < kChannelCount; ++c) {
    EXPECT_EQ(sett[c].chan_id, c);
    EXPECT_EQ(sett[c].name_of_channel.utf8(), sim::LoggerModel::ChannelName(1, c).substr(0, 25)) << c;
    EXPECT_EQ(sett[c].unit_of_measure.utf8(), sim::LoggerModel::ChannelUnit(1, c)) << c;
  }
}

class TcpLinkFaultTest : public TcpLinkTest,
                         public ::testing::WithParamInterface<sim::FaultOptions> {};

TEST_P(TcpLinkFaultTest, ValuesKeepComingOverOneConnection) {
  StartServer(GetParam());
  link = MakeLink();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= 8; }));
  EXPECT_EQ(server->Connections(), 1u);
  std::lock_guard lock(seen.m);
  EXPECT_EQ(seen.value_mismatches, 0);
}

sim::FaultOptions Corrupt(sim::CorruptKind kind) {
  sim::FaultOptions f;
  f.corrupt_every = 4;
  f.corrupt_kind = kind;
  return f;
}
sim::FaultOptions Dribble() {
  sim::FaultOptions f;
  f.dribble_ms = 0;
  return f;
}
// Frames nobody asked for around every second reply: never read as the next reply, so the
// link never runs one reply behind.
sim::FaultOptions Unasked() {
  sim::FaultOptions f;
  f.unasked_every = 2;
  return f;
}

INSTANTIATE_TEST_SUITE_P(Faults, TcpLinkFaultTest,
                         ::testing::Values(Corrupt(sim::CorruptKind::EndMarker),
                                           Corrupt(sim::CorruptKind::Length), Dribble(),
                                           Unasked()));

// Start-up with a logger that misses requests: a short answer time-out, a long read time-out,
// so that asking again on the same connection is told apart from reconnecting.
TTcpLinkTimings StartUpTimings() {
  TTcpLinkTimings t = FastTimings();
  t.read_timeout_ms = 5000;
  t.answer_timeout_ms = 250;  // well above a loaded machine's reply time
  return t;
}

TEST_F(TcpLinkTest, UnansweredStartUpRequestsAreAskedAgainOnTheSameConnection) {
  const uint8_t codes[] = {110, 20, 50};
  for (uint8_t code : codes) {
    SCOPED_TRACE(int(code));
    link.reset();
    seen.Bump([&] { seen.values = seen.serials = seen.settings = 0; });
    sim::FaultOptions faults;
    faults.ignore_code = code;
    faults.ignore_count = 2;
    StartServer(faults);
    link = MakeLink(false, 20, StartUpTimings());
    ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= 3; }));
    EXPECT_EQ(server->Connections(), 1u);
    const auto log = server->RequestLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), code), 3);
    std::lock_guard lock(seen.m);
    EXPECT_EQ(seen.value_mismatches, 0);
  }
}

// A logger that never answers the relay count: after the last try the link says so, drops
// the connection and starts again from the serial number on a new one.
TEST_F(TcpLinkTest, StartUpRequestNeverAnsweredIsReportedAndTheLinkReconnects) {
  sim::FaultOptions faults;
  faults.ignore_code = devices::kReqDeviceInfo;
  faults.ignore_count = 1 << 20;
  StartServer(faults);
  std::mutex m;
  std::string reported;
  link = MakeLink(false, 20, StartUpTimings());
  link->FonConnectionState = [&](TTCPThread* s) {
    if (s->ConnectionTF()) return;
    std::lock_guard lock(m);
    reported = s->ExceptionMsg();
    seen.Bump([&] { ++seen.disconnected_events; });
  };
  ASSERT_TRUE(seen.WaitFor([&] { return seen.disconnected_events >= 1 && seen.serials >= 2; }));
  EXPECT_GE(server->Connections(), 2u);
  {
    std::lock_guard lock(m);
    EXPECT_NE(reported.find("50"), std::string::npos) << reported;
  }
  const auto log = server->RequestLog();
  const auto first_serial_again = std::find(log.begin() + 1, log.end(), 110);
  ASSERT_NE(first_serial_again, log.end());
  EXPECT_EQ(std::count(log.begin(), first_serial_again, 50), 1 + kStartUpRetries);
  link.reset();
}

// Every configuration image comes damaged: after the last try the link goes on with the relay
// count, and polling runs with the channel settings the link had.
TEST_F(TcpLinkTest, ConfigurationThatNeverArrivesWholeDoesNotStopPolling) {
  sim::FaultOptions faults;
  faults.corrupt_request = devices::kReqConfig;
  faults.corrupt_every = 1;
  StartServer(faults);
  link = MakeLink();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= 3; }));
  EXPECT_FALSE(link->HasChannSett());
  const auto log = server->RequestLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), 20), 1 + kStartUpRetries);
  EXPECT_EQ(server->Connections(), 1u);
  EXPECT_EQ(link->CopyChannelSettings()[5].name_of_channel.utf8(),
            DefaultChannelSettings(5).name_of_channel.utf8());
}

// A logger that sends a configuration packet twice: the copy is ignored, no record shifts.
TEST_F(TcpLinkTest, RepeatedConfigurationPacketIsTakenOnce) {
  for (int repeated : {2, 1, 8}) {
    SCOPED_TRACE(repeated);
    link.reset();
    sim::FaultOptions faults;
    faults.repeat_config_packet = repeated;
    StartServer(faults);
    link = MakeLink();
    for (int i = 0; i < 4000 && !link->HasChannSett(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(link->HasChannSett());
    const auto sett = link->CopyChannelSettings();
    for (int c = 0; c < kChannelCount; ++c) {
      EXPECT_EQ(sett[c].chan_id, c);
      EXPECT_EQ(sett[c].name_of_channel.utf8(), sim::LoggerModel::ChannelName(1, c).substr(0, 25))
          << c;
    }
    const auto log = server->RequestLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), 20), 1);
  }
}

// The loss of the connection and its recovery are both raised, even when the first
// reconnection succeeds.
TEST_F(TcpLinkTest, LossAndRecoveryAreRaisedAtOnce) {
  StartServer();
  link = MakeLink();
  std::mutex m;
  std::string why;
  link->FonConnectionState = [&](TTCPThread* s) {
    const bool up = s->ConnectionTF();
    if (!up) {
      std::lock_guard lock(m);
      why = s->ExceptionMsg();
    }
    seen.Bump([&] { (up ? seen.connected_events : seen.disconnected_events)++; });
  };
  ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= 2; }));
  server->DropConnection();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.disconnected_events >= 1; }));
  {
    // The loss says why, not only that the worker ended.
    std::lock_guard lock(m);
    // The peer's close shows as "Reading failed: connection closed by the peer", or as a
    // reset when the close crossed a request.
    EXPECT_TRUE(why.rfind("Reading failed: ", 0) == 0 || why.rfind("Writing failed: ", 0) == 0)
        << why;
  }
  ASSERT_TRUE(seen.WaitFor([&] { return seen.connected_events >= 2; }));
  const int before = Values();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= before + 2; }));
  EXPECT_EQ(server->Connections(), 2u);
}

// Nothing of the link runs on the timer thread: with that thread held up, a lost connection
// is still re-created.
TEST_F(TcpLinkTest, ReconnectsWhileTheTimerThreadIsHeldUp) {
  StartServer();
  link = MakeLink();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= 2; }));
  std::mutex m;
  std::condition_variable cv;
  bool held = false, release = false;
  auto& timers = platform::TimerService::Instance();
  const platform::TimerId blocker =
      timers.StartTimer(1, platform::TimerKind::OneShot, [&](platform::TimerId, uintptr_t) {
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait_for(lock, 30s, [&] { return release; });
      });
  ASSERT_NE(blocker, 0u);
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return held; }));
  }
  server->DropConnection();
  const bool recovered = seen.WaitFor([&] { return seen.connected_events >= 2; });
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  timers.StopTimer(blocker);
  EXPECT_TRUE(recovered);
}

// A handler on the reactor thread calls into its link while the user-interface thread is in
// SetNewConnSettings or in the destructor: neither waits for the reactor while holding a lock
// the handler takes.
TEST_F(TcpLinkTest, HandlerCallsIntoTheLinkWhileSettingsChangeOrTheLinkIsDestroyed) {
  StartServer();
  own_reactor = std::make_unique<TTcpReactor>();
  TTcpReactor& reactor = *own_reactor;
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destructor" : "SetNewConnSettings");
    seen.Bump([&] { seen.values = 0; });
    link = MakeLink(false, 20, FastTimings(), reactor);
    ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= 2; }));
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, go = false, done = false, waited_out = false;
    std::atomic<bool> armed{true};
    std::string host;
    link->FonGetNewValue = [&](TTCPThread* s) {
      if (!armed.exchange(false)) return;
      std::unique_lock lock(m);
      entered = true;
      cv.notify_all();
      // Bounded, so that a link that waits for this handler fails the test instead of hanging.
      waited_out = !cv.wait_for(lock, 10s, [&] { return go; });
      lock.unlock();
      if (!waited_out) {
        host = s->Host() + ":" + std::to_string(s->Port());
        s->SetgConnectionTF(true);
        s->TerminateThread();
      }
      lock.lock();
      done = true;
      cv.notify_all();
    };
    {
      std::unique_lock lock(m);
      ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return entered; }));
    }
    auto release = [&] {
      std::lock_guard lock(m);
      go = true;
      cv.notify_all();
    };
    if (destroy) {
      // The hook runs when the destructor is about to wait for the reactor.
      reactor.SetDetachHook(release);
      link.reset();
      reactor.SetDetachHook(nullptr);
    } else {
      link->SetNewConnSettings("127.0.0.1", server->Port());
      release();
    }
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return done; }));
    EXPECT_FALSE(waited_out);
    EXPECT_EQ(host, "127.0.0.1:" + std::to_string(server->Port()));
    lock.unlock();
    link.reset();
  }
}

TEST_F(TcpLinkTest, RefusedConnectionIsReportedAndRetriedUntilTheLoggerAppears) {
  StartServer();
  const uint16_t port = server->Port();
  server.reset();  // nobody listens there now
  link = std::make_unique<TTCPThread>(nullptr, port, "127.0.0.1", FastTimings());
  Wire(*link);
  link->Start();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.disconnected_events >= 2; }));
  EXPECT_FALSE(link->ConnectionTF());
  link->SendState(devices::kReqValues);  // dropped while disconnected
  sim::LoggerOptions logger;
  logger.serial = "77";
  auto late = std::make_unique<sim::TcpLoggerServer>(logger);
  std::string error;
  ASSERT_TRUE(late->Start(port, error)) << error;
  ASSERT_TRUE(seen.WaitFor([&] { return seen.serials >= 1; }));
  EXPECT_EQ(link->Serial(), "77");
  link.reset();
  EXPECT_NE(late->RequestLog().front(), 10);
}

TEST_F(TcpLinkTest, NewSettingsSwitchToAnotherLogger) {
  StartServer();
  link = MakeLink();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= 2; }));
  sim::LoggerOptions other;
  other.serial = "9999";
  sim::TcpLoggerServer second(other);
  std::string error;
  ASSERT_TRUE(second.Start(0, error)) << error;
  link->SetNewConnSettings("127.0.0.1", second.Port());
  EXPECT_FALSE(link->ReadingTF());
  ASSERT_TRUE(seen.WaitFor([&] { return link->Serial() == "9999"; }));
  EXPECT_EQ(link->Port(), second.Port());
  link.reset();
}

// New settings arriving while the reconnect and retry timers of a logger that keeps dropping
// the connection are pending or running: the link never hangs and ends on the last logger,
// which it then polls without a stray re-creation tearing it down again.
TEST_F(TcpLinkTest, NewSettingsAmidReconnectsEndOnTheLastLogger) {
  sim::FaultOptions flaky;
  flaky.drop_after = 2;
  StartServer(flaky);
  link = MakeLink(true, 5);
  sim::LoggerOptions other;
  other.serial = "7777";
  sim::TcpLoggerServer second(other, flaky);
  std::string error;
  ASSERT_TRUE(second.Start(0, error)) << error;
  for (int round = 0; round < 16; ++round) {
    link->SetNewConnSettings("127.0.0.1", round % 2 ? server->Port() : second.Port());
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 5 * 6));
  }
  sim::LoggerOptions last;
  last.serial = "8888";
  sim::TcpLoggerServer steady(last);
  ASSERT_TRUE(steady.Start(0, error)) << error;
  link->SetNewConnSettings("127.0.0.1", steady.Port());
  ASSERT_TRUE(seen.WaitFor([&] { return link->Serial() == "8888"; }));
  // The channel settings are already known, so the handlers do not start polling by
  // themselves (as for any settings change); the caller does.
  link->StartReading(5);
  const int before = Values();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= before + 10; }));
  EXPECT_EQ(link->Serial(), "8888");
  EXPECT_EQ(steady.Port(), link->Port());
  link.reset();
}

TEST_F(TcpLinkTest, ManualDisconnectAndConnect) {
  StartServer();
  link = MakeLink();
  ASSERT_TRUE(seen.WaitFor([&] { return seen.values >= 2; }));
  link->SetgConnectionTF(false);
  EXPECT_FALSE(link->ReadingTF());
  ASSERT_TRUE(seen.WaitFor([&] { return seen.disconnected_events >= 1; }));
  EXPECT_FALSE(link->ConnectionTF());
  link->SetgConnectionTF(true);
  ASSERT_TRUE(seen.WaitFor([&] { return seen.connected_events >= 2; }));
  EXPECT_TRUE(link->ConnectionTF());
}

// Links destroyed in every phase: connecting, reading, waiting for a reconnection.
TEST_F(TcpLinkTest, DestroyedInAnyPhaseWithoutHangingOrRacing) {
  sim::FaultOptions faults;
  faults.drop_after = 3;
  faults.delay_ms = 5;
  StartServer(faults);
  for (int round = 0; round < 12; ++round) {
    auto l = MakeLink(round % 2 == 1, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 7));
  }
  SUCCEED();
}

}  // namespace

// Many loggers started at once: their connects finish on their own threads at about the same
// moment and every link must still get through its start-up to polling on the one reactor.
TEST(TcpLinkMany, EveryLinkStartedAtOnceReachesPolling) {
  constexpr int kLoggers = 24;
  std::vector<std::unique_ptr<sim::TcpLoggerServer>> servers;
  for (int i = 0; i < kLoggers; ++i) {
    sim::LoggerOptions logger;
    logger.serial = std::to_string(5000 + i);
    servers.push_back(std::make_unique<sim::TcpLoggerServer>(logger, sim::FaultOptions{}));
    std::string error;
    ASSERT_TRUE(servers.back()->Start(0, error)) << error;
  }
  std::vector<std::atomic<int>> values(kLoggers);
  std::vector<std::unique_ptr<TTCPThread>> links;
  for (int i = 0; i < kLoggers; ++i) {
    auto l = std::make_unique<TTCPThread>(nullptr, true, servers[i]->Port(), "127.0.0.1",
                                          FastTimings());
    l->FonReadDeviceInfo = [](TTCPThread* s) { s->SendState(devices::kReqConfig); };
    l->FonGetSettings = [](TTCPThread* s) {
      if (!s->ReadingTF()) s->StartReading(10);
    };
    l->FonGetNewValue = [&values, i](TTCPThread*) { ++values[i]; };
    links.push_back(std::move(l));
  }
  for (auto& l : links) l->Start();
  const auto until = std::chrono::steady_clock::now() + 30s;
  auto all_polling = [&] {
    for (auto& v : values)
      if (v.load() < 3) return false;
    return true;
  };
  while (!all_polling() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  for (int i = 0; i < kLoggers; ++i) {
    EXPECT_GE(values[i].load(), 3) << "logger " << i;
    EXPECT_EQ(links[i]->Serial(), std::to_string(5000 + i));
  }
  links.clear();  // before the servers and the counters
}
