// korvalis-cli record against the logger simulator, Ethernet and an RS-485 pseudo-terminal
// line in one run: the recordings read back with korvalis-cli hold the values the simulator
// sent, in order and never repeated, a gap where a logger went silent, a new revision after
// its configuration changed; a recorder killed with SIGKILL leaves files that open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>

#include "RecorderTestUtil.h"
#include "TempHome.h"
#include "platform/DateTime.h"
#include "tools/sim/Rs485Line.h"
#include "tools/sim/TcpLoggerServer.h"

// environ is passed to posix_spawn so that the child inherits the test's environment.
extern char** environ;

using namespace recorder_test;

namespace {

// korvalis-cli record running in the background, its stderr kept in a file.
class RecordProcess {
 public:
  // argv points into the strings of all, which stay alive until posix_spawn has used them.
  RecordProcess(const std::vector<std::string>& args, const std::string& err_path)
      : err_path_(err_path) {
    std::vector<std::string> all = {KORVALIS_CLI_PATH, "record"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout goes to /dev/null and stderr to err_path, truncated first, so Stderr shows only this
    // run's messages.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed spawn leaves pid_ at -1, which running() reports and StopWith turns into -1.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // A process still running at destruction is killed with SIGKILL and reaped, so a failing test
  // leaves no recorder running.
  ~RecordProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Sends `signal` and waits: the exit code, or 128 + the signal that ended it.
  int StopWith(int signal) {
    // Returns -1 when there is no process, either because the spawn failed or because the process
    // was already stopped.
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // pid_ is cleared so the destructor does not signal a pid that has already been reaped.
    pid_ = -1;
    // For example, a clean exit gives 0, and a process ended by SIGKILL gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Stderr() const { return testing_support::ReadFile(err_path_); }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  std::string err_path_;
};

// Each recorded value is a value the logger sent, in the order sent, none twice: recorded[i]
// equals sent(k_i) for rising k_i. Returns the number matched.
template <typename Sent>
std::size_t MatchSent(const std::vector<Sample>& recorded, Sent sent, uint64_t served,
                      int decimals) {
  // The tolerance is half a unit of the last decimal plus a little slack; with 1 decimal it is
  // 0.05 + 1e-9, so a recorded 2.3 matches a sent 2.34 but not a sent 2.36.
  const double tolerance = 0.5 * std::pow(10.0, -decimals) + 1e-9;
  uint64_t k = 0;
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    while (k < served && std::fabs(sent(k) - recorded[i].value) > tolerance) ++k;
    // For example, recorded 0.1 and 0.3 against sent 0.1, 0.2 and 0.3 match both values; recorded
    // 0.3 then 0.1 match only the first, and the function returns 1.
    if (k >= served) return i;
    ++k;
  }
  return recorded.size();
}

// Reads the channel's decimals from the JSON of a one-line table, or gives 0 when the output is
// not JSON.
int Decimals(const std::string& file, int chan) {
  const CliRun r =
      RunCli("table '" + file + "' --json --lines 1 --channels " + std::to_string(chan));
  const auto j = nlohmann::json::parse(r.out, nullptr, false);
  return j.is_discarded() ? 0 : j["channels"][0].value("decimals", 0);
}

class RecordCliTest : public ::testing::Test {
 protected:
  // Starts two simulated loggers: serial 4242 with 8 relays, served over TCP on a port the system
  // picks (port 0), and serial 5151 at address 4 on an RS-485 pseudo-terminal line.
  void SetUp() override {
    sim::LoggerOptions logger;
    logger.serial = "4242";
    logger.relay_count = 8;
    tcp = std::make_unique<sim::TcpLoggerServer>(logger);
    std::string error;
    ASSERT_TRUE(tcp->Start(0, error)) << error;
    sim::LoggerOptions rs;
    rs.serial = "5151";
    rs.flavor = sim::LinkFlavor::Rs485;
    ASSERT_TRUE(line.AddLogger(4, 4, rs, {}, error)) << error;  // 19200 baud
    ASSERT_TRUE(line.Start(error)) << error;
  }
  // Recordings go into rec under the temporary home, with one folder per logger serial.
  std::string Out() const { return home.file("rec"); }
  std::vector<std::string> TcpArgs() const {
    return {"--tcp", "127.0.0.1:" + std::to_string(tcp->Port())};
  }

  testing_support::TempHome home;
  std::unique_ptr<sim::TcpLoggerServer> tcp;
  sim::Rs485Line line;
};

TEST_F(RecordCliTest, ValuesGapsAndANewRevisionFromEthernetAndRs485) {
  auto args = TcpArgs();
  // The empty string after --serial keeps a slot for the pseudo-terminal path; TcpArgs fills
  // indexes 0 and 1, so the slot is args[3].
  for (const char* a : {"--serial", "", "--baud", "19200", "--address", "4", "--period", "100",
                        "--timeout", "1000"})
    args.push_back(a);
  args[3] = line.SlavePath();
  args.insert(args.end(), {"--out", Out()});
  RecordProcess rec(args, home.file("record.err"));
  ASSERT_TRUE(rec.running());
  // Both links must have delivered polls before the faults start; the bounds are long so that slow
  // machines still pass.
  ASSERT_TRUE(WaitFor([&] { return tcp->PollsServed() >= 20 && line.PollsServed(4) >= 5; }, 20000))
      << rec.Stderr();
  // The Ethernet logger goes silent: the link gives it up and reconnects until it answers.
  sim::FaultOptions silent;
  silent.silent_after = 1;
  tcp->SetFaults(silent);
  const uint64_t before_silence = tcp->PollsServed();
  // The 2.5 s of silence outlasts the 1000 ms --timeout, so the recorder reports the connection as
  // lost and reconnects.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  tcp->SetFaults({});
  ASSERT_TRUE(WaitFor([&] { return tcp->PollsServed() >= before_silence + 20; }, 20000))
      << rec.Stderr();
  // Its configuration is changed; the link reads it again when it reconnects.
  tcp->Reconfigure(2);
  // Dropping the connection forces a reconnect, and the recorder reads configuration 2 during that
  // reconnect.
  tcp->DropConnection();
  const uint64_t before_change = tcp->PollsServed();
  ASSERT_TRUE(WaitFor([&] { return tcp->PollsServed() >= before_change + 20; }, 20000))
      << rec.Stderr();
  // SIGTERM must end the recorder cleanly, with exit code 0.
  EXPECT_EQ(rec.StopWith(SIGTERM), 0) << rec.Stderr();
  const std::string err = rec.Stderr();
  EXPECT_NE(err.find("connection lost"), std::string::npos) << err;
  EXPECT_NE(err.find("connected again"), std::string::npos) << err;

  const auto tcp_files = RecordFiles(Out() + "/4242");
  // The TCP logger has exactly one analog file, so the gap and the revision change both sit inside
  // it.
  ASSERT_EQ(tcp_files.size(), 1u) << err;
  const auto values = Recorded(tcp_files[0], 1);
  ASSERT_GE(values.size(), 40u);
  // MatchSent returning the full size means every recorded value was a served value, in order and
  // never repeated.
  EXPECT_EQ(MatchSent(
                values, [&](uint64_t k) { return tcp->ValuesAt(k).channels[0]; },
                tcp->PollsServed(), Decimals(tcp_files[0], 1)),
            values.size());
  bool gap = false;
  for (std::size_t i = 1; i < values.size(); ++i)
    gap = gap || values[i].ms - values[i - 1].ms >= 1000;
  EXPECT_TRUE(gap);
  const CliRun info = RunCli("info '" + tcp_files[0] + "'");
  // The info output names each revision with its first channel's name as the simulator gives it
  // for that configuration.
  EXPECT_NE(info.out.find("rev 1: name \"" + sim::LoggerModel::ChannelName(1, 0)),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("rev 2: name \"" + sim::LoggerModel::ChannelName(2, 0)),
            std::string::npos)
      << info.out;
  // Relays and inputs of the Ethernet logger: 8 relays, then the 12 inputs.
  const auto discrete = RecordFiles(Out() + "/4242", true);
  ASSERT_EQ(discrete.size(), 1u);
  const std::string discrete_info = RunCli("info '" + discrete[0] + "'").out;
  // With 8 relays there is a channel 8 and no channel 9, and channel 44 is the last input.
  EXPECT_NE(discrete_info.find("channel 8,"), std::string::npos) << discrete_info;
  EXPECT_EQ(discrete_info.find("channel 9,"), std::string::npos) << discrete_info;
  EXPECT_NE(discrete_info.find("channel 44,"), std::string::npos) << discrete_info;

  const auto rs_files = RecordFiles(Out() + "/5151");
  ASSERT_EQ(rs_files.size(), 1u) << err;
  const auto rs_values = Recorded(rs_files[0], 1);
  // The RS-485 logger serves fewer polls than the TCP one, so fewer values are required.
  ASSERT_GE(rs_values.size(), 5u);
  EXPECT_EQ(MatchSent(
                rs_values, [&](uint64_t k) { return line.ValuesAt(4, k).channels[0]; },
                line.PollsServed(4), Decimals(rs_files[0], 1)),
            rs_values.size());
}

TEST_F(RecordCliTest, AfterSigkillTheFileOpensWithWhatWasCommitted) {
  auto args = TcpArgs();
  args.insert(args.end(), {"--period", "100", "--out", Out()});
  RecordProcess rec(args, home.file("record.err"));
  ASSERT_TRUE(WaitFor([&] { return tcp->PollsServed() >= 30; }, 20000)) << rec.Stderr();
  // Everything served by now is committed within the next second.
  const uint64_t served = tcp->PollsServed();
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  EXPECT_EQ(rec.StopWith(SIGKILL), 128 + SIGKILL);
  const auto files = RecordFiles(Out() + "/4242");
  ASSERT_EQ(files.size(), 1u);
  // An exit code of 0 from info shows that the killed recorder left a file that opens.
  EXPECT_EQ(RunCli("info '" + files[0] + "'").code, 0);
  const auto values = Recorded(files[0], 1);
  // The file must hold at least as many values as polls served before the wait.
  EXPECT_GE(values.size(), served);
  EXPECT_EQ(MatchSent(
                values, [&](uint64_t k) { return tcp->ValuesAt(k).channels[0]; },
                tcp->PollsServed(), Decimals(files[0], 1)),
            values.size());
}

TEST_F(RecordCliTest, BadArgumentsAreRefusedWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Each case must exit with code 2 and print its quoted text.
  const Case cases[] = {
      {{}, "no logger given"},
      {{"--baud", "19200", "--tcp", "127.0.0.1:1"}, "--baud belongs after the --serial"},
      {{"--tcp", "127.0.0.1:1", "--bogus", "1"}, "unknown option --bogus"},
      {{"--tcp", "127.0.0.1:1", "--seconds", "0"}, "bad --seconds"},
      {{"--tcp", "127.0.0.1:1", "--period", "5"}, "bad --period"},
      {{"--serial", "COM3", "--address", "1", "--serial", "COM3", "--address", "2"},
       "one logger per serial port"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += " " + a;
    const CliRun r = RunCli("record" + joined);
    EXPECT_EQ(r.code, 2) << joined << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << joined << "\n" << r.out;
  }
  // --help exits 0 and mentions each of the main options.
  const CliRun help = RunCli("record --help");
  EXPECT_EQ(help.code, 0);
  for (const char* option : {"--tcp", "--serial", "--baud", "--address", "--out", "--seconds"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
}

}  // namespace
