#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "helpers/DeviceText.h"
#include "platform/Cp1251.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list) v.push_back(static_cast<uint8_t>(b));
  return v;
}

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(DeviceText, DecodesTheLoggersUtf8Subset) {
  struct Case {
    std::vector<uint8_t> in;
    const char* utf8;  // what DecodeDeviceTextUtf8 gives
    const char* cp;    // what DecodeDeviceText gives (code page 1251)
  } cases[] = {
      {Bytes("Привет"), "Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {Bytes("АЯапря"), "АЯапря", "\xC0\xDF\xE0\xEF\xF0\xFF"},
      {Bytes({0xD0, 0x65}), "Ё", "\xA8"},  // the loggers' own form
      {Bytes({0xD0, 0x81}), "Ё", "\xA8"},  // the standard form
      {Bytes("ёлка"), "ёлка", "\xB8\xEB\xEA\xE0"},
      {Bytes("№5"), "№5",
       "\xB9"
       "5"},
      {Bytes("25°C"), "25°C",
       "25\xB0"
       "C"},                                         // C2 B0: the C2 is dropped
      {Bytes({'A', 'B', 0, 'C', 'D'}), "AB", "AB"},  // stops at a zero byte
      {Bytes({0xD0, 0xFF, 'x'}), "x", "x"},          // unknown second byte: nothing
      {Bytes({0xD1, 0x90, 'x'}), "x", "x"},
      {Bytes({0xD2, 'A'}), "A", "A"},  // D2 and up give nothing on their own
      {Bytes({0xFF, 0xF0, 'z'}), "z", "z"},
      {Bytes({0xA8}), "\u00A8", "?"},  // U+00A8 has no 1251 byte
      {Bytes({0xA9}), "\u00A9", "\xA9"},
      {Bytes({'a', 0xD0}), "a", "a"},      // lead byte cut off by the length
      {Bytes({0xE2, 0x84}), "№", "\xB9"},  // short sign at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeDeviceTextUtf8(c.in), c.utf8);
    EXPECT_EQ(DecodeDeviceText(c.in), c.cp);
  }
}

TEST(DeviceText, LengthLimitsTheReadAndZeroStopsIt) {
  const auto in = Bytes("ABCDEF");
  EXPECT_EQ(DecodeDeviceText(in.data(), 3), "ABC");
  EXPECT_EQ(DecodeDeviceText(in.data(), 0), "");
  EXPECT_EQ(DecodeDeviceText(nullptr, 5), "");
  const auto name = Bytes({0xD0, 0x9F, 0, 0xD0, 0x9F});  // "П" then garbage after the zero
  EXPECT_EQ(DecodeDeviceText(name.data(), name.size()), "\xCF");
  EXPECT_EQ(BytesToText(Bytes({0x41, 0xC0, 0, 0x42}).data(), 4), "A\xC0");
  EXPECT_EQ(BytesToText(Bytes({0x41, 0x42}).data(), 1), "A");
}

TEST(DeviceText, RandomBytesNeverReadPastTheLength) {
  // Buffers of exactly the given size: a read past the end shows under AddressSanitizer.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
  const uint8_t leads[] = {0xD0, 0xD1, 0xE2, 0xC2, 0x00, 0x41};
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> buf(next() % 30);
    for (auto& b : buf) b = static_cast<uint8_t>(next() % 4 ? leads[next() % 6] : next());
    std::string cp = DecodeDeviceText(buf.data(), buf.size());
    std::string utf8 = DecodeDeviceTextUtf8(buf.data(), buf.size());
    EXPECT_LE(cp.size(), buf.size());
    EXPECT_EQ(platform::Utf8ToCp1251(utf8).size(), cp.size());
  }
}

}  // namespace
