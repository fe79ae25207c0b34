#include "tools/cli/ArgParse.h"

#include <cstdint>

#include "platform/DateTime.h"

namespace cli {

bool ParseTime(const std::string& text, int64_t& seconds) {
  return platform::ParseLoggerTime(text, seconds) && seconds >= INT32_MIN && seconds <= INT32_MAX;
}

bool ParseChannels(const std::string& text, std::vector<int>& channels) {
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t comma = text.find(',', pos);
    std::string item =
        text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (item.empty() || item.size() > 3) return false;
    int v = 0;
    for (char c : item) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v > 255) return false;
    channels.push_back(v);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return !channels.empty();
}

}  // namespace cli
