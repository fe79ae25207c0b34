// The remembered CSV style: its own small file, read back, and a file that cannot be
// understood gives the plain style without touching anything else.
#include "export/csv_style_choice.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempHome.h"

namespace {

TEST(CsvStyleChoice, StoredReadBackAndUnreadableFilesGivePlain) {
  testing_support::TempHome home;
  const std::string file = home.file("settings/export.ini");
  EXPECT_EQ(LoadCsvStyleChoice(), TCsvStyle::kPlain);  // nothing stored yet
  ASSERT_TRUE(SaveCsvStyleChoice(TCsvStyle::kSpreadsheetRu));
  EXPECT_EQ(testing_support::ReadFile(file), "csv_style = spreadsheet-ru\n");
  EXPECT_EQ(LoadCsvStyleChoice(), TCsvStyle::kSpreadsheetRu);
  ASSERT_TRUE(SaveCsvStyleChoice(TCsvStyle::kPlain));
  EXPECT_EQ(LoadCsvStyleChoice(), TCsvStyle::kPlain);
  EXPECT_FALSE(std::filesystem::exists(file + ".new"));

  struct Case {
    const char* text;
    TCsvStyle style;
  } cases[] = {
      {"# comment\n\n  csv_style=spreadsheet-ru  \r\n", TCsvStyle::kSpreadsheetRu},
      {"csv_style = comma\n", TCsvStyle::kPlain},
      {"other = 1\n", TCsvStyle::kPlain},
      {"\xff\xfe\x00garbage", TCsvStyle::kPlain},
  };
  for (const Case& c : cases) {
    testing_support::WriteFile(file, c.text);
    EXPECT_EQ(LoadCsvStyleChoice(), c.style) << c.text;
  }
  // A folder where the file should be: saving fails and says so, the folder stays.
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  EXPECT_FALSE(SaveCsvStyleChoice(TCsvStyle::kSpreadsheetRu));
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_EQ(LoadCsvStyleChoice(), TCsvStyle::kPlain);
}

}  // namespace
