/*
 * Checks how a locale's radix and time-format strings become the decimal separator, the time
 * separator and a long time pattern. It also checks that a test can set the process format and
 * return to the locale's one, and that the 32-bit tick count is the low half of the 64-bit count.
 */
#include <gtest/gtest.h>

#include "platform/SystemSettings.h"
#include "platform/TickCount.h"

namespace {

TEST(SystemSettings, LocaleStringsBecomeDelphiPatterns) {
  // Each row gives the locale's radix string and time format, which may be empty or null, then the
  // separators and pattern expected from them; an empty or null format falls back to hh:nn:ss with
  // ':'.
  struct Case {
    const char* radix;
    const char* t_fmt;
    char dec;
    char time_sep;
    const char* pattern;
  } cases[] = {
      {".", "%H:%M:%S", '.', ':', "hh:nn:ss"},
      {",", "%T", ',', ':', "hh:nn:ss"},
      {",", "%I:%M:%S %p", ',', ':', "hh:nn:ss am/pm"},
      {".", "%H.%M.%S", '.', '.', "hh.nn.ss"},
      {"", "", '.', ':', "hh:nn:ss"},
      {"..", nullptr, '.', ':', "hh:nn:ss"},  // a radix of more than one byte is ignored
  };
  for (const auto& c : cases) {
    platform::SystemFormat f = platform::FormatFromLocaleStrings(c.radix, c.t_fmt);
    EXPECT_EQ(f.decimal_separator, c.dec) << c.t_fmt;
    EXPECT_EQ(f.time_separator, c.time_sep) << c.t_fmt;
    EXPECT_EQ(f.long_time_format, c.pattern);
  }
}

TEST(SystemSettings, TestsCanSetAndResetTheFormat) {
  platform::SystemFormat f;
  f.decimal_separator = ',';
  f.long_time_format = "h:nn";
  platform::SetSystemFormat(f);
  EXPECT_EQ(platform::DecimalSeparator(), ',');
  EXPECT_EQ(platform::LongTimeFormat(), "h:nn");
  // ResetSystemFormat goes back to the values taken from the process locale, not to the values set
  // just before.
  platform::ResetSystemFormat();
  // The suite runs with LC_ALL=C.UTF-8.
  EXPECT_EQ(platform::DecimalSeparator(), '.');
  EXPECT_EQ(platform::TimeSeparator(), ':');
}

TEST(TickCount, IsMonotonicAndTheShortCounterWraps) {
  uint64_t a = platform::GetTickCount64();
  uint64_t b = platform::GetTickCount64();
  EXPECT_LE(a, b);
  uint32_t short_ticks = platform::GetTickCount();
  auto low_bits = static_cast<uint32_t>(platform::GetTickCount64());
  // The subtraction is done in uint32_t, so the difference stays right even if the low 32 bits
  // wrap between the two reads; up to 1000 ticks may pass between the reads.
  EXPECT_LE(static_cast<uint32_t>(low_bits - short_ticks), 1000u);  // same clock, cut to 32 bits
}

}  // namespace
