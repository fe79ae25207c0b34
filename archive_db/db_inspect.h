#pragma once
// TDB_inspect: reads what a database file says about itself (kind, serial, bounds, channels
// and their revisions) without building any cache. Used by korvalis-cli info.
#include <string>
#include <vector>

#include "archive_db/db_base.h"
#include "archive_db/event_msg_builder.h"

struct TChannelRevisionInfo {
  int32_t rev_id = 0;
  std::string name;  // UTF-8
  std::string unit;
  double scale_min = 0.0;
  double scale_max = 0.0;
  int32_t decimals = 0;
};

struct TChannelInfo {
  int32_t chan_id = 0;
  std::vector<TChannelRevisionInfo> revisions;
  std::vector<int32_t> periods_ms;  // distinct sample periods of its segments
};

struct TDatabaseInfo {
  TDBType kind = T_NONE_DB;
  bool scrambled = false;
  std::string serial;
  bool serial_from_trailer = false;
  int64_t first_ms = 0;  // archive: first sample; journal: first event (ms since 1970)
  int64_t last_ms = 0;   // archive: latest sample of any channel; journal: last event
  int64_t min_id = 0;
  int64_t max_id = 0;
  int64_t row_count = 0;  // max - min + 1, or 0
  std::vector<TChannelInfo> channels;
};

// One journal event with its readable text.
struct TJournalLine {
  int64_t id = 0;
  TJournalEvent event;
  bool text_ok = false;  // false: the text could not be composed
  std::string text;
};

class TDB_inspect : public TDB_base {
 public:
  explicit TDB_inspect(const std::string& path);
  ~TDB_inspect() override;

  bool PrepareForReading() override;
  bool EndReading() override;
  // Opens, recognises the kind and reads everything into Info(). The error code tells why
  // it failed (2, 4 or 8).
  bool Open_db() override;

  const TDatabaseInfo& Info() const { return info_; }
  // The events of an open journal in Id order with their texts, at most `limit` of them.
  bool ReadJournalEvents(std::vector<TJournalLine>& out, std::size_t limit);

 private:
  bool ReadArchive();
  bool ReadJournal();
  TDatabaseInfo info_;
};
