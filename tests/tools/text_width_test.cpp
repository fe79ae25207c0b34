#include <gtest/gtest.h>

#include <string>

#include "tools/cli/TextWidth.h"

namespace {

TEST(TextWidth, ColumnsOfUtf8Texts) {
  struct Case {
    const char* text;
    std::size_t width;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"Температура", 11},          // two bytes a letter, one column
      {"°C", 2},
      {"м³/ч", 4},
      {"Ёе\xCC\x88", 2},            // e + combining diaeresis: one column
      {"日本", 4},                   // wide characters
      {"a\tb", 2},                  // a control character takes none
      {"\xFF" "a", 2},              // a stray byte counts as one
      {"\xD0", 1},                  // a cut sequence: its lead byte counts as one
      {"\xE2\x82" "a", 3},          // a cut three-byte sequence, then a letter
  };
  for (const auto& c : cases) EXPECT_EQ(cli::DisplayWidth(c.text), c.width) << c.text;
}

TEST(TextWidth, PaddingLinesUpCyrillicAndLatinColumns) {
  EXPECT_EQ(cli::PadRight("Давление", 10), "Давление  ");
  EXPECT_EQ(cli::PadRight("Pressure", 10), "Pressure  ");
  EXPECT_EQ(cli::PadLeft("°C", 4), "  °C");
  EXPECT_EQ(cli::PadRight("Температура", 4), "Температура");  // wider: left whole
  EXPECT_EQ(cli::DisplayWidth(cli::PadLeft("1:Уровень", 14)), 14u);
}

}  // namespace
