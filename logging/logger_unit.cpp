/*
 * Writes a rotating text log. Each TLog keeps its state under its own mutex, and the free WriteLog
 * routes every message, under a process-wide mutex, to the log chosen by UseLog or else to a
 * built-in one. The first write initialises the log: it reads the three-line settings, makes the
 * logs folder, picks the highest existing log number (or 1) and creates that file with a header if
 * it is missing. A countdown of estimated lines left spares a file-size check on most writes; when
 * it runs out an oversized file rolls over to the next number, deleting the lowest-numbered file
 * once more than rotate exist.
 */
#include "logging/logger_unit.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/BaseDir.h"

namespace logger_unit {

struct TLogState {
  std::string folder;  // "" = the base folder at each use
  TLog::TClock clock;
  bool initialised = false;
  std::string file_name;  // relative to the folder
  LogSettings settings;
  // -1 until a file is created here, so the first write to an existing file checks its size.
  int countdown = -1;
};

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeaderOpen =
    "==* common *======================================================[";
constexpr std::string_view kHeaderClose =
    "==* common *======================================================]";
constexpr std::string_view kNoPreviousLog = "No previous log";
constexpr std::size_t kNameColumnWidth = 30;

using State = TLogState;

// Held around the whole of WriteLog, so that the log in use is not replaced under a line being
// written. Function-local statics so that logging from other static initialisers is safe.
std::mutex& InUseMutex() {
  static std::mutex m;
  return m;
}
TLog*& InUse() {
  static TLog* log = nullptr;
  return log;
}
TLog& OwnLog() {
  static TLog log;
  return log;
}
TLog& LogInUse() {
  TLog* log = InUse();
  // A null UseLog falls back to the built-in log.
  return log ? *log : OwnLog();
}

// An injected clock, when set, replaces local time for file names and line stamps.
platform::CivilTime Now(const State& s) { return s.clock ? s.clock() : platform::LocalNow(); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits read backwards from `end` (exclusive); returns the run's start.
std::size_t DigitRunStart(std::string_view text, std::size_t end) {
  // Example: "ab12.log" with end 4 returns 2.
  std::size_t b = end;
  while (b > 0 && IsDigit(text[b - 1])) --b;
  return b;
}

// Decimal value of a digit text, saturating at `cap`.
int64_t SaturatedValue(std::string_view digits, int64_t cap) {
  // The cap check after each digit keeps v at most cap * 10 + 9, so it cannot overflow;
  // "99999999999" with cap INT_MAX gives INT_MAX.
  int64_t v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v > cap) return cap;
  }
  return v;
}

// The last run of digits of a line ("" when none).
std::string_view LastDigitRun(std::string_view line) {
  // Example: "rotate=10x" gives "10"; "level=" gives an empty view.
  std::size_t i = line.size();
  while (i > 0 && !IsDigit(line[i - 1])) --i;
  if (i == 0) return {};
  std::size_t b = DigitRunStart(line, i);
  return line.substr(b, i - b);
}

std::string CleanLine(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  // Only blanks are dropped and only ASCII capitals change: "Max_Size = 2 MB" becomes
  // "max_size=2mb"; tabs stay.
  for (char c : raw) {
    if (c == ' ') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out += c;
  }
  return out;
}

// Pads or cuts to exactly `width` characters, counting UTF-8 sequences as one character.
std::string FixedWidth(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < text.size() && chars < width) {
    // The lead byte gives the sequence length; a stray continuation byte counts as one character,
    // and a sequence cut by the end of text is clamped. Example: "abc" at width 5 becomes "abc  ".
    std::size_t len = 1;
    auto b = static_cast<uint8_t>(text[i]);
    if (b >= 0xF0)
      len = 4;
    else if (b >= 0xE0)
      len = 3;
    else if (b >= 0xC0)
      len = 2;
    len = std::min(len, text.size() - i);
    out.append(text.substr(i, len));
    i += len;
    ++chars;
  }
  out.append(width - chars, ' ');
  return out;
}

std::string AbsPath(const State& s, std::string_view relative) {
  if (s.folder.empty()) return platform::BasePath(relative);
  return s.folder + "/" + std::string(relative);
}

std::string LogsDir(const State& s) { return AbsPath(s, platform::kLogsFolder); }

// Names of the entries of the logs folder whose names contain ".log", in directory order.
// Returns false when the folder cannot be read.
bool ListLogEntries(const State& s, std::vector<std::string>& names) {
  std::error_code ec;
  fs::directory_iterator it(LogsDir(s), ec);
  // An unreadable folder returns false, while an error during iteration only ends the list early.
  // The test is a substring, so a name such as "a.log.old" counts too.
  if (ec) return false;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.find(".log") != std::string::npos) names.push_back(std::move(name));
  }
  return true;
}

