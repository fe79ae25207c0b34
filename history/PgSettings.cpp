/*
 * Loads and saves the history's connection string as the first line of one settings file. Loading
 * drops blanks and refuses a line with a password; saving drops blanks, treats an empty string as
 * a request to delete the file, refuses passwords, line breaks and strings libpq cannot parse, and
 * writes through a temporary file renamed over the old one.
 */
#include "history/PgSettings.h"

#include <filesystem>
#include <fstream>

#include "history/PgConn.h"
#include "platform/BaseDir.h"
#include "logging/logger_unit.h"

namespace history {

namespace {

constexpr char kPgSettingsUnit[] = "PgSettings";

// Strips spaces, tabs and line ends at both ends: "  host=x \r\n" gives "host=x", an all-blank
// string gives "".
std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::string ConninfoSettingsPath() { return platform::BasePath("settings/pg_history.ini"); }

std::string LoadConninfo() {
  std::ifstream in(ConninfoSettingsPath(), std::ios::binary);
  // A missing or unreadable file gives an empty string, as does an empty first line; lines after
  // the first are ignored.
  if (!in) return {};
  std::string line;
  std::getline(in, line);
  line = Trim(line);
  if (ConninfoHasPassword(line)) {
    LogWarning(kPgSettingsUnit, "LoadConninfo",
               "stored connection string holds a password, ignored: " + MaskConninfo(line));
    return {};
  }
  return line;
}

TSaveResult SaveConninfo(const std::string& raw, std::string* error) {
  const std::string conninfo = Trim(raw);
  const std::string path = ConninfoSettingsPath();
  if (conninfo.empty()) {
    std::error_code ec;
    // Removing a file that does not exist reports no error, so clearing twice still returns
    // kCleared.
    std::filesystem::remove(path, ec);
    if (ec) {
      if (error) *error = ec.message();
      return TSaveResult::kWriteFailed;
    }
    return TSaveResult::kCleared;
  }
  if (ConninfoHasPassword(conninfo)) {
    if (error) *error = "the connection string holds a password";
    return TSaveResult::kHasPassword;
  }
  std::string why;
  // Trim already dropped line ends at the edges, so this catches inner ones; when it hits,
  // ConninfoValid is not called and why stays empty, which picks the line-break message below.
  if (conninfo.find_first_of("\r\n") != std::string::npos || !ConninfoValid(conninfo, &why)) {
    if (error) *error = why.empty() ? "line breaks in the connection string" : why;
    return TSaveResult::kInvalid;
  }
  // Written beside and renamed over, so a crash leaves the old line or the new one.
  const std::string tmp = path + ".tmp";
  platform::EnsureDir(std::filesystem::path(path).parent_path().string());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << conninfo << '\n';
    out.flush();
    // The stream is flushed before the test so that a failed write shows up here rather than when
    // the stream is destroyed.
    if (!out) {
      if (error) *error = "cannot write " + tmp;
      return TSaveResult::kWriteFailed;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    if (error) *error = ec.message();
    return TSaveResult::kWriteFailed;
  }
  LogInfo(kPgSettingsUnit, "SaveConninfo", "history connection: " + MaskConninfo(conninfo));
  return TSaveResult::kSaved;
}

}  // namespace history
