/*
 * Accepts a logger time only when the platform parser reads it and the seconds fit a signed 32-bit
 * value; 2147483648, for example, is refused.
 */
#include "tools/cli/ArgParse.h"

#include <cstdint>

#include "platform/DateTime.h"

namespace cli {

bool ParseTime(const std::string& text, int64_t& seconds) {
  return platform::ParseLoggerTime(text, seconds) && seconds >= INT32_MIN && seconds <= INT32_MAX;
}

}  // namespace cli
