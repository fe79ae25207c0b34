/*
 * Checks the platform date and time helpers: conversions between Unix seconds and CivilTime by UTC
 * rules, Delphi TDateTime day numbers, Delphi-style format patterns, ParseLoggerTime, the local
 * clock and floor division. The suite runs with TZ set to a zone that is a half hour off UTC, so
 * any use of local time outside LocalNow would shift a result and fail.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <ctime>

#include "platform/DateTime.h"

namespace {

using platform::CivilTime;

TEST(DateTime, RunsInAZoneThatIsNotAWholeHourFromUtc) {
  // The suite sets TZ so that any slip into local time shows up in the cases below.
  const char* tz = getenv("TZ");
  ASSERT_NE(tz, nullptr);
  EXPECT_STREQ(tz, "America/St_Johns");
}

struct CivilCase {
  int64_t seconds;
  CivilTime t;
};

// The cases cover times before 1970, a century leap day, both ends of the signed 32-bit range and
// 2100, which is not a leap year. Each is also converted back with UnixFromCivil.
TEST(DateTime, UnixSecondsAndCalendarFieldsUseUtcRules) {
  const CivilCase cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59, 0}},
      {951782400, {2000, 2, 29, 0, 0, 0, 0}},    // leap day of a century leap year
      {1710054000, {2024, 3, 10, 7, 0, 0, 0}},   // a DST change day in the test zone
      {1699147800, {2023, 11, 5, 1, 30, 0, 0}},  // the hour that repeats locally
      {2147483647, {2038, 1, 19, 3, 14, 7, 0}},  // last signed 32-bit second
      {-2147483648LL, {1901, 12, 13, 20, 45, 52, 0}},
      {4107542400, {2100, 3, 1, 0, 0, 0, 0}},  // 2100 is not a leap year
  };
  for (const auto& c : cases) {
    CivilTime t = platform::CivilFromUnix(c.seconds);
    EXPECT_EQ(t.year, c.t.year) << c.seconds;
    EXPECT_EQ(t.month, c.t.month) << c.seconds;
    EXPECT_EQ(t.day, c.t.day) << c.seconds;
    EXPECT_EQ(t.hour, c.t.hour) << c.seconds;
    EXPECT_EQ(t.minute, c.t.minute) << c.seconds;
    EXPECT_EQ(t.second, c.t.second) << c.seconds;
    EXPECT_EQ(platform::UnixFromCivil(c.t), c.seconds);
  }
}

TEST(DateTime, AgreesWithTimegmOverManyDays) {
  // The step is one week plus 3607 seconds, so the time of day drifts from step to step. The range
  // runs from 800 days before 1970 to about 140 years after, with gmtime_r as the reference.
  for (int64_t s = -86400LL * 800; s < 86400LL * 366 * 140; s += 86400 * 7 + 3607) {
    std::time_t tt = static_cast<std::time_t>(s);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    CivilTime t = platform::CivilFromUnix(s);
    ASSERT_EQ(t.year, tm.tm_year + 1900) << s;
    ASSERT_EQ(t.month, tm.tm_mon + 1) << s;
    ASSERT_EQ(t.day, tm.tm_mday) << s;
    ASSERT_EQ(t.hour, tm.tm_hour) << s;
    ASSERT_EQ(t.minute, tm.tm_min) << s;
    ASSERT_EQ(platform::UnixFromCivil(t), s);
  }
}

TEST(DateTime, DelphiDateTimeHasNoZoneShift) {
  // 25569 is the day number of 1970-01-01 counted from 1899-12-30, and 86400 + 43200 seconds is
  // 1.5 days, giving 25570.5.
  EXPECT_DOUBLE_EQ(platform::UnixToDateTime(0), 25569.0);
  EXPECT_DOUBLE_EQ(platform::UnixToDateTime(86400 + 43200), 25570.5);
  EXPECT_DOUBLE_EQ(platform::UnixToDateTime(-25569LL * 86400), 0.0);  // 1899-12-30
  // 0.75 of a day is 64800 seconds.
  EXPECT_EQ(platform::DateTimeToUnix(25569.75), 64800);
  EXPECT_EQ(platform::DateTimeToUnix(platform::UnixToDateTime(1700000123)), 1700000123);
  // 1700000123 is 22:15:23 UTC, and a quarter second more shows up as 250 milliseconds.
  CivilTime t = platform::CivilFromDateTime(platform::UnixToDateTime(1700000123) + 0.25 / 86400);
  EXPECT_EQ(t.hour, 22);
  EXPECT_EQ(t.minute, 15);
  EXPECT_EQ(t.second, 23);
  EXPECT_EQ(t.msec, 250);
}

// As these cases show, "m" just after an hour means minutes, am/pm switches to a 12-hour clock,
// quoted text is copied as is and letters are read without regard to case.
TEST(DateTime, DelphiStyleFormats) {
  CivilTime t{2024, 3, 7, 14, 5, 9, 42};
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"dd.mm.yy hh:nn:ss.zzz", "07.03.24 14:05:09.042"},
      {"dd_mm_yy", "07_03_24"},
      {"d.m.yyyy", "7.3.2024"},
      {"hh:mm:ss", "14:05:09"},  // m after an hour is the minute
      {"h:n:s z", "14:5:9 42"},
      {"hh:nn am/pm", "02:05 pm"},
      {"yyyy-mm-dd'T'hh", "2024-03-07T14"},
      {"\"at\" hh", "at 14"},
      {"DD.MM.YYYY", "07.03.2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FormatCivil(c.pattern, t), c.text) << c.pattern;
  CivilTime midnight{2024, 1, 1, 0, 0, 0, 0};
  // Hour 0 is shown as 12 on a 12-hour clock.
  EXPECT_EQ(platform::FormatCivil("h am/pm", midnight), "12 am");
}

TEST(DateTime, ParsesLoggerTimesAsUtc) {
  int64_t s = 0;
  ASSERT_TRUE(platform::ParseLoggerTime("2024-03-10 07:00:00", s));
  EXPECT_EQ(s, 1710054000);
  ASSERT_TRUE(platform::ParseLoggerTime(" 2024-03-10 07:00 ", s));
  EXPECT_EQ(s, 1710054000);
  ASSERT_TRUE(platform::ParseLoggerTime("2000-02-29", s));
  EXPECT_EQ(s, 951782400);
  // A bare integer is taken as Unix seconds.
  ASSERT_TRUE(platform::ParseLoggerTime("-5", s));
  EXPECT_EQ(s, -5);
  // Impossible dates and times, other separators, extra fields, a five-digit year and a 13-digit
  // number are all refused.
  for (const char* bad : {"", "-", "2023-02-29", "2024-13-01", "2024-01-01 24:00", "2024/01/01",
                          "2024-01-01 10:00:00:00", "12345-01-01", "abc", "1234567890123"})
    EXPECT_FALSE(platform::ParseLoggerTime(bad, s)) << bad;
}

TEST(DateTime, LocalNowFollowsTheZone) {
  // The local clock is the one place the zone matters: St John's is 2:30 or 3:30 behind UTC.
  CivilTime local = platform::LocalNow();
  std::time_t now = std::time(nullptr);
  int64_t local_as_utc = platform::UnixFromCivil(local);
  int64_t diff = local_as_utc - static_cast<int64_t>(now);
  // -9000 seconds is 2:30 behind UTC and -12600 is 3:30 behind, each with 120 seconds of slack for
  // the calls running apart.
  EXPECT_TRUE(std::llabs(diff + 9000) < 120 || std::llabs(diff + 12600) < 120) << diff;
  EXPECT_GE(local.msec, 0);
  EXPECT_LT(local.msec, 1000);
}

}  // namespace

// Times before 1970 belong to the day they fall on, not to the next one.
TEST(DateTime, DayAndSecondOfDayRoundDownForEarlyTimes) {
  struct Case {
    int64_t seconds, day, second_of_day;
  };
  // Negative times round down: -1 is the last second, 86399, of day -1, and -86401 falls on day
  // -2.
  for (const Case& c : {Case{0, 0, 0}, Case{86399, 0, 86399}, Case{86400, 1, 0},
                        Case{-1, -1, 86399}, Case{-86400, -1, 0}, Case{-86401, -2, 86399}}) {
    EXPECT_EQ(platform::DayOfTime(c.seconds), c.day) << c.seconds;
    EXPECT_EQ(platform::SecondOfDay(c.seconds), c.second_of_day) << c.seconds;
  }
  EXPECT_EQ(platform::FloorDiv(-1, 1000), -1);
  EXPECT_EQ(platform::FloorMod(-1, 1000), 999);
  // Division rounds toward minus infinity: 7 / -2 = -3.5 gives -4, not -3.
  EXPECT_EQ(platform::FloorDiv(7, -2), -4);
  EXPECT_EQ(platform::FloorDiv(-6, 3), -2);
}
