#pragma once
// Calendar arithmetic for logger times (seconds since 1970, no zone conversion: UTC rules)
// and for the local clock the log writes. Formatting follows the Delphi-style patterns the
// program's texts use: d dd m mm yy yyyy h hh n nn s ss z zzz and literal text.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int64_t kSecondsPerDay = 86400;

// Division and remainder rounding towards minus infinity (times before 1970 and negative
// distances stay on the same grid).
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// The day (days since 1970-01-01) a logger time falls on, and the second within that day.
constexpr int64_t DayOfTime(int64_t seconds) { return FloorDiv(seconds, kSecondsPerDay); }
constexpr int64_t SecondOfDay(int64_t seconds) { return FloorMod(seconds, kSecondsPerDay); }

struct CivilTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

// Logger time -> calendar fields with UTC rules (never the local zone).
CivilTime CivilFromUnix(int64_t seconds, int msec = 0);
int64_t UnixFromCivil(const CivilTime& t);

// Local wall clock now (for the log and file names).
CivilTime LocalNow();

// Delphi TDateTime: days since 1899-12-30 with the time as fraction.
double UnixToDateTime(int64_t seconds);
int64_t DateTimeToUnix(double date_time);
CivilTime CivilFromDateTime(double date_time);

// Formats with a pattern; the time separator ':' and decimal separator are written as given
// in the pattern (callers pass system separators in the pattern where a format needs them).
std::string FormatCivil(std::string_view pattern, const CivilTime& t);

// Parses "YYYY-MM-DD hh:mm:ss" (seconds optional) or a plain number of seconds.
bool ParseLoggerTime(std::string_view text, int64_t& seconds);

}  // namespace platform
