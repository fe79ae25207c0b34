// korvalis-cli info and table on files written by the fixture writer: output and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "ArchiveTestUtil.h"

#ifdef KORVALIS_CLI_PATH

using namespace archive_test;

namespace {

struct CliRun {
  int exit_code = -1;
  std::string out;  // stdout and stderr together
};

// Runs the CLI through the shell with stderr merged into stdout and reads until EOF. A failed
// popen or a process ended by a signal leaves exit_code at -1. Arguments are pasted as they are,
// so callers quote paths themselves.
CliRun Cli(const std::string& args) {
  CliRun r;
  std::string cmd = std::string(KORVALIS_CLI_PATH) + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class CliArchive : public ::testing::Test {
 protected:
  // Each test gets three files. The first is a scrambled archive and the second a 20-row journal,
  // both with a trailer carrying serial 7654321. The third is an archive with master_time set,
  // which the error test expects to be refused with error 8.
  void SetUp() override {
    auto options = Scrambled(true);
    options.trailer = fixture::Trailer{"Korvalis", "7654321"};
    ASSERT_TRUE(fixture::WriteArchive(home_.file("a.rad"), SmallArchive(), options));
    ASSERT_TRUE(fixture::GenerateJournal(home_.file("j.rjd"), 20, kT0, options));
    auto content = SmallArchive();
    content.master_time = true;
    ASSERT_TRUE(fixture::WriteArchive(home_.file("m.rad"), content, options));
  }
  // Single quotes keep the shell from splitting a temporary path that holds spaces.
  std::string F(const char* name) { return "'" + home_.file(name) + "'"; }
  testing_support::TempHome home_;
};

TEST_F(CliArchive, InfoShowsKindSerialRangeAndChannels) {
  CliRun r = Cli("info " + F("a.rad"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  for (const char* line : {"kind:    archive (scrambled)", "serial:  7654321 (from the trailer)",
                           "range:   2020-01-01 00:00:00.000 .. 2020-01-01 00:00:19.500",
                           "rows:    2 (Id 1 .. 2)", "channel 2, periods: 500 ms",
                           "rev 1: name \"P2\", unit \"°C\", scale 0 .. 100, decimals 2"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  r = Cli("info --json " + F("j.rjd"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("\"kind\": \"journal\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"rows\": 20"), std::string::npos) << r.out;
}

// Covers four kinds of event: one whose text includes the channel name, one with a relay number
// and a 250 ms stamp, one whose code gives no text, and one whose text is empty, printed as "".
TEST_F(CliArchive, InfoEventsListsEveryEventWithItsText) {
  fixture::JournalContent content;
  content.channels = {{1, 7, "Т1 печь"}};
  content.events = {{kT0, 0, 40, 7, 1, 0, 0, 1},
                    {kT0 + 60, 250, 45, 3, 1, 0, 0, 1},
                    {kT0 + 120, 0, 17, 0, 0, 7, 0, 1},
                    {kT0 + 180, 0, 99, 0, 0, 0, 0, 1}};
  ASSERT_TRUE(fixture::WriteJournal(home_.file("e.rjd"), content, Scrambled(true)));
  CliRun r = Cli("info --events " + F("e.rjd"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("event 1 2020-01-01 00:00:00.000 code 40: \"НЕ Обрыв датчика: 7:Т1 печь\"\n"
                       "event 2 2020-01-01 00:01:00.250 code 45: \"Реле [Прибор] №3: ВКЛ.\"\n"
                       "event 3 2020-01-01 00:02:00.000 code 17: (no text)\n"
                       "event 4 2020-01-01 00:03:00.000 code 99: \"\"\n"),
            std::string::npos)
      << r.out;
}

// At 5 s channel 1 (100 + 10·i, one decimal) has i = 5, giving 150 and so 15.0. Channel 2 (5·i
// every 500 ms, two decimals) has i = 10, giving 50 and so 0.50. With --print from 19 s, channel
// 2's last sample i = 39 gives 195, shown as 1.95.
TEST_F(CliArchive, TableShowsTheEngineLinesWithTheCursor) {
  CliRun r = Cli("table " + F("a.rad") + " --at '2020-01-01 00:00:05' --lines 3 --channels 1,2");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("  2020-01-01 00:00:04.500           14.5           0.45\n"
                       "> 2020-01-01 00:00:05.000           15.0           0.50\n"
                       "  2020-01-01 00:00:05.500           15.5           0.55\n"),
            std::string::npos)
      << r.out;
  r = Cli("table " + F("a.rad") + " --print --from '2020-01-01 00:00:19' --channels 2");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("  2020-01-01 00:00:19.500           1.95\n"), std::string::npos) << r.out;
}

// Revision 1 stores 10, 11 and 12 with one decimal, giving 1.0 to 1.2. From 3 s, revision 2 stores
// 1500 with three decimals, giving 1.500. Both the cursor view and --print must use each sample's
// own revision.
TEST_F(CliArchive, TableValuesKeepTheDecimalsOfTheirOwnRevision) {
  // Channel 1 is recorded with one decimal until 3 s, then under a revision with three.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "T", 1), Rev(1, 2, "T", 3)};
  content.segments = {Seg(1, kT0, 1000, Ramp(3, 10, 1)),
                      Seg(1, kT0 + 3, 1000, Ramp(3, 1500, 1), -1, 2)};
  ASSERT_TRUE(fixture::WriteArchive(home_.file("r.rad"), content, Scrambled(true)));
  for (const char* mode : {"--at '2020-01-01 00:00:02' --lines 5", "--print"}) {
    CliRun r = Cli("table " + F("r.rad") + " " + mode);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("2020-01-01 00:00:01.000            1.1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2020-01-01 00:00:02.000            1.2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2020-01-01 00:00:03.000          1.500\n"), std::string::npos) << r.out;
  }
}

// Asking for an absent channel 9 with channel 2 must still print channel 2's lines, yet exit with
// 1. The output must also name 2:P2.
TEST_F(CliArchive, TableReportsAMissingChannelAndPrintsTheOthers) {
  const struct {
    const char* mode;
    const char* line;
  } cases[] = {
      {"--at '2020-01-01 00:00:05' --lines 3", "> 2020-01-01 00:00:05.000           0.50\n"},
      {"--print --from '2020-01-01 00:00:19'", "  2020-01-01 00:00:19.500           1.95\n"},
  };
  for (const auto& c : cases) {
    CliRun r = Cli("table " + F("a.rad") + " --channels 9,2 " + c.mode);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("channel 9 is not in"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2:P2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
}

// The cursor goes to the first line at or after the given time. Channel 2 has lines every 500 ms,
// so 5.3 s and 5.05 s both land on 5.500. Rejected with exit 2 are a trailing dot, four fraction
// digits, a non-digit fraction, a missing integer part and a time missing its seconds field.
TEST_F(CliArchive, TableTakesFractionsOfASecond) {
  const struct {
    const char* at;
    const char* cursor_line;
  } cases[] = {
      {"1577836805.5", "> 2020-01-01 00:00:05.500"},
      {"'2020-01-01 00:00:05.500'", "> 2020-01-01 00:00:05.500"},
      {"'2020-01-01 00:00:05.3'", "> 2020-01-01 00:00:05.500"},  // the first line from 5.3 s
      {"1577836805.05", "> 2020-01-01 00:00:05.500"},
      {"1577836805", "> 2020-01-01 00:00:05.000"},
  };
  for (const auto& c : cases) {
    CliRun r = Cli("table " + F("a.rad") + " --channels 2 --lines 3 --at " + c.at);
    EXPECT_EQ(r.exit_code, 0) << c.at << "\n" << r.out;
    EXPECT_NE(r.out.find(c.cursor_line), std::string::npos) << c.at << "\n" << r.out;
  }
  for (const char* bad : {"1577836805.", "1577836805.1234", "'2020-01-01 00:00:05.x'", ".5",
                          "'2020-01-01 00:00.5'"}) {
    CliRun r = Cli("table " + F("a.rad") + " --at " + bad);
    EXPECT_EQ(r.exit_code, 2) << bad << "\n" << r.out;
    EXPECT_NE(r.out.find("bad time"), std::string::npos) << bad << "\n" << r.out;
  }
}

// Six segments of 1000 samples, one every 1000 s, with row 3 damaged by the fixture writer.
// --print must end with exit 1 and a "malformed" message. Only the output's last 400 characters
// are shown on failure, because it is long.
TEST_F(CliArchive, TableReportsADamagedPage) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0)};
  for (int k = 0; k < 6; ++k)
    content.segments.push_back(Seg(1, kT0 + 1000 * k, 1000, Ramp(1000, 0, 1)));
  auto options = Scrambled(true);
  options.damaged_rows = {3};
  ASSERT_TRUE(fixture::WriteArchive(home_.file("d.rad"), content, options));
  CliRun r = Cli("table " + F("d.rad") + " --print");
  EXPECT_EQ(r.exit_code, 1) << r.out.substr(r.out.size() -
                                            std::min<std::size_t>(400, r.out.size()));
  EXPECT_NE(r.out.find("reading the archive failed: "), std::string::npos);
  EXPECT_NE(r.out.find("malformed"), std::string::npos);
}

// Usage mistakes exit with 2 and file or content problems with 1. A journal given to table reports
// error 3, and the master_time archive reports error 8.
TEST_F(CliArchive, ErrorsGiveMessagesAndNonZeroExitCodes) {
  struct Case {
    std::string args;
    int exit_code;
    const char* text;
  } cases[] = {
      {"info " + F("missing.rad"), 1, "cannot be read"},
      {"info " + F("m.rad"), 1, "error 8"},
      {"table " + F("j.rjd"), 1, "error 3"},
      {"table " + F("a.rad") + " --lines 0", 2, "--lines"},
      {"table " + F("a.rad") + " --channels 1,x", 2, "--channels"},
      {"table " + F("a.rad") + " --at yesterday", 2, "bad time"},
      {"table " + F("a.rad") + " --colour red", 2, "unknown option"},
      {"table " + F("a.rad") + " --channels 9", 1, "channel 9 is not in"},
      {"info", 2, "exactly one"},
  };
  for (const auto& c : cases) {
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << c.args << "\n" << r.out;
  }
}

}  // namespace

#endif  // KORVALIS_CLI_PATH
