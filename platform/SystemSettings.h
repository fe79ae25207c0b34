#pragma once
// The one place that answers "what does the system use" questions: decimal separator, time
// separator, long time format, single-byte code page. Values come from the locale (LC_NUMERIC,
// LC_TIME) as for any Unix program; LC_ALL=C gives '.', ':' and "hh:nn:ss". Tests set them.
#include <string>

namespace platform {

struct SystemFormat {
  char decimal_separator = '.';
  char time_separator = ':';
  std::string long_time_format = "hh:nn:ss";  // Delphi-style pattern (h, n, s, am/pm)
  int code_page = 1251;
};

// Read from the environment's locale on first use.
const SystemFormat& GetSystemFormat();
char DecimalSeparator();
char TimeSeparator();
std::string LongTimeFormat();

// Replace the values (tests); ResetSystemFormat() reads the locale again.
void SetSystemFormat(const SystemFormat& format);
void ResetSystemFormat();

// Turns a strftime time format ("%H:%M:%S", "%I:%M:%S %p") into the Delphi-style pattern.
SystemFormat FormatFromLocaleStrings(const char* radix, const char* t_fmt);

}  // namespace platform
