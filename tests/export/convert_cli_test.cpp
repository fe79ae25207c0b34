// korvalis-cli convert: its options and exit codes, run as a script would run it.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "export_test_util.h"

#ifdef KORVALIS_CLI_PATH

namespace {

using namespace export_test;

struct CliRun {
  int exit_code = -1;
  std::string out;  // stdout
};

CliRun Cli(const std::string& args) {
  CliRun r;
  const std::string cmd = std::string(KORVALIS_CLI_PATH) + " convert " + args + " 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class ConvertCli : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    fixture::ArchiveContent content;
    content.revisions = {Rev(12, 1, "T", "C", 0, 100, 1), Rev(3, 1, "P", "bar", 0, 10, 0)};
    content.segments = {Seg(12, 1, kT0, kT0 + 20, 1000, Ramp(20)),
                        Seg(3, 1, kT0, kT0 + 20, 1000, Ramp(20))};
    WriteArchive("a.rad", content);
    fixture::JournalContent journal;
    journal.events = {fixture::JournalEvent{kT0, 0, 1, 0, 0, 0, 0, 1}};
    WriteJournal("j.rjd", journal);
    testing_support::WriteFile(Path("j_named.rad"), testing_support::ReadFile(Path("j.rjd")));
    testing_support::WriteFile(Path("notes.txt"), "not a database");
    testing_support::WriteFile(Path("blocker"), "a file where a folder should be");
  }
  std::string Q(const std::string& name) const { return "'" + Path(name) + "'"; }
};

TEST_F(ConvertCli, OptionsAndExitCodes) {
  const std::string from = std::to_string(kT0 + 5), to = std::to_string(kT0 + 10);
  // In the arguments a lone "A" stands for the archive and a lone "O" for an output folder.
  const std::vector<std::pair<std::string, int>> cases = {
      // success with every option
      {"A --out O --kind group --date-format DATETIME --from " + from + " --to " + to +
           " --channels 12,3",
       0},
      {"A --out O --kind channel --date-format DATETIMEMSEC --from '2021-03-05 10:15:05'", 0},
      {Q("j.rjd") + " --out O --date-format DATE_TIME", 0},
      // the content decides the kind: a journal under an archive's name
      {Q("j_named.rad") + " --out O", 0},
      // a bad or missing argument
      {"", 2},
      {"A A", 2},
      {"A --kind sideways", 2},
      {"A --date-format ISO", 2},
      {"A --from yesterday", 2},
      {"A --to '2021-03-05 25:00:00'", 2},
      {"A --channels 1,,2", 2},
      {"A --channels 256", 2},
      {"A --channels 0", 2},
      {"A --channels 49", 2},
      {"A --channels x", 2},
      {"A --out ''", 2},
      {"A --from", 2},
      {"A --bogus 1", 2},
      // the file, the range or the output folder does not fit
      {Q("missing.rad"), 1},
      {Q("notes.txt"), 1},
      {"A --out O --from " + to + " --to " + from, 1},
      {"A --out O --from " + std::to_string(kT0 + 100000), 1},
      {"A --out O --channels 9", 1},
      {"A --out " + Q("blocker") + "/sub", 1},
  };
  for (const auto& [raw, code] : cases) {
    std::string args;
    for (char c : raw) {
      if (c == 'A' && (args.empty() || args.back() == ' '))
        args += Q("a.rad");
      else if (c == 'O' && !args.empty() && args.back() == ' ')
        args += Q("out");
      else
        args += c;
    }
    const CliRun r = Cli(args);
    EXPECT_EQ(r.exit_code, code) << args;
    // On success every path printed is a file that was written.
    if (code == 0) {
      EXPECT_FALSE(r.out.empty()) << args;
      std::size_t pos = 0;
      while (pos < r.out.size()) {
        const std::size_t end = r.out.find('\n', pos);
        const std::string line = r.out.substr(pos, end - pos);
        EXPECT_TRUE(std::filesystem::is_regular_file(line)) << line;
        pos = end == std::string::npos ? r.out.size() : end + 1;
      }
    }
  }
}

}  // namespace

#endif  // KORVALIS_CLI_PATH
