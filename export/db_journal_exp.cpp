/*
 * Journal CSV writer and its engine. export_journal_to_csv is a resumable state machine on the
 * work record: E_START creates the file and prepares the query, E_DATA writes rows until the slice
 * time runs out, and E_FIN frees the statement, closes the file and calls close_db. Each call from
 * the worker resumes through w.state, the prepared statement and cur_rec_id. TDB_Journal_exp reads
 * the journal's time range and row count, runs one writer slice per ExportStep and turns the line
 * number into a percentage.
 */
#include "export/db_journal_exp.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "archive_db/db_function.h"
#include "archive_db/event_msg_builder.h"
#include "archive_db/id_order.h"
#include "export/arch_db_function.h"
#include "export/csv_format.h"
#include "platform/BaseDir.h"
#include "platform/Cp1251.h"
#include "platform/SystemSettings.h"
#include "platform/TickCount.h"
#include "logging/logger_unit.h"

namespace {

constexpr std::string_view kWriterUnit = "db_export";
constexpr std::string_view kWriterRoutine = "export_journal_to_csv";

// Every column of an event and, last, its Id, in Id order (the order of the table, stated so
// that a damaged file that goes round in it can be told).
std::string JournalQuery(const TUser_Time_Interval& u) {
  const std::string from = std::to_string(u.time_interval.time_from);
  const std::string to = std::to_string(u.time_interval.time_to);
  std::string where;
  // Only the ends the user changed are filtered; with neither changed the whole table is read.
  // Example: from 100, to 200, only change_from set gives " WHERE Sec_time >= 100".
  if (u.change_from && u.change_to)
    where = " WHERE Sec_time >= " + from + " AND Sec_time <= " + to;
  else if (u.change_to)
    where = " WHERE Sec_time <= " + to;
  else if (u.change_from)
    where = " WHERE Sec_time >= " + from;
  return "SELECT *, Id FROM j1" + where + " ORDER BY Id;";
}

// Keeps the first error text only. E_OFF ends the writer, so no later call resumes it. It always
// returns false so callers can return its result.
bool FailJournal(Texp_csv_params& w, const std::string& error) {
  LogError(kWriterUnit, kWriterRoutine, "error_flag");
  if (w.out.error.empty()) w.out.error = error;
  if (w.pSt_csv) sqlite3_finalize(w.pSt_csv);
  w.pSt_csv = nullptr;
  w.file_csv.Abandon();
  w.file_open = false;
  w.state = E_OFF;
  return false;
}

}  // namespace

bool export_journal_to_csv(sqlite3* db, const std::string& db_path,
                           const TUser_Time_Interval& interval, TCsvDateFormat format,
                           Texp_csv_params& w, const std::function<bool()>& close_db) {
  const uint64_t slice_start = platform::GetTickCount64();
  w.stop_flag = false;
  // Without a database or path it returns false and leaves the state untouched.
  if (!db || db_path.empty()) return false;

  if (w.state == E_START) {
    if (!MakeFolder(w.out.root)) {
      w.error_flag = true;
      return FailJournal(w, "cannot create the folder " + w.out.root);
    }
    // The path is recorded right after the file is created, so WrittenFiles lists it even if a
    // later step fails.
    const std::string path = platform::UniqueFileName(w.out.root + "/" + JournalFileName(db_path));
    if (!w.file_csv.Create(path)) {
      w.error_flag = true;
      return FailJournal(w, w.file_csv.error());
    }
    w.out.files.push_back(path);
    w.file_open = true;
    StartStyledFile(w.file_csv, w.out.style);
    const std::string sql = JournalQuery(interval);
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &w.pSt_csv, nullptr) != SQLITE_OK) {
      w.error_flag = true;
      return FailJournal(w, std::string("cannot read the journal: ") + sqlite3_errmsg(db));
    }
    // ReadJournalEventRow relies on this single check instead of checking every row.
    if (sqlite3_column_count(w.pSt_csv) < 9) {
      w.error_flag = true;
      return FailJournal(w, "the journal table has fewer columns than an event needs");
    }
    // Lines are numbered from 1; a higher value already in the record continues that numbering.
    if (w.cur_rec_id < 1) w.cur_rec_id = 1;
    w.id_order = TIdOrder{};
    w.state = E_DATA;
  }

  if (w.state == E_DATA) {
    const TCsvStyleText style = CsvStyleText(w.out.style, platform::GetSystemFormat());
    TCsvTimeWriter times(format, style);
    std::string& out = w.file_csv.buffer();
    std::string text;
    int rc;
    // The query appends Id after all columns, so it is read from the last column whatever the
    // table's width.
    const int id_column = sqlite3_column_count(w.pSt_csv) - 1;
    while ((rc = sqlite3_step(w.pSt_csv)) == SQLITE_ROW) {
      const int64_t id = sqlite3_column_int64(w.pSt_csv, id_column);
      // A row whose Id does not move on in order stops the writer, instead of letting a damaged
      // file that goes round run forever.
      if (!w.id_order.MovesOn(id)) {
        w.error_flag = true;
        return FailJournal(w, TIdOrder::Error(id));
      }
      TJournalEvent ev;
      ReadJournalEventRow(w.pSt_csv, ev);  // the column count was checked on preparing
      // An event whose text cannot be composed gets an empty text, never the previous one.
      text.clear();
      build_event_msg(ev, db, text);
      out += std::to_string(w.cur_rec_id);
      out += ';';
      // Milliseconds since the epoch of Sec_time: sec_time 1000 with msec 250 gives 1000250.
      // Widening to int64_t before multiplying avoids 32-bit overflow.
      times.Append(out, int64_t{ev.sec_time} * 1000 + ev.msec);
      out += ';';
      // The text is built in UTF-8 and converted to the code page only when the style is not
      // UTF-8.
      out += CleanCsvText(style.utf8 ? text : platform::Utf8ToCp1251(text));
      out += "\r\n";
      ++w.out.lines_written;
      // Each line is committed as it is written; a failed commit ends the whole export.
      if (!w.file_csv.Commit()) {
        w.error_flag = true;
        return FailJournal(w, w.file_csv.error());
      }
      ++w.cur_rec_id;
      // Checked after every row. A slice_ms of 0 or less writes exactly one row per call. Progress
      // is the next line number, so after 500 lines it is 501.
      if (platform::GetTickCount64() - slice_start >=
          static_cast<uint64_t>(std::max(w.slice_ms, 0))) {
        w.stop_flag = true;
        w.progress = w.cur_rec_id;
        return true;
      }
    }
    // SQLITE_DONE is the only normal end; any other code is reported as a read error.
    if (rc != SQLITE_DONE) {
      w.error_flag = true;
      return FailJournal(w, std::string("cannot read the journal: ") + sqlite3_errmsg(db));
    }
    w.state = E_FIN;
  }

  if (w.state == E_FIN) {
    LogInfo(kWriterUnit, kWriterRoutine, "work_csv.state = E_FIN");
    w.state = E_OFF;
    // The state becomes E_OFF first, so even a failed close never re-enters this branch.
    sqlite3_finalize(w.pSt_csv);
    w.pSt_csv = nullptr;
    const bool closed = w.file_csv.Close();
    w.file_open = false;
    if (!closed) {
      w.error_flag = true;
      return FailJournal(w, w.file_csv.error());
    }
    w.progress = w.cur_rec_id;
    // A failed close_db returns false without FailJournal; the file is already closed and kept.
    if (close_db && !close_db()) {
      LogError(kWriterUnit, kWriterRoutine, "Failed to close temp db");
      return false;
    }
  }
  return true;
}

