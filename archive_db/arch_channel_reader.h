#pragma once
// One channel's samples of an archive in either direction, segment after segment, read
// through an open blob in chunks. Used by the line engine.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "archive_db/arch_db_query_exec.h"
#include "archive_db/id_order.h"

struct TSample {
  int64_t t = 0;
  double v = 0.0;
  int32_t period = 0;
  bool valid = false;
  int32_t point_pos = 0;  // decimal places of the revision the sample was recorded under
};

class TChannelReader {
 public:
  TChannelReader(sqlite3* db, int32_t chan, const std::string& select)
      : db_(db), chan_(chan), select_(select) {}
  ~TChannelReader() { Close(); }
  TChannelReader(const TChannelReader&) = delete;
  TChannelReader& operator=(const TChannelReader&) = delete;

  int32_t chan() const { return chan_; }
  int32_t rev() const { return rev_; }
  bool exhausted() const { return exhausted_; }
  // The database failed while this reader read it (a damaged page, an unreadable blob): the
  // reader stops and the lines built are not the archive's. error() holds SQLite's message.
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  // After Place, Next gives the first sample at or after t (forward) or the last sample at or
  // before t (backward). row_at_t bounds the search (find_row_at_time).
  bool Place(int64_t t_ms, TDataDirection dir, int64_t row_at_t);
  // Forwards from the channel's first segment in recording (Id) order.
  void PlaceAtFirstSegment();
  // The next sample in the reader's direction; false when the channel has no more.
  bool Next(TSample& s);

  TSample prev, cur;  // the engine's previous and current sample of this reader

 private:
  static constexpr int kChunkSamples = 512;

  // Stops the reader for good: logs what failed, with SQLite's message when SQLite failed.
  bool Fail(std::string_view routine, const std::string& what, bool sqlite_failed = true);
  void Close();
  // Takes a segment row if it holds samples; segments without samples or with a period that
  // is not positive yield no read.
  bool TakeSegmentRow(sqlite3_stmt* st);
  bool StepSegment();
  int32_t PointPos(int32_t rev);
  double Sample(int64_t idx);

  sqlite3* db_;
  int32_t chan_;
  std::string select_;
  TDataDirection dir_ = DFORWARD;
  bool exhausted_ = false;
  bool failed_ = false;
  std::string error_;
  sqlite3_stmt* iter_ = nullptr;
  TIdOrder iter_order_;
  int64_t iter_from_ = 0;
  sqlite3_blob* blob_ = nullptr;
  int64_t row_id_ = -1;
  int64_t seg_start_ = 0;
  int32_t period_ = 0;
  int64_t count_ = 0;
  int64_t idx_ = 0;
  int32_t rev_ = 0;
  int32_t point_pos_ = 0;
  std::map<int32_t, int32_t> point_pos_by_rev_;
  int32_t chunk_[kChunkSamples] = {};
  int64_t chunk_first_ = -1;
  int64_t chunk_n_ = 0;
};
