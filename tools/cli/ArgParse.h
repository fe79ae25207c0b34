#pragma once
// Argument values shared by the commands that take times (channel lists: archive_db).
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Seconds since 1970 or "YYYY-MM-DD hh:mm:ss" (logger time), within 32 bits.
bool ParseTime(const std::string& text, int64_t& seconds);

}  // namespace cli
