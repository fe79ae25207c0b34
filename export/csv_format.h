#pragma once
// Text pieces of the CSV files: the time columns of the five layouts, header prefixes, sample
// values, cleaned names and the folder and file names. Separators and the long time format
// come from platform/SystemSettings.h; times are logger times (UTC arithmetic only).
#include <cstdint>
#include <string>
#include <string_view>

#include "archive_db/arch_sample.h"
#include "export/export_types.h"
#include "platform/SystemSettings.h"

// Serial used for folder and file names when none is known.
inline constexpr std::string_view kDefaultSerial = "123456";

// The text pieces a style writes with. A style other than kPlain does not depend on the
// system's locale.
struct TCsvStyleText {
  platform::SystemFormat system;  // decimal and time separators and the long time pattern
  bool full_year = false;         // "dd.mm.yyyy" rather than "dd.mm.yy"
  char fraction = '.';            // before the milliseconds of a one-column date and time
  bool bom = false;               // the file starts with the UTF-8 byte order mark
  bool utf8 = false;              // names and texts in UTF-8 rather than code page 1251
  bool blank_missing = false;     // a missing sample is an empty field
};
TCsvStyleText CsvStyleText(TCsvStyle style, const platform::SystemFormat& system);
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Style from its command-line name ("plain", "spreadsheet-ru"); false when unknown.
bool ParseCsvStyle(std::string_view name, TCsvStyle& style);
// The command-line name of a style ("plain", "spreadsheet-ru").
std::string_view CsvStyleName(TCsvStyle style);
inline constexpr std::string_view kCsvStyleUsage = "--csv-style: plain or spreadsheet-ru";

// Writes the time columns of one layout. Keeps the text of the last second and day so that
// consecutive samples cost a few copies.
class TCsvTimeWriter {
 public:
  TCsvTimeWriter(TCsvDateFormat format, const TCsvStyleText& style);
  TCsvTimeWriter(TCsvDateFormat format, const platform::SystemFormat& system)
      : TCsvTimeWriter(format, CsvStyleText(TCsvStyle::kPlain, system)) {}
  explicit TCsvTimeWriter(TCsvDateFormat format)
      : TCsvTimeWriter(format, platform::GetSystemFormat()) {}

  // Appends the time columns (no trailing ";") of a time in milliseconds since 1970.
  void Append(std::string& out, int64_t time_ms);
  // ";" once per time column, so that header texts stand above the values.
  std::string_view HeaderPrefix() const;
  int Columns() const { return columns_; }

 private:
  void FormatSecond(int64_t sec);

  TCsvDateFormat format_;
  int columns_ = 3;
  char time_sep_ = ':';
  char fraction_ = '.';
  bool full_year_ = false;
  std::string long_time_;  // pattern with ':' already replaced by the time separator
  bool fast_long_time_ = false;
  int64_t cached_sec_ = INT64_MIN;
  int64_t cached_day_ = INT64_MIN;
  std::string date_;      // "dd.mm.yy" or "dd.mm.yyyy"
  std::string sec_text_;  // every column up to the milliseconds
};

// Any layout value the program does not know is read as DATE_TIME_MSEC.
TCsvDateFormat NormaliseDateFormat(int value);
// Layout from its name ("DATE_TIME_MSEC", ...); false when the name is unknown.
bool ParseDateFormat(std::string_view name, TCsvDateFormat& format);

// A raw sample scaled by its decimal places in the general text of the platform (at most 15
// significant digits, no trailing zeros, "NAN" for a missing sample). Appends to out.
void AppendGeneralSample(std::string& out, int32_t raw, int point_pos, char separator);
// The same sample in fixed notation with exactly point_pos decimals ("----" when missing).
void AppendFixedSample(std::string& out, int32_t raw, int point_pos, char separator);
// A sample as a style writes it: general or fixed text, or nothing when it is missing and the
// style leaves missing samples blank.
void AppendStyledSample(std::string& out, int32_t raw, int point_pos, const TCsvStyleText& style,
                        bool fixed);

// A name or unit as it may stand in one CSV field: ";" and line breaks become blanks.
std::string CleanCsvText(std::string_view text);

// The serial number as a folder and file name part: letters, digits and "-" only, at most
// max_len characters; empty when nothing is left.
std::string SanitiseSerial(std::string_view serial, std::size_t max_len = 8);
// "mm_dd-hh_nn_ss" of a logger time.
std::string FileTimeStamp(int64_t seconds);
// The second a millisecond time lies in (rounded down, before 1970 too).
inline int64_t SecondOfMs(int64_t time_ms) { return time_ms / 1000 - (time_ms % 1000 < 0); }
// "Dev<serial>_A_Channel<ch>_<from>-<to>.csv" and "Dev<serial>_A_G<n>_<from>-<to>.csv".
std::string ChannelFileName(std::string_view serial, int channel, int32_t from, int32_t to);
std::string GroupFileName(std::string_view serial, int group, int32_t from, int32_t to);
// Journal CSV name: the database's file name cut at its first ".", plus ".csv".
std::string JournalFileName(std::string_view db_path);

// "empty" or "<count> [a, b, c]".
std::string ChannelListText(const Texp_channels& channels);
// "empty groups" or " <period> <channel list>" for each group.
std::string GroupListText(const TPeriodGroups& groups);
