#include "helpers/ClassFunction.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/SystemSettings.h"

namespace {

// The separator character, or '\0' when sep is empty.
char SepChar(std::string_view sep) { return sep.empty() ? '\0' : sep.front(); }

// The text with leading and trailing separators removed.
std::string_view Strip(std::string_view text, char sep) {
  while (!text.empty() && text.front() == sep) text.remove_prefix(1);
  while (!text.empty() && text.back() == sep) text.remove_suffix(1);
  return text;
}

// Fields of a stripped list (empty middle fields kept); nothing for an empty list.
std::vector<std::string_view> SplitStripped(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> fields;
  char c = SepChar(sep);
  if (c == '\0') return fields;
  std::string_view rest = Strip(text, c);
  if (rest.empty()) return fields;
  std::size_t pos = 0;
  for (;;) {
    std::size_t next = rest.find(c, pos);
    if (next == std::string_view::npos) {
      fields.push_back(rest.substr(pos));
      break;
    }
    fields.push_back(rest.substr(pos, next - pos));
    pos = next + 1;
  }
  return fields;
}

// Walks the device text and hands every decoded code point to `emit`.
template <typename Emit>
void DecodeDevice(const uint8_t* bytes, std::size_t length, Emit emit) {
  if (!bytes) return;
  std::size_t i = 0;
  while (i < length) {
    uint8_t b = bytes[i];
    if (b == 0) break;
    if (b == 0xD0 || b == 0xD1) {
      if (i + 1 >= length) break;  // the lead byte has no partner within length
      uint8_t n = bytes[i + 1];
      if (n == 0) break;
      i += 2;
      if (b == 0xD0) {
        if (n >= 0x90 && n <= 0xAF)
          emit(char32_t{0x0410} + (n - 0x90));  // А..Я
        else if (n >= 0xB0 && n <= 0xBF)
          emit(char32_t{0x0430} + (n - 0xB0));  // а..п
        else if (n == 0x65 || n == 0x81)
          emit(char32_t{0x0401});  // Ё
      } else {
        if (n >= 0x80 && n <= 0x8F)
          emit(char32_t{0x0440} + (n - 0x80));  // р..я
        else if (n == 0x91)
          emit(char32_t{0x0451});  // ё
      }
      continue;
    }
    if (b == 0xE2) {
      emit(char32_t{0x2116});  // №
      i += 3;
      continue;
    }
    ++i;
    if (b == 0xC2) continue;
    if (b < 0xD0) emit(static_cast<char32_t>(b));
  }
}

// Delphi's general notation: 15 significant digits, fixed unless the decimal exponent is
// above 15 or below -3 (0.0001 stays fixed, 0.00001 becomes "1E-5").
std::string GeneralText(double x, char separator) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  if (x == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos))
    if (c != '.') digits += c;
  int exp10 = 0;
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exp10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = exp10 + 1;  // value = 0.d1d2... x 10^exponent
  std::string out = negative ? "-" : "";
  if (exponent > 15 || exponent < -3) {
    out += digits[0];
    if (digits.size() > 1) {
      out += separator;
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exp10);
    return out;
  }
  if (exponent <= 0) {
    out += '0';
    out += separator;
    out.append(static_cast<std::size_t>(-exponent), '0');
    out += digits;
    return out;
  }
  auto e = static_cast<std::size_t>(exponent);
  if (digits.size() <= e) {
    out += digits;
    out.append(e - digits.size(), '0');
    return out;
  }
  out.append(digits, 0, e);
  out += separator;
  out.append(digits, e);
  return out;
}

std::string FixedText(double x, int decimals, char separator) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  char buf[1024];  // 309 integer digits, a sign, the point and up to 255 decimals
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return "err";
  std::string out(buf, res.ptr);
  if (separator != '.')
    for (char& c : out)
      if (c == '.') c = separator;
  return out;
}