// The entry with the largest number above 0 (first in directory order on a tie).
std::string LastLogName(const std::vector<std::string>& names, int* number = nullptr) {
  // Names numbered 0 are never chosen, so with no numbered log the result is "" and *number is 0.
  int best = 0;
  std::string best_name;
  for (const auto& n : names) {
    int v = LogFileNumber(n);
    if (v > best) {
      best = v;
      best_name = n;
    }
  }
  if (number) *number = best;
  return best_name;
}

bool AppendLines(const std::string& path, const std::vector<std::string>& lines) {
  // Opened per call in append mode and closed before returning; a failed line marks the result
  // false, but the remaining lines are still tried.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return false;
  bool ok = true;
  for (const auto& line : lines) {
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fputc('\n', f) == EOF)
      ok = false;
  }
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

std::string SettingsLine(const LogSettings& s) {
  return "common level=" + std::to_string(s.level) + ", rotate=" + std::to_string(s.rotate) +
         ", max_size=" + std::to_string(s.max_size);
}

// Creates `relative` with the four header lines. The previous-log line names the existing
// log with the largest number, looked up before the new file exists.
bool CreateWithHeader(const State& s, const std::string& relative) {
  std::vector<std::string> names;
  std::string previous;
  if (ListLogEntries(s, names)) previous = LastLogName(names);
  std::string third =
      previous.empty() ? std::string(kNoPreviousLog) : "Previous log file is <" + previous + ">";
  // Mode "wb" truncates any file already at that path.
  std::FILE* f = std::fopen(AbsPath(s, relative).c_str(), "wb");
  if (!f) return false;
  std::string text;
  text.append(kHeaderOpen).append("\n");
  text.append(SettingsLine(s.settings)).append("\n");
  text.append(third).append("\n");
  text.append(kHeaderClose).append("\n");
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

std::atomic<bool> g_create_settings{true};

// Reads s_log.ini from the working directory; without one there, from the log's folder beside
// logs/, where it is created with the defaults (unless creation is off: the defaults then hold).
// A program started from a desktop menu runs in the home folder, which must stay clean.
bool ReadSettingsFile(const State& s, LogSettings& settings) {
  std::error_code ec;
  fs::path path{std::string(kSettingsFileName)};
  if (!fs::exists(path, ec)) {
    path = fs::path(AbsPath(s, kSettingsFileName));
    if (!fs::exists(path, ec)) {
      // With creation off, the built-in defaults are used and nothing is written.
      if (!g_create_settings) {
        settings = LogSettings{};
        return true;
      }
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << DefaultSettingsText();
      out.close();
      if (!out) return false;
    }
  }
  // A freshly created defaults file is read back and parsed like any other.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  return ParseSettingsText(ss.str(), settings);
}

// Initialisation steps 1 to 6. Returns false when the current message must be dropped.
bool Initialise(State& s) {
  // Defaults first, so a failed read leaves them in place; initialised is set only after a
  // successful read, so a failed read is retried on the next write.
  s.settings = LogSettings{};
  s.countdown = -1;
  LogSettings read;
  if (!ReadSettingsFile(s, read)) return false;
  s.settings = read;
  s.initialised = true;

  if (!platform::EnsureDir(LogsDir(s))) return false;

  std::vector<std::string> names;
  ListLogEntries(s, names);
  // The highest number seen continues; with no numbered log at all the count starts at 1.
  int number = 0;
  // Example: with logs numbered 3 and 7 the name uses 7 with the current date text; if that file
  // exists it is appended to and countdown stays -1.
  LastLogName(names, &number);
  if (number <= 0) number = 1;
  s.file_name = LogFileName(Now(s), number);

  std::error_code ec;
  if (!fs::exists(AbsPath(s, s.file_name), ec)) {
    if (!CreateWithHeader(s, s.file_name)) return false;
    s.countdown = s.settings.max_size / kBytesPerLineGuess;
  }
  return true;
}

// Rollover (writing step 2). Returns false when the message must be dropped.
bool RollOver(State& s) {
  // Example: from a file numbered 7 the next is 8. The old file gets the opening header line and
  // the settings line appended before the new file is made.
  int new_number = LogFileNumber(s.file_name) + 1;
  std::string new_name = LogFileName(Now(s), new_number);
  if (!AppendLines(AbsPath(s, s.file_name), {std::string(kHeaderOpen), SettingsLine(s.settings)}))
    return false;
  if (!CreateWithHeader(s, new_name)) return false;
  s.file_name = new_name;
  s.countdown = s.settings.max_size / kBytesPerLineGuess;

  std::vector<std::string> names;
  if (!ListLogEntries(s, names)) return false;
  // The count includes the new file and any ".log" entry. One entry with the smallest number is
  // removed per rollover, and an unnumbered entry counts as 0. Example: rotate 5 with six entries
  // removes one.
  if (static_cast<int64_t>(names.size()) > s.settings.rotate) {
    int smallest = INT_MAX;
    std::string victim;
    for (const auto& n : names) {
      int v = LogFileNumber(n);
      if (v < smallest) {
        smallest = v;
        victim = n;
      }
    }
    if (!victim.empty()) {
      std::error_code ec;
      if (!fs::remove(fs::path(LogsDir(s)) / victim, ec) || ec) return false;
    }
  }
  return true;
}

void WriteLogLocked(State& s, int level, std::string_view unit, std::string_view routine,
                    std::string_view message) {
  // Initialising before the level test means the threshold comes from the settings file even for
  // the first message.
  if (!s.initialised && !Initialise(s)) return;
  if (level > s.settings.level) return;

  // left = (max_size - size) / kBytesPerLineGuess. A missing file reads as -1 bytes, so it never
  // rolls over, and the append below creates it without a header.
  if (s.countdown < 1) {
    std::error_code ec;
    auto size_u = fs::file_size(AbsPath(s, s.file_name), ec);
    int64_t size = ec ? -1 : static_cast<int64_t>(size_u);
    int64_t left = (static_cast<int64_t>(s.settings.max_size) - size) / kBytesPerLineGuess;
    s.countdown = static_cast<int>(std::clamp<int64_t>(left, INT_MIN, INT_MAX));
    if (size > s.settings.max_size && !RollOver(s)) return;
  }

  std::string line = FormatLogLine(Now(s), level, unit, routine, message);
  AppendLines(AbsPath(s, s.file_name), {line});
  // Counted even when the append fails.
  --s.countdown;
}

}  // namespace

