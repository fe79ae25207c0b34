#include "archive_db/arch_db_query_exec.h"

#include <cmath>
#include <limits>
#include <map>

#include "archive_db/db_function.h"
#include "shell/core/logger_unit.h"

namespace {

constexpr std::string_view kUnit = "arch_db_query_exec";
constexpr int64_t kRowMargin = 48;  // rows around a time bound that may belong to other channels
constexpr int kChunkSamples = 512;
constexpr int32_t kMissingBelow = -999999998;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }
bool MainPeriodOk(int64_t p) { return p >= kMinMainPeriod && p <= kMaxMainPeriod; }

}  // namespace

Tarch_time ArchTimeFromMs(int64_t ms) {
  Tarch_time t;
  t.sec_t = static_cast<int32_t>(FloorDiv(ms, 1000));
  t.msec_t = static_cast<int32_t>(FloorMod(ms, 1000));
  return t;
}

void Tarch_union_cash::Reset(int lines) {
  rec_count = 0;
  cursor_id = -1;
  main_chan_inf = {};
  ch_time.assign(static_cast<std::size_t>(lines), Tarch_time{0, 0});
  data.channels_count = 0;
  for (auto& column : data.chan) column.assign(static_cast<std::size_t>(lines), kNoLineValue);
}

int64_t AlignToLineGrid(int64_t t, int64_t line, int64_t period, TDataDirection dir) {
  if (period <= 0) return t;
  const bool fwd = dir == DFORWARD;
  int64_t rem = FloorMod(fwd ? t - line : line - t, period);
  return rem == 0 ? t : fwd ? t + (period - rem) : t - (period - rem);
}

bool find_row_at_time(sqlite3* db, int64_t t_sec, int64_t& row_id) {
  int64_t lo = 0, hi = 0;
  if (!GetMinMaxId(db, db_table::kArchive, lo, hi) || hi == 0) return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT Id, Create_Sec_time FROM a1 WHERE Id >= ? ORDER BY Id LIMIT 1;",
                         -1, &st, nullptr) != SQLITE_OK)
    return false;
  // First row at or after `from`: its Id and first-sample second; false when there is none.
  auto probe = [&](int64_t from, int64_t& id, int64_t& sec) {
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, from);
    if (sqlite3_step(st) != SQLITE_ROW) return false;
    id = sqlite3_column_int64(st, 0);
    sec = sqlite3_column_int64(st, 1);
    return true;
  };
  int64_t id = 0, sec = 0;
  bool ok = probe(lo, id, sec);
  if (ok && sec <= t_sec) {
    lo = id;
    // Largest Id whose second is at or before t; Id order is recording order.
    while (lo < hi) {
      int64_t mid = lo + (hi - lo + 1) / 2;
      if (probe(mid, id, sec) && id <= hi && sec <= t_sec) {
        lo = id;
      } else {
        hi = mid - 1;
      }
    }
  }
  sqlite3_finalize(st);
  row_id = lo;
  return ok;
}

// ---------------------------------------------------------------------------------------
// One channel's samples in either direction, segment after segment.

struct TSample {
  int64_t t = 0;
  double v = 0.0;
  int32_t period = 0;
  bool valid = false;
};

class TChannelReader {
 public:
  TChannelReader(sqlite3* db, int32_t chan, const std::string& select)
      : db_(db), chan_(chan), select_(select) {}
  ~TChannelReader() { Close(); }

  int32_t chan() const { return chan_; }
  int32_t rev() const { return rev_; }
  bool exhausted() const { return exhausted_; }

