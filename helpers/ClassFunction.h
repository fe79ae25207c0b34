#pragma once
// Common helpers: separator lists, number and address conversions, baud rates,
// device text decoding, value formatting, scale rounding, archive time stamps, rectangles.
// All routines are pure; the decimal separator comes from platform/SystemSettings.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// --- Separator lists ---
// A list is fields each followed by a one-character separator (only the first character of
// sep counts). The free routines strip leading and trailing separators first.

// Number of fields after stripping; 0 for an empty remainder or an empty separator.
int FieldCount(std::string_view text, std::string_view sep);
// Field n (from 0) after stripping; empty when n is out of range. Empty middle fields count.
std::string GetField(std::string_view text, int n, std::string_view sep);
// The list rebuilt from its FieldCount fields, each followed by sep, field n replaced.
std::string ReplaceField(std::string_view text, int n, std::string_view sep,
                         std::string_view value);
// Fields first .. first + count - 1 joined by sep (no trailing sep).
std::string JoinFields(std::string_view text, int first, int count, std::string_view sep);
// Index of the first field f for which key occurs in sep + f, or -1.
int FieldIndexOf(std::string_view text, std::string_view key, std::string_view sep);
// flag 1: add a leading and a trailing sep where missing; flag 0: remove one of each.
std::string RoundSeparatorTF(std::string_view s, std::string_view sep, int flag);

// --- Numbers and addresses ---
// Decimal value of a text of digits only; default_value for empty, non-digit or overflow.
int DigitsToInt(std::string_view text, int default_value);
bool IsIPv4Text(std::string_view text);
// First field in the lowest byte; 0 when the text is not an IPv4 address.
uint32_t TextToIP(std::string_view text);
// "?.?.?.?" for 0, else the bytes from the lowest up joined by ".".
std::string IPToText(uint32_t value);
// Decimal digits at the end of a name ("COM12" -> 12), 0 when there are none.
int GetNumFromName(std::string_view name);

// --- Baud rates (index 1..7 = 2400, 4800, 9600, 19200, 38400, 57600, 115200) ---
// Any index outside 1..6 gives 115200.
int GetBaundRate(int index);
// "2400" .. "115200" for 1..7, empty otherwise.
std::string BaudRateText(int index);
// 1..7 for the seven rates, 0 otherwise.
int BaudRateIndex(int rate);

// --- Device texts ---
// The UTF-8 subset the loggers write (Cyrillic two-byte letters, "Ё" as D0 65 or D0 81, "№",
// "°", ASCII) -> text in the system code page (1251). Stops at a zero byte or after length
// bytes. Bytes 0x80..0xCF that stand alone become the 1251 byte of the same code point, or
// '?' when 1251 has none.
std::string DecodeDeviceText(const uint8_t* bytes, std::size_t length);
std::string DecodeDeviceText(std::span<const uint8_t> bytes);
// The same decoding with the result as UTF-8 (for Qt texts); nothing is lost to '?'.
std::string DecodeDeviceTextUtf8(const uint8_t* bytes, std::size_t length);
std::string DecodeDeviceTextUtf8(std::span<const uint8_t> bytes);
// Each byte as the character with that code, up to a zero byte or length bytes.
std::string BytesToText(const uint8_t* bytes, std::size_t length);

// --- Shared value formatters (system decimal separator) ---
// "nan" is written for exactly this value; "----" for not-a-number.
inline constexpr double kNanMarkerValue = -1000000000.0;
// For displays, grids and print pages: decimals = point_pos, width = count_of_bits.
std::string FormatChannelValue(int decimals, int width, double x);
// For CSV files: fixed notation with exactly `decimals` digits.
std::string FormatExportValue(int decimals, double x);
// Both with an explicit separator (the two above pass platform::DecimalSeparator()).
std::string FormatChannelValue(int decimals, int width, double x, char separator);
std::string FormatExportValue(int decimals, double x, char separator);
// x in Delphi's general notation (15 significant digits, "1E20", "1.5E-5").
std::string FloatToGeneralText(double x, char separator);

// --- Scale helpers (single-precision arguments) ---
using TEqualArr = std::array<uint16_t, 10>;
float RealMod(float k, float x);
int RealDiv(float k, float x);
// x rounded outward to a multiple of k (the bar graph scale rounds its ends this way).
float GetMinPoint(bool inverted, float k, float x);
float GetMaxPoint(bool inverted, float k, float x);
TEqualArr GetEqualSteps(int n);

// --- Time stamps ---
#pragma pack(push, 1)
struct Tarch_time {
  int32_t sec_t;
  int32_t msec_t;
};
#pragma pack(pop)
static_assert(sizeof(Tarch_time) == 8);
static_assert(offsetof(Tarch_time, msec_t) == 4);

// Days since 1899-12-30 for seconds since 1970-01-01, no time-zone shift.
double UnixToDateTime(int64_t seconds);
void SetArchTime(int32_t seconds, int32_t milliseconds, Tarch_time& stamp);
// (b.sec_t * 1000 + b.msec_t) - (a.sec_t * 1000 + a.msec_t) in wrapping 32-bit arithmetic.
int32_t ArchTimeDiffMs(const Tarch_time& a, const Tarch_time& b);

// --- Rectangles ---
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};
void RectFromSize(TRect& rect, int left, int top, int width, int height);
// True strictly inside: the border is outside.
bool PointInRect(const TRect& rect, int x, int y);

// The common functions class. Its decimal separator is read from the system once, when the
// object is made; the methods forward to the free routines above.
class TFunctionClass {
 public:
  TFunctionClass();

  // Text between separator n - 1 and separator n, without stripping (field 0 is the text
  // before the first separator); empty when n is out of range.
  std::string ExtWord(std::string_view s, int n, std::string_view sep) const;
  // 0 for an empty text or one without a separator; otherwise the number of separators once
  // a trailing run of separators is counted as one ("a|b|" and "a|b||" give 2, "a|b" 1).
  int CountOfWord(std::string_view s, std::string_view sep) const;
  int GetNumFromName(std::string_view name) const { return ::GetNumFromName(name); }
  int GetBaundRate(int index) const { return ::GetBaundRate(index); }

  float RealMod(float k, float x) const { return ::RealMod(k, x); }
  int RealDiv(float k, float x) const { return ::RealDiv(k, x); }
  float GetMinPoint(bool inverted, float k, float x) const { return ::GetMinPoint(inverted, k, x); }
  float GetMaxPoint(bool inverted, float k, float x) const { return ::GetMaxPoint(inverted, k, x); }
  TEqualArr GetEqualSteps(int n) const { return ::GetEqualSteps(n); }

  // Formatting with the cached separator.
  std::string FormatChannelValue(int decimals, int width, double x) const {
    return ::FormatChannelValue(decimals, width, x, decimal_separator_);
  }
  std::string FormatExportValue(int decimals, double x) const {
    return ::FormatExportValue(decimals, x, decimal_separator_);
  }

  char DecimalSeparator() const { return decimal_separator_; }

 private:
  char decimal_separator_;
};
