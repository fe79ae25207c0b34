// korvalis-cli probe and watch end to end: output, and exit codes for the failures a user
// meets (refused connection, silent logger, bad arguments).
#include <gtest/gtest.h>

#include <string>

#include "CliRun.h"
#include "tools/sim/TcpLoggerServer.h"

namespace {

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
  EXPECT_NE(r.out.find("serial    4242"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("relays    8"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(sim::LoggerModel::ChannelName(1, 47)), std::string::npos) << r.out;
}

TEST_F(CliLinkTest, WatchPrintsOneJsonObjectPerPoll) {
  const CliRun r = RunCli("watch " + where + " --period 20 --count 3 --json");
  EXPECT_EQ(r.code, 0) << r.out;
  int lines = 0;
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
  const uint16_t closed = server->Port();
  server.reset();  // nobody listens on that port now

  struct Case {
    std::string args;
    int code;
    const char* says;
  };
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

}  // namespace
