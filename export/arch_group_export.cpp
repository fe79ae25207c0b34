// Group files: channels recorded with the same sample period side by side, one line per time
// stamp; channels alone in their period are written as per-channel files afterwards.
#include <algorithm>
#include <cmath>

#include "archive_db/id_order.h"
#include "export/arch_db_function.h"
#include "export/export_slice.h"
#include "logging/logger_unit.h"
#include "platform/SystemSettings.h"
#include "platform/TickCount.h"

using export_slice::SqlError;
using export_slice::TimeIsUp;

namespace {

constexpr std::string_view kArchGroupExportUnit = "arch_db_function";
// main_export_group_to_csv logs under this unit name; the other routines here log under
// kArchGroupExportUnit.
constexpr std::string_view kMainUnit = "arch_db-function";

// Adds a channel once and keeps the order in which channels first appear. A full list ignores
// further channels, and ids are stored as uint8_t.
void AddChannel(Texp_channels& list, int32_t ch) {
  for (int i = 0; i < list.channels_count; ++i)
    if (list.ch_id[i] == ch) return;
  if (list.channels_count < kMaxArchChannels)
    list.ch_id[list.channels_count++] = static_cast<uint8_t>(ch);
}

bool InSelection(const Texp_channels& sel, int32_t ch) {
  // Only the first channels_count entries, clamped to the array size, are searched.
  for (int i = 0; i < std::min<int>(int{sel.channels_count}, kMaxArchChannels); ++i)
    if (sel.ch_id[i] == ch) return true;
  return false;
}

// With log false, failures are not reported; this is used when cleaning up after a group that
// failed to start, where one error is already logged.
void CloseReader(TGroupChannelReader& r, bool log) {
  if (r.stmt && sqlite3_finalize(r.stmt) != SQLITE_OK && log)
    LogError(kArchGroupExportUnit, "finalize_export_of_group", "Failed to finalise stmt");
  r.stmt = nullptr;
  if (r.blob && sqlite3_blob_close(r.blob) != SQLITE_OK && log)
    LogError(kArchGroupExportUnit, "finalize_export_of_group", "Failed to close blob");
  r.blob = nullptr;
  r.blob_row_id = 0;
}

// Starts group number work.cur_group_id: one reader and one segment query per channel.
bool StartGroup(sqlite3* db, const Tparams_for_arch_data_export& p, const TPeriodGroup& group,
                const Tpair_search_time_index& search, Texp_csv_group& w) {
  // Each group starts from a clean state. p_exp_param keeps a pointer to params, so the caller's
  // params must outlive the whole group export.
  w.state = E_START;
  w.period = group.period;
  w.chan_count = std::min<int>(int{group.channels.channels_count}, kMaxArchChannels);
  w.p_exp_param = &p;
  w.file_open = w.need_sett_row = w.error_flag = false;
  w.have_line = false;
  w.cur_line_ms = 0;
  const bool changed = p.fromChanged || p.toChanged;
  const std::string select = SegmentSelect(db);
  if (select.empty()) {
    LogError(kArchGroupExportUnit, "StartGroup", "failed to describe the segment table");
    w.out.error = "cannot read the archive: " + SqlError(db);
    return false;
  }
  for (int i = 0; i < w.chan_count; ++i) {
    TGroupChannelReader& r = w.ch_reader[static_cast<std::size_t>(i)];
    r = TGroupChannelReader{};
    r.ch_id = group.channels.ch_id[i];
    // time_ms starts at INT64_MAX, so a reader with no sample read yet never sets the earliest
    // time of a line.
    r.time_ms = INT64_MAX;
    const std::string tail = "Chan_id = " + std::to_string(r.ch_id) +
                             " AND Period = " + std::to_string(group.period) + " ORDER BY Id;";
    // Each reader has its own statement, limited to one channel and the group's period. With a
    // changed range it is also limited to the Id bounds that form_exp_group_to_csv stored in
    // search.
    const std::string sql = changed ? select + "WHERE Id >= " + std::to_string(search.index_from) +
                                          " AND Id <= " + std::to_string(search.index_to) +
                                          " AND " + RevisionClause(p) + tail
                                    : select + "WHERE " + tail;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &r.stmt, nullptr) != SQLITE_OK) {
      LogError(kArchGroupExportUnit, "StartGroup", "failed to prepare query: " + SqlError(db));
      w.out.error = "cannot read the archive: " + SqlError(db);
      // k runs up to i so that the reader whose prepare failed is also reset; the earlier readers
      // are finalized.
      for (int k = 0; k <= i; ++k) CloseReader(w.ch_reader[static_cast<std::size_t>(k)], false);
      return false;
    }
  }
  return true;
}

