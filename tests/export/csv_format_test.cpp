// Text pieces of the CSV files: time columns, values, names and paths.
#include "export/csv_format.h"

#include <gtest/gtest.h>

#include <random>

#include "helpers/ValueFormat.h"

namespace {

constexpr int64_t kT0ms = int64_t{1614939300} * 1000;  // 05.03.21 10:15:00

// Only the three fields these tests vary are set, and the rest keep SystemFormat's defaults.
platform::SystemFormat Format(char dec, char time_sep, std::string long_time) {
  platform::SystemFormat f;
  f.decimal_separator = dec;
  f.time_separator = time_sep;
  f.long_time_format = std::move(long_time);
  return f;
}

// The prefix holds one ';' per time column. Date, time and milliseconds in separate columns give
// ";;;", and one combined column gives ";".
TEST(CsvTimeWriter, FiveLayoutsWithColumnsAndPrefix) {
  struct Case {
    TCsvDateFormat format;
    const char* text;
    const char* prefix;
  } cases[] = {
      {DATE_TIME_MSEC, "05.03.21;10:15:07;200", ";;;"},
      {DATE_TIME, "05.03.21;10:15:07", ";;"},
      {DATETIME, "05.03.21 10:15:07", ";"},
      {DATETIME_MSEC, "05.03.21 10:15:07;200", ";;"},
      {DATETIMEMSEC, "05.03.21 10:15:07.200", ";"},
  };
  for (const Case& c : cases) {
    TCsvTimeWriter w(c.format, Format(',', ':', "hh:nn:ss"));
    std::string out;
    w.Append(out, kT0ms + 7299);  // 299 ms: tenths followed by "00"
    EXPECT_EQ(out, c.text) << int(c.format);
    EXPECT_EQ(w.HeaderPrefix(), c.prefix) << int(c.format);
  }
}

// The spreadsheet style ignores the system's separators and pattern: a locale with "." and
// "h.nn.ss" must not leak into a file meant for a Russian spreadsheet.
TEST(CsvTimeWriter, SpreadsheetStyleHasFullYearsAndCommaFractions) {
  // The system format here uses '.' for both separators and a 12-hour pattern. The expected texts
  // still show ':' between time parts, a 24-hour clock and four-digit years.
  const TCsvStyleText style =
      CsvStyleText(TCsvStyle::kSpreadsheetRu, Format('.', '.', "h.nn.ss AMPM"));
  struct Case {
    TCsvDateFormat format;
    const char* text;
  } cases[] = {
      {DATE_TIME_MSEC, "05.03.2021;10:15:07;200"}, {DATE_TIME, "05.03.2021;10:15:07"},
      {DATETIME, "05.03.2021 10:15:07"},           {DATETIME_MSEC, "05.03.2021 10:15:07;200"},
      {DATETIMEMSEC, "05.03.2021 10:15:07,200"},
  };
  for (const Case& c : cases) {
    TCsvTimeWriter w(c.format, style);
    std::string out;
    w.Append(out, kT0ms + 7299);
    EXPECT_EQ(out, c.text) << int(c.format);
  }
  // A day before 2000 and one after a century turn keep all four digits.
  TCsvTimeWriter w(DATETIME, style);
  std::string out;
  w.Append(out, int64_t{946684799} * 1000);
  out += '|';
  w.Append(out, int64_t{946684800} * 1000);
  EXPECT_EQ(out, "31.12.1999 23:59:59|01.01.2000 00:00:00");
}

// Both styles share one system format. raw is divided by 10^pp, so -1234 with pp 2 reads -12.34. A
// missing sample is "NAN" in general form and "----" in fixed form in the plain style, and empty
// in the spreadsheet style. Exponent texts such as "5E-6" are the same in both.
TEST(CsvValues, StyledSamples) {
  const TCsvStyleText plain = CsvStyleText(TCsvStyle::kPlain, Format('.', ':', "hh:nn:ss"));
  const TCsvStyleText sheet = CsvStyleText(TCsvStyle::kSpreadsheetRu, plain.system);
  struct Case {
    int32_t raw;
    int pp;
    bool fixed;
    const char* plain;
    const char* sheet;
  } cases[] = {
      {-1234, 2, false, "-12.34", "-12,34"}, {1500, 3, true, "1.500", "1,500"},
      {kMissingSample, 1, false, "NAN", ""}, {kMissingSample, 1, true, "----", ""},
      {5, 6, false, "5E-6", "5E-6"},         {7, 0, true, "7", "7"},
  };
  for (const Case& c : cases) {
    std::string a, b;
    AppendStyledSample(a, c.raw, c.pp, plain, c.fixed);
    AppendStyledSample(b, c.raw, c.pp, sheet, c.fixed);
    EXPECT_EQ(a, c.plain) << c.raw;
    EXPECT_EQ(b, c.sheet) << c.raw;
  }
  EXPECT_FALSE(plain.bom || plain.utf8 || plain.blank_missing);
  TCsvStyle st = TCsvStyle::kPlain;
  EXPECT_TRUE(ParseCsvStyle("spreadsheet-ru", st));
  EXPECT_EQ(st, TCsvStyle::kSpreadsheetRu);
  EXPECT_TRUE(ParseCsvStyle("plain", st));
  EXPECT_EQ(st, TCsvStyle::kPlain);
  // The test checks only that the unknown name "excel" returns false, not what st holds
  // afterwards.
  EXPECT_FALSE(ParseCsvStyle("excel", st));
}

// Format 17 is none of the five layouts, and the expected text shows the date;time;ms layout with
// two-digit years. The 999 ms shows as "900", the same tenths-then-"00" rule as 7299 giving "200".
TEST(CsvTimeWriter, UnknownLayoutIsFirstLayoutAndTimesNeedNoZone) {
  // The tests run in a zone 3.5 hours off UTC: a zone conversion would show here.
  TCsvTimeWriter w(static_cast<TCsvDateFormat>(17), Format('.', ':', "hh:nn:ss"));
  std::string out;
  w.Append(out, int64_t{946684799} * 1000 + 999);  // last millisecond of 1999
  out += '|';
  w.Append(out, int64_t{946684800} * 1000);
  EXPECT_EQ(out, "31.12.99;23:59:59;900|01.01.00;00:00:00;000");
}

// The system's time separator replaces ':' only inside the time, and the date keeps its dots.
TEST(CsvTimeWriter, SystemTimeSeparatorAndLongTimeFormat) {
  TCsvTimeWriter dotted(DATETIME, Format(',', '.', "hh:nn:ss"));
  std::string out;
  dotted.Append(out, kT0ms);
  EXPECT_EQ(out, "05.03.21 10.15.00");
  // A long time format other than hh:nn:ss is used for the time column of DATE_TIME.
  TCsvTimeWriter twelve(DATE_TIME, Format(',', ':', "h:nn:ss am/pm"));
  out.clear();
  // Three hours after 10:15 is 13:15, which the "h:nn:ss am/pm" pattern writes as "1:15:00 pm".
  twelve.Append(out, kT0ms + 3 * 3600 * 1000);
  EXPECT_EQ(out, "05.03.21;1:15:00 pm");
}

TEST(CsvValues, FastSampleTextsMatchTheSharedFormatters) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> any(-999999998, 2147483647);
  std::uniform_int_distribution<int32_t> small(-20000, 20000);
  for (int i = 0; i < 20000; ++i) {
    const int32_t raw = (i % 2) ? any(rng) : small(rng);
    const int pp = i % 9;
    for (char sep : {',', '.'}) {
      std::string general, fixed;
      AppendGeneralSample(general, raw, pp, sep);
      AppendFixedSample(fixed, raw, pp, sep);
      const double v = ScaleSample(raw, pp);
      ASSERT_EQ(general, FloatToGeneralText(v, sep)) << raw << " / 10^" << pp;
      ASSERT_EQ(fixed, FormatExportValue(pp, v, sep)) << raw << " / 10^" << pp;
    }
  }
}

