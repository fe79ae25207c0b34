/*
 * Gathers a self-description of one database file into a TDatabaseInfo: its kind, its serial and
 * where the serial came from, its time bounds and its id range, and for archives each channel with
 * its revisions and sample periods. The constructor prepares the file for reading through the base
 * class. Open_db recognises the kind and dispatches to ReadArchive or ReadJournal. The destructor
 * ends reading before it closes the file. ReadJournalEvents is a separate step that needs a
 * successful Open_db on a journal file; it walks that journal's events in id order.
 */
#include "archive_db/db_inspect.h"

#include <algorithm>

#include "archive_db/archive_schema.h"
#include "archive_db/db_function.h"
#include "archive_db/id_order.h"
#include "logging/logger_unit.h"

namespace {
constexpr std::string_view kDbInspectUnit = "db_inspect";
}

TDB_inspect::TDB_inspect(const std::string& path) {
  Create(path);
  PrepareForReading();
}

TDB_inspect::~TDB_inspect() {
  EndReading();
  Close_db();
}

bool TDB_inspect::PrepareForReading() {
  bool ok = PrepareFileForReading(info_.serial, "db_export_base");
  // These flags are read after PrepareFileForReading so that they describe the file just prepared.
  info_.scrambled = FEncrypted_db;
  info_.serial_from_trailer = FSerial_in_trailer;
  return ok;
}

bool TDB_inspect::EndReading() {
  RestoreFileStatus();
  return true;
}

bool TDB_inspect::Open_db() {
  if (!TDB_base::Open_db()) {
    SetErrCode(DB_ERR_CODE::kTables);
    return false;
  }
  if (!RecognizeDBType(info_.kind)) return false;
  // Any recognised kind other than an archive is read as a journal.
  bool ok = info_.kind == T_ARCHIVE_DB ? ReadArchive() : ReadJournal();
  if (!ok) {
    LogError(kDbInspectUnit, "Open_db", "failed to get time interval");
    SetErrCode(DB_ERR_CODE::kTimeRange);
    Close_db();
  }
  // Returns the open flag rather than ok; the failure path above has already called Close_db.
  return FDB_open;
}

bool TDB_inspect::ReadArchive() {
  TArchBounds b;
  if (!GetArchiveBounds(db, b) || !b.samples) {
    if (!b.error.empty()) LogError(kDbInspectUnit, "ReadArchive", "cannot read the archive: " + b.error);
    return false;
  }
  info_.first_ms = b.first_ms;
  info_.last_ms = b.last_ms;
  info_.min_id = b.min_id;
  info_.max_id = b.max_id;
  info_.row_count = RowCountOf(b.min_id, b.max_id);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT * FROM chan_rev ORDER BY Chan_id, Rev_id;", -1, &st,
                         nullptr) != SQLITE_OK)
    return false;
  namespace col = archive_schema::rev_col;
  while (sqlite3_step(st) == SQLITE_ROW) {
    int32_t chan = sqlite3_column_int(st, col::kChanId);
    // Rows arrive sorted by Chan_id, so a new entry starts only when the id changes. Once
    // kMaxArchChannels entries exist, the loop stops at the next new channel, so every channel
    // kept has all of its revisions.
    if (info_.channels.empty() || info_.channels.back().chan_id != chan) {
      if (info_.channels.size() >= kMaxArchChannels) break;
      info_.channels.push_back({chan, {}, {}});
    }
    TChannelRevisionInfo r;
    r.rev_id = sqlite3_column_int(st, col::kRevId);
    r.name = ColumnText(st, col::kName, 25);
    r.unit = ColumnText(st, col::kUnit, 25);
    r.scale_min = sqlite3_column_double(st, col::kScaleLow);
    r.scale_max = sqlite3_column_double(st, col::kScaleHigh);
    r.decimals = sqlite3_column_int(st, col::kPointPos);
    info_.channels.back().revisions.push_back(std::move(r));
  }
  sqlite3_finalize(st);
  // Periods per channel: an index-free scan of the small columns of every segment row.
  if (sqlite3_prepare_v2(db, "SELECT DISTINCT Chan_id, Period FROM a1 ORDER BY Chan_id, Period;",
                         -1, &st, nullptr) != SQLITE_OK)
    return true;
  // Each distinct (channel, period) pair adds one period to its channel, in ascending order, up to
  // 64 per channel. Periods of channels not kept above are dropped. If the prepare above fails,
  // the call still returns true and the period lists stay empty.
  while (sqlite3_step(st) == SQLITE_ROW) {
    int32_t chan = sqlite3_column_int(st, 0);
    auto it = std::find_if(info_.channels.begin(), info_.channels.end(),
                           [&](const TChannelInfo& c) { return c.chan_id == chan; });
    if (it != info_.channels.end() && it->periods_ms.size() < 64)
      it->periods_ms.push_back(sqlite3_column_int(st, 1));
  }
  sqlite3_finalize(st);
  return true;
}

bool TDB_inspect::ReadJournal() {
  int64_t from = 0, to = 0;
  if (!GetMinMaxId(db, db_table::kJournal, info_.min_id, info_.max_id) ||
      !GetStartTime(db, db_table::kJournal, "Sec_time", info_.min_id, 1000, from) ||
      !GetEndTime(db, db_table::kJournal, "Sec_time", info_.max_id, 1000, to))
    return false;
  // The journal stores whole seconds, so the bounds are scaled to milliseconds: 1700000000 s
  // becomes 1700000000000 ms.
  info_.first_ms = from * 1000;
  info_.last_ms = to * 1000;
  info_.row_count = RowCountOf(info_.min_id, info_.max_id);
  return true;
}

bool TDB_inspect::ReadJournalEvents(std::vector<TJournalLine>& out, std::size_t limit) {
  out.clear();
  if (!FDB_open || info_.kind != T_JOURNAL_DB) return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT * FROM j1 ORDER BY Id;", -1, &st, nullptr) != SQLITE_OK)
    return false;
  TIdOrder order;
  // Starting at SQLITE_ROW makes a stop on the limit count as success. Reaching the end of the
  // table gives SQLITE_DONE, which also succeeds. A step error or an out-of-order id returns
  // false.
  int rc = SQLITE_ROW;
  while (out.size() < limit && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    TJournalLine line;
    line.id = sqlite3_column_int64(st, 0);
    // When an id does not move on as TIdOrder requires, the lines already read stay in out and the
    // call returns false.
    if (!order.MovesOn(line.id)) {
      LogError(kDbInspectUnit, "ReadJournalEvents", TIdOrder::Error(line.id));
      rc = SQLITE_CORRUPT;
      break;
    }
    // A row with too few columns is still added, with text_ok false and an empty text.
    if (ReadJournalEventRow(st, line.event))
      line.text_ok = build_event_msg(line.event, db, line.text);
    out.push_back(std::move(line));
  }
  sqlite3_finalize(st);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}
