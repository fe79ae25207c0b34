/*
 * Writes archive samples from SQLite into one CSV file per channel, a time slice per call, keeping
 * its place in a Texp_csv_params record so the next call resumes. export_data_to_csv is a state
 * machine. E_START prepares one segment query bound to the current channel. E_DATA steps through
 * that channel's segment rows, writes a header whenever the revision changes, opens each sample
 * blob and streams it through WriteSegmentSamples, then closes the file and rebinds the query to
 * the next channel. The statement, blob, file and sample index stay in the work record between
 * calls; finalize_exp_csv_struct releases them, and ResetExpCsvParams prepares the record for a
 * new export.
 */
#include "export/arch_db_function.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "archive_db/id_order.h"
#include "helpers/DeviceText.h"
#include "helpers/ValueFormat.h"
#include "export/export_slice.h"
#include "logging/logger_unit.h"
#include "platform/SystemSettings.h"
#include "platform/TickCount.h"

using export_slice::SqlError;
using export_slice::TimeIsUp;

namespace {

constexpr std::string_view kArchDbFunctionUnit = "arch_db_function";
// The chunk size also sizes the stack buffer in WriteSegmentSamples and sets how often a slice may
// pause inside a segment.
constexpr int32_t kChunk = 1024;  // samples read from a blob at a time

std::string SegmentError(sqlite3* db, const TSegmentRow& row) {
  return "cannot read the samples of segment " + std::to_string(row.id) + ": " + SqlError(db);
}

// Nulls the handle after closing, so callers that test p_blob see that no blob is open and a
// second call does nothing.
void CloseBlob(sqlite3_blob*& blob) {
  if (blob) sqlite3_blob_close(blob);
  blob = nullptr;
}

}  // namespace

bool get_row_id_for_time(sqlite3* db, std::string_view table, int32_t t, TRowBound bound,
                         int32_t& id) {
  // Segments of up to 48 channels lie interleaved and their close times do not rise with the
  // row id, so the bound is taken over all rows rather than searched for.
  const std::string tbl(table);
  const std::string ts = std::to_string(t);
  // Example with t = 1000: the start bound is the smallest Id whose segment closes at second 1000
  // or later or is still open (close time 0), and the end bound is the largest Id created at
  // second 1000 or earlier.
  const std::string sql =
      bound == TRowBound::kStart
          ? "SELECT MIN(Id) FROM " + tbl + " WHERE Close_Sec_time >= " + ts +
                " OR Close_Sec_time = 0;"
          : "SELECT MAX(Id) FROM " + tbl + " WHERE Create_Sec_time <= " + ts + ";";
  int64_t v = 0;
  bool is_null = false;
  if (!QueryInt64(db, sql, v, &is_null)) return false;
  if (is_null) {
    // No row reaches the range: bounds that select nothing.
    int64_t edge = 0;
    const std::string edge_sql = bound == TRowBound::kStart ? "SELECT MAX(Id) FROM " + tbl + ";"
                                                            : "SELECT MIN(Id) FROM " + tbl + ";";
    if (!QueryInt64(db, edge_sql, edge)) return false;
    // Ids 1..50 give a start of 51 or an end of 0, so a later "Id >= start" or "Id <= end" matches
    // no row.
    v = bound == TRowBound::kStart ? edge + 1 : edge - 1;
  }
  // SQLite row ids are 64-bit and edge + 1 can pass the int32 range, so the value is clamped
  // before narrowing.
  id = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  return true;
}

// With both ends changed, a segment must close at or after from (or still be open) and be created
// at or before to; with one end changed, only that side is tested. Each non-empty result ends in "
// AND " so callers append their next condition directly.
std::string RevisionClause(const Tparams_for_arch_data_export& p) {
  const std::string from = std::to_string(p.time_from), to = std::to_string(p.time_to);
  if (p.fromChanged && p.toChanged)
    return " ((Close_Sec_time >= " + from + " OR Close_Sec_time = 0) AND Create_Sec_time <= " + to +
           ") AND ";
  if (p.toChanged) return " (Create_Sec_time <= " + to + ") AND ";
  if (p.fromChanged) return " (Close_Sec_time >= " + from + " OR Close_Sec_time = 0) AND ";
  return {};
}

