#include "platform/Cp1251.h"

#include <gtest/gtest.h>

namespace {

using platform::Cp1251ToUtf8;
using platform::Utf8ToCp1251;

TEST(Cp1251, EveryByteRoundTripsThroughUtf8) {
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string utf8 = Cp1251ToUtf8(one);
    if (b == 0x98) {  // unassigned in the code page
      EXPECT_EQ(utf8, "\xEF\xBF\xBD");
      EXPECT_EQ(Utf8ToCp1251(utf8), "?");
      continue;
    }
    EXPECT_EQ(Utf8ToCp1251(utf8), one) << "byte " << b;
  }
}

TEST(Cp1251, CyrillicTextBothWays) {
  const std::string utf8 = "Ёжик №5 — 25°C ёлка";
  const std::string cp =
      "\xA8\xE6\xE8\xEA \xB9"
      "5 \x97 25\xB0"
      "C \xB8\xEB\xEA\xE0";
  EXPECT_EQ(Utf8ToCp1251(utf8), cp);
  EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
}

TEST(Cp1251, UnmappableAndMalformedInputBecomesQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* cp;
  } cases[] = {
      {"a\xE2\x82\xACz", "a\x88z"},  // euro sign is in the code page
      {"\xE4\xB8\xAD", "?"},         // CJK: no byte
      {"\xF0\x9F\x98\x80!", "?!"},   // emoji
      {"\xC3\xA9", "?"},             // e acute: not in 1251
      {"\xFF\xFE", "??"},            // bytes that never start a sequence
      {"\xD0", "?"},                 // cut sequence at the end
      {"\xE2\x84"
       "A",
       "??A"},                       // cut sequence in the middle
      {"\xC0\x80", "??"},            // overlong zero
      {"\xE0\x80\xAF", "???"},       // overlong slash
      {"\xED\xA0\x80", "???"},       // surrogate half
      {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp) << c.utf8;
}

TEST(Cp1251, CodePointLookup) {
  bool ok = true;
  EXPECT_EQ(platform::CodePointToCp1251(U'Я', &ok), 0xDF);
  EXPECT_TRUE(ok);
  EXPECT_EQ(platform::CodePointToCp1251(U'№', &ok), 0xB9);
  EXPECT_EQ(platform::CodePointToCp1251(0xFFFD, &ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(platform::CodePointToCp1251(U'\u00E9', &ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(platform::Cp1251ToCodePoint(0xA8), U'Ё');
  EXPECT_EQ(platform::Cp1251ToCodePoint(0xC0), U'А');
}

TEST(Cp1251, PackedStringCutsClampsAndZeroesTheTail) {
  platform::PackedString<5> s;
  s.assign_utf8("пустота");
  EXPECT_EQ(s.len, 5);
  EXPECT_EQ(s.utf8(), "пусто");
  s.assign("ab");
  EXPECT_EQ(s.str(), "ab");
  EXPECT_EQ(s.data[2], 0);
  EXPECT_EQ(s.data[4], 0);
  s.len = 200;  // corrupt length byte from a file
  EXPECT_EQ(s.size(), 5u);
  static_assert(sizeof(platform::PackedString<25>) == 26);
}

}  // namespace
