#pragma once
// The channel lists users type ("1,2,5"), read the same way by every command line.
#include <cstddef>
#include <string_view>
#include <vector>

namespace archive_db {

// Archive channel numbers 1..kMaxArchChannels, comma-separated, at least one and at most
// `max_count`. On failure `channels` is left empty.
bool ParseChannelList(std::string_view text, std::size_t max_count, std::vector<int>& channels);

}  // namespace archive_db