// --- TDB_Journal_exp ---

TDB_Journal_exp::TDB_Journal_exp(const std::string& path) { Create(path); }

void TDB_Journal_exp::Create(const std::string& path) {
  TDB_export::Create(path);
  SetClassDBType(T_JOURNAL_DB);
  FWork_csv.cur_rec_id = 1;
}

TCsvDateFormat TDB_Journal_exp::NormaliseFormat(TCsvDateFormat format) {
  return NormaliseDateFormat(format);
}

bool TDB_Journal_exp::Get_Time_Interval() {
  constexpr std::string_view kRoutine = "Get_Time_Interval";
  if (!FDB_open || !db) {
    LogError("db_journaler_exp", kRoutine, "DB is closed - exit function");
    return false;
  }
  int64_t min_id = 0, max_id = 0, from = 0, to = 0;
  if (!GetMinMaxId(db, db_table::kJournal, min_id, max_id) ||
      !GetStartTime(db, db_table::kJournal, "Sec_time", min_id, 1000, from) ||
      !GetEndTime(db, db_table::kJournal, "Sec_time", max_id, 1000, to)) {
    LogError("db_journal_exp", kRoutine, "Failed to get journal MIN date for export");
    return false;
  }
  FTime_Interval = TTime_Interval{static_cast<int32_t>(from), static_cast<int32_t>(to)};
  FUser_Interval = TUser_Time_Interval{FTime_Interval, false, false};
  LogInfo("db_journal_exp", kRoutine, "Set time interval to export journal data");
  // The row count is the progress denominator, capped at INT32_MAX so the cast cannot wrap.
  FRec_count = static_cast<int32_t>(std::min<int64_t>(RowCountOf(min_id, max_id), INT32_MAX));
  return true;
}

int TDB_Journal_exp::ProgressPercent(int value, int count) {
  if (count <= 0) return 0;
  // Example: 250 of 1000 gives 25; 1 of 3 gives 33.
  return static_cast<int>(std::lround(static_cast<double>(value) * 100.0 / count));
}

void TDB_Journal_exp::UpdateProgress(TExportThread* sender, int value) {
  // Progress is the line number after the last line, so it can exceed the count. Example: count
  // 1000 and final value 1001 give 100.1, rounded and capped to 100.
  FExp_progress.store(std::min(100, ProgressPercent(value, FRec_count)));
  TDB_export::UpdateProgress(sender, value);
}

void TDB_Journal_exp::Export_Journal_Data_To_CSV() {
  if (!FDB_open || !db) {
    FNeedStopExport.store(true);
    return;
  }
  // Passing Close_db lets the writer close the database right after the last row.
  const bool ok = export_journal_to_csv(db, FFile_name, FUser_Interval, FCsvTimeFormat, FWork_csv,
                                        [this] { return Close_db(); });
  if (!ok) {
    SetErrCode(DB_ERR_CODE::kJournalWriter);
    // After a failure, E_OFF makes the base ReleaseWork skip this record.
    FWork_csv.state = E_OFF;
    FNeedStopExport.store(true);
  } else if (FWork_csv.state == E_OFF) {
    FNeedStopExport.store(true);
  }
}