// Moves a reader to its next sample; false on a failure of the database.
bool get_record_of_group_channel(sqlite3* db, TGroupChannelReader& r, Texp_csv_group& w) {
  const Tparams_for_arch_data_export& p = *w.p_exp_param;
  // An index of -2 skips the advance, so the reader steps to its first segment. Otherwise the
  // index moves on, and a segment run past its end closes its blob and sets index -1 so a new row
  // is stepped.
  if (r.index != -2 && ++r.index >= r.seg_count) {
    if (r.blob) sqlite3_blob_close(r.blob);
    r.blob = nullptr;
    r.index = -1;
  }
  // Steps rows until a segment yields a sample in range. Exhausted rows mark the reader done and
  // return true, because running out of rows is not a failure.
  while (r.index < 0) {
    const int rc = sqlite3_step(r.stmt);
    if (rc == SQLITE_DONE) {
      r.exhausted = true;
      r.online = false;
      return true;
    }
    TSegmentRow row;
    if (rc != SQLITE_ROW || !ReadSegmentRow(r.stmt, row)) return false;
    if (!r.id_order.MovesOn(sqlite3_column_int64(r.stmt, 0))) {
      w.out.error = TIdOrder::Error(sqlite3_column_int64(r.stmt, 0));
      return false;
    }
    // A new revision reloads the reader's description and asks for a header block before the next
    // written line of the group.
    if (row.rev_id != r.rev_id) {
      if (!read_channel_description(db, r.ch_id, row.rev_id, r.desc)) return false;
      r.rev_id = row.rev_id;
      w.need_sett_row = true;
    }
    if (!row.timed_samples()) continue;
    if (!OpenSegmentBlob(db, row, r.blob, r.seg_count)) {
      // The row says it holds samples: leaving them out would make a file that looks whole.
      LogError(kArchGroupExportUnit, "get_record_of_group_channel", "failed to open blob field: " + SqlError(db));
      return false;
    }
    r.blob_row_id = row.id;
    r.seg_start_ms = row.start_ms();
    r.buf_count = 0;
    // buf_count 0 empties the cache, so the new blob is read before its first sample is used.
    r.index = FirstSampleIndex(p, row);
    if (r.index >= r.seg_count) {
      // The segment closed after its last sample and ends before the range: take the next.
      sqlite3_blob_close(r.blob);
      r.blob = nullptr;
      r.index = -1;
    }
  }
  // Refills the cache when the index leaves the cached window. It reads up to buf.size() samples
  // starting at the index, fewer near the segment's end. Example: a cache of 256 and 1000 samples
  // left give n = 256.
  if (r.index < r.buf_first || r.index >= r.buf_first + r.buf_count) {
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(r.buf.size()), r.seg_count - r.index);
    if (!ReadBlobSamples(r.blob, r.index, n, r.buf.data())) return false;
    r.buf_first = r.index;
    r.buf_count = n;
  }
  r.raw = r.buf[static_cast<std::size_t>(r.index - r.buf_first)];
  r.value = ScaleSample(r.raw, r.desc.point_pos);
  // Uses the group period; the query matches only rows with that Period, so it equals the row's
  // period.
  r.time_ms = r.seg_start_ms + int64_t{r.index} * w.period;
  return true;
}

void AppendGroupHeader(Texp_csv_group& w, std::string_view prefix, const TCsvStyleText& style,
                       std::string& out) {
  // Each of the three lines has one cell per channel. The range cells end in ';' already from
  // DescriptionRange, so nothing is appended to them here.
  std::string names(prefix), units(prefix), ranges(prefix);
  for (int i = 0; i < w.chan_count; ++i) {
    const TArch_chan_sett& d = w.ch_reader[static_cast<std::size_t>(i)].desc;
    names += std::to_string(d.chan_id) + ":" + DescriptionName(d, style.utf8) + ";";
    units += DescriptionUnit(d, style.utf8) + ";";
    ranges += DescriptionRange(d, style.system.decimal_separator);
  }
  out += names + "\r\n" + units + "\r\n" + ranges + "\r\n";
}

