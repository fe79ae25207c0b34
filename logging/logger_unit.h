#pragma once
// The process-wide diagnostic log: "logs/common-<dd_mm_yy>-<n>.log" under the base
// folder (platform/BaseDir.h), settings from s_log.ini in the working directory (else the
// base folder), size-based rollover into numbered files. Callable from any thread; never throws,
// never reports its own failures (a line that cannot be written is dropped).
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

// Levels: 1 error "E", 2 warning "W", 3 information "I", 4 debug "D". These write through the
// log in use (logger_unit::UseLog), by default the process's own, made at the first line.
void WriteLog(int level, std::string_view unit, std::string_view routine, std::string_view message);
void LogError(std::string_view unit, std::string_view routine, std::string_view message);
void LogWarning(std::string_view unit, std::string_view routine, std::string_view message);
void LogInfo(std::string_view unit, std::string_view routine, std::string_view message);

namespace logger_unit {

inline constexpr std::string_view kSettingsFileName = "s_log.ini";
inline constexpr int kDefaultLevel = 1;
inline constexpr int kDefaultRotate = 3;
inline constexpr int kDefaultMaxSize = 1024;
inline constexpr int kMaxMaxSize = 5242880;
inline constexpr int kBytesPerLineGuess = 150;

struct LogSettings {
  int level = kDefaultLevel;
  int rotate = kDefaultRotate;
  int max_size = kDefaultMaxSize;
};

// --- Pure pieces of the algorithm (exposed for tests) ---

// The number of a log file name: the digits right before the last four characters, read
// backwards; 0 for a name shorter than five characters or without such digits.
int LogFileNumber(std::string_view name);
// The first run of digits met scanning a line from its end; -1 when there is none.
int LineNumber(std::string_view line);
// max_size from a cleaned line ("max_size=2mb" -> 2097152); an empty line gives 1024.
int MaxSizeFromLine(std::string_view line);
// Reads the text of s_log.ini. True when it has exactly three lines (the settings are then
// those lines applied over the defaults).
bool ParseSettingsText(std::string_view text, LogSettings& settings);
// The three lines written when s_log.ini is missing.
std::string DefaultSettingsText();
// "E", "W", "I", "D" or "?".
std::string_view LevelLetter(int level);
// "dd_mm_yy" of a date.
std::string FileDateText(const platform::CivilTime& t);
// "logs/common-" + date + "-" + number + ".log" (relative to the base folder).
std::string LogFileName(const platform::CivilTime& t, int number);
// One log line without its line end: timestamp, " [letter] ", unit and routine padded or cut
// to 30 characters, then the message.
std::string FormatLogLine(const platform::CivilTime& t, int level, std::string_view unit,
                          std::string_view routine, std::string_view message);

// Whether a missing s_log.ini is created in the log's folder (the program: yes; tools: no).
void SetCreateSettingsFile(bool create);

struct TLogState;

// One log: its current file, settings and line countdown, initialised at its first line.
class TLog {
 public:
  using TClock = std::function<platform::CivilTime()>;

  // `folder` holds logs/ and the s_log.ini read when the working directory has none; empty:
  // the base folder at each use. `clock` gives the local time; empty: the real clock.
  explicit TLog(std::string folder = {}, TClock clock = {});
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  // Never throws; a line that cannot be written is dropped.
  void Write(int level, std::string_view unit, std::string_view routine, std::string_view message);

  bool IsInitialised() const;
  // Relative to the folder, "" before initialisation.
  std::string CurrentFileName() const;
  int Countdown() const;
  LogSettings CurrentSettings() const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<TLogState> state_;
};

// Makes WriteLog and the functions below use `log` (nullptr: the process's own) and returns the
// one used before. `log` must outlive its use.
TLog* UseLog(TLog* log);

// Of the log in use.
bool IsInitialised();
std::string CurrentFileName();
int Countdown();
LogSettings CurrentSettings();

}  // namespace logger_unit