// General form drops trailing zeros (1200 at pp 2 gives "12") and switches to an exponent for tiny
// values ("7E-8"). Fixed form always keeps pp decimals ("12,00", "0,00000007").
TEST(CsvValues, MissingSamplesAndKnownTexts) {
  struct Case {
    int32_t raw;
    int pp;
    const char* general;
    const char* fixed;
  } cases[] = {
      {1234, 2, "12,34", "12,34"},   {1200, 2, "12", "12,00"},     {-5, 1, "-0,5", "-0,5"},
      {0, 3, "0", "0,000"},          {7, 8, "7E-8", "0,00000007"}, {-999999999, 1, "NAN", "----"},
      {INT32_MIN, 0, "NAN", "----"}, {250, 0, "250", "250"},
  };
  for (const Case& c : cases) {
    std::string g, f;
    AppendGeneralSample(g, c.raw, c.pp, ',');
    AppendFixedSample(f, c.raw, c.pp, ',');
    EXPECT_EQ(g, c.general) << c.raw;
    EXPECT_EQ(f, c.fixed) << c.raw;
  }
}

// Everything but ASCII letters, digits and '-' is dropped, including '_', '/', '.' and the
// two-byte letter. The rest is cut to 8 characters, and ".." leaves an empty string.
TEST(CsvNames, SerialKeepsOnlyLettersDigitsAndDash) {
  EXPECT_EQ(SanitiseSerial("1234567"), "1234567");
  EXPECT_EQ(SanitiseSerial("../../etc"), "etc");
  EXPECT_EQ(SanitiseSerial("/abs/x;y\r\n"), "absxy");
  EXPECT_EQ(SanitiseSerial("AB-12_\xD0\x90Z"), "AB-12Z");
  EXPECT_EQ(SanitiseSerial("123456789012"), "12345678");
  EXPECT_EQ(SanitiseSerial(".."), "");
}

