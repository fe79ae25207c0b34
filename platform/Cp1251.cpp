/*
 * Converts between UTF-8 and the single-byte Cyrillic code page one character at a time. Bytes
 * below 0x80 map to themselves, 0xC0..0xFF form one contiguous letter block starting at U+0410,
 * and 0x80..0xBF go through a 64-entry table. The reverse direction checks the letter block first,
 * then scans the table. Utf8ToCp1251 decodes each sequence, rejects malformed ones and writes '?'
 * for anything it cannot map.
 */
#include "platform/Cp1251.h"

namespace platform {
namespace {

// 0x80..0xBF of code page 1251.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

}  // namespace

// Picks the 1- to 4-byte form by range; e.g. U+0410 (below 0x800) gives 0xD0 0x90.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t Cp1251ToCodePoint(uint8_t byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
  return kHigh[byte - 0x80];
}

uint8_t CodePointToCp1251(char32_t cp, bool* ok) {
  if (ok) *ok = true;
  if (cp < 0x80) return static_cast<uint8_t>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<uint8_t>(0xC0 + (cp - 0x0410));
  for (int i = 0; i < 64; ++i)
    if (kHigh[i] == cp && cp != 0xFFFD) return static_cast<uint8_t>(0x80 + i);
  if (ok) *ok = false;
  return 0;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  // Cyrillic letters take two UTF-8 bytes each, so twice the input size usually avoids
  // reallocating.
  out.reserve(cp1251.size() * 2);
  for (char c : cp1251) AppendUtf8(out, Cp1251ToCodePoint(static_cast<uint8_t>(c)));
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    uint8_t b = static_cast<uint8_t>(utf8[i]);
    char32_t cp = 0;
    std::size_t extra = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      out += '?';
      ++i;
      continue;
    }
    bool valid = true;
    for (std::size_t k = 1; k <= extra; ++k) {
      // A truncated sequence or a missing continuation byte invalidates only the lead byte: one
      // '?' is written and decoding resumes at the next byte. The continuation bytes that follow
      // match no lead pattern, so each of them also gives '?'.
      if (i + k >= utf8.size() || (static_cast<uint8_t>(utf8[i + k]) & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are malformed too.
    static constexpr char32_t kMinForLength[4] = {0, 0x80, 0x800, 0x10000};
    // E.g. C0 80 decodes to 0, below the two-byte minimum of 0x80, so it is rejected rather than
    // read as a NUL.
    if (valid && (cp < kMinForLength[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
      valid = false;
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    i += extra + 1;
    bool ok = false;
    uint8_t byte = CodePointToCp1251(cp, &ok);
    out += ok ? static_cast<char>(byte) : '?';
  }
  return out;
}

}  // namespace platform
