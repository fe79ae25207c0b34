/*
 * Remembers the CSV style as a single "csv_style = name" line in export.ini under the settings
 * folder. Loading reads the whole file and scans its lines for the first csv_style entry. Saving
 * writes a temporary ".new" file and renames it over the real one.
 */
#include "export/csv_style_choice.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "export/csv_file.h"
#include "export/csv_format.h"
#include "platform/BaseDir.h"
#include "helpers/SettingsText.h"
#include "logging/logger_unit.h"

namespace {

constexpr std::string_view kCsvStyleChoiceUnit = "csv_style_choice";
constexpr std::string_view kKey = "csv_style";

std::string ChoiceFile() { return platform::BasePath(platform::kSettingsFolder) + "/export.ini"; }

}  // namespace

TCsvStyle LoadCsvStyleChoice() {
  std::ifstream in(ChoiceFile(), std::ios::binary);
  // A missing or unopenable file is not an error; the plain style is the default.
  if (!in) return TCsvStyle::kPlain;
  std::ostringstream text;
  text << in.rdbuf();
  TCsvStyle style = TCsvStyle::kPlain;
  settings_text::ForEachLine(text.str(), [&](const settings_text::Line& line) {
    if (line.name != kKey) return true;
    // An unknown value is logged and falls back to plain. Returning false after this entry, unlike
    // true above, means the first csv_style line decides.
    if (!ParseCsvStyle(line.value, style)) {
      LogWarning(kCsvStyleChoiceUnit, "LoadCsvStyleChoice",
                 "unknown csv_style '" + std::string(line.value) + "' in " + ChoiceFile());
      style = TCsvStyle::kPlain;
    }
    return false;
  });
  return style;
}

bool SaveCsvStyleChoice(TCsvStyle style) {
  const std::string path = ChoiceFile();
  const std::string tmp = path + ".new";
  // The folder is created first so the temporary file can open on a fresh setup. Its result is not
  // checked here; a failure shows up as the write error below.
  MakeFolder(platform::BasePath(platform::kSettingsFolder));
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << kKey << " = " << CsvStyleName(style) << "\n";
    // flush also fails for a stream that never opened. The ".new" file is removed so no stray copy
    // stays behind.
    if (!out.flush()) {
      LogError(kCsvStyleChoiceUnit, "SaveCsvStyleChoice", "cannot write " + tmp);
      std::remove(tmp.c_str());
      return false;
    }
  }
  // Renamed into place so that a failed write never leaves half a file.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    LogError(kCsvStyleChoiceUnit, "SaveCsvStyleChoice", "cannot replace " + path);
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}
