// korvalis-cli probe and watch end to end: output, and exit codes for the failures a user
// meets (refused connection, silent logger, bad arguments, a download stopped by hand).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "CliRun.h"
#include "TempHome.h"
#include "tools/sim/TcpLoggerServer.h"

namespace {

// Each test starts a simulated TCP logger with serial 4242 and eight relays. Port 0 lets the
// system choose a free port, which is then read back to build the --tcp argument.
class CliLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::LoggerOptions logger;
    logger.serial = "4242";
    logger.relay_count = 8;
    server = std::make_unique<sim::TcpLoggerServer>(logger);
    std::string error;
    ASSERT_TRUE(server->Start(0, error)) << error;
    where = "--tcp 127.0.0.1:" + std::to_string(server->Port());
  }
  std::unique_ptr<sim::TcpLoggerServer> server;
  std::string where;
};

TEST_F(CliLinkTest, ProbePrintsSerialRelaysAndChannels) {
  const CliRun r = RunCli("probe " + where);
  EXPECT_EQ(r.code, 0) << r.out;
  // The spaced label checks the column alignment of probe's output as well as the value.
  EXPECT_NE(r.out.find("serial    4242"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("relays    8"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(sim::LoggerModel::ChannelName(1, 47)), std::string::npos) << r.out;
}

TEST_F(CliLinkTest, WatchPrintsOneJsonObjectPerPoll) {
  const CliRun r = RunCli("watch " + where + " --period 20 --count 3 --json");
  EXPECT_EQ(r.code, 0) << r.out;
  int lines = 0;
  // Counts the starts of poll objects. ++at steps past each match so the same one is not found
  // again.
  for (std::size_t at = 0; (at = r.out.find("{\"poll\":", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 3) << r.out;
  EXPECT_NE(r.out.find("\"relays\":[0,"), std::string::npos) << r.out;  // 8 relays listed
}

TEST_F(CliLinkTest, FailuresGiveAMessageAndAnExitCode) {
  sim::FaultOptions silent;
  silent.silent_after = 1;  // answers the serial number, then nothing
  sim::TcpLoggerServer mute(sim::LoggerOptions{}, silent);
  std::string error;
  ASSERT_TRUE(mute.Start(0, error)) << error;
  const std::string mute_at = "--tcp 127.0.0.1:" + std::to_string(mute.Port());
  // The port is read before reset(), because the server object is gone afterwards.
  const uint16_t closed = server->Port();
  server.reset();  // nobody listens on that port now

  struct Case {
    std::string args;
    int code;
    const char* says;
  };
  // Code 1 marks a failure met while talking to a logger. Code 2 marks a command line refused
  // before any connection: a missing port, one above 65535, no logger, an unknown option, a period
  // of 5, a count of 0 or a negative time-out.
  const Case cases[] = {
      {"probe --tcp 127.0.0.1:" + std::to_string(closed), 1, "connection refused"},
      {"probe " + mute_at + " --timeout 600", 1, "time-out"},
      {"probe --tcp 127.0.0.1", 2, "HOST:PORT"},
      {"probe --tcp 127.0.0.1:70000", 2, "HOST:PORT"},
      {"probe", 2, "no logger given"},
      {"probe " + mute_at + " --bogus", 2, "unknown option --bogus"},
      {"watch " + mute_at + " --period 5", 2, "--period"},
      {"watch " + mute_at + " --count 0", 2, "--count"},
      {"probe " + mute_at + " --timeout -3", 2, "--timeout"},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

// Ctrl-C or SIGTERM while a download waits for a logger that keeps building: the command stops
// at once with exit code 130 and says so.
TEST(CliStopSignals, AStoppedDownloadSaysSoAndExitsWith130) {
  testing_support::TempHome home;
  auto downloads = std::make_shared<sim::LoggerDownloads>();
  sim::DownloadSetup setup;
  setup.folder = home.path();
  setup.archive_bytes = 20000;
  std::string error;
  ASSERT_TRUE(downloads->Prepare(setup, error)) << error;
  sim::DownloadFaults building;
  // A million not-ready answers keep the logger reporting that the archive is still being built,
  // so the download waits for the whole test.
  building.not_ready = 1000000;
  downloads->SetFaults(building);
  sim::LoggerOptions logger;
  logger.downloads = downloads;
  sim::TcpLoggerServer server(logger);
  ASSERT_TRUE(server.Start(0, error)) << error;
  const std::string port = "127.0.0.1:" + std::to_string(server.Port());
  const std::string out_dir = home.file("out");
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    // Builds are counted per signal because one simulated logger serves both runs.
    const int builds_before = downloads->Builds();
    const std::string log = home.file("cli_" + std::to_string(sig) + ".txt");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child's stdout is opened on the log file and stderr is duplicated onto it, so the
    // message is captured whichever stream the program writes to.
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    const char* argv[] = {KORVALIS_CLI_PATH, "download", "--tcp", port.c_str(), "--archive",
                          "--out", out_dir.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, KORVALIS_CLI_PATH, &files, nullptr,
                          const_cast<char* const*>(argv), environ),
              0);
    posix_spawn_file_actions_destroy(&files);
    // The logger was asked to build the file: the command now waits on it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (downloads->Builds() == builds_before && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(downloads->Builds(), builds_before);
    ::kill(child, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The program must catch the signal and exit by itself. A process killed by the default
    // handler fails this check.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    // 130 is 128 + 2, the shell convention for SIGINT, and it is expected for SIGTERM as well.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    std::ifstream in(log);
    std::stringstream said;
    said << in.rdbuf();
    EXPECT_NE(said.str().find("korvalis-cli download: interrupted"), std::string::npos)
        << said.str();
  }
}

}  // namespace
