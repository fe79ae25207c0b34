/*
 * Implements the calendar and clock helpers. It converts between proleptic Gregorian dates and
 * days since 1970, and splits logger seconds into fields with floor arithmetic so times before
 * 1970 work. It also reads the local clock, converts to and from Delphi TDateTime doubles, formats
 * with Delphi-style patterns and parses logger times. Only LocalNow consults the time zone;
 * everything else uses UTC rules.
 */
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace platform {
namespace {

constexpr int64_t kDelphiEpochOffsetDays = 25569;  // 1899-12-30 .. 1970-01-01

// Pads the magnitude with zeros to the width and puts the sign before the padding, so (-5, 3)
// gives "-005".
void AppendNumber(std::string& out, int value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
  out += digits;
}

// Only the text side is lowercased, so word must already be lowercase.
bool EqualsNoCase(std::string_view text, std::size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char a = text[pos + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != word[i]) return false;
  }
  return true;
}

}  // namespace

// Howard Hinnant's days_from_civil / civil_from_days.
int64_t DaysFromCivil(int y, int m, int d) {
  // January and February count as the end of the previous year, so the leap day is the last day of
  // that shifted year.
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

CivilTime CivilFromUnix(int64_t seconds, int msec) {
  CivilTime t;
  // Floor division keeps times before 1970 on the right day: -1 second is day -1 at 23:59:59.
  const int64_t days = DayOfTime(seconds);
  const int64_t rest = SecondOfDay(seconds);
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest % 3600 / 60);
  t.second = static_cast<int>(rest % 60);
  t.msec = msec;
  return t;
}

int64_t UnixFromCivil(const CivilTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
}

CivilTime LocalNow() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Floor rather than truncation, so the millisecond remainder below stays in 0..999 for clock
  // values before 1970.
  std::time_t secs = static_cast<std::time_t>(FloorDiv(ms, 1000));
  std::tm tm{};
  localtime_r(&secs, &tm);
  CivilTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.msec = static_cast<int>(FloorMod(ms, 1000));
  return t;
}

double UnixToDateTime(int64_t seconds) {
  return static_cast<double>(kDelphiEpochOffsetDays) + static_cast<double>(seconds) / 86400.0;
}

int64_t DateTimeToUnix(double date_time) {
  return static_cast<int64_t>(
      std::llround((date_time - static_cast<double>(kDelphiEpochOffsetDays)) * 86400.0));
}

CivilTime CivilFromDateTime(double date_time) {
  // Rounds to whole milliseconds before splitting, so a value a hair below a second boundary is
  // not truncated into the previous second.
  double ms_total = std::round((date_time - kDelphiEpochOffsetDays) * 86400000.0);
  int64_t ms = static_cast<int64_t>(ms_total);
  int64_t secs = FloorDiv(ms, 1000);
  return CivilFromUnix(secs, static_cast<int>(ms - secs * 1000));
}

