#pragma once
// Shared pieces of the logger tests: a scratch base folder with a fixed clock, and readers
// for the logs folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TempHome.h"
#include "logging/logger_unit.h"
#include "platform/DateTime.h"
#include "tests/logging/LogInUse.h"

namespace logger_test {

inline constexpr platform::CivilTime kToday{2024, 3, 7, 14, 5, 9, 42};

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    now_ = kToday;
    StartLog();
  }

  // A new log under the base folder that reads the test's clock: the program starting again.
  void StartLog() {
    log_.Start({}, [this] { return now_; });
  }

  void WriteIni(const std::string& text) {
    testing_support::WriteFile(home_.file("s_log.ini"), text);
  }
  std::string LogPath(const std::string& name) const { return home_.file("logs/" + name); }

  // File names in the logs folder, sorted.
  std::vector<std::string> LogFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(home_.file("logs"), ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> Lines(const std::string& name) const {
    std::vector<std::string> lines;
    std::istringstream in(testing_support::ReadFile(LogPath(name)));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testing_support::TempHome home_;
  platform::CivilTime now_;
  testing_support::TLogSlot log_;
};

inline const std::string kHeaderOpen =
    "==* common *======================================================[";
inline const std::string kHeaderClose =
    "==* common *======================================================]";

}  // namespace logger_test
