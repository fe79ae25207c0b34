#pragma once
// The system's single-byte code page (Cyrillic 1251) and the packed string[N] records use.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// Unicode code point of a 1251 byte (0x98, unassigned, maps to U+FFFD).
char32_t Cp1251ToCodePoint(uint8_t byte);
// The 1251 byte of a code point, or 0 when the code page has none (U+0000 itself gives 0).
uint8_t CodePointToCp1251(char32_t cp, bool* ok = nullptr);

// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t cp);

std::string Cp1251ToUtf8(std::string_view cp1251);
// Characters without a 1251 byte become '?'. Malformed UTF-8 bytes become '?' each.
std::string Utf8ToCp1251(std::string_view utf8);

// string[N]: one length byte followed by N bytes of 1251 text. Layout-compatible with the
// packed records of settings files, device records and database descriptions.
template <std::size_t N>
struct PackedString {
  static_assert(N >= 1 && N <= 255, "string[N] holds at most 255 characters");
  uint8_t len = 0;
  char data[N] = {};

  // Length clamped to N: a corrupt length byte never reads past the record.
  std::size_t size() const { return std::min<std::size_t>(len, N); }
  std::string_view view() const { return {data, size()}; }
  std::string str() const { return std::string(view()); }  // 1251 bytes
  std::string utf8() const { return Cp1251ToUtf8(view()); }
  // Stores 1251 bytes, cut to N; the unused tail is zeroed.
  void assign(std::string_view cp1251) {
    std::size_t n = std::min(cp1251.size(), N);
    std::memset(data, 0, N);
    std::memcpy(data, cp1251.data(), n);
    len = static_cast<uint8_t>(n);
  }
  void assign_utf8(std::string_view utf8) { assign(Utf8ToCp1251(utf8)); }
};

}  // namespace platform