std::string FormatCivil(std::string_view p, const CivilTime& t) {
  std::string out;
  std::size_t i = 0;
  bool last_was_hour = false;
  while (i < p.size()) {
    char c = p[i];
    char lc = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Letters are grouped into runs without regard to case, so "yyyy" and "YYYY" both form a run
    // of 4.
    std::size_t run = 1;
    while (i + run < p.size()) {
      char n = p[i + run];
      char ln = (n >= 'A' && n <= 'Z') ? static_cast<char>(n - 'A' + 'a') : n;
      if (ln != lc) break;
      ++run;
    }
    // An unterminated quote copies the rest of the pattern. i then lands one past the end, which
    // ends the loop.
    if (c == '"' || c == '\'') {  // quoted literal
      std::size_t end = p.find(c, i + 1);
      if (end == std::string_view::npos) end = p.size();
      out.append(p.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (lc == 'a' && EqualsNoCase(p, i, "am/pm")) {
      out += t.hour < 12 ? "am" : "pm";
      i += 5;
      continue;
    }
    switch (lc) {
      case 'y':
        // Three or more y's give the four-digit year, one or two give the last two digits: 2024
        // with "yy" gives "24".
        if (run >= 3)
          AppendNumber(out, t.year, 4);
        else
          AppendNumber(out, t.year % 100, 2);
        last_was_hour = false;
        break;
      case 'd':
        AppendNumber(out, t.day, run >= 2 ? 2 : 1);
        last_was_hour = false;
        break;
      case 'm':
        // "m" right after an hour is minutes, as in Delphi.
        AppendNumber(out, last_was_hour ? t.minute : t.month, run >= 2 ? 2 : 1);
        last_was_hour = false;
        break;
      case 'h': {
        int h = t.hour;
        // An "am/pm" anywhere in the pattern, all lower or all upper case, switches every hour to
        // the 12-hour clock: hour 0 shows as 12 and hour 13 as 1.
        if (p.find("am/pm") != std::string_view::npos ||
            p.find("AM/PM") != std::string_view::npos) {
          h %= 12;
          if (h == 0) h = 12;
        }
        AppendNumber(out, h, run >= 2 ? 2 : 1);
        last_was_hour = true;
        break;
      }
      case 'n':
        AppendNumber(out, t.minute, run >= 2 ? 2 : 1);
        last_was_hour = false;
        break;
      case 's':
        AppendNumber(out, t.second, run >= 2 ? 2 : 1);
        last_was_hour = false;
        break;
      case 'z':
        AppendNumber(out, t.msec, run >= 3 ? 3 : 1);
        last_was_hour = false;
        break;
      // Other characters, such as ':' and '-', are copied as their whole run.
      default:
        out.append(p.substr(i, run));
        i += run;
        continue;
    }
    i += run;
  }
  return out;
}

bool ParseLoggerTime(std::string_view text, int64_t& seconds) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  bool all_digits = true;
  std::size_t start = (text[0] == '-') ? 1 : 0;
  if (start == text.size()) return false;
  for (std::size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') all_digits = false;
  if (all_digits) {
    // More than 12 digits is refused, which also keeps v far from int64 overflow.
    if (text.size() - start > 12) return false;
    int64_t v = 0;
    for (std::size_t i = start; i < text.size(); ++i) v = v * 10 + (text[i] - '0');
    seconds = start ? -v : v;
    return true;
  }
  CivilTime t;
  int fields[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  std::size_t i = 0;
  const char seps[] = {'-', '-', ' ', ':', ':'};
  while (count < 6) {
    std::size_t begin = i;
    int v = 0;
    // Each field takes at most four digits, so a five-digit year fails at the separator check.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - begin < 4) {
      v = v * 10 + (text[i] - '0');
      ++i;
    }
    if (i == begin) return false;
    fields[count++] = v;
    if (i == text.size()) break;
    if (count >= 6 || text[i] != seps[count - 1]) return false;
    ++i;
    // The separator after the day must be a space; any further spaces or 'T's after it are
    // skipped.
    if (count == 3)
      while (i < text.size() && (text[i] == ' ' || text[i] == 'T')) ++i;
  }
  // Allowed forms are the date only (3 fields), date with hour and minute (5) or the full time
  // (6). Four fields, as in "2024-01-02 10", are refused.
  if (count != 3 && count != 5 && count != 6) return false;
  t.year = fields[0];
  t.month = fields[1];
  t.day = fields[2];
  t.hour = fields[3];
  t.minute = fields[4];
  t.second = fields[5];
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
      t.second > 59)
    return false;
  int y, m, d;
  // Round-tripping through the day count normalises an impossible day. For example, 2023-02-30
  // comes back as 2 March, so the days differ and the text is refused.
  CivilFromDays(DaysFromCivil(t.year, t.month, t.day), y, m, d);
  if (d != t.day) return false;  // 31 February and the like
  seconds = UnixFromCivil(t);
  return true;
}

}  // namespace platform
