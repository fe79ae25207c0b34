#pragma once
// The rows a writer of archive files adds (the fixture writer and the live recorder), bound to
// the insert statements of archive_schema.h by one routine each, so both write the same file.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace archive_schema {

// One channel description of "chan_rev".
struct TRevisionRow {
  int32_t chan_id = 1;
  int32_t rev_id = 1;
  int32_t flag = 0;
  std::string name;  // stored as given (UTF-8 normally; tests may store invalid bytes)
  std::string unit;
  double scale_low = 0.0;
  double scale_high = 100.0;
  int32_t carried = 0;
  int32_t decimals = 1;
};

// One segment of "a1"; Samples owns the values (the fixture) or views them (the recorder).
template <class Samples>
struct TSegmentRecord {
  int32_t chan_id = 1;
  int32_t rev_id = 1;
  int32_t create_sec = 0;
  int32_t create_msec = 0;
  int32_t close_sec = 0;  // 0 = still open
  int32_t period_ms = 1000;
  Samples samples;
  std::optional<int64_t> count;  // sample count column when it must differ from the blob
  std::optional<int64_t> id;     // row id when it must not follow the order of the list
};

// Samples as the blob stores them: signed 32-bit little-endian each.
std::string EncodeSamples(std::span<const int32_t> samples);

// Bind a row to kInsertRevision / kInsertSegment (the caller steps and resets).
void BindRevision(sqlite3_stmt* st, const TRevisionRow& row);
void BindSegmentColumns(sqlite3_stmt* st, int64_t id, int32_t chan_id, int32_t rev_id,
                        int32_t create_sec, int32_t create_msec, int32_t close_sec,
                        int32_t period_ms, std::span<const int32_t> samples,
                        std::optional<int64_t> count);
template <class Samples>
void BindSegment(sqlite3_stmt* st, int64_t id, const TSegmentRecord<Samples>& s) {
  BindSegmentColumns(st, id, s.chan_id, s.rev_id, s.create_sec, s.create_msec, s.close_sec,
                     s.period_ms, std::span<const int32_t>(s.samples), s.count);
}

}  // namespace archive_schema
