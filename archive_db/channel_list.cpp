/*
 * Parses a comma-separated channel list all or nothing: each item must be one to three digits with
 * a value in 1..kMaxArchChannels.
 */
#include "archive_db/channel_list.h"

#include "archive_db/DB_var.h"

namespace archive_db {

bool ParseChannelList(std::string_view text, std::size_t max_count, std::vector<int>& channels) {
  channels.clear();
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = text.find(',', pos);
    const std::string_view item =
        text.substr(pos, comma == std::string_view::npos ? comma : comma - pos);
    // Longer items are rejected before the value can overflow.
    bool ok = !item.empty() && item.size() <= 3;
    int v = 0;
    for (char c : item) {
      ok = ok && c >= '0' && c <= '9';
      v = v * 10 + (c - '0');
    }
    // "2,,5", a trailing comma and a list longer than max_count all fail, since an empty item is
    // refused and so is an item that finds the vector already full.
    if (!ok || v < 1 || v > kMaxArchChannels || channels.size() == max_count) {
      channels.clear();
      return false;
    }
    channels.push_back(v);
    if (comma == std::string_view::npos) return true;
    pos = comma + 1;
  }
}

}  // namespace archive_db