bool read_channel_description(sqlite3* db, int32_t chan_id, int32_t rev_id, TArch_chan_sett& desc) {
  // Starts from a zeroed description, so nothing from an earlier read into the same desc is
  // reused.
  desc = TArch_chan_sett{};
  return get_chan_rev(db, chan_id, rev_id, desc);
}

namespace {

// sizeof of the fixed arrays passes the whole field length; the style's utf8 flag picks the
// decoder, and CleanCsvText is applied to the decoded text before it goes into a cell.
std::string DeviceText(const char* bytes, std::size_t size, bool utf8) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes);
  return CleanCsvText(utf8 ? DecodeDeviceTextUtf8(b, size) : DecodeDeviceText(b, size));
}

}  // namespace

std::string DescriptionName(const TArch_chan_sett& d, bool utf8) {
  return DeviceText(d.name, sizeof d.name, utf8);
}

std::string DescriptionUnit(const TArch_chan_sett& d, bool utf8) {
  return DeviceText(d.unit, sizeof d.unit, utf8);
}

std::string DescriptionRange(const TArch_chan_sett& d, char separator) {
  // Both ends use the same clamped point position and the style's decimal separator; the result
  // has the shape "min..max;", and its trailing semicolon closes the cell.
  const int pp = ClampPointPos(d.point_pos);
  return FormatExportValue(pp, d.scale_min, separator) + ".." +
         FormatExportValue(pp, d.scale_max, separator) + ";";
}

std::string ExportSerial(const Tparams_for_arch_data_export& params) {
  std::string serial = SanitiseSerial(params.serial.view());
  // An empty sanitised serial falls back to kDefaultSerial with a warning, so folder and file
  // names still have a serial part.
  if (serial.empty()) {
    LogWarning(kArchDbFunctionUnit, "export_data_to_csv", "length(exp_params.serial) = 0");
    serial = std::string(kDefaultSerial);
  }
  return serial;
}

bool OpenExportFile(TExportOutput& out, TCsvFile& file, const std::string& serial,
                    const std::string& name, std::string_view routine) {
  const std::string folder = out.root + "/" + serial;
  // folder_made lives in the shared output record: the first file of an export creates the root
  // and then the device folder, and later files only check that the device folder still exists.
  if (!out.folder_made) {
    if (!MakeFolder(out.root)) {
      LogError(kArchDbFunctionUnit, routine, "failed to create output dir");
      out.error = "cannot create the folder " + out.root;
      return false;
    }
    if (!MakeFolder(folder)) {
      LogError(kArchDbFunctionUnit, routine, "failed to create output dir for device");
      out.error = "cannot create the folder " + folder;
      return false;
    }
    out.folder_made = true;
  } else if (!FolderExists(folder)) {
    // Made earlier in this export and gone now: the files written there are lost.
    LogError(kArchDbFunctionUnit, routine, "output dir disappeared: " + folder);
    out.error = "the output folder " + folder + " disappeared during the export";
    return false;
  }
  // The path is recorded in out.files only once the file exists, and the style's start bytes go
  // into the buffer before any line.
  if (!file.Create(folder + "/" + name)) {
    LogError(kArchDbFunctionUnit, routine, "failed to create output file: " + file.error());
    out.error = file.error();
    return false;
  }
  out.files.push_back(file.path());
  StartStyledFile(file, out.style);
  return true;
}

void StartStyledFile(TCsvFile& file, TCsvStyle style) {
  if (CsvStyleText(style, platform::GetSystemFormat()).bom) file.buffer() += kUtf8Bom;
}