// Writes group lines until the group is done (state E_OFF) or the slice is over.
bool export_one_group_to_csv(sqlite3* db, Texp_csv_group& w, uint64_t slice_start) {
  constexpr std::string_view kRoutine = "export_one_group_to_csv";
  LogInfo(kArchGroupExportUnit, kRoutine, "Call function");
  const Tparams_for_arch_data_export& p = *w.p_exp_param;
  if (w.state == E_START) {
    LogInfo(kArchGroupExportUnit, kRoutine, "work_exp_gr.state = E_START");
    const std::string serial = ExportSerial(p);
    if (!OpenExportFile(w.out, w.file_csv, serial,
                        GroupFileName(serial, w.cur_group_id, p.time_from, p.time_to), kRoutine))
      return false;
    w.file_open = true;
    w.state = E_DATA;
  }
  if (w.state == E_DATA) {
    LogInfo(kArchGroupExportUnit, kRoutine, "work_exp_gr.state = E_DATA");
    const TCsvStyleText style = CsvStyleText(w.out.style, platform::GetSystemFormat());
    TCsvTimeWriter times(p.date_format, style);
    std::string& out = w.file_csv.buffer();
    uint32_t lines = 0;
    for (;;) {
      bool any = false;
      for (int i = 0; i < w.chan_count; ++i) {
        TGroupChannelReader& r = w.ch_reader[static_cast<std::size_t>(i)];
        // Readers left out of the last line keep their pending sample for a later line.
        if (r.online && !r.exhausted && !get_record_of_group_channel(db, r, w)) {
          LogError(kArchGroupExportUnit, "get_record_of_group_channel",
                   "Failed to get row of group channel - " + std::to_string(i));
          LogError(kArchGroupExportUnit, kRoutine, "Failed to get record of group");
          if (w.out.error.empty()) w.out.error = "cannot read the archive: " + SqlError(db);
          w.error_flag = true;
          return false;
        }
      }
      int64_t line_ms = INT64_MAX;
      for (int i = 0; i < w.chan_count; ++i) {
        const TGroupChannelReader& r = w.ch_reader[static_cast<std::size_t>(i)];
        if (!r.exhausted) {
          any = true;
          line_ms = std::min(line_ms, r.time_ms);
        }
      }
      // Nothing follows the last line: no header and no gap marker after it.
      if (!any || SecondOfMs(line_ms) > p.time_to) {
        LogInfo(kArchGroupExportUnit, kRoutine, "Complite reading data of channels");
        w.state = E_FIN;
        break;
      }
      for (int i = 0; i < w.chan_count; ++i) {
        TGroupChannelReader& r = w.ch_reader[static_cast<std::size_t>(i)];
        // Only readers whose pending sample falls exactly at this time fill a cell; the others get
        // an empty cell.
        r.online = !r.exhausted && r.time_ms == line_ms;
      }
      // Lines before time_from are consumed without being written, so the readers catch up to the
      // range.
      if (SecondOfMs(line_ms) >= p.time_from) {
        if (w.need_sett_row) {
          AppendGroupHeader(w, times.HeaderPrefix(), style, out);
          w.need_sett_row = false;
        } else if (w.have_line && line_ms - w.cur_line_ms > 2 * int64_t{w.period}) {
          out += " \r\n";
        }
        times.Append(out, line_ms);
        out += ';';
        for (int i = 0; i < w.chan_count; ++i) {
          const TGroupChannelReader& r = w.ch_reader[static_cast<std::size_t>(i)];
          if (r.online) AppendStyledSample(out, r.raw, r.desc.point_pos, style, true);
          out += ';';
        }
        out += "\r\n";
        ++w.out.lines_written;
        if (!w.file_csv.Commit()) {
          LogError(kArchGroupExportUnit, kRoutine, "failed to write data to csv: " + w.file_csv.error());
          w.out.error = w.file_csv.error();
          w.error_flag = true;
          return false;
        }
      }
      // The last time is kept even for lines not written, so the gap check compares with the true
      // previous time stamp.
      w.cur_line_ms = line_ms;
      w.have_line = true;
      // Time is checked once every 1024 lines (when the low ten bits of the count are zero), not
      // on every line.
      if ((++lines & 1023) == 0 && TimeIsUp(slice_start, w.slice_ms)) return true;
    }
  }
  if (w.state == E_FIN) {
    LogInfo(kArchGroupExportUnit, kRoutine, "work_exp_gr.state = E_FIN");
    finalize_export_of_group(w);
    if (w.error_flag) return false;
    // Moves the driver on to the next group; a close error in finalize fails the group instead.
    w.common_state = G_NEED_GROUP;
  }
  return true;
}

}  // namespace