int LogFileNumber(std::string_view name) {
  // The number is the digit run just before the last four characters (the ".log" suffix):
  // "common-12.log" gives 12; a name under five characters or with no digits there gives 0.
  if (name.size() < 5) return 0;
  std::size_t end = name.size() - 4;
  std::size_t b = DigitRunStart(name, end);
  if (b == end) return 0;
  return static_cast<int>(SaturatedValue(name.substr(b, end - b), INT_MAX));
}

int LineNumber(std::string_view line) {
  std::string_view digits = LastDigitRun(line);
  // -1 when the line has no digits.
  if (digits.empty()) return -1;
  return static_cast<int>(SaturatedValue(digits, INT_MAX));
}

int MaxSizeFromLine(std::string_view line) {
  // A blank settings line also arrives here and means the default size.
  if (line.empty()) return kDefaultMaxSize;
  std::string_view digits = LastDigitRun(line);
  // Saturating at 2^40 keeps value * 1048576 within int64_t.
  int64_t value = digits.empty() ? 0 : SaturatedValue(digits, int64_t{1} << 40);
  std::string_view unit;
  if (!digits.empty()) unit = line.substr(line.find(digits) + digits.size());
  int64_t size;
  // Example: "max_size=2mb" gives 2 * 1048576 before the cap to kMaxMaxSize; 5 mb or more goes
  // straight to kMaxMaxSize, "kb" multiplies by 1024, and any other suffix, such as "byte", means
  // bytes.
  if (unit == "mb")
    size = value >= 5 ? kMaxMaxSize : value * 1048576;
  else if (unit == "kb")
    size = value * 1024;
  else
    size = value;
  if (size < 0) size = kDefaultMaxSize;
  if (size > kMaxMaxSize) size = kMaxMaxSize;
  return static_cast<int>(size);
}

bool ParseSettingsText(std::string_view text, LogSettings& settings) {
  LogSettings s;
  int lines = 0;
  std::size_t pos = 0;
  // A final newline ends the text without adding a line, so the default text counts as exactly 3
  // lines.
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view raw = text.substr(pos, end - pos);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    ++lines;

    std::string line = CleanLine(raw);
    // Keys are tested in this order, so a line naming both level and rotate sets level. level is
    // capped at 4, and a line without digits gives -1.
    if (line.find("level") != std::string::npos) {
      s.level = std::min(LineNumber(line), 4);
    } else if (line.find("rotate") != std::string::npos) {
      s.rotate = LineNumber(line);
    } else if (line.empty() || line.find("max_size") != std::string::npos) {
      s.max_size = MaxSizeFromLine(line);
    }
  }
  // Any other line count rejects the whole text and leaves `settings` unchanged.
  if (lines != 3) return false;
  settings = s;
  return true;
}

