// korvalis-cli probe and watch over a serial port: a simulated RS-485 line on a
// pseudo-terminal, reached by its device path or by a COM number pinned in the port file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CliRun.h"
#include "TempHome.h"
#include "tools/sim/Rs485Line.h"

namespace {

class CliSerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::LoggerOptions logger;
    logger.serial = "5151";
    std::string error;
    ASSERT_TRUE(line.AddLogger(4, 4, logger, {}, error)) << error;  // 19200 baud
    ASSERT_TRUE(line.Start(error)) << error;
    std::filesystem::create_directories(home.file("settings"));
    testing_support::WriteFile(home.file("settings/com_ports.ini"),
                               "COM3 = " + line.SlavePath() + "\n");
  }
  testing_support::TempHome home;  // the tool reads its port file from here
  sim::Rs485Line line;
};

TEST_F(CliSerialTest, ProbeByPinnedComNumberAndWatchByDevicePath) {
  CliRun r = RunCli("probe --serial COM3 --baud 19200 --address 4");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("serial    5151"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(sim::LoggerModel::ChannelName(1, 47)), std::string::npos) << r.out;

  r = RunCli("watch --serial " + line.SlavePath() + " --baud 19200 --address 4 --period 20 " +
             "--count 3 --json");
  EXPECT_EQ(r.code, 0) << r.out;
  int lines = 0;
  for (std::size_t at = 0; (at = r.out.find("{\"poll\":", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 3) << r.out;
}

TEST_F(CliSerialTest, FailuresGiveAMessageAndAnExitCode) {
  struct Case {
    std::string args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      // Nobody listens at 9600 on this line.
      {"probe --serial " + line.SlavePath() + " --baud 9600 --timeout 1000", 1, "time-out"},
      {"probe --serial /dev/no-such-port", 1, "cannot open serial port /dev/no-such-port"},
      {"probe --serial COM200", 1, "cannot open serial port COM200"},
      {"probe --serial ttyS0", 2, "bad --serial"},
      {"probe --serial COM3 --baud 1234", 2, "bad --baud"},
      {"watch --serial COM3 --address 256", 2, "bad --address"},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

// A damaged reply is asked for again before the tool's own time-out runs out: the link waits
// half of --timeout for an answer, so one lost reply does not end the run.
TEST_F(CliSerialTest, OneDamagedReplyIsAskedForAgainWithinTheTimeOut) {
  sim::FaultOptions faults;
  faults.corrupt_every = 4;  // serial, configuration and one values reply pass, the next is damaged
  line.SetFaults(4, faults);
  CliRun r = RunCli("watch --serial COM3 --baud 19200 --address 4 --period 20 --count 2 " +
                    std::string("--timeout 2000 --json"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("{\"poll\":2"), std::string::npos) << r.out;

  faults.corrupt_every = 1;  // nothing gets through: the probe still ends within its time-out
  line.SetFaults(4, faults);
  r = RunCli("probe --serial COM3 --baud 19200 --address 4 --timeout 2000");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("time-out"), std::string::npos) << r.out;
}

}  // namespace
