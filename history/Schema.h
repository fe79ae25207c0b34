#pragma once
// The history's tables: samples by serial, channel and time, channel descriptions by
// revision, and the sender's per-segment progress. Times are logger times stored as UTC.
#include <string>

#include "history/PgConn.h"

namespace history {

inline constexpr char kSamplesTable[] = "korvalis_samples";
inline constexpr char kChannelsTable[] = "korvalis_channels";
inline constexpr char kProgressTable[] = "korvalis_sync";

// Creates what is missing, under an advisory lock so two programs starting at once do not
// race. The samples table becomes a TimescaleDB hypertable when that extension is available,
// else it gets a plain time index. *hypertable tells which.
bool EnsureSchema(TPgConn& conn, bool* hypertable = nullptr);

}  // namespace history