// Common front of both formatters; true when `out` is already the answer.
bool FormatSpecial(int decimals, double x, char separator, std::string& out) {
  if (std::isnan(x)) {
    out = "----";
    return true;
  }
  if (x == kNanMarkerValue) {
    out = "nan";
    return true;
  }
  if (decimals <= 0) {
    // Halves to even: nearbyint under the default rounding mode.
    out = FixedText(std::nearbyint(x), 0, separator);
    return true;
  }
  return false;
}

}  // namespace

// --- Separator lists ---

int FieldCount(std::string_view text, std::string_view sep) {
  return static_cast<int>(SplitStripped(text, sep).size());
}

std::string GetField(std::string_view text, int n, std::string_view sep) {
  if (n < 0) return {};
  if (SepChar(sep) == '\0') return n == 0 ? std::string(text) : std::string();
  auto fields = SplitStripped(text, sep);
  if (static_cast<std::size_t>(n) >= fields.size()) return {};
  return std::string(fields[static_cast<std::size_t>(n)]);
}

std::string ReplaceField(std::string_view text, int n, std::string_view sep,
                         std::string_view value) {
  char c = SepChar(sep);
  if (c == '\0') return std::string(text);
  auto fields = SplitStripped(text, sep);
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    out += (n >= 0 && i == static_cast<std::size_t>(n)) ? value : fields[i];
    out += c;
  }
  return out;
}

std::string JoinFields(std::string_view text, int first, int count, std::string_view sep) {
  char c = SepChar(sep);
  auto fields = SplitStripped(text, sep);
  if (first < 0 || count <= 0 || static_cast<std::size_t>(first) >= fields.size()) return {};
  std::string out;
  std::size_t last = std::min(fields.size(), static_cast<std::size_t>(first) + count);
  for (std::size_t i = static_cast<std::size_t>(first); i < last; ++i) {
    if (i > static_cast<std::size_t>(first)) out += c;
    out += fields[i];
  }
  return out;
}

int FieldIndexOf(std::string_view text, std::string_view key, std::string_view sep) {
  char c = SepChar(sep);
  auto fields = SplitStripped(text, sep);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string probe(1, c);
    probe += fields[i];
    if (probe.find(key) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

std::string RoundSeparatorTF(std::string_view s, std::string_view sep, int flag) {
  std::string out(s);
  char c = SepChar(sep);
  if (out.empty() || c == '\0') return out;
  if (flag == 1) {
    if (out.front() != c) out.insert(out.begin(), c);
    if (out.back() != c) out += c;
  } else if (flag == 0) {
    if (!out.empty() && out.front() == c) out.erase(out.begin());
    if (!out.empty() && out.back() == c) out.pop_back();
  }
  return out;
}

// --- Numbers and addresses ---

int DigitsToInt(std::string_view text, int default_value) {
  if (text.empty()) return default_value;
  int64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return default_value;
    v = v * 10 + (ch - '0');
    if (v > INT_MAX) return default_value;
  }
  return static_cast<int>(v);
}

bool IsIPv4Text(std::string_view text) {
  if (text.empty() || text.size() > 15) return false;
  for (char ch : text)
    if (!(ch == '.' || (ch >= '0' && ch <= '9'))) return false;
  if (FieldCount(text, ".") != 4) return false;
  for (int i = 0; i < 4; ++i) {
    int v = DigitsToInt(GetField(text, i, "."), -1);
    if (v < 0 || v > 255) return false;
  }
  return true;
}

uint32_t TextToIP(std::string_view text) {
  if (!IsIPv4Text(text)) return 0;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(DigitsToInt(GetField(text, i, "."), 0)) << (8 * i);
  return v;
}

std::string IPToText(uint32_t value) {
  if (value == 0) return "?.?.?.?";
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i) out += '.';
    out += std::to_string((value >> (8 * i)) & 0xFF);
  }
  return out;
}

