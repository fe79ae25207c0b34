#pragma once
// Column output of korvalis-cli: texts are UTF-8 (Cyrillic channel names and units), so a
// column is padded by the columns a text takes on a terminal, not by its bytes. The width
// does not depend on the locale the tool runs in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

namespace text_width_detail {

inline bool In(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

// Combining marks, zero-width spaces and joiners, variation selectors.
inline bool IsZeroWidth(char32_t c) {
  return In(c, 0x0300, 0x036F) || In(c, 0x0483, 0x0489) || In(c, 0x0591, 0x05BD) ||
         In(c, 0x0610, 0x061A) || In(c, 0x064B, 0x065F) || In(c, 0x1AB0, 0x1AFF) ||
         In(c, 0x1DC0, 0x1DFF) || In(c, 0x200B, 0x200F) || In(c, 0x2060, 0x2064) ||
         In(c, 0x20D0, 0x20FF) || In(c, 0xFE00, 0xFE0F) || In(c, 0xFE20, 0xFE2F) || c == 0xFEFF;
}

// East Asian wide and full-width characters and the pictographs terminals draw double.
inline bool IsWide(char32_t c) {
  return In(c, 0x1100, 0x115F) || In(c, 0x2E80, 0x303E) || In(c, 0x3041, 0x33FF) ||
         In(c, 0x3400, 0x4DBF) || In(c, 0x4E00, 0x9FFF) || In(c, 0xA000, 0xA4CF) ||
         In(c, 0xAC00, 0xD7A3) || In(c, 0xF900, 0xFAFF) || In(c, 0xFE30, 0xFE4F) ||
         In(c, 0xFF00, 0xFF60) || In(c, 0xFFE0, 0xFFE6) || In(c, 0x1F300, 0x1F64F) ||
         In(c, 0x1F900, 0x1F9FF) || In(c, 0x20000, 0x3FFFD);
}

// Decodes one character at `pos` and moves past it; a malformed or cut sequence gives
// U+FFFD for its first byte alone.
inline char32_t Next(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(pos);
  std::size_t extra = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (s.size() - pos <= extra) {
    ++pos;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  pos += extra + 1;
  return c;
}

}  // namespace text_width_detail

// Terminal columns of a UTF-8 text: none for control characters and combining marks, two for
// wide characters, one for every other character and for each malformed byte.
inline std::size_t DisplayWidth(std::string_view utf8) {
  using namespace text_width_detail;
  std::size_t width = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = Next(utf8, pos);
    if (c < 0x20 || In(c, 0x7F, 0x9F) || IsZeroWidth(c)) continue;
    width += IsWide(c) ? 2 : 1;
  }
  return width;
}

// `text` with spaces after it (PadRight) or before it (PadLeft) up to `width` columns; a
// wider text is left whole.
inline std::string PadRight(std::string_view text, std::size_t width) {
  const std::size_t w = DisplayWidth(text);
  return std::string(text) + std::string(w < width ? width - w : 0, ' ');
}
inline std::string PadLeft(std::string_view text, std::size_t width) {
  const std::size_t w = DisplayWidth(text);
  return std::string(w < width ? width - w : 0, ' ') + std::string(text);
}

}  // namespace cli
