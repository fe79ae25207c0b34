/*
 * Exercises logger_unit in two layers: first the pure helpers that read log file numbers, read
 * settings lines and text, lay out a log line and pick a level letter, then the log on disk
 * through the LoggerTest fixture, which gives each test a scratch base folder and a clock fixed at
 * kToday. The disk tests write s_log.ini and log through LogError, LogWarning, LogInfo or
 * WriteLog. They then read the logs folder back to check file names, the four-line header,
 * rollovers, the size-check countdown and where the settings file is looked for and made. The last
 * test drives a TLog with a folder and clock of its own, and swaps it into the shared slot with
 * UseLog.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logger_test_support.h"
#include "platform/BaseDir.h"

namespace {

using logger_test::kHeaderClose;
using logger_test::kHeaderOpen;
using logger_test::LoggerTest;
using testing_support::ReadFile;
using testing_support::WriteFile;
using Names = std::vector<std::string>;

// --- Pure pieces ---

TEST(LoggerPieces, NumberOfALogFileName) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {{"common-07_03_24-12.log", 12},
               {"common-07_03_24-1.log", 1},
               {"1.log", 1},
               {"a.log", 0},
               {".log", 0},
               {"x.lo", 0},
               {"common-1.log.bak", 0},
               {"common-07_03_24-99999999999.log", 2147483647}};
  // The number is the digits just before a final ".log": "a.log" and ".log" give 0, a name that
  // does not end in ".log" gives 0, and a number too big for int stops at 2147483647.
  for (const auto& c : cases) EXPECT_EQ(logger_unit::LogFileNumber(c.name), c.number) << c.name;
}

TEST(LoggerPieces, NumbersAndSizesOfSettingsLines) {
  // The cases show the last run of digits wins: "1x2" gives 2, not 1 or 12.
  EXPECT_EQ(logger_unit::LineNumber("level=12abc"), 12);
  EXPECT_EQ(logger_unit::LineNumber("rotate=1x2"), 2);
  // A line with no digits gives -1 rather than 0.
  EXPECT_EQ(logger_unit::LineNumber("level="), -1);
  struct Case {
    const char* line;
    int size;
  } cases[] = {
      {"max_size=2mb", 2097152},
      {"max_size=7mb", 5242880},
      {"max_size=5mb", 5242880},
      {"max_size=10kb", 10240},
      {"max_size=700", 700},
      {"max_size=1024byte", 1024},
      {"max_size=6000000", 5242880},
      {"max_size=", 0},
      {"", 1024},
      {"max_size=3gb", 3},
      {"max_size=99999999999999kb", 5242880},
      {"max_size1=2kb", 2048},  // the unit follows the first place the digits stand
  };
  // These cases show the size rules. "mb" multiplies by 1048576, "kb" by 1024, and a bare number
  // or "byte" is taken as bytes. Any result above 5242880 (5 MB) is cut to it, so 7mb and 6000000
  // both give 5242880, as does a kb count that would overflow. An unknown unit such as "gb" leaves
  // the bare number, 3. An empty line gives the default 1024, but "max_size=" with no digits gives
  // 0.
  for (const auto& c : cases) EXPECT_EQ(logger_unit::MaxSizeFromLine(c.line), c.size) << c.line;
}

// A text is accepted only with exactly three lines. Keys are matched without regard to case or
// line order, spaces around "=" and inside "2 MB" are allowed, and CRLF ends are read like LF. A
// level above 4 becomes 4, and "none" gives -1. A trailing empty line counts as a fourth line and
// is refused.
TEST(LoggerPieces, SettingsText) {
  struct Case {
    const char* text;
    bool accepted;
    int level, rotate, max_size;
  } cases[] = {
      {"level = 1\nrotate = 3\nmax_size = 1024byte\n", true, 1, 3, 1024},
      {"LEVEL = 3\r\nRotate = 5\r\nMAX_SIZE = 2 MB\r\n", true, 3, 5, 2097152},
      {"max_size = 10 kb\nlevel = 9\nrotate = 7", true, 4, 7, 10240},  // no final line end
      {"level = 0\nrotate = 3\nmax_size = 700\n", true, 0, 3, 700},
      {"level = none\nrotate = 3\nmax_size = 700\n", true, -1, 3, 700},
      {"level = 2\nrotate = 3\n\n", true, 2, 3, 1024},  // an empty line gives the default size
      {"level = 2\n# comment\nrotate = 4\n", true, 2, 4, 1024},
      {"level = 1\nrotate = 3\nmax_size = 1024byte\n\n", false, 0, 0, 0},  // a fourth line
      {"level = 1\nrotate = 3\nmax_size = 1024byte\nextra\n", false, 0, 0, 0},
      {"level = 1\nrotate = 3\n", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    logger_unit::LogSettings s;
    // A value no accepted text can produce, so a refusal that left fields changed would show.
    s.level = -99;
    bool ok = logger_unit::ParseSettingsText(c.text, s);
    EXPECT_EQ(ok, c.accepted) << c.text;
    if (!ok) {
      EXPECT_EQ(s.level, -99) << "untouched when refused";
      continue;
    }
    EXPECT_EQ(s.level, c.level) << c.text;
    EXPECT_EQ(s.rotate, c.rotate) << c.text;
    EXPECT_EQ(s.max_size, c.max_size) << c.text;
  }
  // Binary noise in three lines is read like any other text: the defaults stay.
  logger_unit::LogSettings s;
  // The explicit length of 8 keeps the embedded zero byte. None of the three lines names a key, so
  // every field keeps the default a fresh LogSettings holds.
  EXPECT_TRUE(
      logger_unit::ParseSettingsText(std::string_view("\x01\x02\xFF\n\x00\x7F\n\x80", 8), s));
  EXPECT_EQ(s.level, 1);
  EXPECT_EQ(s.rotate, 3);
  EXPECT_EQ(s.max_size, 1024);
}

TEST(LoggerPieces, LineLayoutKeepsTheColumns) {
  // Fields are year, month, day, hour, minute, second and milliseconds, so this is 7 March 2024
  // 09:05:03.007.
  platform::CivilTime t{2024, 3, 7, 9, 5, 3, 7};
  // The prefix "07.03.24 09:05:03.007 [E] " is 26 characters, and unit and routine are each padded
  // to 30, so "Unit1" gets 25 spaces.
  std::string short_line = logger_unit::FormatLogLine(t, 1, "Unit1", "Start", "hello");
  EXPECT_EQ(short_line, "07.03.24 09:05:03.007 [E] Unit1" + std::string(25, ' ') + ": Start" +
                            std::string(25, ' ') + ": hello");
  // Names longer than 30 characters are cut to 30: the unit keeps "AVeryLongUnitNameThatGoesOnAnd"
  // and the routine "TSomething.AnEvenLongerRoutine".
  std::string long_line = logger_unit::FormatLogLine(t, 3, "AVeryLongUnitNameThatGoesOnAndOn",
                                                     "TSomething.AnEvenLongerRoutineName", "m");
  EXPECT_EQ(long_line,
            "07.03.24 09:05:03.007 [I] AVeryLongUnitNameThatGoesOnAnd: "
            "TSomething.AnEvenLongerRoutine: m");
  // Both separators land at the same offsets whatever the name lengths: 26 + 30 = 56 for the first
  // and 56 + 2 + 30 = 88 for the second.
  EXPECT_EQ(short_line.find(": "), long_line.find(": "));
  EXPECT_EQ(short_line.find(": ", 60), long_line.find(": ", 60));
  // Cyrillic names count characters, not bytes.
  std::string cyr = logger_unit::FormatLogLine(t, 2, "Юнит", "r", "m");
  // "Юнит" is 4 characters but 8 UTF-8 bytes, so it gets 26 spaces to fill 30 characters, and the
  // slice is taken in bytes: 8 + 26.
  EXPECT_EQ(cyr.substr(26, 4 * 2 + 26), "Юнит" + std::string(26, ' '));
  const char* letters[] = {"?", "E", "W", "I", "D", "?"};
  for (int level = 0; level <= 5; ++level)
    EXPECT_EQ(logger_unit::LevelLetter(level), letters[level]);
}

// --- The log on disk ---

TEST_F(LoggerTest, FirstRunInAnEmptyFolder) {
  // With no s_log.ini, the first call writes the default settings file and starts file 1, named
  // with kToday's date.
  LogError("Unit1", "TForm1.FormCreate", "Start");
  EXPECT_EQ(ReadFile(home_.file("s_log.ini")), "level = 1\nrotate = 3\nmax_size = 1024byte\n");
  EXPECT_EQ(LogFiles(), Names{"common-07_03_24-1.log"});
  EXPECT_EQ(logger_unit::CurrentFileName(), "logs/common-07_03_24-1.log");
  auto lines = Lines("common-07_03_24-1.log");
  // Four header lines (open, settings, previous-log note, close) and then the one message.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], kHeaderOpen);
  EXPECT_EQ(lines[1], "common level=1, rotate=3, max_size=1024");
  EXPECT_EQ(lines[2], "No previous log");
  EXPECT_EQ(lines[3], kHeaderClose);
  EXPECT_EQ(lines[4], logger_unit::FormatLogLine(logger_test::kToday, 1, "Unit1",
                                                 "TForm1.FormCreate", "Start"));
  // The countdown is the number of writes allowed before the next size check: 1024 / 150 = 6,
  // minus the write just made, leaves 5.
  EXPECT_EQ(logger_unit::Countdown(), 1024 / 150 - 1);
}

// A level of n writes messages of levels 1 to n. Level 9 acts as 4, and 0 or an unreadable "x"
// write nothing. The level-5 WriteLog never appears.
TEST_F(LoggerTest, LevelDecidesWhatIsWritten) {
  struct Case {
    const char* level_line;
    const char* letters;  // the letters of the lines written for E, W, I, D
  } cases[] = {{"level = 1", "E"},    {"level = 2", "EW"},   {"level = 3", "EWI"},
               {"level = 4", "EWID"}, {"level = 9", "EWID"}, {"level = 0", ""},
               {"level = x", ""}};
  for (const auto& c : cases) {
    // StartLog makes a fresh log, so the rewritten ini is read again, and removing logs/ lets each
    // case start from file 1.
    StartLog();
    std::filesystem::remove_all(home_.file("logs"));
    WriteIni(std::string(c.level_line) + "\nrotate = 3\nmax_size = 100kb\n");
    LogError("U", "R", "e");
    LogWarning("U", "R", "w");
    LogInfo("U", "R", "i");
    WriteLog(4, "U", "R", "d");
    WriteLog(5, "U", "R", "?");
    std::string got;
    auto files = LogFiles();
    if (!files.empty())
      for (const auto& line : Lines(files[0]))
        if (line.size() > 24 && line[22] == '[') got += line[23];
    // Offset 22 is the '[' and 23 the level letter, following the 26-character prefix.
    EXPECT_EQ(got, c.letters) << c.level_line;
    // Whatever the ini says, the stored level stays clamped at 4 or below.
    EXPECT_LE(logger_unit::CurrentSettings().level, 4);
  }
}

// A four-line ini is refused, so nothing is set up and no logs folder appears. Each later call
// reads the ini again, and once it is valid logging starts. The three dropped messages are not
// kept: the file holds only the header and "kept".
TEST_F(LoggerTest, RefusedSettingsLogNothingAndAreReadAgainNextTime) {
  WriteIni("level = 3\nrotate = 3\nmax_size = 1024byte\nfourth = 1\n");
  for (int i = 0; i < 3; ++i) LogError("U", "R", "dropped");
  EXPECT_FALSE(logger_unit::IsInitialised());
  EXPECT_FALSE(std::filesystem::exists(home_.file("logs")));

  WriteIni("level = 3\nrotate = 3\nmax_size = 1024byte\n");
  LogInfo("U", "R", "kept");
  EXPECT_TRUE(logger_unit::IsInitialised());
  auto lines = Lines("common-07_03_24-1.log");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[4].find("kept"), std::string::npos);
}

// An s_log.ini in the working directory is used and none is made in the base folder, while logs/
// still goes under the base folder. Here "4kb" becomes 4096.
TEST_F(LoggerTest, SettingsComeFromTheWorkingDirectoryAndLogsFromTheBaseFolder) {
  std::filesystem::create_directories(home_.file("elsewhere"));
  ASSERT_EQ(chdir(home_.file("elsewhere").c_str()), 0);
  WriteFile(home_.file("elsewhere/s_log.ini"), "level = 2\nrotate = 3\nmax_size = 4kb\n");
  LogWarning("U", "R", "m");
  EXPECT_FALSE(std::filesystem::exists(home_.file("elsewhere/logs")));
  EXPECT_FALSE(std::filesystem::exists(home_.file("s_log.ini")));
  auto lines = Lines("common-07_03_24-1.log");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "common level=2, rotate=3, max_size=4096");
}

// File 3 holds 301 bytes, over the limit of 200, so the first write rolls over to file 4. With
// rotate 3, the oldest file, 1, is deleted and three files remain.
TEST_F(LoggerTest, RolloverOfFileThreeCreatesFourAndDeletesOne) {
  WriteIni("level = 3\nrotate = 3\nmax_size = 200\n");
  std::filesystem::create_directories(home_.file("logs"));
  WriteFile(LogPath("common-05_03_24-1.log"), "old one\n");
  WriteFile(LogPath("common-06_03_24-2.log"), "old two\n");
  WriteFile(LogPath("common-07_03_24-3.log"), std::string(300, 'x') + "\n");

  LogInfo("U", "R", "first after rollover");
  EXPECT_EQ(LogFiles(),
            (Names{"common-06_03_24-2.log", "common-07_03_24-3.log", "common-07_03_24-4.log"}));
  auto old_lines = Lines("common-07_03_24-3.log");
  // The closed file gets the opening header line and the settings line appended after its old
  // content.
  ASSERT_EQ(old_lines.size(), 3u);
  EXPECT_EQ(old_lines[1], kHeaderOpen);
  EXPECT_EQ(old_lines[2], "common level=3, rotate=3, max_size=200");
  auto lines = Lines("common-07_03_24-4.log");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "Previous log file is <common-07_03_24-3.log>");
  EXPECT_NE(lines[4].find("first after rollover"), std::string::npos);
  // 200 / 150 = 1, minus the write just made, gives 0, so the next write checks the size again.
  EXPECT_EQ(logger_unit::Countdown(), 200 / 150 - 1);
}

TEST_F(LoggerTest, CountdownSparesTheSizeCheckUntilItRunsOut) {
  WriteIni("level = 3\nrotate = 10\nmax_size = 1024\n");
  const std::string message(200, 'm');  // each line is well over 150 bytes
  LogInfo("U", "R", message);
  // Each message line is well over 150 bytes, so six of them outgrow 1024 before any check runs.
  EXPECT_EQ(logger_unit::Countdown(), 5);  // 1024 div 150 = 6, one used
  for (int i = 0; i < 5; ++i) LogInfo("U", "R", message);
  EXPECT_EQ(logger_unit::Countdown(), 0);
  // Six long lines went into the first file without a size check: it is over the limit now.
  EXPECT_GT(std::filesystem::file_size(LogPath("common-07_03_24-1.log")), 1024u);
  EXPECT_EQ(LogFiles().size(), 1u);
  LogInfo("U", "R", "seventh");
  EXPECT_EQ(LogFiles(), (Names{"common-07_03_24-1.log", "common-07_03_24-2.log"}));
  auto first = Lines("common-07_03_24-1.log");
  // 4 header lines + 6 messages + 2 closing lines added at rollover = 12.
  EXPECT_EQ(first.size(), 4u + 6u + 2u);
  EXPECT_NE(Lines("common-07_03_24-2.log").back().find("seventh"), std::string::npos);
}

// An existing file under the limit is appended to without a header, and its size sets the
// countdown.
TEST_F(LoggerTest, SizeCheckOfAnExistingFileSetsTheCountdown) {
  WriteIni("level = 3\nrotate = 3\nmax_size = 1024\n");
  std::filesystem::create_directories(home_.file("logs"));
  WriteFile(LogPath("common-07_03_24-2.log"), std::string(323, 'a') + "\n");  // 324 bytes
  LogInfo("U", "R", "appended");
  auto lines = Lines("common-07_03_24-2.log");
  ASSERT_EQ(lines.size(), 2u);  // appended, no header
  EXPECT_NE(lines[1].find("appended"), std::string::npos);
  // (1024 - 324) / 150 = 4, minus the write just made, gives 3.
  EXPECT_EQ(logger_unit::Countdown(), (1024 - 324) / 150 - 1);
}

// The highest number, 5, is kept but gets today's date, so a new file with a header starts. The
// old-dated file is left exactly as it was, with no closing lines.
TEST_F(LoggerTest, RestartOnALaterDayContinuesTheNumberUnderTodaysDate) {
  WriteIni("level = 3\nrotate = 3\nmax_size = 1024\n");
  std::filesystem::create_directories(home_.file("logs"));
  WriteFile(LogPath("common-01_03_24-4.log"), "four\n");
  WriteFile(LogPath("common-02_03_24-5.log"), "five\n");
  LogInfo("U", "R", "later day");
  EXPECT_EQ(logger_unit::CurrentFileName(), "logs/common-07_03_24-5.log");
  auto lines = Lines("common-07_03_24-5.log");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "Previous log file is <common-02_03_24-5.log>");
  EXPECT_EQ(ReadFile(LogPath("common-02_03_24-5.log")), "five\n");
}

// The 400-byte line puts file 1 over 300 with a countdown of 300 / 150 - 1 = 1. "b" uses it up, so
// "c" checks the size after midnight and the new file takes the 8 March date.
TEST_F(LoggerTest, RolloverTakesTheDateOfTheMomentItHappens) {
  WriteIni("level = 3\nrotate = 5\nmax_size = 300\n");
  LogInfo("U", "R", std::string(400, 'a'));  // file 1 is over the limit, countdown 1 left
  LogInfo("U", "R", "b");
  now_ = {2024, 3, 8, 0, 0, 1, 0};  // past midnight
  LogInfo("U", "R", "c");
  EXPECT_EQ(LogFiles(), (Names{"common-07_03_24-1.log", "common-08_03_24-2.log"}));
  EXPECT_EQ(Lines("common-08_03_24-2.log").back().substr(0, 8), "08.03.24");
}

// "notes.log" carries number 0, so it is neither continued nor named as the previous log.
TEST_F(LoggerTest, LogNamesWithoutNumbersAreNeverChosenOrNamed) {
  WriteIni("level = 3\nrotate = 3\nmax_size = 1024\n");
  std::filesystem::create_directories(home_.file("logs"));
  WriteFile(LogPath("notes.log"), "not ours\n");
  LogInfo("U", "R", "m");
  EXPECT_EQ(logger_unit::CurrentFileName(), "logs/common-07_03_24-1.log");
  EXPECT_EQ(Lines("common-07_03_24-1.log")[2], "No previous log");
}

// A plain file stands where logs/ should be. Setup still counts as done, messages are dropped and
// the file keeps its content.
TEST_F(LoggerTest, AnUnusableLogsFolderDropsMessagesQuietly) {
  WriteIni("level = 3\nrotate = 3\nmax_size = 1024\n");
  WriteFile(home_.file("logs"), "a file where the folder should be");
  LogError("U", "R", "dropped");
  LogError("U", "R", "dropped again");
  EXPECT_TRUE(logger_unit::IsInitialised());  // initialisation is not repeated
  EXPECT_EQ(ReadFile(home_.file("logs")), "a file where the folder should be");
}

// 100000 / 150 - 1 = 665 writes pass without a check. When the countdown runs out, the check finds
// the file gone and writing to file 1 resumes.
TEST_F(LoggerTest, ARemovedLogFileIsStartedAgain) {
  WriteIni("level = 3\nrotate = 3\nmax_size = 100000\n");
  LogInfo("U", "R", "one");
  std::filesystem::remove(LogPath("common-07_03_24-1.log"));
  for (int i = 0; i < 700; ++i) LogInfo("U", "R", "more");  // runs the countdown out
  EXPECT_FALSE(Lines("common-07_03_24-1.log").empty());
}

}  // namespace

// A program started from a desktop menu runs in the home folder: without an s_log.ini there,
// the base folder's is read, and made there, never in the working directory.
TEST_F(LoggerTest, SettingsFileOutsideTheWorkingDirectoryComesFromTheBaseFolder) {
  std::filesystem::create_directories(home_.file("elsewhere"));
  ASSERT_EQ(chdir(home_.file("elsewhere").c_str()), 0);
  WriteFile(home_.file("s_log.ini"), "level = 2\nrotate = 3\nmax_size = 4kb\n");
  LogWarning("U", "R", "m");
  EXPECT_FALSE(std::filesystem::exists(home_.file("elsewhere/s_log.ini")));
  auto lines = Lines("common-07_03_24-1.log");
  // Only the settings header line is checked, which shows the base folder's ini was read.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "common level=2, rotate=3, max_size=4096");
}

TEST_F(LoggerTest, MissingSettingsFileIsMadeInTheBaseFolderUnlessAToolSaysNot) {
  std::filesystem::create_directories(home_.file("elsewhere"));
  ASSERT_EQ(chdir(home_.file("elsewhere").c_str()), 0);
  // With creation switched off, a missing ini is made neither in the base folder nor in the
  // working directory.
  logger_unit::SetCreateSettingsFile(false);
  LogError("U", "R", "tool");
  logger_unit::SetCreateSettingsFile(true);
  EXPECT_FALSE(std::filesystem::exists(home_.file("s_log.ini")));
  EXPECT_FALSE(std::filesystem::exists(home_.file("elsewhere/s_log.ini")));
  // A fresh log looks for the ini again, and with creation back on, the default text is written in
  // the base folder only.
  StartLog();
  LogError("U", "R", "program");
  EXPECT_EQ(ReadFile(home_.file("s_log.ini")), "level = 1\nrotate = 3\nmax_size = 1024byte\n");
  EXPECT_FALSE(std::filesystem::exists(home_.file("elsewhere/s_log.ini")));
}

// A log made with a folder of its own keeps logs/ and its s_log.ini there, on its own clock,
// and the log in use is left as it was.
TEST_F(LoggerTest, ALogWithAFolderOfItsOwnWritesThereAndLeavesTheLogInUseAlone) {
  const std::string other = home_.file("other");
  std::filesystem::create_directories(other);
  WriteFile(other + "/s_log.ini", "level = 2\nrotate = 3\nmax_size = 4kb\n");
  // This log's folder and clock are fixed at creation, so its file is dated 31 December 2025 and
  // read from other/.
  logger_unit::TLog own(other, [] { return platform::CivilTime{2025, 12, 31, 23, 59, 58, 1}; });
  own.Write(2, "U", "R", "mine");
  EXPECT_EQ(own.CurrentFileName(), "logs/common-31_12_25-1.log");
  EXPECT_EQ(own.CurrentSettings().max_size, 4096);
  const std::string text = ReadFile(other + "/logs/common-31_12_25-1.log");
  EXPECT_NE(text.find("31.12.25 23:59:58.001 [W] U"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(home_.file("logs")));
  // Writing through the separate log leaves the shared log uninitialised and makes no base logs/
  // folder.
  EXPECT_FALSE(logger_unit::IsInitialised());

  LogError("U", "R", "in use");  // the log in use: the base folder, the test's clock
  EXPECT_EQ(logger_unit::CurrentFileName(), "logs/common-07_03_24-1.log");
  EXPECT_TRUE(std::filesystem::exists(home_.file("logs/common-07_03_24-1.log")));
  EXPECT_EQ(ReadFile(other + "/logs/common-31_12_25-1.log"), text);

  // UseLog puts a log in the shared slot and returns the one it replaced, so calling it again with
  // before restores the old log and returns &own.
  logger_unit::TLog* before = logger_unit::UseLog(&own);  // the slot's log
  LogError("U", "R", "through own");
  EXPECT_EQ(logger_unit::UseLog(before), &own);
  EXPECT_NE(ReadFile(other + "/logs/common-31_12_25-1.log").find("through own"), std::string::npos);
  // After the swap back, the shared log still names its own current file, untouched by the write
  // through own.
  EXPECT_EQ(logger_unit::CurrentFileName(), "logs/common-07_03_24-1.log");
}
