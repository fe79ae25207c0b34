#pragma once
// Reading the history back: the channel descriptions and the samples of one logger over a
// time range, in channel and time order, fetched in parts through a cursor.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/PgConn.h"

namespace history {

struct THistoryChannel {
  int32_t channel = 0;
  int32_t revision = 0;
  std::string name, unit;
  double scale_low = 0, scale_high = 0;
  int32_t decimals = 0;
};

struct THistorySample {
  int32_t channel = 0;
  int32_t revision = 0;
  int64_t time_ms = 0;         // logger time, ms since 1970
  std::optional<int32_t> raw;  // none: a missing sample
};

struct THistoryQuery {
  std::string serial;
  std::optional<int64_t> from_sec, to_sec;  // inclusive, by the second a sample lies in
  std::vector<int32_t> channels;            // empty: all
};

using TChannelKey = std::pair<int32_t, int32_t>;  // channel, revision
bool ReadChannels(TPgConn& conn, const std::string& serial,
                  std::map<TChannelKey, THistoryChannel>& out);
// Calls each for every sample; false with conn.Error() on failure (or when each says stop).
bool ReadSamples(TPgConn& conn, const THistoryQuery& query,
                 const std::function<bool(const THistorySample&)>& each);

}  // namespace history
