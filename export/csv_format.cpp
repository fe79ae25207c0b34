/*
 * Builds the text of CSV files: time columns for each date layout, sample values in general or
 * fixed notation, cleaned text fields, file names and summary lists. A TCsvTimeWriter is built
 * once per layout and style, and Append is then called for each sample. It reuses the formatted
 * day and second while consecutive times fall within them, so FormatSecond runs only when the
 * second changes. Samples go through ScaledDigits, which places the decimal point among integer
 * digits; the general routine falls back to floating point only for very small values.
 */
#include "export/csv_format.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/DateTime.h"
#include "helpers/ValueFormat.h"

namespace {

// Powers of ten used to count the digits of a sample's magnitude, up to ten digits.
constexpr int64_t kPow10[] = {1,      10,      100,      1000,      10000,
                              100000, 1000000, 10000000, 100000000, 1000000000};

// Writes only the last two decimal digits of v: 2024 gives "24" and 7 gives "07".
void Append2(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// Digits of |raw| with the decimal point put in front of the last point_pos digits,
// zero-padded so that at least one digit stands before the point.
std::string ScaledDigits(int32_t raw, int point_pos, char separator, bool& negative) {
  // Widening to int64 before negating keeps the most negative int32 representable.
  int64_t v = raw;
  negative = v < 0;
  if (negative) v = -v;
  char digits[16];
  auto res = std::to_chars(digits, digits + sizeof digits, v);
  std::string_view d(digits, static_cast<std::size_t>(res.ptr - digits));
  std::string out;
  if (point_pos == 0) return std::string(d);
  // Example: raw = -5 with point_pos 3 has digits "5", which are padded to "0.005" with negative
  // set. raw = 12345 with point_pos 2 is split into "123.45".
  if (static_cast<int>(d.size()) <= point_pos) {
    out = "0";
    out += separator;
    out.append(static_cast<std::size_t>(point_pos) - d.size(), '0');
    out.append(d);
  } else {
    std::size_t whole = d.size() - static_cast<std::size_t>(point_pos);
    out.append(d.substr(0, whole));
    out += separator;
    out.append(d.substr(whole));
  }
  return out;
}

}  // namespace

// --- Time columns ---

TCsvStyleText CsvStyleText(TCsvStyle style, const platform::SystemFormat& system) {
  TCsvStyleText t;
  t.system = system;
  // Only kSpreadsheetRu overrides the system's separators and time pattern; kPlain keeps them as
  // given.
  if (style == TCsvStyle::kSpreadsheetRu) {
    t.system.decimal_separator = ',';
    t.system.time_separator = ':';
    t.system.long_time_format = "hh:nn:ss";
    t.full_year = true;
    t.fraction = ',';
    t.bom = true;
    t.utf8 = true;
    t.blank_missing = true;
  }
  return t;
}

bool ParseCsvStyle(std::string_view name, TCsvStyle& style) {
  // "excel-ru" is kept as a second name: it is what users of spreadsheets tend to type.
  if (name == "plain")
    style = TCsvStyle::kPlain;
  else if (name == "spreadsheet-ru" || name == "excel-ru")
    style = TCsvStyle::kSpreadsheetRu;
  else
    return false;
  return true;
}

std::string_view CsvStyleName(TCsvStyle style) {
  return style == TCsvStyle::kSpreadsheetRu ? "spreadsheet-ru" : "plain";
}

TCsvTimeWriter::TCsvTimeWriter(TCsvDateFormat format, const TCsvStyleText& style)
    : format_(NormaliseDateFormat(format)),
      time_sep_(style.system.time_separator),
      fraction_(style.fraction),
      full_year_(style.full_year) {
  const platform::SystemFormat& system = style.system;
  // DATE_TIME_MSEC has date, time and millisecond columns; DATE_TIME and DATETIME_MSEC have two
  // columns; every other layout has one.
  switch (format_) {
    case DATE_TIME_MSEC:
      columns_ = 3;
      break;
    case DATE_TIME:
    case DATETIME_MSEC:
      columns_ = 2;
      break;
    default:
      columns_ = 1;
      break;
  }
  for (char c : system.long_time_format) long_time_ += (c == ':') ? time_sep_ : c;
  const std::string fast = std::string("hh") + time_sep_ + "nn" + time_sep_ + "ss";
  // When the pattern is exactly hours, minutes and seconds, FormatSecond writes the digits itself
  // instead of calling FormatCivil.
  fast_long_time_ = (long_time_ == fast);
}

TCsvDateFormat NormaliseDateFormat(int value) {
  // Only values within the enum range DATE_TIME_MSEC .. DATETIMEMSEC are kept; any other value
  // becomes DATE_TIME_MSEC.
  return (value >= DATE_TIME_MSEC && value <= DATETIMEMSEC) ? static_cast<TCsvDateFormat>(value)
                                                            : DATE_TIME_MSEC;
}

bool ParseDateFormat(std::string_view name, TCsvDateFormat& format) {
  static constexpr std::pair<std::string_view, TCsvDateFormat> kNames[] = {
      {"DATE_TIME_MSEC", DATE_TIME_MSEC},
      {"DATE_TIME", DATE_TIME},
      {"DATETIME", DATETIME},
      {"DATETIME_MSEC", DATETIME_MSEC},
      {"DATETIMEMSEC", DATETIMEMSEC}};
  for (const auto& [n, f] : kNames)
    if (n == name) {
      format = f;
      return true;
    }
  return false;
}

std::string_view TCsvTimeWriter::HeaderPrefix() const {
  // One ";" per time column: ";" for one column and ";;;" for three.
  return std::string_view(";;;").substr(0, static_cast<std::size_t>(columns_));
}

void TCsvTimeWriter::FormatSecond(int64_t sec) {
  const int64_t day = platform::DayOfTime(sec);
  if (day != cached_day_) {
    int y = 0, m = 0, d = 0;
    platform::CivilFromDays(day, y, m, d);
    date_.clear();
    Append2(date_, d);
    date_ += '.';
    Append2(date_, m);
    date_ += '.';
    if (full_year_) {
      Append2(date_, y / 100);
      Append2(date_, y % 100);
    } else {
      // Two-digit years stay non-negative: a year of -5 gives 95 rather than a minus sign.
      Append2(date_, ((y % 100) + 100) % 100);
    }
    cached_day_ = day;
  }
  const int sod = static_cast<int>(platform::SecondOfDay(sec));
  const int hh = sod / 3600, nn = sod / 60 % 60, ss = sod % 60;
  sec_text_ = date_;
  // The two layouts with a separate time column put ";" between date and time; the others join
  // them with a blank.
  const bool long_time = (format_ == DATE_TIME_MSEC || format_ == DATE_TIME);
  if (long_time && !fast_long_time_) {
    sec_text_ += ';';
    sec_text_ += platform::FormatCivil(long_time_, platform::CivilFromUnix(sec));
  } else {
    sec_text_ += long_time ? ';' : ' ';
    Append2(sec_text_, hh);
    sec_text_ += time_sep_;
    Append2(sec_text_, nn);
    sec_text_ += time_sep_;
    Append2(sec_text_, ss);
  }
  cached_sec_ = sec;
}

void TCsvTimeWriter::Append(std::string& out, int64_t time_ms) {
  const int64_t sec = platform::FloorDiv(time_ms, 1000);
  // FloorDiv keeps ms in 0 .. 999 before 1970 too: -1 ms gives second -1 and ms 999.
  const int ms = static_cast<int>(time_ms - sec * 1000);
  if (sec != cached_sec_) FormatSecond(sec);
  out += sec_text_;
  switch (format_) {
    case DATE_TIME_MSEC:
    case DATETIME_MSEC:
      out += ';';
      break;
    case DATETIMEMSEC:
      out += fraction_;
      break;
    default:
      return;
  }
  // Tenths of a second followed by "00", as the loggers' own tools write it.
  out += static_cast<char>('0' + ms / 100);
  out += "00";
}

// --- Values ---

void AppendFixedSample(std::string& out, int32_t raw, int point_pos, char separator) {
  if (raw <= kMissingSample) {
    out += "----";
    return;
  }
  bool negative = false;
  std::string digits = ScaledDigits(raw, ClampPointPos(point_pos), separator, negative);
  if (negative) out += '-';
  out += digits;
}

void AppendStyledSample(std::string& out, int32_t raw, int point_pos, const TCsvStyleText& style,
                        bool fixed) {
  // With blank_missing, a missing sample writes nothing and leaves the field empty; otherwise the
  // fixed or general routine writes its own marker.
  if (raw <= kMissingSample && style.blank_missing) return;
  const char sep = style.system.decimal_separator;
  if (fixed)
    AppendFixedSample(out, raw, point_pos, sep);
  else
    AppendGeneralSample(out, raw, point_pos, sep);
}

void AppendGeneralSample(std::string& out, int32_t raw, int point_pos, char separator) {
  if (raw <= kMissingSample) {
    out += "NAN";
    return;
  }
  if (raw == 0) {
    out += '0';
    return;
  }
  const int pp = ClampPointPos(point_pos);
  const int64_t mag = raw < 0 ? -static_cast<int64_t>(raw) : raw;
  // ndigits - 1 - pp is the power of ten of the leading digit: raw = 5 with pp = 6 is 5e-6, which
  // gives -6, below -4.
  int ndigits = 1;
  while (ndigits < 10 && mag >= kPow10[ndigits]) ++ndigits;
  // Values below 0.0001 are written in exponent notation: leave them to the general routine.
  if (ndigits - 1 - pp < -4) {
    out += FloatToGeneralText(ScaleSample(raw, pp), separator);
    return;
  }
  bool negative = false;
  std::string digits = ScaledDigits(raw, pp, separator, negative);
  // Trailing zeros and a bare separator are removed: raw = 1500 with pp = 2 gives "15.00", then
  // "15".
  if (pp > 0) {
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == separator) digits.pop_back();
  }
  if (negative) out += '-';
  out += digits;
}

