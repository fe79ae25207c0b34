/*
 * One walker, DecodeDevice, turns the loggers' limited UTF-8 into code points, and each public
 * routine picks the output: 1251 bytes with '?' for what 1251 lacks, or UTF-8. BytesToText copies
 * raw bytes instead. All stop at a zero byte, after length bytes or on a null pointer.
 */
#include "helpers/DeviceText.h"

#include "platform/Cp1251.h"

namespace {

// Walks the device text and hands every decoded code point to `emit`.
template <typename Emit>
void DecodeDevice(const uint8_t* bytes, std::size_t length, Emit emit) {
  if (!bytes) return;
  std::size_t i = 0;
  while (i < length) {
    uint8_t b = bytes[i];
    if (b == 0) break;
    // Two-byte Cyrillic: D0 90 gives А (0x0410), D1 80 gives р (0x0440). Any other partner is
    // dropped with its lead byte.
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
    // E2 is taken as "№" whatever follows, and its three bytes are skipped.
    if (b == 0xE2) {
      emit(char32_t{0x2116});  // №
      i += 3;
      continue;
    }
    ++i;
    // A C2 lead is dropped, so in C2 B0 the next round emits B0 as the code point itself.
    if (b == 0xC2) continue;
    // ASCII and the stand-alone bytes below D0 pass as their own code point; lead bytes from D2
    // up, except E2, are dropped.
    if (b < 0xD0) emit(static_cast<char32_t>(b));
  }
}

}  // namespace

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
