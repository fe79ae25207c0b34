/*
 * Streams one archive channel's samples in either direction for the line engine. Place finds the
 * segment row that holds a time with a descending Id query, bounded by find_row_at_time's row plus
 * kRowMargin, and sets the sample index inside that segment; PlaceAtFirstSegment instead starts
 * before every Id. Next hands out the current segment's samples and, past either end, StepSegment
 * moves on to the neighbouring segment through a statement that is prepared once and continues
 * from iter_from_. Samples are read from the segment's blob in chunks and scaled by decimal places
 * cached per description revision. Any failure goes through Fail, which stops the reader for good.
 */
#include "archive_db/arch_channel_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "archive_db/arch_sample.h"
#include "archive_db/db_function.h"
#include "archive_db/segment_blob.h"
#include "logging/logger_unit.h"

namespace {

// The same log unit name the line engine uses.
constexpr std::string_view kArchChannelReaderUnit = "arch_db_query_exec";

}  // namespace

bool TChannelReader::Place(int64_t t_ms, TDataDirection dir, int64_t row_at_t) {
  // Drops the statement, blob and chunk of an earlier placement, so StepSegment prepares a new
  // query for the new direction.
  Close();
  dir_ = dir;
  exhausted_ = failed_;
  cur = prev = TSample{};
  if (failed_) return false;
  sqlite3_stmt* st = nullptr;
  std::string sql =
      select_ + "WHERE Chan_id = ? AND Id <= ? AND Create_Sec_time <= ? ORDER BY Id DESC;";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    return Fail("read_channel_data", "failed to connect to db");
  sqlite3_bind_int(st, 1, chan_);
  // Saturates instead of overflowing when row_at_t is already near INT64_MAX.
  sqlite3_bind_int64(st, 2, row_at_t > INT64_MAX - kRowMargin ? INT64_MAX : row_at_t + kRowMargin);
  sqlite3_bind_int64(st, 3, platform::FloorDiv(t_ms, 1000));
  bool found = false;
  TIdOrder order(true);
  int rc = SQLITE_ROW;
  while (!found && !failed_ && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    // Rows must come in strictly falling Id order; otherwise the table is treated as damaged.
    if (!order.MovesOn(sqlite3_column_int64(st, 0))) {
      Fail("read_channel_data", TIdOrder::Error(sqlite3_column_int64(st, 0)), false);
      break;
    }
    // A segment created in t's second may begin after t: the channel's segment at t is an
    // earlier one, whose samples up to the later segment's start would be lost otherwise.
    if (SegmentStartMs(st, 2, 3) > t_ms) continue;
    // The first row that begins by t and holds samples wins; rows without samples are passed over.
    found = TakeSegmentRow(st);
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail("read_channel_data", "failed to read segments");
  sqlite3_finalize(st);
  if (failed_) return false;
  if (found) {
    int64_t offset = t_ms - seg_start_;
    if (dir == DFORWARD) {
      // Rounds up to the first sample at or after t: with start 10000, period 1000 and t 12500,
      // the offset is 2500 and idx_ is 3, which is 13000.
      idx_ = offset <= 0 ? 0 : (offset + period_ - 1) / period_;
      // The sample before t, so that the first lines can be interpolated: the segment's last
      // one at or before t, or, when t is this segment's first sample, the last sample of the
      // channel's previous segment.
      if (idx_ >= 1) {
        // With count_ 3 and idx_ 3 (past the segment), prev is still the last sample, index 2.
        const int64_t before = std::min(idx_ - 1, count_ - 1);
        prev = TSample{seg_start_ + before * period_, Sample(before), period_, true, point_pos_};
      } else {
        // A second reader placed backwards at t - 1 finds the previous segment's last sample
        // without disturbing this reader.
        TChannelReader before(db_, chan_, select_);
        if (before.Place(t_ms - 1, BACKWARD, row_at_t) && before.Next(before.cur))
          prev = before.cur;
        if (before.failed()) {
          failed_ = exhausted_ = true;
          error_ = before.error();
          return false;
        }
      }
    } else {
      // Rounds down: t 12500 gives index 2, which is 12000, capped at the last sample when t lies
      // after the segment.
      idx_ = std::min<int64_t>(platform::FloorDiv(offset, period_), count_ - 1);
    }
    // An index outside the segment makes Next step on to the neighbouring segment.
    iter_from_ = row_id_;
    return !failed_;
  }
  // The channel has no segment that began by t.
  row_id_ = -1;
  if (dir == BACKWARD) {
    exhausted_ = true;
    return true;
  }
  // Forward search then starts a margin below the bound, because later rows may hold segments that
  // start after t.
  iter_from_ = std::max<int64_t>(0, row_at_t - kRowMargin);
  return true;
}

void TChannelReader::PlaceAtFirstSegment() {
  Close();
  dir_ = DFORWARD;
  exhausted_ = failed_;
  cur = prev = TSample{};
  // Id > INT64_MIN matches every row, and row_id_ -1 makes the first Next call StepSegment.
  iter_from_ = INT64_MIN;
}

bool TChannelReader::Next(TSample& s) {
  while (!exhausted_) {
    // row_id_ -1 means no segment is taken yet, so the loop goes on to StepSegment.
    if (row_id_ >= 0 && idx_ >= 0 && idx_ < count_) {
      s.t = seg_start_ + idx_ * period_;
      s.v = Sample(idx_);
      // A failed blob read gives NaN; the sample is not handed out.
      if (failed_) break;
      s.period = period_;
      s.valid = true;
      s.point_pos = point_pos_;
      idx_ += dir_ == DFORWARD ? 1 : -1;
      return true;
    }
    if (!StepSegment()) {
      exhausted_ = true;
      row_id_ = -1;
    }
  }
  s.valid = false;
  return false;
}

bool TChannelReader::Fail(std::string_view routine, const std::string& what, bool sqlite_failed) {
  error_ = what + " for chan " + std::to_string(chan_);
  if (sqlite_failed) error_ += std::string(": ") + sqlite3_errmsg(db_);
  LogError(kArchChannelReaderUnit, routine, error_);
  // Setting both flags ends every Next loop and makes the engine's Failed see this error.
  failed_ = exhausted_ = true;
  return false;
}

void TChannelReader::Close() {
  sqlite3_finalize(iter_);
  iter_ = nullptr;
  if (blob_) sqlite3_blob_close(blob_);
  blob_ = nullptr;
  // Forces the next Sample call to read a new chunk.
  chunk_first_ = -1;
  chunk_n_ = 0;
  row_id_ = -1;
}

bool TChannelReader::TakeSegmentRow(sqlite3_stmt* st) {
  int64_t id = sqlite3_column_int64(st, 0);
  int64_t period = sqlite3_column_int64(st, 4);
  int64_t count = BoundedSampleCount(sqlite3_column_int64(st, 5), sqlite3_column_int64(st, 6));
  // period_ is 32-bit, so larger periods are rejected, not truncated.
  if (period <= 0 || period > std::numeric_limits<int32_t>::max() || count <= 0) return false;
  if (!OpenSegmentSamples(db_, id, count, blob_, count)) {
    // The row says it holds samples: a blob that cannot be opened is a damaged file.
    Fail("open_field_to_read", "failed to open blob field of segment " + std::to_string(id));
    if (blob_) sqlite3_blob_close(blob_);
    blob_ = nullptr;
    return false;
  }
  if (count <= 0) return false;
  row_id_ = id;
  rev_ = sqlite3_column_int(st, 1);
  // Columns 2 and 3 give the segment's first-sample time in milliseconds.
  seg_start_ = SegmentStartMs(st, 2, 3);
  period_ = static_cast<int32_t>(period);
  count_ = count;
  chunk_first_ = -1;
  chunk_n_ = 0;
  point_pos_ = PointPos(rev_);
  return true;
}

bool TChannelReader::StepSegment() {
  // The iterator lives until the next Close, so each call takes the next row of the same query.
  if (!iter_) {
    std::string sql =
        select_ + (dir_ == DFORWARD ? "WHERE Chan_id = ? AND Id > ? ORDER BY Id;"
                                    : "WHERE Chan_id = ? AND Id < ? ORDER BY Id DESC;");
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &iter_, nullptr) != SQLITE_OK)
      return Fail("read_channel_data", "failed to connect to db");
    sqlite3_bind_int(iter_, 1, chan_);
    sqlite3_bind_int64(iter_, 2, iter_from_);
    iter_order_ = TIdOrder(dir_ != DFORWARD);
  }
  int rc;
  while (!failed_ && (rc = sqlite3_step(iter_)) == SQLITE_ROW) {
    if (!iter_order_.MovesOn(sqlite3_column_int64(iter_, 0)))
      return Fail("read_channel_data", TIdOrder::Error(sqlite3_column_int64(iter_, 0)), false);
    if (TakeSegmentRow(iter_)) {
      // A new segment is entered at its first sample going forwards, at its last going backwards.
      idx_ = dir_ == DFORWARD ? 0 : count_ - 1;
      return true;
    }
  }
  if (failed_) return false;
  // An error of the step is no end of the data: the rows after it are there, unread.
  if (rc != SQLITE_DONE) return Fail("read_channel_data", "failed to read the next segment");
  LogInfo(kArchChannelReaderUnit, "read_channel_data", "no data for chan " + std::to_string(chan_));
  return false;
}

