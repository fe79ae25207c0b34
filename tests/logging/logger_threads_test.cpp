// Many threads writing at once: no line is lost, torn or interleaved, and rollovers never run
// twice for one file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logger_test_support.h"

namespace {

using logger_test::kHeaderClose;
using logger_test::kHeaderOpen;
using logger_test::LoggerTest;

// 6 threads × 300 messages = 1800 in all. Each text carries its thread and index, so a duplicate
// or lost line can be spotted.
constexpr int kThreads = 6;
constexpr int kPerThread = 300;

void WriteFromManyThreads() {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        std::string msg = "thread " + std::to_string(t) + " message " + std::to_string(i);
        // Messages cycle through error, warning and info, all written at level 3; at the default
        // level 1 only the errors pass.
        switch (i % 3) {
          case 0:
            LogError("TCPThread", "parse_work_buf", msg);
            break;
          case 1:
            LogWarning("RSThread", "Execute", msg);
            break;
          default:
            LogInfo("db_export_base", "DoExecuteExp", msg);
            break;
        }
      }
    });
  // Every thread is joined before any file is read.
  for (auto& th : threads) th.join();
}

TEST_F(LoggerTest, ConcurrentWritersLoseNothingAndRollOverInTurn) {
  // Rotate 1000 keeps every file, so the whole history can be checked, while 4kb forces many
  // rollovers.
  WriteIni("level = 3\nrotate = 1000\nmax_size = 4kb\n");
  WriteFromManyThreads();

  auto files = LogFiles();
  ASSERT_GT(files.size(), 5u);  // many rollovers happened
  std::map<int, std::string> by_number;
  for (const auto& f : files) by_number[logger_unit::LogFileNumber(f)] = f;
  ASSERT_EQ(by_number.size(), files.size()) << "two files share a number";
  EXPECT_EQ(by_number.begin()->first, 1);
  // Numbers must run from 1 to the file count with none missing or repeated.
  EXPECT_EQ(by_number.rbegin()->first, static_cast<int>(files.size()));  // no gaps

  std::set<std::string> messages;
  int previous = 0;
  for (const auto& [number, name] : by_number) {
    auto lines = Lines(name);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], kHeaderOpen);
    EXPECT_EQ(lines[3], kHeaderClose);
    if (previous == 0)
      EXPECT_EQ(lines[2], "No previous log");
    else
      EXPECT_EQ(lines[2], "Previous log file is <" + by_number[previous] + ">");
    std::size_t body_end = lines.size();
    // Every file except the highest was closed by a rollover and so ends with the two closing
    // lines.
    if (number != by_number.rbegin()->first) {  // closed by a rollover
      ASSERT_GE(lines.size(), 6u);
      EXPECT_EQ(lines[lines.size() - 2], kHeaderOpen);
      body_end -= 2;
    }
    for (std::size_t i = 4; i < body_end; ++i) {
      const std::string& line = lines[i];
      ASSERT_GT(line.size(), 90u) << line;
      EXPECT_EQ(line.substr(0, 21), "07.03.24 14:05:09.042");
      EXPECT_EQ(line.substr(56, 2), ": ");
      EXPECT_EQ(line.substr(88, 2), ": ");
      // The text after offset 90 is the message itself; a failed insert means a line was written
      // twice.
      EXPECT_TRUE(messages.insert(line.substr(90)).second) << "twice: " << line;
    }
    previous = number;
  }
  EXPECT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

// Rotate 3 means only the three newest files survive. A highest number above 3 proves older files
// were deleted, and the current file is the highest.
TEST_F(LoggerTest, ConcurrentWritersKeepOnlyRotateFiles) {
  WriteIni("level = 3\nrotate = 3\nmax_size = 2kb\n");
  WriteFromManyThreads();
  auto files = LogFiles();
  EXPECT_EQ(files.size(), 3u);
  int highest = 0;
  for (const auto& f : files) highest = std::max(highest, logger_unit::LogFileNumber(f));
  EXPECT_GT(highest, 3);
  EXPECT_EQ(logger_unit::CurrentFileName(),
            "logs/common-07_03_24-" + std::to_string(highest) + ".log");
}

TEST_F(LoggerTest, FirstCallsRacingToInitialiseSetUpOneFile) {
  // Nothing exists yet: every thread's first call may be the one that initialises.
  WriteFromManyThreads();
  // Every thread's first call finds no settings, yet the file ends up holding exactly the default
  // text.
  EXPECT_EQ(testing_support::ReadFile(home_.file("s_log.ini")), logger_unit::DefaultSettingsText());
  // Default settings: errors only, 1024 bytes a file, three files kept.
  EXPECT_EQ(LogFiles().size(), 3u);
}

}  // namespace
