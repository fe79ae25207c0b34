#pragma once
// Small shared routines: separator lists, number and address conversions, baud rates,
// device text decoding, value formatting, scale rounding, archive time stamps, rectangles.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// --- Separator lists (only the first character of sep counts) ---
int FieldCount(std::string_view text, std::string_view sep);
std::string GetField(std::string_view text, int n, std::string_view sep);
std::string ReplaceField(std::string_view text, int n, std::string_view sep, std::string_view value);
std::string JoinFields(std::string_view text, int first, int count, std::string_view sep);
int FieldIndexOf(std::string_view text, std::string_view key, std::string_view sep);
std::string RoundSeparatorTF(std::string_view s, std::string_view sep, int flag);

// --- Numbers and addresses ---
int DigitsToInt(std::string_view text, int default_value);
bool IsIPv4Text(std::string_view text);
uint32_t TextToIP(std::string_view text);
std::string IPToText(uint32_t value);

// --- Baud rates (index 1..7 = 2400 .. 115200) ---
std::string BaudRateText(int index);
int BaudRateIndex(int rate);

// --- Device texts ---
// UTF-8 text of a logger or database -> text in the 1251 code page.
std::string DecodeDeviceText(const uint8_t* bytes, std::size_t length);
std::string BytesToText(const uint8_t* bytes, std::size_t length);

// --- Shared value formatters (system decimal separator) ---
inline constexpr double kNanMarkerValue = -1000000000.0;
std::string FormatChannelValue(int decimals, int width, double x);
std::string FormatExportValue(int decimals, double x);

// --- Scale helpers ---
using TEqualArr = std::array<uint16_t, 10>;

// --- Time stamps ---
#pragma pack(push, 1)
struct Tarch_time {
  int32_t sec_t;
  int32_t msec_t;
};
#pragma pack(pop)
static_assert(sizeof(Tarch_time) == 8);

double UnixToDateTime(int64_t seconds);
void SetArchTime(int32_t seconds, int32_t milliseconds, Tarch_time& stamp);
int32_t ArchTimeDiffMs(const Tarch_time& a, const Tarch_time& b);

// --- Rectangles ---
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};
void RectFromSize(TRect& rect, int left, int top, int width, int height);
bool PointInRect(const TRect& rect, int x, int y);

// The common functions class; its decimal separator is read from the system once.
class TFunctionClass {
 public:
  TFunctionClass();

  std::string ExtWord(std::string_view s, int n, std::string_view sep) const;
  int CountOfWord(std::string_view s, std::string_view sep) const;
  int GetNumFromName(std::string_view name) const;
  int GetBaundRate(int index) const;

  float RealMod(float k, float x) const;
  int RealDiv(float k, float x) const;
  float GetMinPoint(bool inverted, float k, float x) const;
  float GetMaxPoint(bool inverted, float k, float x) const;
  TEqualArr GetEqualSteps(int n) const;

  char DecimalSeparator() const { return decimal_separator_; }

 private:
  char decimal_separator_;
};