int GetNumFromName(std::string_view name) {
  std::size_t b = name.size();
  while (b > 0 && name[b - 1] >= '0' && name[b - 1] <= '9') --b;
  int64_t v = 0;
  for (std::size_t i = b; i < name.size(); ++i) {
    v = v * 10 + (name[i] - '0');
    if (v > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(v);
}

// --- Baud rates ---

namespace {
constexpr int kBaudRates[7] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
}

int GetBaundRate(int index) {
  if (index >= 1 && index <= 6) return kBaudRates[index - 1];
  return 115200;
}

std::string BaudRateText(int index) {
  if (index >= 1 && index <= 7) return std::to_string(kBaudRates[index - 1]);
  return {};
}

int BaudRateIndex(int rate) {
  for (int i = 0; i < 7; ++i)
    if (kBaudRates[i] == rate) return i + 1;
  return 0;
}

// --- Device texts ---

std::string DecodeDeviceText(const uint8_t* bytes, std::size_t length) {
  std::string out;
  DecodeDevice(bytes, length, [&](char32_t cp) {
    bool ok = false;
    uint8_t b = platform::CodePointToCp1251(cp, &ok);
    out += ok ? static_cast<char>(b) : '?';
  });
  return out;
}

std::string DecodeDeviceText(std::span<const uint8_t> bytes) {
  return DecodeDeviceText(bytes.data(), bytes.size());
}

std::string DecodeDeviceTextUtf8(const uint8_t* bytes, std::size_t length) {
  std::string out;
  DecodeDevice(bytes, length, [&](char32_t cp) { platform::AppendUtf8(out, cp); });
  return out;
}

std::string DecodeDeviceTextUtf8(std::span<const uint8_t> bytes) {
  return DecodeDeviceTextUtf8(bytes.data(), bytes.size());
}

std::string BytesToText(const uint8_t* bytes, std::size_t length) {
  std::string out;
  if (!bytes) return out;
  for (std::size_t i = 0; i < length && bytes[i] != 0; ++i) out += static_cast<char>(bytes[i]);
  return out;
}

// --- Shared value formatters ---

std::string FloatToGeneralText(double x, char separator) { return GeneralText(x, separator); }

std::string FormatChannelValue(int decimals, int width, double x, char separator) {
  std::string out;
  if (FormatSpecial(decimals, x, separator, out)) return out;
  std::string s = GeneralText(x, separator);
  if (s.find(separator) == std::string::npos) {
    if (width >= static_cast<int>(s.size()) + 3) {
      s += separator;
      s += "00";
    }
    return s;
  }
  std::string t = FixedText(x, decimals, separator);
  auto len = static_cast<int64_t>(t.size());
  if (len > 6 && len > static_cast<int64_t>(width) + 1) {
    std::size_t keep = width + 1 > 0 ? static_cast<std::size_t>(width + 1) : 0;
    std::string cut = t.substr(0, keep);
    if (cut.find(separator) == std::string::npos || cut.empty() || cut.back() == separator)
      return "err";
    return cut;
  }
  return t;
}

std::string FormatExportValue(int decimals, double x, char separator) {
  std::string out;
  if (FormatSpecial(decimals, x, separator, out)) return out;
  return FixedText(x, decimals, separator);
}

std::string FormatChannelValue(int decimals, int width, double x) {
  return FormatChannelValue(decimals, width, x, platform::DecimalSeparator());
}

std::string FormatExportValue(int decimals, double x) {
  return FormatExportValue(decimals, x, platform::DecimalSeparator());
}

// --- Scale helpers ---
// Computed in double precision, as the original's floating-point unit did with singles.

float RealMod(float k, float x) {
  if (k == 0) return 0.0f;
  double dk = k, dx = x;
  return static_cast<float>(dx - dk * std::trunc(dx / dk));
}

int RealDiv(float k, float x) {
  auto clamp_int = [](double v) {
    if (!(v == v)) return 0.0;
    return std::fmax(std::fmin(v, static_cast<double>(INT_MAX)), static_cast<double>(INT_MIN));
  };
  auto a = static_cast<int64_t>(clamp_int(std::trunc(10.0 * static_cast<double>(x))));
  auto b = static_cast<int64_t>(clamp_int(std::trunc(10.0 * static_cast<double>(k))));
  if (b == 0) return 0;
  return static_cast<int>(a / b);
}

float GetMinPoint(bool inverted, float k, float x) {
  float r = RealMod(k, x);
  if (r == 0 || k == 0) return x;
  double dk = k, dx = x, dr = r;
  double v;
  if (!inverted)
    v = x > 0 ? dx - dr : dx - dk - dr;
  else
    v = x > 0 ? dk + dx - dr : dx - dr;
  return static_cast<float>(v);
}

float GetMaxPoint(bool inverted, float k, float x) {
  float r = RealMod(k, x);
  if (r == 0 || k == 0) return x;
  double dk = k, dx = x, dr = r;
  double v;
  // Not inverted, x <= 0: x - r rounds up (x - k - r would round down: -3 with step 5 must
  // give 0, not -5, or a bar graph of -47 .. -3 loses its top).
  if (!inverted)
    v = x > 0 ? dx + dk - dr : dx - dr;
  else
    v = x > 0 ? dx - dr : dx - dk - dr;
  return static_cast<float>(v);
}

TEqualArr GetEqualSteps(int n) {
  TEqualArr steps{};
  if (n < 0) n = 0;
  int base = n / 10;
  int m = n % 10;
  steps.fill(static_cast<uint16_t>(base));
  static constexpr int kOrder[10] = {0, 9, 2, 7, 4, 5, 6, 3, 8, 1};
  for (int i = 0; i < m; ++i) steps[kOrder[i]] = static_cast<uint16_t>(steps[kOrder[i]] + 1);
  return steps;
}

// --- Time stamps ---

double UnixToDateTime(int64_t seconds) { return platform::UnixToDateTime(seconds); }

void SetArchTime(int32_t seconds, int32_t milliseconds, Tarch_time& stamp) {
  stamp.sec_t = seconds;
  stamp.msec_t = milliseconds;
}

int32_t ArchTimeDiffMs(const Tarch_time& a, const Tarch_time& b) {
  // Wrapping 32-bit arithmetic, done in unsigned numbers to stay defined.
  uint32_t tb = static_cast<uint32_t>(b.sec_t) * 1000u + static_cast<uint32_t>(b.msec_t);
  uint32_t ta = static_cast<uint32_t>(a.sec_t) * 1000u + static_cast<uint32_t>(a.msec_t);
  return static_cast<int32_t>(tb - ta);
}

// --- Rectangles ---

void RectFromSize(TRect& rect, int left, int top, int width, int height) {
  rect.Left = left;
  rect.Top = top;
  rect.Right = left + width;
  rect.Bottom = top + height;
}

bool PointInRect(const TRect& rect, int x, int y) {
  return rect.Left < x && x < rect.Right && rect.Top < y && y < rect.Bottom;
}

// --- TFunctionClass ---

TFunctionClass::TFunctionClass() : decimal_separator_(platform::DecimalSeparator()) {}

std::string TFunctionClass::ExtWord(std::string_view s, int n, std::string_view sep) const {
  char c = SepChar(sep);
  if (n < 0) return {};
  if (c == '\0') return n == 0 ? std::string(s) : std::string();
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    std::size_t p = s.find(c, start);
    if (p == std::string_view::npos) return {};
    start = p + 1;
  }
  std::size_t end = s.find(c, start);
  if (end == std::string_view::npos) end = s.size();
  return std::string(s.substr(start, end - start));
}

int TFunctionClass::CountOfWord(std::string_view s, std::string_view sep) const {
  char c = SepChar(sep);
  if (s.empty() || c == '\0' || s.find(c) == std::string_view::npos) return 0;
  bool trailing = s.back() == c;
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  int count = 0;
  for (char ch : s)
    if (ch == c) ++count;
  return count + (trailing ? 1 : 0);
}