int32_t FirstSampleIndex(const Tparams_for_arch_data_export& p, const TSegmentRow& row) {
  const int64_t from_ms = int64_t{p.time_from} * 1000;
  // The index stays 0 when no start is set, when the period is not positive (avoiding a division
  // by zero), or when the segment begins at or after the start.
  if (!p.fromChanged || row.period <= 0 || row.start_ms() >= from_ms) return 0;
  // Example: time_from 100 gives from_ms 100000; a segment starting at 95000 with period 1000
  // gives 5000 / 1000 = 5. Division rounds down, and WriteSegmentSamples filters by whole second
  // anyway. An index past seg_count makes that loop write nothing.
  return static_cast<int32_t>(
      std::min<int64_t>((from_ms - row.start_ms()) / row.period, INT32_MAX));
}

// --- Per-channel writer ---

bool write_revision_info_to_csv(sqlite3* db, const Tparams_for_arch_data_export& params,
                                int32_t chan_id, int32_t rev_id, Texp_csv_params& work) {
  TArch_chan_sett d{};
  bool ok = read_channel_description(db, chan_id, rev_id, d);
  if (ok) {
    const TCsvStyleText st = CsvStyleText(work.out.style, platform::GetSystemFormat());
    // Each header line begins with the time writer's HeaderPrefix so its cells line up with the
    // data columns after the time column.
    const std::string prefix(TCsvTimeWriter(params.date_format, st).HeaderPrefix());
    std::string text = prefix + std::to_string(d.chan_id) + ":" + DescriptionName(d, st.utf8) +
                       "\r\n" + prefix + DescriptionUnit(d, st.utf8) + "\r\n" + prefix +
                       DescriptionRange(d, st.system.decimal_separator) + "\r\n";
    ok = work.file_csv.Write(text);
    // point_pos is kept in the work record for every sample line up to the next revision; if the
    // read fails, the previous value stays.
    work.point_pos = ClampPointPos(d.point_pos);
  }
  if (!ok)
    LogError(kArchDbFunctionUnit, "write_revision_info_to_csv", "error, failed to write revision info to file");
  return ok;
}

// Closes the file only if it is open and keeps the first error in out.error. It then drops the
// blob and statement and sets E_OFF, the state export_data_to_csv and the group driver treat as
// finished.
bool finalize_exp_csv_struct(Texp_csv_params& work) {
  bool ok = true;
  if (work.file_open) {
    ok = work.file_csv.Close();
    if (!ok && work.out.error.empty()) work.out.error = work.file_csv.error();
    work.file_open = false;
    LogInfo(kArchDbFunctionUnit, "finalize_exp_csv_struct", "close file");
  }
  CloseBlob(work.p_blob);
  work.blob_row_id = 0;
  if (work.pSt_csv) sqlite3_finalize(work.pSt_csv);
  work.pSt_csv = nullptr;
  work.cur_rec_id = 0;
  work.state = E_OFF;
  return ok;
}