std::string CleanCsvText(std::string_view text) {
  std::string out(text);
  // Each ";" or line break becomes a blank, so the text cannot split a field or a row.
  for (char& c : out)
    if (c == ';' || c == '\r' || c == '\n') c = ' ';
  return out;
}

// --- Names ---

std::string SanitiseSerial(std::string_view serial, std::size_t max_len) {
  std::string out;
  for (char c : serial) {
    // max_len counts kept characters, so dropped characters do not use up the limit.
    if (out.size() >= max_len) break;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-')
      out += c;
  }
  return out;
}

// The stamp has no year, so the same day and second in different years give the same text.
std::string FileTimeStamp(int64_t seconds) {
  const platform::CivilTime t = platform::CivilFromUnix(seconds);
  std::string s;
  Append2(s, t.month);
  s += '_';
  Append2(s, t.day);
  s += '-';
  Append2(s, t.hour);
  s += '_';
  Append2(s, t.minute);
  s += '_';
  Append2(s, t.second);
  return s;
}

std::string ChannelFileName(std::string_view serial, int channel, int32_t from, int32_t to) {
  return "Dev" + std::string(serial) + "_A_Channel" + std::to_string(channel) + "_" +
         FileTimeStamp(from) + "-" + FileTimeStamp(to) + ".csv";
}

