#include "archive_db/arch_db_query_exec.h"

#include <cmath>
#include <limits>
#include <map>

#include "archive_db/arch_channel_reader.h"
#include "archive_db/db_function.h"
#include "logging/logger_unit.h"

namespace {

constexpr std::string_view kArchDbQueryExecUnit = "arch_db_query_exec";

bool MainPeriodOk(int64_t p) { return p >= kMinMainPeriod && p <= kMaxMainPeriod; }

}  // namespace

Tarch_time ArchTimeFromMs(int64_t ms) {
  Tarch_time t;
  t.sec_t = static_cast<int32_t>(platform::FloorDiv(ms, 1000));
  t.msec_t = static_cast<int32_t>(platform::FloorMod(ms, 1000));
  return t;
}

void Tarch_union_cash::Reset(int lines) {
  rec_count = 0;
  cursor_id = -1;
  main_chan_inf = {};
  ch_time.assign(static_cast<std::size_t>(lines), Tarch_time{0, 0});
  data.channels_count = 0;
  for (auto& column : data.chan) column.assign(static_cast<std::size_t>(lines), kNoLineValue);
  for (auto& column : data.point_pos) column.assign(static_cast<std::size_t>(lines), 0);
}

int64_t AlignToLineGrid(int64_t t, int64_t line, int64_t period, TDataDirection dir) {
  if (period <= 0) return t;
  const bool fwd = dir == DFORWARD;
  int64_t rem = platform::FloorMod(fwd ? t - line : line - t, period);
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
  // First row at or after `from`: its Id and first-sample second; false when there is none
  // or the table cannot be read there (failed).
  bool failed = false;
  auto probe = [&](int64_t from, int64_t& id, int64_t& sec) {
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, from);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
      failed = failed || rc != SQLITE_DONE;
      return false;
    }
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
  return ok && !failed;
}

namespace {

// True when t lies at or before the first-sample second of the first row: the archive is
// then read from its first segments, with no step back.
bool AtOrBeforeFirstRow(sqlite3* db, int64_t t_sec) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT Create_Sec_time FROM a1 ORDER BY Id LIMIT 1;", -1, &st,
                         nullptr) != SQLITE_OK)
    return false;
  bool before = sqlite3_step(st) == SQLITE_ROW && t_sec <= sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return before;
}

}  // namespace

// ---------------------------------------------------------------------------------------

TLineEngine::TLineEngine() = default;
TLineEngine::~TLineEngine() = default;

void TLineEngine::Release() {
  readers_.clear();
  error_.clear();
  main_ = -1;
  main_period_ = 0;
  print_ready_ = false;
}

bool TLineEngine::Setup(sqlite3* db, const Texec_task& task) {
  Release();
  if (!db) {
    LogError(kArchDbQueryExecUnit, "build_union_data_forward", "error, db = nil");
    return false;
  }
  if (task.channels_count < 1 || task.channels_count > kMaxViewChannels) {
    LogError(kArchDbQueryExecUnit, "build_union_data_forward", "wrong count of channels in current task");
    return false;
  }
  db_ = db;
  const std::string select = SegmentSelect(db);
  if (select.empty()) {
    LogError(kArchDbQueryExecUnit, "build_union_data_forward", "error, table name is empty");
    return false;
  }
  for (int i = 0; i < task.channels_count; ++i)
    readers_.push_back(std::make_unique<TChannelReader>(db, task.ch_index[i], select));
  return true;
}

bool TLineEngine::PlaceReaders(int64_t t_ms, TDataDirection dir) {
  int64_t row = 0;
  if (t_ms == kFromFirstSegments) {
    for (auto& r : readers_) r->PlaceAtFirstSegment();
  } else if (!find_row_at_time(db_, platform::FloorDiv(t_ms, 1000), row)) {
    LogWarning(kArchDbQueryExecUnit, "build_union_data_forward",
               "failed to find start_index to search archive data");
    row = std::numeric_limits<int32_t>::max();  // no upper limit
  }
  bool any = false;
  for (auto& r : readers_) {
    if (t_ms != kFromFirstSegments) r->Place(t_ms, dir, row);
    r->Next(r->cur);
    any = any || r->cur.valid;
  }
  if (Failed()) return false;
  first_line_ = true;
  return any;
}