  // After Place, Next gives the first sample at or after t (forward) or the last sample at or
  // before t (backward).
  bool Place(int64_t t_ms, TDataDirection dir, int64_t row_at_t) {
    Close();
    dir_ = dir;
    exhausted_ = false;
    cur = prev = TSample{};
    sqlite3_stmt* st = nullptr;
    std::string sql =
        select_ + "WHERE Chan_id = ? AND Id <= ? AND Create_Sec_time <= ? ORDER BY Id DESC;";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      return Fail("failed to connect to db");
    sqlite3_bind_int(st, 1, chan_);
    sqlite3_bind_int64(st, 2, row_at_t + kRowMargin);
    sqlite3_bind_int64(st, 3, FloorDiv(t_ms, 1000));
    bool found = false;
    while (!found && sqlite3_step(st) == SQLITE_ROW) found = TakeSegmentRow(st);
    sqlite3_finalize(st);
    if (found) {
      int64_t offset = t_ms - seg_start_;
      if (dir == DFORWARD) {
        idx_ = offset <= 0 ? 0 : (offset + period_ - 1) / period_;
        // The sample before t, so that the first lines can be interpolated.
        if (idx_ >= 1 && idx_ - 1 < count_)
          prev = TSample{seg_start_ + (idx_ - 1) * period_, Sample(idx_ - 1), period_, true};
      } else {
        idx_ = std::min<int64_t>(FloorDiv(offset, period_), count_ - 1);
      }
      // An index outside the segment makes Next step on to the neighbouring segment.
      iter_from_ = row_id_;
      return true;
    }
    // The channel has no segment that began by t.
    row_id_ = -1;
    if (dir == BACKWARD) {
      exhausted_ = true;
      return true;
    }
    iter_from_ = std::max<int64_t>(0, row_at_t - kRowMargin);
    return true;
  }

