/*
 * Turns doubles into text in two notations: GeneralText mimics Delphi's general format from a
 * 15-digit scientific rendering, and FixedText prints a set number of decimals. FormatSpecial
 * handles not-a-number, the marker value and zero decimals for both public formatters. After it,
 * FormatChannelValue prefers the general text and falls back to fixed text cut to the width, while
 * FormatExportValue always uses fixed text. The overloads without a separator use the system's
 * decimal separator.
 */
#include "helpers/ValueFormat.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/SystemSettings.h"

namespace {

// Delphi's general notation: 15 significant digits, fixed unless the decimal exponent is
// above 15 or below -3 (0.0001 stays fixed, 0.00001 becomes "1E-5").
std::string GeneralText(double x, char separator) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  if (x == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  // The scientific form has one digit before the point and 14 after, so 1234.5 gives
  // "1.23450000000000e+03".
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
  // 0.00001 has exponent -4 and goes to E notation as "1E-5"; 1e20 has exponent 21 and gives
  // "1E20".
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
  // 0.0001 has exponent -3 and is written as "0", the separator, three zeros, then "1".
  if (exponent <= 0) {
    out += '0';
    out += separator;
    out.append(static_cast<std::size_t>(-exponent), '0');
    out += digits;
    return out;
  }
  auto e = static_cast<std::size_t>(exponent);
  // Whole numbers are padded with zeros: 100 has digits "1" and exponent 3, giving "100".
  if (digits.size() <= e) {
    out += digits;
    out.append(e - digits.size(), '0');
    return out;
  }
  // For 1234.5, digits "12345" and exponent 4 give "1234", the separator, then "5".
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
  // With zero or negative decimals, 2.5 gives "2" and 3.5 gives "4".
  if (decimals <= 0) {
    // Halves to even: nearbyint under the default rounding mode.
    out = FixedText(std::nearbyint(x), 0, separator);
    return true;
  }
  return false;
}

}  // namespace

std::string FloatToGeneralText(double x, char separator) { return GeneralText(x, separator); }

std::string FormatChannelValue(int decimals, int width, double x, char separator) {
  std::string out;
  if (FormatSpecial(decimals, x, separator, out)) return out;
  std::string s = GeneralText(x, separator);
  // No separator in the general text means a whole number. With width 6, 100 becomes "100" plus
  // the separator and "00"; with width 5 it stays "100".
  if (s.find(separator) == std::string::npos) {
    if (width >= static_cast<int>(s.size()) + 3) {
      s += separator;
      s += "00";
    }
    return s;
  }
  std::string t = FixedText(x, decimals, separator);
  auto len = static_cast<int64_t>(t.size());
  // Long fixed text is cut to width + 1 characters: 12345.6789 with 4 decimals and width 7 is 10
  // long, so it becomes "12345.67". A cut with no digits after the separator gives "err".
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