bool TLineEngine::PlaceAtFirstSegments() {
  // Every channel from its first segment in recording order: a clock set back later leaves
  // rows whose times lie before the first row's, and they are read in their turn.
  if (!PlaceReaders(kFromFirstSegments, DFORWARD)) return false;
  // The main channel is chosen from the first segments as for print data from the second
  // the data starts in, so a faster channel that begins a little after a slower one still
  // sets the lines; the first lines then lie on its grid.
  int64_t first = 0;
  bool any = false;
  for (const auto& r : readers_) {
    if (r->cur.valid && (!any || r->cur.t < first)) first = r->cur.t;
    any = any || r->cur.valid;
  }
  return ChooseMain(platform::FloorDiv(first, 1000) * 1000 + 999, true) >= 0;
}

int TLineEngine::ChooseMain(int64_t t_ms, bool print) {
  // The first reader of the smallest period among those whose sample is close to t, the
  // running minimum starting at the longest main period: a reader of exactly that period is
  // never chosen for being close, so a slow channel that happens to be near t does not turn
  // a fast channel's data into lines minutes apart. When none is close (t in a pause), the
  // smallest period among readers that have data at all.
  int best_close = -1, best_any = -1;
  int64_t close_min = kMaxMainPeriod;
  for (int i = 0; i < static_cast<int>(readers_.size()); ++i) {
    const TSample& s = readers_[i]->cur;
    if (!s.valid || !MainPeriodOk(s.period)) continue;
    int64_t distance = print ? s.t - t_ms : t_ms - s.t;
    if (distance <= s.period && s.period < close_min) {
      best_close = i;
      close_min = s.period;
    }
    if (best_any < 0 || s.period < readers_[best_any]->cur.period) best_any = i;
  }
  main_ = best_close >= 0 ? best_close : best_any;
  main_period_ = main_ >= 0 ? readers_[main_]->cur.period : 0;
  if (main_ >= 0)
    LogInfo(kArchDbQueryExecUnit, "get_main_chan_index",
            "main channel is set to Chan " + std::to_string(readers_[main_]->chan()) +
                " with period = " + std::to_string(main_period_));
  return main_;
}

bool TLineEngine::Failed() {
  if (!error_.empty()) return true;
  for (const auto& r : readers_) {
    if (r->failed()) {
      error_ = r->error();
      return true;
    }
  }
  return false;
}

bool TLineEngine::NextLineTime(TDataDirection dir) {
  const bool fwd = dir == DFORWARD;
  const int64_t p = main_period_;
  bool have = false;
  int64_t best = 0;
  // The first forward line lies on the main channel's grid: other readers' first samples are
  // brought onto it through the main channel's sample where the readers were placed.
  const TSample& first_main = readers_[main_]->cur;
  const bool anchored = first_line_ && fwd && first_main.valid;
  const int64_t anchor = first_main.t;
  bool held = false;
  for (int i = 0; i < static_cast<int>(readers_.size()); ++i) {
    TChannelReader& r = *readers_[i];
    if (!r.cur.valid && !r.exhausted()) r.Next(r.cur);
    // Line times are 32-bit seconds: samples of a damaged file outside them are no lines.
    while (r.cur.valid && (fwd ? r.cur.t < kFirstLineMs : r.cur.t > kLastLineMs)) r.Next(r.cur);
    if (!r.cur.valid || (fwd ? r.cur.t > kLastLineMs : r.cur.t < kFirstLineMs)) continue;
    // A sample behind the previous line belongs to rows recorded after the logger's clock
    // was set back: it waits for the next time span instead of being passed over.
    if (!first_line_ && (fwd ? r.cur.t <= line_ : r.cur.t >= line_)) {
      held = true;
      continue;
    }
    int64_t cand = r.cur.t;
    if (i != main_ && !first_line_) cand = AlignToLineGrid(cand, line_, p, dir);
    if (i != main_ && anchored) cand = AlignToLineGrid(cand, anchor, p, dir);
    if (!have || (fwd ? cand < best : cand > best)) best = cand;
    have = true;
  }
  if (Failed()) return false;  // not the end of the data: the rest cannot be read
  if (!have && held) {
    // Every reader is past the current span: the lines go on with the next one.
    LogInfo(kArchDbQueryExecUnit, "get_next_line_time", "time goes back: next span of the recording");
    first_line_ = true;
    return NextLineTime(dir);
  }
  if (!have || best < kFirstLineMs || best > kLastLineMs) {
    LogInfo(kArchDbQueryExecUnit, "get_next_line_time", "end of data for current group");
    return false;
  }
  // After a gap the lines take up the main channel's own grid again.
  const TSample& m = readers_[main_]->cur;
  // Going back from a time, the main channel's sample there is the first line: the cache is
  // centred on it, whatever other channels recorded between it and the time.
  if (first_line_ && !fwd && m.valid) best = m.t;
  if (!first_line_ && m.valid) {
    int64_t gap = fwd ? best - line_ : line_ - best;
    int64_t beyond = fwd ? m.t - best : best - m.t;
    if (gap > p && beyond >= 0 && beyond <= p) best = m.t;
  }
  prev_line_ = first_line_ ? (fwd ? INT64_MIN : INT64_MAX) : line_;
  line_ = best;
  first_line_ = false;
  return true;
}

