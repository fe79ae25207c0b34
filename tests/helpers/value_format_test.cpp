/*
 * Pins the text of the number formatters against expected strings. FormatChannelValue fits a value
 * to a decimal count and a width, or gives "err". FormatExportValue has no width and prints the
 * whole fixed-point number. FloatToGeneralText gives up to 15 significant digits with an E
 * exponent. Omitting the separator argument makes the formatters take the process-wide system
 * format, and a TFunctionClass keeps the separator it saw when it was made.
 */
#include <gtest/gtest.h>

#include <limits>

#include "helpers/ClassFunction.h"
#include "helpers/ValueFormat.h"
#include "platform/SystemSettings.h"

namespace {

// A NaN input prints as "----", while -1e9 prints as "nan", so the two cases stay apart.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ValueFormat, ChannelValue) {
  // One row per check: decimal places, width limit, input value and the exact expected text.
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
  // Ties round to even: 2.5 gives "2", 3.5 gives "4" and -2.5 gives "-2". With one place and width
  // 4, 123.46 gives "123.5", while 12345.6 gives "err".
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
  // Rounding and the NaN and -1e9 markers match the channel formatter, but no width applies, so
  // 1e15 with four places prints all 16 integer digits.
  for (const auto& c : cases) EXPECT_EQ(FormatExportValue(c.decimals, c.x, '.'), c.text) << c.x;
  // The largest doubles with the most decimals a channel can ask for still fit.
  EXPECT_EQ(FormatExportValue(255, -1.7e308, '.').size(), 1u + 309 + 1 + 255);
  // A width of 255 does not cut a short value, so the fixed text begins with "1.500".
  EXPECT_EQ(FormatChannelValue(255, 255, 1.5, '.').substr(0, 5), "1.500");
}

TEST(ValueFormat, UsesTheSystemDecimalSeparator) {
  platform::SystemFormat comma;
  comma.decimal_separator = ',';
  // SetSystemFormat is process-wide, so every call below that omits the separator argument takes
  // the comma.
  platform::SetSystemFormat(comma);
  EXPECT_EQ(FormatChannelValue(2, 10, 3.14159), "3,14");
  EXPECT_EQ(FormatChannelValue(2, 10, 12), "12,00");
  EXPECT_EQ(FormatChannelValue(1, 4, 123.46), "123,5");
  EXPECT_EQ(FormatChannelValue(1, 4, 12345.6), "err");
  EXPECT_EQ(FormatExportValue(1, 12), "12,0");
  TFunctionClass cached;  // takes the separator once, when made
  // Going back to the default format after the object is made shows that the object keeps its own
  // comma.
  platform::SetSystemFormat(platform::SystemFormat{});
  EXPECT_EQ(FormatExportValue(1, 12), "12.0");
  EXPECT_EQ(cached.DecimalSeparator(), ',');
  EXPECT_EQ(cached.FormatExportValue(1, 12), "12,0");
  EXPECT_EQ(cached.FormatChannelValue(2, 10, 0.5), "0,50");
  // Restores the process-wide format so that tests run after this one do not inherit a changed
  // separator.
  platform::ResetSystemFormat();
}

// 0.0001 stays fixed while 0.00001 becomes "1E-5". 1e15 switches to an exponent, while the
// 15-digit 123456789012345 stays plain. The exponent has a capital E with no plus sign and no
// padding.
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
  for (const auto& c : cases) EXPECT_EQ(FloatToGeneralText(c.x, '.'), c.text) << c.x;
  // The separator argument replaces the point in general notation as well.
  EXPECT_EQ(FloatToGeneralText(2.5, ','), "2,5");
}

}  // namespace
