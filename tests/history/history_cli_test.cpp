// korvalis-cli send and history against a real server.
#include <gtest/gtest.h>

#include "HistoryTestUtil.h"
#include "TempHome.h"
#include "platform/Cp1251.h"
#include "tools/CliRun.h"

namespace history_test {
namespace {

// Writes an archive under serial 990011, sends it, then reads channel 1 back in the CSV layout.
TEST(PgHistoryCli, SendThenHistoryPrintsTheChannelAsTheCsvWriterDoes) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("cli");
  testing_support::TempHome home;
  fixture::ArchiveContent c;
  // The last field sets the places: revision 1 has one, so raw 123 prints as 12.3 and the range as
  // 0.0..100.0. Revision 2 has two, so -5 prints as -0.05. The semicolon in "Т1;новый" comes out
  // as a space so it cannot split a CSV field.
  c.revisions = {{1, 1, 0, "Т1", "°C", 0, 100, 0, 1},
                 {1, 2, 0, "Т1;новый", "°C", 0, 200, 0, 2},
                 {2, 1, 0, "Р", "кПа", 0, 10, 0, 0}};
  // Two, one and two samples make the 5 samples the send reports. The missing sample prints as
  // NAN.
  c.segments = {{1, 1, 1767261600, 0, 1767261602, 1000, {123, ::kMissingSample}},
                {1, 2, 1767261610, 500, 1767261611, 1000, {-5}},
                {2, 1, 1767261600, 0, 1767261700, 1000, {7, 8}}};
  Write(home.file("a.rad"), c, "990011");
  // Quoted so that the connection string, which holds spaces, stays one argument.
  const std::string quoted = "'" + db + "'";
  CliRun r = RunCli("send --pg " + quoted + " " + home.file("a.rad"));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("5 samples in the history"), std::string::npos) << r.out;
  r = RunCli("history --pg " + quoted + " --logger 990011 --channels 1");
  ASSERT_EQ(r.code, 0) << r.out;
  // Texts in the CSV files' code page.
  EXPECT_EQ(platform::Cp1251ToUtf8(r.out),
            ";;;1:Т1\n;;;°C\n;;;0.0..100.0;\n"
            "01.01.26;10:00:00;000;12.3\n01.01.26;10:00:01;000;NAN\n"
            ";;;1:Т1 новый\n;;;°C\n;;;0.00..200.00;\n"
            "01.01.26;10:00:10;500;-0.05\n");
  // A range keeps the samples of its seconds only.
  r = RunCli("history --pg " + quoted +
             " --logger 990011 --from '2026-01-01 10:00:01' --to '2026-01-01 10:00:01'");
  // Without --channels both channels appear, but only the samples stamped 10:00:01: channel 1's
  // missing one and channel 2's second value, 8.
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(platform::Cp1251ToUtf8(r.out),
            ";;;1:Т1\n;;;°C\n;;;0.0..100.0;\n01.01.26;10:00:01;000;NAN\n"
            ";;;2:Р\n;;;кПа\n;;;0..10;\n01.01.26;10:00:01;000;8\n");
}

// Each command's --help must contain the exact option line, padding included.
TEST(PgHistoryCli, HelpGivesALineForEachOption) {
  const struct {
    const char* command;
    const char* line;
  } cases[] = {
      {"history", "--pg CONNINFO               libpq connection string"},
      {"history", "--logger SERIAL             the logger's serial number"},
      {"history", "--channels LIST             channel numbers"},
      {"send", "--pg CONNINFO               libpq connection string"},
      {"download", "--pg CONNINFO               also send an archive's samples"},
  };
  for (const auto& c : cases) {
    const CliRun r = RunCli(std::string(c.command) + " --help");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.command << "\n" << r.out;
  }
}

// Argument errors exit with 2 and an unreachable server exits with 1. Either way, the password
// shows only as ***.
TEST(PgHistoryCli, BadArgumentsAndAnUnreachableServer) {
  const struct {
    const char* args;
    int code;
    const char* says;
  } cases[] = {
      {"history --logger 1", 2, "give --pg and --logger"},
      {"history --pg 'host=/nonexistent' --logger 1 --from yesterday", 2, "--from: not a time"},
      {"history --pg 'host=/nonexistent' --logger 1 --from 200 --to 100", 2, "--from is after"},
      {"history --pg 'host=/nonexistent password=hush' --logger 1", 1, "password=***"},
      {"send --pg 'host=/nonexistent password=hush' x.rad", 1, "password=***"},
      {"send x.rad", 2, "give --pg"},
  };
  for (const auto& c : cases) {
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    // The password itself must never reach the output, whatever the command prints.
    EXPECT_EQ(r.out.find("hush"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace history_test