void TLineEngine::SkipLineBackward() {
  for (auto& r : readers_) {
    while (r->cur.valid && r->cur.t >= line_ && r->cur.t < prev_line_) r->Next(r->cur);
  }
}

void TLineEngine::LineValues(TLineValues& line) {
  auto& values = line.value;
  values.fill(kNoLineValue);
  line.point_pos.fill(0);
  const bool main_ok = MainPeriodOk(main_period_);
  for (std::size_t i = 0; i < readers_.size(); ++i) {
    TChannelReader& r = *readers_[i];
    if (r.cur.valid && r.cur.t <= prev_line_) continue;  // held for a later time span
    while (r.cur.valid && r.cur.t < line_) {
      r.prev = r.cur;
      r.Next(r.cur);
    }
    if (r.cur.valid) line.point_pos[i] = static_cast<int8_t>(r.cur.point_pos);
    if (r.cur.valid && r.cur.t == line_) {
      values[i] = r.cur.v;
      r.prev = r.cur;
      r.cur.valid = false;  // the next line reads the following sample
    } else if (r.cur.valid && r.prev.valid) {
      // The reader's own period is that of the segment its current sample belongs to.
      const int64_t own = r.cur.period;
      if (!MainPeriodOk(own) || !main_ok) continue;
      if (r.cur.t - r.prev.t != own) continue;  // a gap: no value between the two samples
      values[i] = r.prev.v + (r.cur.v - r.prev.v) / static_cast<double>(own) *
                                 static_cast<double>(line_ - r.prev.t);
    }
  }
}

void TLineEngine::StoreLine(Tarch_union_cash& cash, const TLineValues& values) {
  const auto n = static_cast<std::size_t>(cash.rec_count);
  cash.ch_time[n] = ArchTimeFromMs(line_);
  for (std::size_t i = 0; i < readers_.size(); ++i) {
    cash.data.chan[i][n] = values.value[i];
    cash.data.point_pos[i][n] = values.point_pos[i];
  }
  ++cash.rec_count;
}

