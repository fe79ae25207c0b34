#pragma once
// Shared by the archive exporters, which work in time slices: the slice's clock and the text
// of the last SQLite error.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/TickCount.h"

namespace export_slice {

inline bool TimeIsUp(uint64_t start, int32_t slice_ms) {
  return platform::GetTickCount64() - start >= static_cast<uint64_t>(std::max(slice_ms, 0));
}

inline std::string SqlError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "no database"; }

}  // namespace export_slice