void finalize_export_of_group(Texp_csv_group& w) {
  w.state = E_OFF;
  w.period = 0;
  for (int i = 0; i < w.chan_count; ++i)
    CloseReader(w.ch_reader[static_cast<std::size_t>(i)], true);
  // A failed close sets error_flag, so export_one_group_to_csv reports failure after finalizing.
  if (w.file_open && !w.file_csv.Close()) {
    LogError(kArchGroupExportUnit, "finalize_export_of_group", "failed to close file: " + w.file_csv.error());
    if (w.out.error.empty()) w.out.error = w.file_csv.error();
    w.error_flag = true;
  }
  w.file_csv.Abandon();
  w.file_open = false;
}

bool form_exp_group_to_csv(sqlite3* db, std::string_view table,
                           const Tparams_for_arch_data_export& p, TPeriodGroups& groups,
                           Tpair_search_time_index& search) {
  constexpr std::string_view kRoutine = "form_exp_group_to_csv";
  // groups is cleared on every call. search is only filled when a range end changed, and
  // StartGroup only reads it then.
  groups = TPeriodGroups{};
  if (!db) {
    LogError(kArchGroupExportUnit, kRoutine, "error, db = nil");
    return false;
  }
  if (table.empty()) {
    LogError(kArchGroupExportUnit, kRoutine, "error, table name is empty");
    return false;
  }
  const std::string tbl(table);
  std::string range;
  if (p.fromChanged || p.toChanged) {
    int32_t start = 0, end = 0;
    if (!get_row_id_for_time(db, table, p.time_from, TRowBound::kStart, start) ||
        !get_row_id_for_time(db, table, p.time_to, TRowBound::kEnd, end)) {
      LogError(kArchGroupExportUnit, kRoutine, "failed to get start id for export");
      return false;
    }
    search.index_from = start;
    search.index_to = end;
    // The row-id bounds also take in segments of other channels that lie between the first
    // and the last segment of the range; only segments that reach the range form the groups,
    // so that every group column has data there.
    range = "Id >= " + std::to_string(search.index_from) +
            " AND Id <= " + std::to_string(search.index_to) + " AND" + RevisionClause(p);
  }
  // A period that is not positive places no sample in time: it forms no group.
  const std::string period_sql =
      "SELECT Period FROM " + tbl + " WHERE " + range + "Period > 0 GROUP BY Period;";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, period_sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    LogError(kArchGroupExportUnit, kRoutine, "failed to prepare statement: " + SqlError(db));
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    // Going past kMaxExportGroups periods fails the whole grouping instead of dropping periods.
    if (groups.group_count >= kMaxExportGroups) {
      LogError(kArchGroupExportUnit, kRoutine, "more than 12 sample periods in the range");
      sqlite3_finalize(st);
      return false;
    }
    groups.prGroup[groups.group_count++].period = sqlite3_column_int(st, 0);
  }
  if (rc != SQLITE_DONE) LogError(kArchGroupExportUnit, kRoutine, "failed to read the periods: " + SqlError(db));
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return false;

  // Only the channel number: the sample blobs of the range are not read for the grouping.
  const std::string chan_sql =
      "SELECT Chan_id FROM " + tbl + " WHERE " + range + "Period = ? GROUP BY Chan_id;";
  if (sqlite3_prepare_v2(db, chan_sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    LogError(kArchGroupExportUnit, kRoutine, "failed to prepare statement2: " + SqlError(db));
    return false;
  }
  bool ok = true;
  // One statement is reset and rebound for each period. The loop stops at the first failure, and
  // the statement is still finalized below.
  for (int g = 0; g < groups.group_count && ok; ++g) {
    TPeriodGroup& group = groups.prGroup[g];
    sqlite3_reset(st);
    sqlite3_bind_int(st, 1, group.period);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      // GROUP BY makes each row a distinct channel, so a full list means the period has too many
      // channels, which is an error.
      if (group.channels.channels_count >= kMaxArchChannels) {
        LogError(kArchGroupExportUnit, kRoutine, "more than 48 channels in a group");
        ok = false;
        break;
      }
      AddChannel(group.channels, sqlite3_column_int(st, 0));
    }
    if (ok && rc != SQLITE_DONE) {
      LogError(kArchGroupExportUnit, kRoutine, "failed to read the channels: " + SqlError(db));
      ok = false;
    }
  }
  sqlite3_finalize(st);
  return ok;
}