bool TLineEngine::BuildScreen(sqlite3* db, const Texec_task& task, int64_t t_ms,
                              Tarch_union_cash& cash) {
  const int limit = std::clamp(task.rec_limit, 1, kCacheLines);
  cash.Reset(limit);
  if (!Setup(db, task)) return false;
  cash.data.channels_count = task.channels_count;

  // Centre on t: step half a cache of lines back from t, then build forwards from there.
  int64_t start = t_ms;
  bool from_first = AtOrBeforeFirstRow(db, platform::FloorDiv(t_ms, 1000));
  if (!from_first && PlaceReaders(t_ms, BACKWARD) && ChooseMain(t_ms, false) >= 0) {
    LogInfo(kArchDbQueryExecUnit, "build_union_data_forward", "Connection is ON");
    const int back = (limit - 1) / 2;
    int k = 0;
    for (; k <= back && NextLineTime(BACKWARD); ++k) {
      start = line_;
      SkipLineBackward();
    }
    if (Failed()) return ReadFailed("build_union_data_forward");
    // Running off the start of the data, the cache starts there but keeps the main channel
    // chosen at t: every sample of the task lies at or after the last line stepped back to.
    if (!PlaceReaders(start, DFORWARD) && !Failed()) return false;
  } else {
    from_first = true;  // t lies before every channel's data
  }
  if (Failed()) return ReadFailed("build_union_data_forward");
  if (from_first && !PlaceAtFirstSegments()) {
    if (Failed()) return ReadFailed("work_data_to_start_db");
    LogWarning(kArchDbQueryExecUnit, "work_data_to_start_db", "data for current group do not find");
    return false;
  }
  TLineValues values;
  while (cash.rec_count < limit && NextLineTime(DFORWARD)) {
    LineValues(values);
    if (cash.cursor_id < 0 && line_ >= t_ms) cash.cursor_id = cash.rec_count;
    StoreLine(cash, values);
  }
  if (Failed()) return ReadFailed("build_union_data_forward");
  if (cash.rec_count == 0) {
    LogInfo(kArchDbQueryExecUnit, "build_union_data_forward",
            "empty_record == true; record is empty - should exit");
    return false;
  }
  if (cash.cursor_id < 0) {
    cash.cursor_id = cash.rec_count - 1;
    LogInfo(kArchDbQueryExecUnit, "build_union_data_forward", "cursor id = last record");
  }
  cash.main_chan_inf = {readers_[main_]->chan(), main_period_};
  return true;
}

bool TLineEngine::InitPrint(sqlite3* db, const Texec_task& task, int64_t from_ms, int64_t to_ms) {
  if (!Setup(db, task)) return false;
  print_from_ = from_ms;
  print_to_ = to_ms;
  print_limit_ = std::clamp(task.rec_limit, 1, kCacheLines);
  // From the start of the file every row is printed, those of a clock set back included.
  const int64_t place_at =
      AtOrBeforeFirstRow(db, platform::FloorDiv(from_ms, 1000)) ? kFromFirstSegments : from_ms;
  if (!PlaceReaders(place_at, DFORWARD) || ChooseMain(from_ms + 999, true) < 0) {
    if (Failed())
      ReadFailed("union_work_print_data_to_db");
    else
      LogWarning(kArchDbQueryExecUnit, "get_main_chan_index", "main channel is not set");
    const std::string error = error_;
    Release();
    error_ = error;
    return false;
  }
  LogInfo(kArchDbQueryExecUnit, "build_union_data_forward", "Connection is ON");
  print_ready_ = true;
  return true;
}

bool TLineEngine::BuildPrintPart(Tarch_union_cash& cash, bool& finished) {
  finished = false;
  if (!print_ready_ || main_ < 0) {
    LogError(kArchDbQueryExecUnit, "build_union_print_data_forward", "main channel is not define");
    return false;
  }
  const int limit = print_limit_;
  cash.Reset(limit);
  cash.data.channels_count = static_cast<int32_t>(readers_.size());
  cash.main_chan_inf = {readers_[main_]->chan(), main_period_};
  TLineValues values;
  while (cash.rec_count < limit) {
    if (!NextLineTime(DFORWARD)) {
      finished = true;
      break;
    }
    if (line_ > print_to_) {
      LogInfo(kArchDbQueryExecUnit, "build_union_print_data_forward", "it is end of user interval - should exit");
      finished = true;
      break;
    }
    LineValues(values);
    if (line_ >= print_from_) StoreLine(cash, values);
  }
  // A failure is no end of the range: the lines after it exist but cannot be read.
  if (Failed()) {
    finished = false;
    return ReadFailed("build_union_print_data_forward");
  }
  if (cash.rec_count > 0) cash.cursor_id = 0;
  return true;
}

bool TLineEngine::ReadFailed(std::string_view routine) {
  LogError(kArchDbQueryExecUnit, routine, "failed to read archive data: " + error_);
  return false;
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
