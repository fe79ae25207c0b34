/*
 * Checks the number helpers: strict digit parsing with a fallback, dotted IPv4 text checked and
 * converted both ways, the trailing number of a port name, and the baud-rate table indexed from 1.
 */
#include "helpers/Addresses.h"

#include <gtest/gtest.h>

#include <climits>

#include "helpers/ClassFunction.h"

namespace {

TEST(Numbers, DigitsToInt) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"123", 123},       {"007", 7},
               {"", -1},           {"12a", -1},
               {"-5", -1},         {" 5", -1},
               {"0", 0},           {"2147483647", INT_MAX},
               {"2147483648", -1}, {"99999999999999999999", -1}};
  // Only a non-empty run of digits is read; a sign, a space, a letter or a value above INT_MAX
  // gives the fallback, here -1.
  for (const auto& c : cases) EXPECT_EQ(DigitsToInt(c.text, -1), c.value) << c.text;
}

TEST(Numbers, IPv4TextAndValue) {
  for (const char* bad : {"256.1.1.1", "1.2.3", "1.2.3.4.5", "1..2.3", "1.2.3.4a", "", "a.b.c.d",
                          "1.2.3.-4", "1234567890123456", "1.2.3.4444"})
    EXPECT_FALSE(IsIPv4Text(bad)) << bad;
  // Leading zeros and a dot at either end are accepted.
  for (const char* good : {"10.0.0.1", "255.255.255.255", "001.002.003.004", ".10.0.0.1."})
    EXPECT_TRUE(IsIPv4Text(good)) << good;

  EXPECT_EQ(TextToIP("192.168.1.20"), 0x1401A8C0u);  // first field in the lowest byte
  EXPECT_EQ(TextToIP("1.2.3"), 0u);
  EXPECT_EQ(IPToText(0x1401A8C0u), "192.168.1.20");
  EXPECT_EQ(IPToText(TextToIP("010.000.000.001")), "10.0.0.1");
  EXPECT_EQ(IPToText(0), "?.?.?.?");
  EXPECT_EQ(TextToIP("0.0.0.0"), 0u);
}

TEST(Numbers, NumberAtTheEndOfAName) {
  TFunctionClass f;
  EXPECT_EQ(f.GetNumFromName("COM12"), 12);
  EXPECT_EQ(f.GetNumFromName("/dev/ttyUSB3"), 3);
  EXPECT_EQ(f.GetNumFromName("COM"), 0);
  EXPECT_EQ(f.GetNumFromName("12COM"), 0);
  EXPECT_EQ(f.GetNumFromName(""), 0);
}

TEST(Numbers, BaudRateTable) {
  TFunctionClass f;
  const int rates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
  // Indexes 1 to 7 map both ways; out of range, GetBaundRate gives 115200, BaudRateText an empty
  // text, and BaudRateIndex of an unlisted rate gives 0.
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

}  // namespace