  // The next sample in the reader's direction; false when the channel has no more.
  bool Next(TSample& s) {
    while (!exhausted_) {
      if (row_id_ >= 0 && idx_ >= 0 && idx_ < count_) {
        s.t = seg_start_ + idx_ * period_;
        s.v = Sample(idx_);
        s.period = period_;
        s.valid = true;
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

  TSample prev, cur;  // the engine's previous and current sample of this reader

 private:
  bool Fail(const std::string& what) {
    LogWarning(kUnit, "read_channel_data", what + " for chan " + std::to_string(chan_));
    exhausted_ = true;
    return false;
  }

  void Close() {
    sqlite3_finalize(iter_);
    iter_ = nullptr;
    if (blob_) sqlite3_blob_close(blob_);
    blob_ = nullptr;
    chunk_first_ = -1;
    chunk_n_ = 0;
    row_id_ = -1;
  }

  // Takes a segment row if it holds samples; segments without samples or with a period that
  // is not positive yield no read.
  bool TakeSegmentRow(sqlite3_stmt* st) {
    int64_t id = sqlite3_column_int64(st, 0);
    int64_t period = sqlite3_column_int64(st, 4);
    int64_t count = BoundedSampleCount(sqlite3_column_int64(st, 5), sqlite3_column_int64(st, 6));
    if (period <= 0 || period > std::numeric_limits<int32_t>::max() || count <= 0) return false;
    int rc = blob_ ? sqlite3_blob_reopen(blob_, id)
                   : sqlite3_blob_open(db_, "main", "a1", "Segment_data", id, 0, &blob_);
    if (rc != SQLITE_OK) {
      LogError(kUnit, "open_field_to_read",
               "failed to open blob field for channel " + std::to_string(chan_));
      if (blob_) sqlite3_blob_close(blob_);
      blob_ = nullptr;
      return false;
    }
    count = std::min<int64_t>(count, sqlite3_blob_bytes(blob_) / 4);
    if (count <= 0) return false;
    row_id_ = id;
    rev_ = sqlite3_column_int(st, 1);
    seg_start_ = sqlite3_column_int64(st, 2) * 1000 + sqlite3_column_int64(st, 3);
    period_ = static_cast<int32_t>(period);
    count_ = count;
    chunk_first_ = -1;
    chunk_n_ = 0;
    point_pos_ = PointPos(rev_);
    return true;
  }

  bool StepSegment() {
    if (!iter_) {
      std::string sql =
          select_ + (dir_ == DFORWARD ? "WHERE Chan_id = ? AND Id > ? ORDER BY Id;"
                                      : "WHERE Chan_id = ? AND Id < ? ORDER BY Id DESC;");
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &iter_, nullptr) != SQLITE_OK)
        return Fail("failed to connect to db");
      sqlite3_bind_int(iter_, 1, chan_);
      sqlite3_bind_int64(iter_, 2, iter_from_);
    }
    while (sqlite3_step(iter_) == SQLITE_ROW) {
      if (TakeSegmentRow(iter_)) {
        idx_ = dir_ == DFORWARD ? 0 : count_ - 1;
        return true;
      }
    }
    LogInfo(kUnit, "read_channel_data", "no data for chan " + std::to_string(chan_));
    return false;
  }

  int32_t PointPos(int32_t rev) {
    auto it = point_pos_by_rev_.find(rev);
    if (it != point_pos_by_rev_.end()) return it->second;
    TArch_chan_sett sett{};
    int32_t pos = 0;
    if (get_chan_rev(db_, chan_, rev, sett)) {
      const int32_t stored = sett.point_pos;  // packed field: copy before binding a reference
      pos = std::clamp(stored, 0, 9);
    } else {
      LogWarning(kUnit, "read_channel_data",
                 "failed to get revision data for channel = " + std::to_string(chan_));
    }
    point_pos_by_rev_[rev] = pos;
    return pos;
  }

  double Sample(int64_t idx) {
    if (idx < chunk_first_ || idx >= chunk_first_ + chunk_n_) {
      int64_t first = dir_ == DFORWARD ? idx : std::max<int64_t>(0, idx - kChunkSamples + 1);
      int64_t n =
          dir_ == DFORWARD ? std::min<int64_t>(kChunkSamples, count_ - idx) : idx - first + 1;
      uint8_t bytes[kChunkSamples * 4];
      if (sqlite3_blob_read(blob_, bytes, static_cast<int>(n * 4), static_cast<int>(first * 4)) !=
          SQLITE_OK) {
        chunk_first_ = -1;
        chunk_n_ = 0;
        return std::nan("");  // an unreadable sample shows as a missing one
      }
      for (int64_t k = 0; k < n; ++k) {
        const uint8_t* b = bytes + 4 * k;
        chunk_[k] = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 |
                                         uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
      }
      chunk_first_ = first;
      chunk_n_ = n;
    }
    int32_t raw = chunk_[idx - chunk_first_];
    static constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    return raw < kMissingBelow ? std::nan("") : raw / kPow10[point_pos_];
  }

  sqlite3* db_;
  int32_t chan_;
  std::string select_;
  TDataDirection dir_ = DFORWARD;
  bool exhausted_ = false;
  sqlite3_stmt* iter_ = nullptr;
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

// ---------------------------------------------------------------------------------------

TLineEngine::TLineEngine() = default;
TLineEngine::~TLineEngine() = default;

void TLineEngine::Release() {
  readers_.clear();
  main_ = -1;
  main_period_ = 0;
  print_ready_ = false;
}

bool TLineEngine::Setup(sqlite3* db, const Texec_task& task) {
  Release();
  if (!db) {
    LogError(kUnit, "build_union_data_forward", "error, db = nil");
    return false;
  }
  if (task.channels_count < 1 || task.channels_count > kMaxViewChannels) {
    LogError(kUnit, "build_union_data_forward", "wrong count of channels in current task");
    return false;
  }
  db_ = db;
  const std::string select = SegmentSelect(db);
  if (select.empty()) {
    LogError(kUnit, "build_union_data_forward", "error, table name is empty");
    return false;
  }
  for (int i = 0; i < task.channels_count; ++i)
    readers_.push_back(std::make_unique<TChannelReader>(db, task.ch_index[i], select));
  return true;
}

bool TLineEngine::PlaceReaders(int64_t t_ms, TDataDirection dir) {
  int64_t row = 0;
  if (!find_row_at_time(db_, FloorDiv(t_ms, 1000), row))
    LogWarning(kUnit, "build_union_data_forward",
               "failed to find start_index to search archive data");
  bool any = false;
  for (auto& r : readers_) {
    r->Place(t_ms, dir, row);
    r->Next(r->cur);
    any = any || r->cur.valid;
  }
  first_line_ = true;
  return any;
}

int TLineEngine::ChooseMain(int64_t t_ms, bool print) {
  // The first reader of the smallest period among those whose sample is close to t; when
  // none is close (t in a pause), the smallest period among readers that have data at all.
  int best_close = -1, best_any = -1;
  for (int i = 0; i < static_cast<int>(readers_.size()); ++i) {
    const TSample& s = readers_[i]->cur;
    if (!s.valid || !MainPeriodOk(s.period)) continue;
    int64_t distance = print ? s.t - t_ms : t_ms - s.t;
    if (distance <= s.period && (best_close < 0 || s.period < readers_[best_close]->cur.period))
      best_close = i;
    if (best_any < 0 || s.period < readers_[best_any]->cur.period) best_any = i;
  }
  main_ = best_close >= 0 ? best_close : best_any;
  main_period_ = main_ >= 0 ? readers_[main_]->cur.period : 0;
  if (main_ >= 0)
    LogInfo(kUnit, "get_main_chan_index",
            "main channel is set to Chan " + std::to_string(readers_[main_]->chan()) +
                " with period = " + std::to_string(main_period_));
  return main_;
}

bool TLineEngine::NextLineTime(TDataDirection dir) {
  const bool fwd = dir == DFORWARD;
  const int64_t p = main_period_;
  bool have = false;
  int64_t best = 0;
  for (int i = 0; i < static_cast<int>(readers_.size()); ++i) {
    TChannelReader& r = *readers_[i];
    if (!r.cur.valid && !r.exhausted()) r.Next(r.cur);
    // Samples behind the previous line (a clock set back between segments) are passed over,
    // so line times always move on.
    while (r.cur.valid && !first_line_ && (fwd ? r.cur.t <= line_ : r.cur.t >= line_))
      r.Next(r.cur);
    if (!r.cur.valid) continue;
    int64_t cand = r.cur.t;
    if (i != main_ && !first_line_) cand = AlignToLineGrid(cand, line_, p, dir);
    if (!have || (fwd ? cand < best : cand > best)) best = cand;
    have = true;
  }
  if (!have) {
    LogInfo(kUnit, "get_next_line_time", "end of data for current group");
    return false;
  }
  // After a gap the lines take up the main channel's own grid again.
  const TSample& m = readers_[main_]->cur;
  if (!first_line_ && m.valid) {
    int64_t gap = fwd ? best - line_ : line_ - best;
    int64_t beyond = fwd ? m.t - best : best - m.t;
    if (gap > p && beyond >= 0 && beyond <= p) best = m.t;
  }
  line_ = best;
  first_line_ = false;
  return true;
}

void TLineEngine::SkipLineBackward() {
  for (auto& r : readers_) {
    while (r->cur.valid && r->cur.t >= line_) r->Next(r->cur);
  }
}

void TLineEngine::LineValues(std::array<double, kMaxViewChannels>& values) {
  values.fill(kNoLineValue);
  const bool main_ok = MainPeriodOk(main_period_);
  for (std::size_t i = 0; i < readers_.size(); ++i) {
    TChannelReader& r = *readers_[i];
    while (r.cur.valid && r.cur.t < line_) {
      r.prev = r.cur;
      r.Next(r.cur);
    }
    if (r.cur.valid && r.cur.t == line_) {
      values[i] = r.cur.v;
      r.prev = r.cur;
      r.cur.valid = false;  // the next line reads the following sample
    } else if (r.cur.valid && r.prev.valid) {
      const int64_t own = r.prev.period;
      if (!MainPeriodOk(own) || !main_ok) continue;
      if (r.cur.t - r.prev.t != own) continue;  // a gap: no value between the two samples
      values[i] = r.prev.v + (r.cur.v - r.prev.v) / static_cast<double>(own) *
                                 static_cast<double>(line_ - r.prev.t);
    }
  }
}

void TLineEngine::StoreLine(Tarch_union_cash& cash,
                            const std::array<double, kMaxViewChannels>& values) {
  const int n = cash.rec_count;
  cash.ch_time[static_cast<std::size_t>(n)] = ArchTimeFromMs(line_);
  for (std::size_t i = 0; i < readers_.size(); ++i)
    cash.data.chan[i][static_cast<std::size_t>(n)] = values[i];
  cash.rec_count = n + 1;
}

bool TLineEngine::BuildScreen(sqlite3* db, const Texec_task& task, int64_t t_ms,
                              Tarch_union_cash& cash) {
  const int limit = std::clamp(task.rec_limit, 1, kCacheLines);
  cash.Reset(limit);
  if (!Setup(db, task)) return false;
  cash.data.channels_count = task.channels_count;

  // Centre on t: step half a cache of lines back from t, then build forwards from there.
  int64_t start = t_ms;
  if (PlaceReaders(t_ms, BACKWARD) && ChooseMain(t_ms, false) >= 0) {
    LogInfo(kUnit, "build_union_data_forward", "Connection is ON");
    for (int k = 0; k <= (limit - 1) / 2 && NextLineTime(BACKWARD); ++k) {
      start = line_;
      SkipLineBackward();
    }
    if (!PlaceReaders(start, DFORWARD)) return false;
  } else {
    // t lies before every channel's data.
    if (!PlaceReaders(t_ms, DFORWARD) || ChooseMain(t_ms, true) < 0) {
      LogWarning(kUnit, "work_data_to_start_db", "data for current group do not find");
      return false;
    }
  }
  std::array<double, kMaxViewChannels> values{};
  while (cash.rec_count < limit && NextLineTime(DFORWARD)) {
    LineValues(values);
    if (cash.cursor_id < 0 && line_ >= t_ms) cash.cursor_id = cash.rec_count;
    StoreLine(cash, values);
  }
  if (cash.rec_count == 0) {
    LogInfo(kUnit, "build_union_data_forward",
            "empty_record == true; record is empty - should exit");
    return false;
  }
  if (cash.cursor_id < 0) {
    cash.cursor_id = cash.rec_count - 1;
    LogInfo(kUnit, "build_union_data_forward", "cursor id = last record");
  }
  cash.main_chan_inf = {readers_[main_]->chan(), main_period_};
  return true;
}

bool TLineEngine::InitPrint(sqlite3* db, const Texec_task& task, int64_t from_ms, int64_t to_ms) {
  if (!Setup(db, task)) return false;
  print_from_ = from_ms;
  print_to_ = to_ms;
  print_limit_ = std::clamp(task.rec_limit, 1, kCacheLines);
  if (!PlaceReaders(from_ms, DFORWARD) || ChooseMain(from_ms + 999, true) < 0) {
    LogWarning(kUnit, "get_main_chan_index", "main channel is not set");
    Release();
    return false;
  }
  LogInfo(kUnit, "build_union_data_forward", "Connection is ON");
  print_ready_ = true;
  return true;
}

bool TLineEngine::BuildPrintPart(Tarch_union_cash& cash, bool& finished) {
  finished = false;
  if (!print_ready_ || main_ < 0) {
    LogError(kUnit, "build_union_print_data_forward", "main channel is not define");
    return false;
  }
  const int limit = print_limit_;
  cash.Reset(limit);
  cash.data.channels_count = static_cast<int32_t>(readers_.size());
  cash.main_chan_inf = {readers_[main_]->chan(), main_period_};
  std::array<double, kMaxViewChannels> values{};
  while (cash.rec_count < limit) {
    if (!NextLineTime(DFORWARD)) {
      finished = true;
      break;
    }
    if (line_ > print_to_) {
      LogInfo(kUnit, "build_union_print_data_forward", "it is end of user interval - should exit");
      finished = true;
      break;
    }
    LineValues(values);
    if (line_ >= print_from_) StoreLine(cash, values);
  }
  if (cash.rec_count > 0) cash.cursor_id = 0;
  return true;
}

void TLineEngine::UpdateGroup(Tchannels_rev_id& group) const {
  Tchannels_rev_id next;
  next.channels_count = static_cast<int32_t>(readers_.size());
  for (std::size_t i = 0; i < readers_.size(); ++i) {
    next.ch_id[i] = readers_[i]->chan();
    next.ch_rev_id[i] = readers_[i]->rev();
  }
  bool changed = next.channels_count != group.channels_count;
  for (int i = 0; i < next.channels_count && !changed; ++i)
    changed = next.ch_id[i] != group.ch_id[i] || next.ch_rev_id[i] != group.ch_rev_id[i];
  next.need_reset = changed;
  group = next;
}