std::string DefaultSettingsText() {
  return "level = " + std::to_string(kDefaultLevel) +
         "\nrotate = " + std::to_string(kDefaultRotate) +
         "\nmax_size = " + std::to_string(kDefaultMaxSize) + "byte\n";
}

std::string_view LevelLetter(int level) {
  switch (level) {
    case 1:
      return "E";
    case 2:
      return "W";
    case 3:
      return "I";
    case 4:
      return "D";
    default:
      return "?";
  }
}

std::string FileDateText(const platform::CivilTime& t) {
  return platform::FormatCivil("dd_mm_yy", t);
}

std::string LogFileName(const platform::CivilTime& t, int number) {
  // The path is relative to the log's folder and starts with the logs folder.
  std::string name(platform::kLogsFolder);
  name += "/common-" + FileDateText(t) + "-" + std::to_string(number) + ".log";
  return name;
}

std::string FormatLogLine(const platform::CivilTime& t, int level, std::string_view unit,
                          std::string_view routine, std::string_view message) {
  std::string line = platform::FormatCivil("dd.mm.yy hh:nn:ss.zzz", t);
  line += " [";
  line += LevelLetter(level);
  line += "] ";
  // Unit and routine are padded or cut to 30 characters so the message column lines up.
  line += FixedWidth(unit, kNameColumnWidth);
  line += ": ";
  line += FixedWidth(routine, kNameColumnWidth);
  line += ": ";
  line += message;
  return line;
}

void SetCreateSettingsFile(bool create) { g_create_settings = create; }

TLog::TLog(std::string folder, TClock clock) : state_(std::make_unique<TLogState>()) {
  state_->folder = std::move(folder);
  state_->clock = std::move(clock);
}

TLog::~TLog() = default;

void TLog::Write(int level, std::string_view unit, std::string_view routine,
                 std::string_view message) {
  try {
    std::lock_guard lock(mutex_);
    WriteLogLocked(*state_, level, unit, routine, message);
  } catch (...) {
    // The log never reports its own failures.
  }
}

bool TLog::IsInitialised() const {
  std::lock_guard lock(mutex_);
  return state_->initialised;
}

std::string TLog::CurrentFileName() const {
  std::lock_guard lock(mutex_);
  return state_->file_name;
}

int TLog::Countdown() const {
  std::lock_guard lock(mutex_);
  return state_->countdown;
}

LogSettings TLog::CurrentSettings() const {
  std::lock_guard lock(mutex_);
  return state_->settings;
}

TLog* UseLog(TLog* log) {
  // Holding InUseMutex means no WriteLog is under way during the swap; the previous log is
  // returned, and nullptr restores the built-in log.
  std::lock_guard lock(InUseMutex());
  TLog* before = InUse();
  InUse() = log;
  return before;
}

bool IsInitialised() {
  std::lock_guard lock(InUseMutex());
  return LogInUse().IsInitialised();
}

std::string CurrentFileName() {
  std::lock_guard lock(InUseMutex());
  return LogInUse().CurrentFileName();
}

int Countdown() {
  std::lock_guard lock(InUseMutex());
  return LogInUse().Countdown();
}

LogSettings CurrentSettings() {
  std::lock_guard lock(InUseMutex());
  return LogInUse().CurrentSettings();
}

}  // namespace logger_unit

void WriteLog(int level, std::string_view unit, std::string_view routine,
              std::string_view message) {
  try {
    // Lock order is always InUseMutex before a log's own mutex.
    std::lock_guard lock(logger_unit::InUseMutex());
    logger_unit::LogInUse().Write(level, unit, routine, message);
  } catch (...) {
    // The log never reports its own failures.
  }
}

void LogError(std::string_view unit, std::string_view routine, std::string_view message) {
  // Levels run from 1 (error) to 4 (debug); a message is written only when its level is at most
  // the configured level.
  WriteLog(1, unit, routine, message);
}

void LogWarning(std::string_view unit, std::string_view routine, std::string_view message) {
  WriteLog(2, unit, routine, message);
}

void LogInfo(std::string_view unit, std::string_view routine, std::string_view message) {
  WriteLog(3, unit, routine, message);
}
