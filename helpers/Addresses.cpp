/*
 * Parses and prints decimal numbers, dotted IPv4 addresses and the numbers at the end of port
 * names, and maps baud-rate indexes to rates. TextToIP accepts only what IsIPv4Text passes and
 * puts the first field in the lowest byte; IPToText prints in the same order, so the two give each
 * other back for any nonzero value.
 */
#include "helpers/Addresses.h"

#include <charconv>
#include <climits>

#include "helpers/SeparatorList.h"

int DigitsToInt(std::string_view text, int default_value) {
  if (text.empty()) return default_value;
  int64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return default_value;
    v = v * 10 + (ch - '0');
    // Checked after each digit, so the 64-bit value never overflows: "2147483648" gives
    // default_value.
    if (v > INT_MAX) return default_value;
  }
  return static_cast<int>(v);
}

bool IsIPv4Text(std::string_view text) {
  // Four fields of at most 3 digits and three dots make at most 15 characters.
  if (text.empty() || text.size() > 15) return false;
  for (char ch : text)
    if (!(ch == '.' || (ch >= '0' && ch <= '9'))) return false;
  if (FieldCount(text, ".") != 4) return false;
  for (int i = 0; i < 4; ++i) {
    // An empty field ("1..2.3") gives -1 and is refused; leading zeros pass ("010" is 10).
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
    // A value too large for an int gives INT_MAX.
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
  // The index is 1-based, so 0 means no such rate.
  for (int i = 0; i < 7; ++i)
    if (kBaudRates[i] == rate) return i + 1;
  return 0;
}