std::string GroupFileName(std::string_view serial, int group, int32_t from, int32_t to) {
  return "Dev" + std::string(serial) + "_A_G" + std::to_string(group) + "_" + FileTimeStamp(from) +
         "-" + FileTimeStamp(to) + ".csv";
}

std::string JournalFileName(std::string_view db_path) {
  std::size_t slash = db_path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? db_path : db_path.substr(slash + 1);
  // A path ending in a separator leaves no name and gets the fixed fallback name.
  if (name.empty()) return "unknown_5310.csv";
  std::size_t dot = name.find('.');
  // Cut at the first dot: "/data/a.b.rjd" gives "a.csv".
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name) + ".csv";
}

std::string ChannelListText(const Texp_channels& channels) {
  const int32_t count = channels.channels_count;  // a packed field: read by value
  // The count is clamped to 0 .. kMaxArchChannels before ch_id is indexed.
  const int n = std::min<int>(std::max<int32_t>(count, 0), kMaxArchChannels);
  if (n == 0) return "empty";
  std::string s = std::to_string(n) + " [";
  for (int i = 0; i < n; ++i) s += std::to_string(channels.ch_id[i]) + ", ";
  // Drops the trailing ", ": two channels 3 and 7 give "2 [3, 7]".
  s.resize(s.size() - 2);
  return s + "]";
}

std::string GroupListText(const TPeriodGroups& groups) {
  if (groups.group_count <= 0) return "empty groups";
  std::string s;
  for (int g = 0; g < groups.group_count && g < kMaxExportGroups; ++g)
    s += " <" + std::to_string(groups.prGroup[g].period) + "> " +
         ChannelListText(groups.prGroup[g].channels);
  return s;
}
