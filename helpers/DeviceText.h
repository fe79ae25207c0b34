#pragma once
// Texts as the loggers write them: a UTF-8 subset decoded to code page 1251 or to UTF-8.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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