namespace {

enum class TSegResult { kDone, kPaused, kFailed };

// Writes the samples of the open segment from work.cur_rec_id on.
TSegResult WriteSegmentSamples(const Tparams_for_arch_data_export& p, Texp_csv_params& w,
                               TCsvTimeWriter& times, const TCsvStyleText& style,
                               uint64_t slice_start) {
  // Holds one chunk of raw samples; it is filled again for each chunk.
  int32_t buf[kChunk];
  std::string& out = w.file_csv.buffer();
  while (w.cur_rec_id < w.seg_count) {
    const int32_t first = w.cur_rec_id;
    const int32_t n = std::min(kChunk, w.seg_count - first);
    if (!ReadBlobSamples(w.p_blob, first, n, buf)) return TSegResult::kFailed;
    for (int32_t k = 0; k < n; ++k) {
      // Example: seg_start_ms 95000, period 1000, first 1024, k 3 gives 95000 + 1027 * 1000 =
      // 1122000 ms.
      const int64_t t = w.seg_start_ms + int64_t{first + k} * w.seg_period;
      const int64_t sec = SecondOfMs(t);
      // Samples are still read, but only those whose whole second lies in [time_from, time_to]
      // become lines.
      if (sec < p.time_from || sec > p.time_to) continue;
      times.Append(out, t);
      out += ';';
      AppendStyledSample(out, buf[k], w.point_pos, style, false);
      out += "\r\n";
      ++w.out.lines_written;
    }
    // The index moves past the chunk before Commit, so a paused slice resumes at the next unread
    // sample.
    w.cur_rec_id = first + n;
    if (!w.file_csv.Commit()) return TSegResult::kFailed;
    // Pauses only between chunks while samples remain; a finished segment returns kDone so the
    // caller can close its blob.
    if (w.cur_rec_id < w.seg_count && TimeIsUp(slice_start, w.slice_ms)) return TSegResult::kPaused;
  }
  return TSegResult::kDone;
}

int32_t ChannelProgress(const Texp_csv_params& w, int count) {
  // Counts the current channel as done. Example: chan_index 0 of 4 channels gives lround(25.0) =
  // 25.
  return static_cast<int32_t>(std::lround((w.chan_index + 1) * 100.0 / count));
}

// One statement serves every channel: parameter 1 is the channel id, rebound after each reset.
// With a changed range, the Id bounds narrow the scan and RevisionClause keeps only the segments
// that overlap the range.
bool PrepareChannelQuery(sqlite3* db, const Tparams_for_arch_data_export& p, Texp_csv_params& w) {
  std::string sql = SegmentSelect(db);
  if (sql.empty()) {
    LogError(kArchDbFunctionUnit, "export_data_to_csv", "failed to describe the segment table");
    w.out.error = "cannot read the archive: " + SqlError(db);
    return false;
  }
  if (p.fromChanged || p.toChanged) {
    int32_t start = 0, end = 0;
    if (!get_row_id_for_time(db, db_table::kArchive, p.time_from, TRowBound::kStart, start)) {
      LogError(kArchDbFunctionUnit, "export_data_to_csv", "failed to get start id");
      return false;
    }
    if (!get_row_id_for_time(db, db_table::kArchive, p.time_to, TRowBound::kEnd, end)) {
      LogError(kArchDbFunctionUnit, "export_data_to_csv", "failed to get finish id");
      return false;
    }
    sql += "WHERE Id >= " + std::to_string(start) + " AND Id <= " + std::to_string(end) + " AND " +
           RevisionClause(p) + "Chan_id = ? ORDER BY Id;";
  } else {
    sql += "WHERE Chan_id = ? ORDER BY Id;";
  }
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &w.pSt_csv, nullptr) != SQLITE_OK) {
    LogError(kArchDbFunctionUnit, "export_data_to_csv", "failed to prepare query: " + SqlError(db));
    w.out.error = "cannot read the archive: " + SqlError(db);
    return false;
  }
  sqlite3_bind_int(w.pSt_csv, 1, p.exp_ch.ch_id[0]);
  return true;
}

}  // namespace