// t0 + 86400 + 3661 is one day plus 1 h 1 min 1 s, so the end reads 03_06-11_16_01. The journal
// name keeps the base name up to its first dot, so "jour_2024.05.rjd" becomes "jour_2024". ';',
// '\r' and '\n' each become a space, which gives the two spaces in "a b  c".
TEST(CsvNames, FileNamesAndCleanTexts) {
  const int32_t t0 = 1614939300;
  EXPECT_EQ(ChannelFileName("77", 12, t0, t0 + 86400 + 3661),
            "Dev77_A_Channel12_03_05-10_15_00-03_06-11_16_01.csv");
  EXPECT_EQ(GroupFileName("77", 2, t0, t0), "Dev77_A_G2_03_05-10_15_00-03_05-10_15_00.csv");
  EXPECT_EQ(JournalFileName("/data/jour_2024.05.rjd"), "jour_2024.csv");
  EXPECT_EQ(JournalFileName("/data/journal"), "journal.csv");
  EXPECT_EQ(CleanCsvText("a;b\r\nc"), "a b  c");
}

// A channel list prints as "count [ids]", or "empty" for none. Each group prints as " <period> "
// followed by its channel list, and no groups print as "empty groups".
TEST(CsvNames, ChannelAndGroupListTexts) {
  Texp_channels none{};
  EXPECT_EQ(ChannelListText(none), "empty");
  Texp_channels ch{3, {1, 5, 9}};
  EXPECT_EQ(ChannelListText(ch), "3 [1, 5, 9]");
  TPeriodGroups groups{};
  EXPECT_EQ(GroupListText(groups), "empty groups");
  groups.group_count = 1;
  groups.prGroup[0].period = 1000;
  groups.prGroup[0].channels = ch;
  EXPECT_EQ(GroupListText(groups), " <1000> 3 [1, 5, 9]");
}

}  // namespace
