/*
 * Exercises the helpers behind TFunctionClass and their free-standing forms: separator lists,
 * number and address parsing, device text decoding into UTF-8 and code page 1251, channel and
 * export value formatting, scale rounding, archive time stamps and rectangles. Most tests are
 * tables of cases run in a loop, with the failing case streamed into the message. The ValueFormat
 * tests change the process-wide decimal separator and set it back before they end. TFunctionClass
 * objects are made fresh in each test, except where one is kept to show it holds the separator it
 * saw when constructed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "platform/Cp1251.h"
#include "platform/SystemSettings.h"
#include "helpers/ClassFunction.h"

namespace {

// --- Separator lists ---

TEST(SeparatorLists, FieldCount) {
  struct Case {
    const char* text;
    const char* sep;
    int count;
  } cases[] = {
      {"ЭКРАН_1|", "|", 1}, {"a|b|c|", "|", 3}, {"a|b|c", "|", 3}, {"|a||b|", "|", 3},
      {"", "|", 0},         {"|||", "|", 0},    {"abc", "|", 1},   {"a|b", "", 0},
      {"a;b|c", "|;", 2},   {"x", ";", 1},
  };
  // With "|;" the text "a;b|c" must give two fields, which neither the whole two-character string
  // (one field) nor each of its characters (three) would give; an empty separator gives 0.
  for (const auto& c : cases) EXPECT_EQ(FieldCount(c.text, c.sep), c.count) << c.text;
}

TEST(SeparatorLists, GetField) {
  struct Case {
    const char* text;
    int n;
    const char* field;
  } cases[] = {
      {"ЭКРАН_1|", 0, "ЭКРАН_1"},
      {"a||b|", 1, ""},
      {"a||b|", 2, "b"},
      {"a|b|", 2, ""},
      {"a|b|", -1, ""},
      {"abc", 0, "abc"},
      {"x", 0, "x"},
      {"|a|b|", 0, "a"},
      {"||", 0, ""},
  };
  // A leading separator is dropped and empty middle fields are kept; a negative or out-of-range
  // index gives an empty text.
  for (const auto& c : cases) EXPECT_EQ(GetField(c.text, c.n, "|"), c.field) << c.text << c.n;
}

TEST(SeparatorLists, ReplaceJoinAndFind) {
  EXPECT_EQ(ReplaceField("a|b|c|", 1, "|", "X"), "a|X|c|");
  EXPECT_EQ(ReplaceField("a|b", 5, "|", "X"), "a|b|");  // rebuilt with a trailing separator
  // The leading separator is dropped first, so field 0 is a, and the rebuilt text no longer starts
  // with a separator.
  EXPECT_EQ(ReplaceField("|a|b|", 0, "|", "Z"), "Z|b|");
  EXPECT_EQ(ReplaceField("", 0, "|", "Z"), "");

  EXPECT_EQ(JoinFields("a|b|c|d|", 1, 2, "|"), "b|c");
  // An end past the last field is clamped, and a start after the end gives an empty text.
  EXPECT_EQ(JoinFields("a|b|c|d|", 3, 5, "|"), "d");
  EXPECT_EQ(JoinFields("a|b|c|d|", 4, 1, "|"), "");
  EXPECT_EQ(JoinFields("a|b|c|d|", 0, 0, "|"), "");

  // The key is looked for in sep + field, so "|be" finds a field that starts with "be".
  EXPECT_EQ(FieldIndexOf("alpha|beta|gamma|", "|beta", "|"), 1);
  EXPECT_EQ(FieldIndexOf("alpha|beta|gamma|", "eta", "|"), 1);
  EXPECT_EQ(FieldIndexOf("alpha|beta|gamma|", "|ga", "|"), 2);
  EXPECT_EQ(FieldIndexOf("alpha|beta|gamma|", "|eta", "|"), -1);
  // Every field's sep + field begins with the bare separator, so the first field matches.
  EXPECT_EQ(FieldIndexOf("alpha|beta|gamma|", "|", "|"), 0);
  EXPECT_EQ(FieldIndexOf("", "a", "|"), -1);
}

TEST(SeparatorLists, RoundSeparatorTF) {
  EXPECT_EQ(RoundSeparatorTF("a|b", "|", 1), "|a|b|");
  // Separators already at both ends are not doubled; stripping removes only one from each end, and
  // empty text stays empty even when adding.
  EXPECT_EQ(RoundSeparatorTF("|a|b|", "|", 1), "|a|b|");
  EXPECT_EQ(RoundSeparatorTF("|a|b|", "|", 0), "a|b");
  EXPECT_EQ(RoundSeparatorTF("||a||", "|", 0), "|a|");
  EXPECT_EQ(RoundSeparatorTF("|", "|", 0), "");
  EXPECT_EQ(RoundSeparatorTF("", "|", 1), "");
  EXPECT_EQ(RoundSeparatorTF("a", "|", 0), "a");
}

TEST(SeparatorLists, ExtWordAndCountOfWordDoNotStrip) {
  TFunctionClass f;
  // Unlike GetField, ExtWord counts a leading separator as an empty field 0 and keeps empty middle
  // fields, so "a|b||c" has c at index 3.
  EXPECT_EQ(f.ExtWord("a|b||c", 0, "|"), "a");
  EXPECT_EQ(f.ExtWord("a|b||c", 1, "|"), "b");
  EXPECT_EQ(f.ExtWord("a|b||c", 2, "|"), "");
  EXPECT_EQ(f.ExtWord("a|b||c", 3, "|"), "c");
  EXPECT_EQ(f.ExtWord("a|b||c", 4, "|"), "");
  EXPECT_EQ(f.ExtWord("|a", 0, "|"), "");
  EXPECT_EQ(f.ExtWord("|a", 1, "|"), "a");
  EXPECT_EQ(f.ExtWord("COM3", 0, "|"), "COM3");
  EXPECT_EQ(f.CountOfWord("", "|"), 0);
  EXPECT_EQ(f.CountOfWord("abc", "|"), 0);
  EXPECT_EQ(f.CountOfWord("a|b", "|"), 1);
  EXPECT_EQ(f.CountOfWord("a|b|", "|"), 2);
  EXPECT_EQ(f.CountOfWord("a|b||", "|"), 2);
  EXPECT_EQ(f.CountOfWord("a||b|", "|"), 3);
}

// --- Numbers and addresses ---

TEST(Numbers, DigitsToInt) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"123", 123},       {"007", 7},
               {"", -1},           {"12a", -1},
               {"-5", -1},         {" 5", -1},
               {"0", 0},           {"2147483647", INT_MAX},
               {"2147483648", -1}, {"99999999999999999999", -1}};
  // Only a non-empty run of decimal digits is read; a sign, a space, a letter or a value above
  // INT_MAX returns the fallback, here -1.
  for (const auto& c : cases) EXPECT_EQ(DigitsToInt(c.text, -1), c.value) << c.text;
}

TEST(Numbers, IPv4TextAndValue) {
  for (const char* bad : {"256.1.1.1", "1.2.3", "1.2.3.4.5", "1..2.3", "1.2.3.4a", "", "a.b.c.d",
                          "1.2.3.-4", "1234567890123456", "1.2.3.4444"})
    EXPECT_FALSE(IsIPv4Text(bad)) << bad;
  // Leading zeros and a dot at either end are accepted; fields above 255, a fifth field, an empty
  // field or letters are not.
  for (const char* good : {"10.0.0.1", "255.255.255.255", "001.002.003.004", ".10.0.0.1."})
    EXPECT_TRUE(IsIPv4Text(good)) << good;

  EXPECT_EQ(TextToIP("192.168.1.20"), 0x1401A8C0u);  // first field in the lowest byte
  EXPECT_EQ(TextToIP("1.2.3"), 0u);
  EXPECT_EQ(IPToText(0x1401A8C0u), "192.168.1.20");
  // Converting back drops the leading zeros.
  EXPECT_EQ(IPToText(TextToIP("010.000.000.001")), "10.0.0.1");
  EXPECT_EQ(IPToText(0), "?.?.?.?");
  EXPECT_EQ(TextToIP("0.0.0.0"), 0u);
}

TEST(Numbers, NumberAtTheEndOfAName) {
  TFunctionClass f;
  // Only digits at the end of the name count; none there gives 0.
  EXPECT_EQ(f.GetNumFromName("COM12"), 12);
  EXPECT_EQ(f.GetNumFromName("/dev/ttyUSB3"), 3);
  EXPECT_EQ(f.GetNumFromName("COM"), 0);
  EXPECT_EQ(f.GetNumFromName("12COM"), 0);
  EXPECT_EQ(f.GetNumFromName(""), 0);
}

TEST(Numbers, BaudRateTable) {
  TFunctionClass f;
  const int rates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
  // Indexes 1 to 7 form the table; out of range, GetBaundRate falls back to 115200, BaudRateText
  // to an empty text, and BaudRateIndex of an unlisted rate to 0.
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(f.GetBaundRate(i), rates[i - 1]);
    EXPECT_EQ(BaudRateText(i), std::to_string(rates[i - 1]));
    EXPECT_EQ(BaudRateIndex(rates[i - 1]), i);
  }
  EXPECT_EQ(f.GetBaundRate(0), 115200);
  EXPECT_EQ(f.GetBaundRate(9), 115200);
  EXPECT_EQ(f.GetBaundRate(-1), 115200);
  EXPECT_EQ(BaudRateText(0), "");
  EXPECT_EQ(BaudRateText(8), "");
  EXPECT_EQ(BaudRateIndex(1200), 0);
  EXPECT_EQ(BaudRateIndex(0), 0);
}

// --- Device texts ---

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  // Takes ints so byte values above 127 can be listed without casts; each keeps its low 8 bits.
  for (int b : list) v.push_back(static_cast<uint8_t>(b));
  return v;
}

// Copies the UTF-8 bytes of a literal unchanged.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A lead byte with an unknown second byte drops both, a lone byte such as 0xA8 comes out as the
// code point of the same value, and a sign cut short at the end of the buffer is still decoded.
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
  // The length bounds the read, a null pointer gives an empty text, and a zero byte ends the name
  // before the length does.
  EXPECT_EQ(DecodeDeviceText(in.data(), 3), "ABC");
  EXPECT_EQ(DecodeDeviceText(in.data(), 0), "");
  EXPECT_EQ(DecodeDeviceText(nullptr, 5), "");
  const auto name = Bytes({0xD0, 0x9F, 0, 0xD0, 0x9F});  // "П" then garbage after the zero
  EXPECT_EQ(DecodeDeviceText(name.data(), name.size()), "\xCF");
  // BytesToText copies bytes as they are, 0xC0 included, up to a zero byte or the length.
  EXPECT_EQ(BytesToText(Bytes({0x41, 0xC0, 0, 0x42}).data(), 4), "A\xC0");
  EXPECT_EQ(BytesToText(Bytes({0x41, 0x42}).data(), 1), "A");
}

TEST(DeviceText, RandomBytesNeverReadPastTheLength) {
  // Buffers of exactly the given size: a read past the end shows under AddressSanitizer.
  uint32_t seed = 12345;
  // A fixed-seed linear congruential generator, so every run sees the same buffers; the comma
  // expression steps the seed and returns its bits 16 to 23.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
  const uint8_t leads[] = {0xD0, 0xD1, 0xE2, 0xC2, 0x00, 0x41};
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> buf(next() % 30);
    // About three draws in four pick one of the lead bytes and the rest any byte, so most buffers
    // hold cut or broken sequences.
    for (auto& b : buf) b = static_cast<uint8_t>(next() % 4 ? leads[next() % 6] : next());
    std::string cp = DecodeDeviceText(buf.data(), buf.size());
    std::string utf8 = DecodeDeviceTextUtf8(buf.data(), buf.size());
    // The code page text may not be longer than the input, and converting the UTF-8 result must
    // give the same length, so both decoders keep the same number of characters.
    EXPECT_LE(cp.size(), buf.size());
    EXPECT_EQ(platform::Utf8ToCp1251(utf8).size(), cp.size());
  }
}

// --- Value formatting ---

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ValueFormat, ChannelValue) {
  struct Case {
    int decimals, width;
    double x;
    const char* text;
  } cases[] = {
      {2, 10, 3.14159, "3.14"},
      {2, 10, 12, "12.00"},
      {2, 4, 12, "12"},
      {2, 6, 12, "12.00"},
      {2, 10, kNaN, "----"},
      {1, 4, 12345.6, "err"},
      {1, 4, 123.46, "123.5"},
      {0, 4, 2.5, "2"},
      {0, 4, 3.5, "4"},
      {0, 4, -2.5, "-2"},
      {0, 4, 1234567.7, "1234568"},
      {3, 10, -1e9, "nan"},
      {0, 10, -1e9, "nan"},
      {2, 10, -3.14159, "-3.14"},
      {3, 6, 1234.5678, "1234.56"},
      {3, 5, 1234.5678, "1234.5"},
      {3, 4, 1234.5678, "err"},
      {3, 2, 1234.5678, "err"},
      {5, 0, 0.5, "err"},       // "0.50000" cut to one character
      {3, 0, 12.25, "12.250"},  // six characters are never cut
      {4, 0, 0.5, "0.5000"},
      {1, 10, 0.25, "0.2"},
      {2, 10, -7, "-7.00"},
      {2, 10, 0, "0.00"},
  };
  // Ties round to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and 0.25 gives 0.2; NaN prints as
  // ---- and -1e9 as nan.
  for (const auto& c : cases)
    EXPECT_EQ(FormatChannelValue(c.decimals, c.width, c.x, '.'), c.text)
        << c.decimals << " " << c.width << " " << c.x;
}

TEST(ValueFormat, ExportValue) {
  struct Case {
    int decimals;
    double x;
    const char* text;
  } cases[] = {
      {1, 12, "12.0"},
      {2, 12, "12.00"},
      {0, 2.5, "2"},
      {0, 3.5, "4"},
      {2, kNaN, "----"},
      {2, -1e9, "nan"},
      {0, -1e9, "nan"},
      {3, 1e-9, "0.000"},
      {2, 1234567.891, "1234567.89"},
      {2, -0.125, "-0.12"},
      {4, 1e15, "1000000000000000.0000"},
  };
  // There is no width limit here: 1e15 with four decimals is written in full, and the size check
  // below counts a sign, the 309 digits of 1.7e308, the point and 255 decimals.
  for (const auto& c : cases) EXPECT_EQ(FormatExportValue(c.decimals, c.x, '.'), c.text) << c.x;
  // The largest doubles with the most decimals a channel can ask for still fit.
  EXPECT_EQ(FormatExportValue(255, -1.7e308, '.').size(), 1u + 309 + 1 + 255);
  EXPECT_EQ(FormatChannelValue(255, 255, 1.5, '.').substr(0, 5), "1.500");
}

TEST(ValueFormat, UsesTheSystemDecimalSeparator) {
  platform::SystemFormat comma;
  comma.decimal_separator = ',';
  // The separator is global state; the free functions read it on each call.
  platform::SetSystemFormat(comma);
  EXPECT_EQ(FormatChannelValue(2, 10, 3.14159), "3,14");
  EXPECT_EQ(FormatChannelValue(2, 10, 12), "12,00");
  EXPECT_EQ(FormatChannelValue(1, 4, 123.46), "123,5");
  EXPECT_EQ(FormatChannelValue(1, 4, 12345.6), "err");
  EXPECT_EQ(FormatExportValue(1, 12), "12,0");
  TFunctionClass cached;  // takes the separator once, when made
  platform::SetSystemFormat(platform::SystemFormat{});
  EXPECT_EQ(FormatExportValue(1, 12), "12.0");
  EXPECT_EQ(cached.DecimalSeparator(), ',');
  EXPECT_EQ(cached.FormatExportValue(1, 12), "12,0");
  EXPECT_EQ(cached.FormatChannelValue(2, 10, 0.5), "0,50");
  // Restores the default so later tests format with a point.
  platform::ResetSystemFormat();
}

TEST(ValueFormat, GeneralNotationLikeTheOriginalTexts) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {0, "0"},
      {100, "100"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.3"},  // 15 significant digits hide the binary tail
      {1.0 / 3, "0.333333333333333"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {-1234.5e20, "-1.2345E23"},
  };
  // Fifteen significant digits; plain notation from 0.0001 up to 15 integer digits, exponent form
  // outside that range, written with no plus sign and no leading zeros.
  for (const auto& c : cases) EXPECT_EQ(FloatToGeneralText(c.x, '.'), c.text) << c.x;
  EXPECT_EQ(FloatToGeneralText(2.5, ','), "2,5");
}

// --- Scale helpers ---

TEST(ScaleHelpers, ModAndDiv) {
  TFunctionClass f;
  // RealMod(k, x) is the remainder of x by the step k: 7 by 5 leaves 2, and 7 by 2.5 leaves 2.
  EXPECT_FLOAT_EQ(f.RealMod(5, 7), 2);
  EXPECT_FLOAT_EQ(f.RealMod(5, -3), -3);  // takes the sign of x
  EXPECT_FLOAT_EQ(f.RealMod(2.5f, 7), 2);
  EXPECT_FLOAT_EQ(f.RealMod(5, 10), 0);
  EXPECT_FLOAT_EQ(f.RealMod(0, 10), 0);
  // RealDiv(k, x) counts whole steps of k in x, truncating: 1 / 0.3 gives 3 and 110 / 20 gives 5.
  EXPECT_EQ(f.RealDiv(0.5f, 2), 4);
  EXPECT_EQ(f.RealDiv(0.3f, 1), 3);
  EXPECT_EQ(f.RealDiv(20, 100), 5);
  EXPECT_EQ(f.RealDiv(20, 110), 5);
  EXPECT_EQ(f.RealDiv(0.05f, 1), 0);  // a step below one tenth counts no steps
}

TEST(ScaleHelpers, MinAndMaxPointsRoundOutward) {
  struct Case {
    bool inverted;
    float k, x, min, max;
  } cases[] = {
      {false, 5, 7, 5, 10},
      {false, 5, -3, -5, 0},
      {false, 5, 10, 10, 10},
      {false, 5, -47, -50, -45},
      {false, 5, 0, 0, 0},
      {false, 2.5f, 6, 5, 7.5f},
      // An inverted scale rounds its minimum up and its maximum down.
      {true, 5, 7, 10, 5},
      {true, 5, -3, 0, -5},
      {true, 5, -47, -45, -50},
  };
  TFunctionClass f;
  // The minimum rounds down and the maximum up to a multiple of k, for example -47 with k 5 gives
  // -50 and -45; an inverted scale swaps the directions.
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(f.GetMinPoint(c.inverted, c.k, c.x), c.min) << c.inverted << " " << c.x;
    EXPECT_FLOAT_EQ(f.GetMaxPoint(c.inverted, c.k, c.x), c.max) << c.inverted << " " << c.x;
  }
  // A bar graph over -47 .. -3 with step 5 runs from -50 to 0.
  EXPECT_FLOAT_EQ(f.GetMinPoint(false, 5, -47), -50);
  EXPECT_FLOAT_EQ(f.GetMaxPoint(false, 5, -3), 0);
  EXPECT_FLOAT_EQ(f.GetMaxPoint(false, 0, 7), 7);  // no step: nothing to round to
}

TEST(ScaleHelpers, EqualSteps) {
  TFunctionClass f;
  // Splits n into ten parts of n / 10 or one more that sum to n: 23 gives seven 2s and three 3s,
  // and 0 gives no parts at all.
  EXPECT_EQ(f.GetEqualSteps(23), (TEqualArr{3, 2, 3, 2, 2, 2, 2, 2, 2, 3}));
  EXPECT_EQ(f.GetEqualSteps(30), (TEqualArr{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(f.GetEqualSteps(9), (TEqualArr{1, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(f.GetEqualSteps(0), TEqualArr{});
  for (int n = 0; n <= 300; ++n) {
    TEqualArr s = f.GetEqualSteps(n);
    EXPECT_EQ(std::accumulate(s.begin(), s.end(), 0), n) << n;
  }
}

// --- Time stamps and rectangles ---

TEST(TimeStamps, DateTimeAndArchiveStamps) {
  EXPECT_DOUBLE_EQ(UnixToDateTime(0), 25569.0);
  // The day count is 25569 at Unix time 0 and adds seconds divided by 86400.
  EXPECT_DOUBLE_EQ(UnixToDateTime(1710054000), 25569.0 + 1710054000 / 86400.0);
  Tarch_time a{}, b{};
  SetArchTime(10, 500, a);
  SetArchTime(12, 250, b);
  EXPECT_EQ(a.sec_t, 10);
  EXPECT_EQ(a.msec_t, 500);
  // ArchTimeDiffMs(a, b) is b minus a: (12 - 10) * 1000 + (250 - 500) = 1750.
  EXPECT_EQ(ArchTimeDiffMs(a, b), 1750);
  EXPECT_EQ(ArchTimeDiffMs(b, a), -1750);
  SetArchTime(0, 0, a);
  SetArchTime(3000000, 0, b);  // 3e9 ms does not fit: 32-bit arithmetic wraps
  // 3 000 000 000 ms wraps to -1 294 967 296 in int32.
  EXPECT_EQ(ArchTimeDiffMs(a, b), static_cast<int32_t>(3000000000u));
}

TEST(Rectangles, FromSizeAndStrictInside) {
  TRect r;
  // Right = 10 + 30 and Bottom = 20 + 40; PointInRect needs x strictly between Left and Right and
  // y strictly between Top and Bottom.
  RectFromSize(r, 10, 20, 30, 40);
  EXPECT_EQ(r.Left, 10);
  EXPECT_EQ(r.Top, 20);
  EXPECT_EQ(r.Right, 40);
  EXPECT_EQ(r.Bottom, 60);
  EXPECT_EQ(r.Width(), 30);
  EXPECT_EQ(r.Height(), 40);
  EXPECT_TRUE(PointInRect(r, 11, 21));
  EXPECT_TRUE(PointInRect(r, 39, 59));
  EXPECT_FALSE(PointInRect(r, 10, 30));  // the border is outside
  EXPECT_FALSE(PointInRect(r, 40, 30));
  EXPECT_FALSE(PointInRect(r, 20, 60));
  EXPECT_FALSE(PointInRect(r, 0, 0));
}

}  // namespace