int32_t TChannelReader::PointPos(int32_t rev) {
  auto it = point_pos_by_rev_.find(rev);
  if (it != point_pos_by_rev_.end()) return it->second;
  TArch_chan_sett sett{};
  int32_t pos = 0;
  if (get_chan_rev(db_, chan_, rev, sett)) {
    const int32_t stored = sett.point_pos;  // packed field: copy before binding a reference
    pos = ClampPointPos(stored);
  } else {
    LogWarning(kArchChannelReaderUnit, "read_channel_data",
               "failed to get revision data for channel = " + std::to_string(chan_));
  }
  // A failed lookup is cached as 0 too, so the warning is logged once per revision.
  point_pos_by_rev_[rev] = pos;
  return pos;
}

double TChannelReader::Sample(int64_t idx) {
  if (idx < chunk_first_ || idx >= chunk_first_ + chunk_n_) {
    // Backward reads end the chunk at idx: idx 700 reads samples 189 to 700; forward reads start
    // at idx and stop at the segment's end, e.g. idx 1000 of 1200 reads 200.
    int64_t first = dir_ == DFORWARD ? idx : std::max<int64_t>(0, idx - kChunkSamples + 1);
    int64_t n = dir_ == DFORWARD ? std::min<int64_t>(kChunkSamples, count_ - idx) : idx - first + 1;
    if (!ReadBlobSamples(blob_, first, n, chunk_)) {
      chunk_first_ = -1;
      chunk_n_ = 0;
      Fail("read_channel_data", "failed to read samples of segment " + std::to_string(row_id_));
      return std::nan("");
    }
    chunk_first_ = first;
    chunk_n_ = n;
  }
  return ScaleSample(chunk_[idx - chunk_first_], point_pos_);
}