bool prepare_export_groups(const Tparams_for_arch_data_export& p, TPeriodGroups& groups,
                           Tparams_for_arch_data_export& one) {
  // Returns false only when there is no group at all; an empty result after filtering still
  // returns true.
  if (groups.group_count <= 0) return false;
  one = p;
  one.exp_ch = Texp_channels{};
  TPeriodGroups kept{};
  for (int g = 0; g < groups.group_count && g < kMaxExportGroups; ++g) {
    TPeriodGroup chosen{};
    chosen.period = groups.prGroup[g].period;
    const Texp_channels& all = groups.prGroup[g].channels;
    for (int i = 0; i < all.channels_count; ++i)
      if (InSelection(p.exp_ch, all.ch_id[i])) AddChannel(chosen.channels, all.ch_id[i]);
    if (chosen.channels.channels_count >= 2)
      kept.prGroup[kept.group_count++] = chosen;
    else if (chosen.channels.channels_count == 1)
      AddChannel(one.exp_ch, chosen.channels.ch_id[0]);
  }
  groups = kept;
  return true;
}

bool main_export_group_to_csv(sqlite3* db, std::string_view table,
                              const Tparams_for_arch_data_export& params, Texp_csv_params& work_one,
                              const Tparams_for_arch_data_export& params_one, Texp_csv_group& w,
                              const TPeriodGroups& groups, const Tpair_search_time_index& search) {
  constexpr std::string_view kRoutine = "main_export_group_to_csv";
  const uint64_t slice_start = platform::GetTickCount64();
  const int singles = params_one.exp_ch.channels_count;
  // Each group and each single channel counts as one unit of progress. The floor of 1 avoids a
  // division by zero when there is nothing to export.
  const int units = std::max(1, groups.group_count + singles);
  for (;;) {
    switch (w.common_state) {
      case G_NEED_GROUP:
        LogInfo(kMainUnit, kRoutine, "Common state = G_NEED_GROUP");
        // cur_group_id is 1-based and grows before use, so the group's index is cur_group_id - 1.
        ++w.cur_group_id;
        if (w.cur_group_id > groups.group_count) {
          w.common_state = G_NEED_CHANNELS;
          LogInfo(kMainUnit, kRoutine, "Common state = G_NEED_CHANNELS");
          // The single-channel record is reset here, but it inherits the folder flag so the device
          // folder is checked for existence instead of being made again.
          ResetExpCsvParams(work_one);
          work_one.out.folder_made = work_one.out.folder_made || w.out.folder_made;
          if (singles == 0)
            LogInfo(kMainUnit, kRoutine, "Single export: channels count = 0");
          else
            LogInfo(kMainUnit, kRoutine,
                    "Single export: channels count = " + std::to_string(singles));
          break;
        }
        if (!StartGroup(db, params, groups.prGroup[w.cur_group_id - 1], search, w)) {
          LogError(kMainUnit, kRoutine,
                   "Failed to inti group: group id = " + std::to_string(w.cur_group_id));
          w.error_flag = true;
          w.common_state = G_OFF;
          return false;
        }
        w.common_state = G_WORK;
        break;
      case G_WORK:
        LogInfo(kMainUnit, kRoutine, "Common state = G_WORK");
        if (!export_one_group_to_csv(db, w, slice_start)) {
          LogError(
              kMainUnit, kRoutine,
              "Failed to export one group to csv: group id = " + std::to_string(w.cur_group_id));
          finalize_export_of_group(w);
          w.error_flag = true;
          w.common_state = G_OFF;
          return false;
        }
        w.progress = static_cast<int32_t>(std::lround((w.cur_group_id - 1) * 100.0 / units));
        // The group is still in G_WORK only when its slice ran out; a finished group has moved on
        // to G_NEED_GROUP.
        if (w.common_state == G_WORK) return true;  // the slice is over
        break;
      case G_NEED_CHANNELS:
        // Single channels run one slice per call until their record reaches E_OFF.
        if (singles > 0 && work_one.state != E_OFF) {
          if (!export_data_to_csv(db, params_one, work_one)) {
            LogError(kMainUnit, kRoutine, "Failed to export data to csv (single channels)");
            w.error_flag = true;
            w.common_state = G_OFF;
            return false;
          }
          w.progress = static_cast<int32_t>(
              std::lround((groups.group_count + work_one.chan_index) * 100.0 / units));
          if (work_one.state != E_OFF) return true;
        }
        w.common_state = G_FIN;
        break;
      case G_FIN:
        LogInfo(kMainUnit, kRoutine, "Common state = G_FIN");
        w.common_state = G_OFF;
        w.progress = 100;
        return true;
      default:
        return false;
    }
    // Checks time between states, so starting a group and finishing all count against the slice;
    // G_FIN is run at once because it only sets the final state.
    if (w.common_state != G_OFF && TimeIsUp(slice_start, w.slice_ms) && w.common_state != G_FIN)
      return true;
  }
}
