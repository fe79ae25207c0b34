// korvalis-cli as a script sees it: help and version, exit codes and messages for bad command
// lines, JSON that parses whatever the texts hold, columns that line up with Cyrillic names,
// and a file's kind taken from its content.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "TempHome.h"
#include "archive_db/fixture/archive_fixture.h"
#include "tools/cli/TextWidth.h"

namespace {

using nlohmann::json;

constexpr int32_t kStart = 1577836800;  // 2020-01-01 00:00:00

class CliOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        fixture::GenerateArchive(home_.file("a.rad"), 100 << 10, 3, kStart, {}, nullptr, &error))
        << error;
    ASSERT_TRUE(fixture::GenerateJournal(home_.file("j.rjd"), 20, kStart, {}, &error)) << error;
  }
  std::string Q(const std::string& name) const { return "'" + home_.file(name) + "'"; }

  testing_support::TempHome home_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(CliOptions, CommandLinesAndTheirExits) {
  struct Case {
    std::string args;
    int code;
    std::string says;  // a piece of what is printed
  };
  const std::string A = Q("a.rad");
  const Case cases[] = {
      // help and version
      {"--help", 0, "Subcommands:"},
      {"-h", 0, "convert"},
      {"help", 0, "table"},
      {"help convert", 0, "Usage: korvalis-cli convert FILE [--from T]"},
      {"convert --help", 0, "--date-format DATE_TIME_MSEC"},
      {"probe --help", 0, "--tcp HOST:PORT"},
      {"table --help", 0, "--json"},
      {"--version", 0, "korvalis-cli 0."},
      {"version", 0, "korvalis-cli 0."},
      // no command, an unknown command or option, a missing or stray value
      {"", 2, "no command given"},
      {"frobnicate", 2, "unknown command 'frobnicate'"},
      {"help frobnicate", 2, "unknown command 'frobnicate'"},
      {"--frob", 2, "unknown option --frob"},
      {"info --bogus " + A, 2, "unknown option --bogus"},
      {"info --bogus=1 " + A, 2, "unknown option --bogus"},
      {"info -x " + A, 2, "unknown option -x"},
      {"convert " + A + " --from", 2, "--from"},
      {"convert " + A + " --kind", 2, "--kind"},
      {"table " + A + " --lines", 2, "--lines"},
      {"probe stray --tcp 127.0.0.1:1", 2, "unexpected argument 'stray'"},
      {"version extra", 2, "unexpected argument 'extra'"},
      {"convert " + A + " --from 1 --from 2", 2, "--from"},
      // values the commands refuse
      {"convert " + A + " --kind sideways", 2, "--kind"},
      {"convert " + A + " --csv-style comma", 2, "--csv-style: plain or spreadsheet-ru"},
      {"download --tcp 127.0.0.1:1 --archive --csv-style spreadsheet-ru", 2, "go with --csv"},
      {"download --tcp 127.0.0.1:1 --archive --csv --csv-style x", 2, "--csv-style"},
      {"download --help", 0, "--csv-style plain|spreadsheet-ru"},
      {"table " + A + " --lines 0", 2, "--lines"},
      {"table " + A + " --at noon", 2, "--at"},
      {"watch --tcp 127.0.0.1:1 --period 5", 2, "--period"},
      {"probe --tcp 127.0.0.1:1 --timeout -3", 2, "--timeout"},
      {"info", 2, "exactly one"},
      // well-formed, the file does not fit
      {"info " + Q("missing.rad"), 1, "cannot be read"},
      {"table " + Q("j.rjd"), 1, "korvalis-cli table"},
      // well-formed and fitting, "--name=value" as well as "--name value"
      {"info " + A, 0, "kind:    archive"},
      {"table " + A + " --lines=2 --at end", 0, "time"},
      {"table --json " + A + " --lines 2", 0, "\"lines\""},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

// Texts are escaped by the JSON writer: a path with quotes, backslashes and a tab, Cyrillic
// names, and bytes that are not UTF-8 all give JSON that parses.
TEST_F(CliOptions, JsonOutputParsesWhateverTheTextsHold) {
  const std::string odd = home_.file("we\"ird\\name\tjournal");
  std::filesystem::copy_file(home_.file("j.rjd"), odd);
  CliRun r = RunCli("info --json '" + odd + "'");
  ASSERT_EQ(r.code, 0) << r.out;
  json info = json::parse(r.out);
  EXPECT_EQ(info["file"], odd);
  EXPECT_EQ(info["kind"], "journal");

  const std::string bad = home_.file("bad\xff\xfename.rad");
  std::filesystem::copy_file(home_.file("a.rad"), bad);
  r = RunCli("info --json '" + bad + "'");
  ASSERT_EQ(r.code, 0) << r.out;
  info = json::parse(r.out);
  EXPECT_EQ(info["kind"], "archive");
  EXPECT_EQ(info["channels"].size(), 3u);
  EXPECT_EQ(info["channels"][0]["revisions"][0]["name"], "Канал 1");
  EXPECT_NE(info["file"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD

  r = RunCli("table --json " + Q("a.rad") + " --lines 5 --at end");
  ASSERT_EQ(r.code, 0) << r.out;
  json table = json::parse(r.out);
  ASSERT_EQ(table["channels"].size(), 3u);
  EXPECT_EQ(table["channels"][1]["name"], "Канал 2");
  ASSERT_FALSE(table["lines"].empty());
  int cursors = 0;
  for (const auto& line : table["lines"]) {
    EXPECT_EQ(line["values"].size(), 3u);
    for (const auto& v : line["values"]) EXPECT_TRUE(v.is_number() || v.is_null()) << v;
    cursors += line["cursor"].get<bool>();
  }
  EXPECT_EQ(cursors, 1);

  r = RunCli("table --json --print " + Q("a.rad") + " --from " + std::to_string(kStart) + " --to " +
             std::to_string(kStart + 5));
  ASSERT_EQ(r.code, 0) << r.out;
  table = json::parse(r.out);
  EXPECT_FALSE(table["lines"].empty());
  EXPECT_FALSE(table["lines"][0].contains("cursor"));
}

// Every line of the table takes as many terminal columns as its heading, although the
// channel names are Cyrillic (two bytes a letter) and some are wider than a column.
TEST_F(CliOptions, TableColumnsLineUpWithCyrillicNames) {
  const CliRun r = RunCli("table " + Q("a.rad") + " --lines 6 --at end");
  ASSERT_EQ(r.code, 0) << r.out;
  const auto lines = Lines(r.out);
  ASSERT_GE(lines.size(), 3u) << r.out;
  ASSERT_NE(lines[0].find("Канал"), std::string::npos) << r.out;
  const std::size_t width = cli::DisplayWidth(lines[0]);
  EXPECT_NE(width, lines[0].size());  // the heading has multi-byte letters
  for (const auto& line : lines) EXPECT_EQ(cli::DisplayWidth(line), width) << "\n" << r.out;
}

// A journal without its extension, and a journal under an archive's name, convert as journals.
TEST_F(CliOptions, FileKindComesFromTheContent) {
  std::filesystem::copy_file(home_.file("j.rjd"), home_.file("renamed"));
  std::filesystem::copy_file(home_.file("j.rjd"), home_.file("journal.rad"));
  for (const char* name : {"renamed", "journal.rad"}) {
    const CliRun r = RunCli("convert " + Q(name) + " --out " + Q(std::string("out-") + name));
    EXPECT_EQ(r.code, 0) << name << "\n" << r.out;
    EXPECT_NE(r.out.find("20 events"), std::string::npos) << name << "\n" << r.out;
    const CliRun info = RunCli("info " + Q(name));
    EXPECT_NE(info.out.find("kind:    journal"), std::string::npos) << name << "\n" << info.out;
  }
}

}  // namespace

// "COMMAND --help" gives every option and positional of the command's usage line a line of
// its own that says what it means; the ones with a unit or a default name them.
TEST(CliHelp, EveryOptionOfEveryCommandIsDescribed) {
  const char* commands[] = {"convert", "download", "info", "probe", "table", "watch"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const CliRun r = RunCli(std::string(command) + " --help");
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // The names on the usage line.
    std::vector<std::string> names;
    for (const std::string& l : lines) {
      if (l.rfind("Usage:", 0) != 0) continue;
      std::istringstream words(l);
      for (std::string w; words >> w;) {
        const std::size_t start = w.find_first_not_of("[(");
        if (start == std::string::npos) continue;
        w = w.substr(start);
        w = w.substr(0, w.find_first_of("])"));
        if (w.rfind("--", 0) == 0 || w == "FILE") names.push_back(w);
      }
    }
    ASSERT_FALSE(names.empty()) << r.out;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind("  " + name + " ", 0) == 0 || l == "  " + name;
      });
      ASSERT_NE(at, lines.end()) << r.out;
      // The text after the option and its value, or on the next line when they are long.
      // The option and its value end at the first run of two blanks; a long pair puts the text
      // on the next line.
      const std::size_t gap = at->find("  ", 2 + name.size());
      std::string text = gap != std::string::npos ? at->substr(gap) : std::string();
      if (text.find_first_not_of(' ') == std::string::npos && at + 1 != lines.end())
        text = *(at + 1);
      text = text.substr(std::min(text.size(), text.find_first_not_of(' ')));
      EXPECT_GE(text.size(), 10u) << *at;
    }
  }
  struct Default {
    const char* command;
    const char* option;
    const char* says;
  };
  const Default defaults[] = {
      {"watch", "--period", "1000"},
      {"probe", "--timeout", "15000"},
      {"download", "--baud", "115200"},
      {"download", "--address", "default: 1"},
      {"table", "--lines", "21"},
      {"convert", "--out", "Export_to_csv"},
      // record's link options: the shared line, then what record adds to it
      {"record", "--tcp", "Ethernet address and port, HOST:PORT; repeat for more loggers"},
      {"record", "--baud", "default: 115200; for the --serial before it"},
      {"record", "--address", "0..255; default: 1; for the --serial before it"},
      {"record", "--timeout", "default: 15000"}};
  for (const Default& d : defaults) {
    const CliRun r = RunCli(std::string(d.command) + " --help");
    std::istringstream in(r.out);
    bool found = false;
    for (std::string l; std::getline(in, l);)
      if (l.rfind(std::string("  ") + d.option + " ", 0) == 0)
        found = l.find(d.says) != std::string::npos;
    EXPECT_TRUE(found) << d.command << " " << d.option << ":\n" << r.out;
  }
}
