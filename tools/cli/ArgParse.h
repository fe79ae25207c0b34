#pragma once
// Argument values shared by the commands that take times and channel lists.
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Seconds since 1970 or "YYYY-MM-DD hh:mm:ss" (logger time), within 32 bits.
bool ParseTime(const std::string& text, int64_t& seconds);
// "1,2,5": channel numbers 0..255, at least one.
bool ParseChannels(const std::string& text, std::vector<int>& channels);

}  // namespace cli
