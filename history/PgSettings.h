#pragma once
// Where the program keeps the history's connection string: one line in
// settings/pg_history.ini, apart from the workspace settings files. A password is never kept:
// libpq reads it from the password file (~/.pgpass or PGPASSFILE) or PGPASSWORD.
#include <string>

namespace history {

enum class TSaveResult { kSaved, kCleared, kHasPassword, kInvalid, kWriteFailed };

std::string ConninfoSettingsPath();
// The stored string; empty when none is stored, or when the file holds a password (refused,
// logged with the password masked).
std::string LoadConninfo();
// Stores the string (leading and trailing blanks dropped; empty clears it). A string with a
// password or one libpq cannot read is refused and nothing changes; *error says why.
TSaveResult SaveConninfo(const std::string& conninfo, std::string* error = nullptr);

}  // namespace history