bool export_data_to_csv(sqlite3* db, const Tparams_for_arch_data_export& p, Texp_csv_params& w) {
  constexpr std::string_view kRoutine = "export_data_to_csv";
  // Clamping keeps every ch_id index inside the array even when channels_count says more.
  const int count = std::min<int>(int{p.exp_ch.channels_count}, kMaxArchChannels);
  {
    std::string list = "CHANNELS: " + std::to_string(count) + "|";
    for (int i = 0; i < count; ++i) list += std::to_string(p.exp_ch.ch_id[i]) + ";";
    LogInfo(kArchDbFunctionUnit, kRoutine, list);
  }
  // Zero channels sets cancel_flag and fails, whatever state the record is in.
  if (count <= 0) {
    w.cancel_flag = true;
    LogWarning(kArchDbFunctionUnit, kRoutine, "exp_params.exp_ch.channels_count = 0");
    return false;
  }
  if (!db) return false;
  // Taken once per call; every TimeIsUp check in this call measures the slice from here.
  const uint64_t slice_start = platform::GetTickCount64();
  const TCsvStyleText style = CsvStyleText(w.out.style, platform::GetSystemFormat());
  const std::string serial = ExportSerial(p);

  if (w.state == E_START) {
    LogInfo(kArchDbFunctionUnit, kRoutine, "work_csv.state = E_START");
    // kNoRevision differs from any row's revision, so the first segment always writes a header.
    w.cur_rev_id = kNoRevision;
    if (!PrepareChannelQuery(db, p, w))
      w.error_flag = true;
    else
      w.state = E_DATA;
  }

  if (w.state == E_DATA && !w.error_flag) {
    LogInfo(kArchDbFunctionUnit, kRoutine, "work_csv.state = E_DATA");
    TCsvTimeWriter times(p.date_format, style);
    // chan_index survives between calls, so a resumed slice continues with the same channel and
    // open file.
    while (w.chan_index < count && !w.error_flag) {
      const int32_t ch = p.exp_ch.ch_id[w.chan_index];
      if (!w.file_open) {
        if (!OpenExportFile(w.out, w.file_csv, serial,
                            ChannelFileName(serial, ch, p.time_from, p.time_to), kRoutine)) {
          w.error_flag = true;
          break;
        }
        w.file_open = true;
        LogInfo(kArchDbFunctionUnit, kRoutine, "output file open");
      }
      // A slice that stopped inside a segment goes on with it.
      if (w.p_blob) {
        const TSegResult r = WriteSegmentSamples(p, w, times, style, slice_start);
        if (r == TSegResult::kFailed) {
          LogError(kArchDbFunctionUnit, kRoutine, "failed to write data to csv");
          w.error_flag = true;
          break;
        }
        if (r == TSegResult::kPaused) {
          w.stop_flag = true;
          w.progress = ChannelProgress(w, count);
          return true;
        }
        // Between segments the blob is released first. Cancelling then returns true with stop_flag
        // false, and a used-up slice returns true with stop_flag true.
        CloseBlob(w.p_blob);
        w.blob_row_id = 0;
        w.cur_rec_id = 0;
        if (w.cancel_flag || TimeIsUp(slice_start, w.slice_ms)) {
          w.stop_flag = !w.cancel_flag;
          w.progress = ChannelProgress(w, count);
          return true;
        }
      }
      // The prepared statement stays open between calls, so each step continues the row sequence
      // where the last slice left it.
      const int rc = sqlite3_step(w.pSt_csv);
      // SQLITE_DONE means the channel has no more segments: its file closes, the statement is
      // reset and the order check starts over. The next channel is bound only if one remains, and
      // the loop condition then ends the export.
      if (rc == SQLITE_DONE) {
        if (!w.file_csv.Close()) {
          LogError(kArchDbFunctionUnit, kRoutine, "failed to close file: " + w.file_csv.error());
          w.out.error = w.file_csv.error();
          w.file_open = false;
          w.error_flag = true;
          break;
        }
        w.file_open = false;
        LogInfo(kArchDbFunctionUnit, kRoutine, "close file");
        ++w.chan_index;
        sqlite3_reset(w.pSt_csv);
        w.id_order = TIdOrder{};
        if (w.chan_index < count) sqlite3_bind_int(w.pSt_csv, 1, p.exp_ch.ch_id[w.chan_index]);
        w.cur_rev_id = kNoRevision;
        continue;
      }
      TSegmentRow row;
      if (rc != SQLITE_ROW || !ReadSegmentRow(w.pSt_csv, row)) {
        LogError(kArchDbFunctionUnit, kRoutine, "failed to read segment: " + SqlError(db));
        w.out.error = "cannot read the archive: " + SqlError(db);
        w.error_flag = true;
        break;
      }
      // Row ids must keep moving on for each channel; otherwise the export stops with TIdOrder's
      // error text.
      if (!w.id_order.MovesOn(sqlite3_column_int64(w.pSt_csv, 0))) {
        w.out.error = TIdOrder::Error(sqlite3_column_int64(w.pSt_csv, 0));
        LogError(kArchDbFunctionUnit, kRoutine, w.out.error);
        w.error_flag = true;
        break;
      }
      if (row.rev_id != w.cur_rev_id) {
        w.cur_rev_id = row.rev_id;
        // A failed header write is only logged, and the samples are still written under the
        // previous point position.
        if (!write_revision_info_to_csv(db, p, ch, row.rev_id, w))
          LogError(kArchDbFunctionUnit, kRoutine,
                   "failed to write revision info: channel id = " + std::to_string(w.chan_index) +
                       ", cur_rev_id = " + std::to_string(row.rev_id));
      }
      // A row without timed samples contributes at most its revision header.
      if (!row.timed_samples()) continue;
      if (!OpenSegmentBlob(db, row, w.p_blob, w.seg_count)) {
        // The row says it holds samples: leaving them out would make a file that looks whole.
        LogError(kArchDbFunctionUnit, kRoutine, "failed to open blob field: " + SqlError(db));
        w.out.error = SegmentError(db, row);
        w.error_flag = true;
        break;
      }
      // The segment's start, period and first index are stored in the work record so the next pass
      // of the loop, or a later call, can write it.
      w.blob_row_id = row.id;
      w.seg_start_ms = row.start_ms();
      w.seg_period = row.period;
      w.cur_rec_id = FirstSampleIndex(p, row);
      // The loop top writes the segment.
    }
    // Leaving the loop without an error means every channel's file has been written and closed.
    if (!w.error_flag) {
      w.state = E_FIN;
      LogInfo(kArchDbFunctionUnit, kRoutine, "work_csv.state = E_FIN");
      if (!finalize_exp_csv_struct(w)) {
        LogError(kArchDbFunctionUnit, kRoutine, "failed to finalize_exp_csv_struct");
        return false;
      }
      w.progress = 100;
      return true;
    }
  }
  if (w.error_flag) {
    // Chooses the most specific message available, a file error before the generic text, and then
    // releases every handle.
    if (w.out.error.empty() && !w.file_csv.error().empty()) w.out.error = w.file_csv.error();
    if (w.out.error.empty()) w.out.error = "archive export failed";
    finalize_exp_csv_struct(w);
    LogError(kArchDbFunctionUnit, kRoutine, "failed to finalize_exp_csv_struct");
    return false;
  }
  // Reached only when neither stage ran: true for a finished record in E_OFF, false for any other
  // state.
  return w.state == E_OFF;
}

// Puts the record back to E_START with all handles released and nulled. It leaves out untouched,
// so the folder flag, file list and error of the output survive; the group driver relies on this.
void ResetExpCsvParams(Texp_csv_params& w) {
  w.file_csv.Abandon();
  if (w.p_blob) sqlite3_blob_close(w.p_blob);
  if (w.pSt_csv) sqlite3_finalize(w.pSt_csv);
  w.state = E_START;
  w.chan_index = 0;
  w.pSt_csv = nullptr;
  w.p_blob = nullptr;
  w.blob_row_id = 0;
  w.cur_rec_id = -1;
  w.cur_rev_id = kNoRevision;
  w.file_open = false;
  w.stop_flag = w.cancel_flag = w.error_flag = false;
  w.progress = 0;
  w.seg_start_ms = 0;
  w.seg_period = 0;
  w.seg_count = 0;
  w.id_order = TIdOrder{};
}
