/*
 * Implements the database access routines on top of SQLite. db_open registers the read-only
 * scramble-aware VFS before opening, so the handle it returns reads through that layer, and every
 * other routine takes that handle. Small helpers in the anonymous namespace are shared by the kind
 * check, the Id and time bound queries and the description lookups: a self-finalising statement, a
 * two-key row lookup and bounded text copies. Text taken from the database goes through CleanUtf8
 * with a per-column byte cap, so damaged rows still give valid, bounded strings. GetArchiveBounds
 * builds on SegmentSelect, BoundedSampleCount and SegmentStartMs, scanning "a1" from both ends
 * until every channel described in "chan_rev" has shown a segment with samples.
 */
#include "archive_db/db_function.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive_db/archive_schema.h"
#include "archive_db/db_crypt.h"
#include "archive_db/id_order.h"

namespace {

// Zero and anything outside the signed 32-bit range count as no time: 2147483648 is rejected, 1 is
// accepted.
bool IsSecondsTime(int64_t t) { return t != 0 && t >= INT32_MIN && t <= INT32_MAX; }

// A prepared statement that finalises itself.
struct Stmt {
  // st stays null when preparation fails, and the bool conversion is how callers tell.
  // sqlite3_finalize on a null pointer does nothing, so the destructor needs no check; copying is
  // deleted so each statement is finalised once.
  sqlite3_stmt* st = nullptr;
  Stmt(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) st = nullptr;
  }
  ~Stmt() { sqlite3_finalize(st); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  explicit operator bool() const { return st != nullptr; }
};

// Only SQLITE_ROW counts, so SQLITE_DONE and errors both give false. Callers that must tell an
// empty result from a failure step the statement themselves and check for SQLITE_DONE.
bool StepRow(sqlite3_stmt* st) { return sqlite3_step(st) == SQLITE_ROW; }

int32_t ColumnI32(sqlite3_stmt* st, int column) { return sqlite3_column_int(st, column); }

// First row of "SELECT * FROM table WHERE key1 = ? AND key2 = ?;".
bool LookupRow(Stmt& stmt, int32_t v1, int32_t v2) {
  // A failed prepare makes the lookup fail just like a missing row. Only the first matching row is
  // read; any later matches are ignored.
  if (!stmt) return false;
  sqlite3_bind_int(stmt.st, 1, v1);
  sqlite3_bind_int(stmt.st, 2, v2);
  return StepRow(stmt.st);
}

// Table and column names are pasted in as text because SQLite parameters can stand only for
// values. The callers pass db_table names and literal column names.
std::string LookupSql(std::string_view table, std::string_view key1, std::string_view key2) {
  return "SELECT * FROM " + std::string(table) + " WHERE " + std::string(key1) + " = ? AND " +
         std::string(key2) + " = ?;";
}

// Zero-fills the 25-byte field first, so shorter text is followed by zeros; longer text is cut at
// 25 bytes. The bytes are copied as stored, without the UTF-8 cleaning that ColumnText applies.
void CopyRawText(sqlite3_stmt* st, int column, char (&out)[25]) {
  std::memset(out, 0, sizeof out);
  const unsigned char* text = sqlite3_column_text(st, column);
  int n = sqlite3_column_bytes(st, column);
  if (text && n > 0)
    std::memcpy(out, text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof out));
}

}  // namespace

bool db_open(const std::string& file_name, sqlite3*& db) {
  // Refusing a handle that is already set keeps an open connection from being overwritten.
  if (db != nullptr || file_name.empty()) return false;
  db_crypt::RegisterReadOnlyVfs();
  sqlite3* handle = nullptr;
  int rc =
      sqlite3_open_v2(file_name.c_str(), &handle, SQLITE_OPEN_READONLY, db_crypt::kReadOnlyVfsName);
  // sqlite3_open_v2 may hand back a handle even when it fails, so that handle is closed here and
  // db stays null.
  if (rc != SQLITE_OK) {
    sqlite3_close(handle);
    return false;
  }
  db = handle;
  return true;
}

bool db_close(sqlite3*& db) {
  if (!db) return true;
  // sqlite3_close fails, for example, while statements on the connection are still unfinalised; db
  // is then kept so the caller can close it later.
  if (sqlite3_close(db) != SQLITE_OK) return false;
  db = nullptr;
  return true;
}

std::string CleanUtf8(const unsigned char* bytes, std::size_t length, std::size_t max_bytes) {
  std::string out;
  if (!bytes) return out;
  length = std::min(length, max_bytes);
  // The cut at max_bytes comes first, so a zero byte beyond the cap does not matter; the first
  // zero byte inside the cap ends the text.
  if (const void* z = std::memchr(bytes, 0, length))
    length = static_cast<const unsigned char*>(z) - bytes;
  std::size_t i = 0;
  while (i < length) {
    unsigned char c = bytes[i];
    // Lead-byte patterns 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give lengths 1 to 4. A stray
    // continuation byte or 0xF8 and above gives 0 and is replaced.
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    // A sequence cut off by the end of the text fails here instead of reading past length.
    bool ok = n > 0 && i + n <= length;
    for (std::size_t k = 1; ok && k < n; ++k) ok = (bytes[i + k] & 0xC0) == 0x80;
    if (ok && n > 1) {
      // Reject overlong forms and surrogates.
      uint32_t cp = c & (0x7F >> n);
      for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
      static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (ok) {
      out.append(reinterpret_cast<const char*>(bytes + i), n);
      i += n;
    } else {
      // One U+FFFD replaces each bad byte and the scan resumes at the next byte. So C0 80 becomes
      // two replacement characters: C0 fails as overlong, then 80 alone has length 0.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string ColumnText(sqlite3_stmt* st, int column, std::size_t max_bytes) {
  // sqlite3_column_text is called before sqlite3_column_bytes so that the byte count refers to the
  // converted text. A count of zero or below gives an empty string.
  const unsigned char* text = sqlite3_column_text(st, column);
  int n = sqlite3_column_bytes(st, column);
  return CleanUtf8(text, n > 0 ? static_cast<std::size_t>(n) : 0, max_bytes);
}

bool QueryInt64(sqlite3* db, const std::string& sql, int64_t& value, bool* is_null) {
  if (!db) return false;
  Stmt stmt(db, sql);
  // Aggregates such as MIN or MAX over an empty table still return one row holding NULL, so they
  // succeed with value 0.
  if (!stmt || !StepRow(stmt.st)) return false;
  if (is_null) *is_null = sqlite3_column_type(stmt.st, 0) == SQLITE_NULL;
  value = sqlite3_column_int64(stmt.st, 0);
  return true;
}

bool GetDBType(sqlite3* db, TDBType& type, int32_t& err_code) {
  type = T_NONE_DB;
  // err_code is preset to kTables so every early return reports a table problem; only full success
  // sets kNone.
  err_code = DB_ERR_CODE::kTables;
  int64_t count = 0;
  if (!QueryInt64(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table';", count))
    return false;
  // Known kinds have two tables (archive) or four (journal), so any other count fails before the
  // names are read.
  if (count <= 1 || count > 4) return false;
  std::vector<std::string> names;
  {
    Stmt stmt(db, "SELECT tbl_name FROM sqlite_master WHERE type = 'table';");
    if (!stmt) return false;
    int rc;
    while ((rc = sqlite3_step(stmt.st)) == SQLITE_ROW) names.push_back(ColumnText(stmt.st, 0, 256));
    if (rc != SQLITE_DONE) return false;
  }
  auto matches = [&](std::initializer_list<std::string_view> kind) {
    // A match needs the same number of tables and each wanted name present; order does not matter.
    if (names.size() != kind.size()) return false;
    return std::all_of(kind.begin(), kind.end(), [&](std::string_view want) {
      return std::find(names.begin(), names.end(), want) != names.end();
    });
  };
  std::string_view main_table;
  if (matches({db_table::kJournal, db_table::kJournalEvents, db_table::kJournalChannels,
               db_table::kJournalSetpoints})) {
    type = T_JOURNAL_DB;
    main_table = db_table::kJournal;
  } else if (matches({db_table::kArchive, db_table::kArchiveRev})) {
    type = T_ARCHIVE_DB;
    main_table = db_table::kArchive;
  } else {
    return false;
  }
  Stmt stmt(db, "SELECT * FROM sqlite_master WHERE name = ?;");
  if (!stmt) {
    type = T_NONE_DB;
    return false;
  }
  // SQLITE_STATIC is enough because main_table views a constant string that outlives the
  // statement.
  sqlite3_bind_text(stmt.st, 1, main_table.data(), static_cast<int>(main_table.size()),
                    SQLITE_STATIC);
  std::string definition;
  int rc;
  while ((rc = sqlite3_step(stmt.st)) == SQLITE_ROW)
    definition += ColumnText(stmt.st, 4, 1 << 20) + ";";
  if (rc != SQLITE_DONE) {
    type = T_NONE_DB;
    return false;
  }
  if (definition.find("Master_time") != std::string::npos) {
    type = T_NONE_DB;
    err_code = DB_ERR_CODE::kMasterTime;
    return false;
  }
  err_code = DB_ERR_CODE::kNone;
  return true;
}

int64_t RowCountOf(int64_t min_id, int64_t max_id) {
  // MAX(Id) of an empty table reads as 0. For example, min 5 and max 9 give 5 rows. A span of
  // INT64_MAX is refused as well, because adding 1 to it would overflow.
  if (max_id == 0) return 0;
  int64_t span = 0;
  if (max_id < min_id || __builtin_sub_overflow(max_id, min_id, &span) || span == INT64_MAX)
    return INT64_MAX;
  return span + 1;
}

bool GetMinMaxId(sqlite3* db, std::string_view table, int64_t& min_id, int64_t& max_id) {
  std::string t(table);
  return QueryInt64(db, "SELECT MIN(Id) FROM " + t + ";", min_id) &&
         QueryInt64(db, "SELECT MAX(Id) FROM " + t + ";", max_id);
}

bool GetStartTime(sqlite3* db, std::string_view table, std::string_view time_column, int64_t min_id,
                  int64_t margin, int64_t& time) {
  // A margin of at least 1 keeps the min_id row itself inside Id < min_id + margin. With min_id
  // 100 and margin 10, rows 100 to 109 are searched.
  margin = std::max<int64_t>(margin, 1);
  const int64_t bound = min_id > INT64_MAX - margin ? INT64_MAX : min_id + margin;
  bool ok = QueryInt64(db,
                       "SELECT MIN(" + std::string(time_column) + ") FROM " + std::string(table) +
                           " WHERE Id < " + std::to_string(bound) + ";",
                       time);
  return ok && IsSecondsTime(time);
}

bool GetEndTime(sqlite3* db, std::string_view table, std::string_view time_column, int64_t max_id,
                int64_t margin, int64_t& time) {
  margin = std::max<int64_t>(margin, 1);
  // Mirrors GetStartTime: max_id 500 with margin 10 searches Id > 490, clamped so the subtraction
  // cannot overflow.
  const int64_t bound = max_id < INT64_MIN + margin ? INT64_MIN : max_id - margin;
  bool ok = QueryInt64(db,
                       "SELECT MAX(" + std::string(time_column) + ") FROM " + std::string(table) +
                           " WHERE Id > " + std::to_string(bound) + ";",
                       time);
  return ok && IsSecondsTime(time);
}

bool get_channel_name(sqlite3* db, int32_t rev_id, int32_t chan_id, std::string& name) {
  if (!db) return false;
  // Column 3 of the row holds the name, capped at 25 bytes.
  Stmt stmt(db, LookupSql(db_table::kJournalChannels, "rev_id", "chan_id"));
  if (!LookupRow(stmt, rev_id, chan_id)) return false;
  name = ColumnText(stmt.st, 3, 25);
  return true;
}

bool get_event_name(sqlite3* db, int32_t rev_id, int32_t event_id, std::string& name) {
  if (!db) return false;
  Stmt stmt(db, LookupSql(db_table::kJournalEvents, "rev_id", "event_id"));
  if (!LookupRow(stmt, rev_id, event_id)) return false;
  name = ColumnText(stmt.st, 3, 63);
  return true;
}

bool get_setpoint(sqlite3* db, int32_t rev_id, int32_t sp_id, TSetpointInf& sp) {
  if (!db) return false;
  Stmt stmt(db, LookupSql(db_table::kJournalSetpoints, "rev_id", "sp_id"));
  if (!LookupRow(stmt, rev_id, sp_id)) return false;
  sqlite3_stmt* st = stmt.st;
  // Columns are taken by position from SELECT *, so this depends on the table's column order;
  // column 5 is not read.
  sp.sp_number = ColumnI32(st, 2);
  sp.name = ColumnText(st, 3, 25);
  sp.second_name = ColumnText(st, 4, 25);
  sp.cmp_kind = ColumnI32(st, 6);
  sp.cmp_width = ColumnI32(st, 7);
  sp.source_kind = ColumnI32(st, 8);
  sp.carried = ColumnI32(st, 9);
  sp.source = ColumnText(st, 10, 20);
  sp.hysteresis = ColumnText(st, 11, 20);
  sp.color = ColumnI32(st, 12);
  return true;
}

bool get_chan_rev(sqlite3* db, int32_t chan_id, int32_t rev_id, TArch_chan_sett& sett) {
  using namespace archive_schema::rev_col;
  if (!db) return false;
  // Here the channel is the first key and the revision the second, the reverse of the journal
  // lookups.
  Stmt stmt(db, LookupSql(db_table::kArchiveRev, "Chan_id", "Rev_id"));
  if (!LookupRow(stmt, chan_id, rev_id)) return false;
  sqlite3_stmt* st = stmt.st;
  sett.chan_id = ColumnI32(st, kChanId);
  sett.flag = static_cast<uint8_t>(ColumnI32(st, kFlag));
  CopyRawText(st, kName, sett.name);
  CopyRawText(st, kUnit, sett.unit);
  sett.scale_min = sqlite3_column_double(st, kScaleLow);
  sett.scale_max = sqlite3_column_double(st, kScaleHigh);
  sett.carried = ColumnI32(st, kCarried);
  sett.point_pos = ColumnI32(st, kPointPos);
  return true;
}

bool ReadChannelList(sqlite3* db, TArchChannelList& list) {
  using namespace archive_schema::rev_col;
  // Resetting first means a reused list never keeps old entries. fail clears the channels and
  // names but keeps the error text.
  list = TArchChannelList{};
  auto fail = [&](const std::string& why) {
    list.error = why;
    list.channels = {};
    list.names.clear();
    return false;
  };
  if (!db) return fail("no database");
  {
    // GROUP BY gives one row per channel number in ascending order; only the channel column is
    // used.
    Stmt stmt(db, "SELECT * FROM chan_rev GROUP BY Chan_id ORDER BY Chan_id;");
    if (!stmt) return fail(std::string("cannot list the channels: ") + sqlite3_errmsg(db));
    int rc;
    while ((rc = sqlite3_step(stmt.st)) == SQLITE_ROW) {
      const int64_t ch = sqlite3_column_int64(stmt.st, kChanId);
      // The count is checked before it grows, so at most kMaxArchChannels numbers are stored.
      if (list.channels.channels_count >= kMaxArchChannels)
        return fail("more than " + std::to_string(kMaxArchChannels) + " channels are described");
      // Numbers are stored as uint8_t, where 256 would wrap to channel 0, hence the 0..255 check.
      if (ch < 0 || ch > 255) return fail("channel number " + std::to_string(ch) + " is invalid");
      list.channels.ch_id[list.channels.channels_count++] = static_cast<uint8_t>(ch);
    }
    if (rc != SQLITE_DONE)
      return fail(std::string("cannot list the channels: ") + sqlite3_errmsg(db));
  }
  Stmt stmt(db, "SELECT * FROM chan_rev WHERE Chan_id = ? ORDER BY Rev_id DESC;");
  if (!stmt) return fail(std::string("cannot read the channel names: ") + sqlite3_errmsg(db));
  for (int i = 0; i < list.channels.channels_count; ++i) {
    // One statement is reset and rebound per channel. Sorting by Rev_id DESC makes the first row
    // the newest revision, and names stays index-aligned with ch_id.
    sqlite3_reset(stmt.st);
    sqlite3_bind_int(stmt.st, 1, list.channels.ch_id[i]);
    if (!StepRow(stmt.st))
      return fail(std::string("cannot read the channel names: ") + sqlite3_errmsg(db));
    list.names.push_back(ColumnText(stmt.st, kName, 25));
  }
  return true;
}

std::string ChannelNamesText(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    // Numbering follows the position in the list, not the channel number: {"", "Temp"} gives "1:
    // Канал 1;2: Temp;".
    text += number + ": " + (names[i].empty() ? "Канал " + number : names[i]) + ";";
  }
  return text;
}

int64_t BoundedSampleCount(int64_t count_column, int64_t blob_bytes) {
  // Each sample takes 4 bytes of blob, so a count of 100 with a 240-byte blob gives 60, and a
  // negative count gives 0.
  return std::max<int64_t>(0, std::min(count_column, blob_bytes / 4));
}

int64_t SegmentStartMs(sqlite3_stmt* st, int sec_column, int ms_column) {
  // Both fields are read as 32-bit ints and multiplied in 64 bits: second 10 and millisecond 250
  // give 10250.
  return int64_t{sqlite3_column_int(st, sec_column)} * 1000 + sqlite3_column_int(st, ms_column);
}

std::string SegmentSelect(sqlite3* db, std::string_view more_columns) {
  Stmt stmt(db, "PRAGMA table_info(a1);");
  if (!stmt) return {};
  std::string names[8];
  while (StepRow(stmt.st)) {
    int cid = sqlite3_column_int(stmt.st, 0);
    if (cid >= 0 && cid < 8) names[cid] = ColumnText(stmt.st, 1, 256);
  }
  if (names[4].empty() || names[7].empty()) return {};
  auto quoted = [](const std::string& name) {
    std::string q = "\"";
    // Doubling embedded quotes keeps any column name a single quoted identifier.
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  // length() of a blob reads the record header only, not the samples.
  return "SELECT Id, Rev_id, Create_Sec_time, " + quoted(names[4]) + ", Period, " +
         quoted(names[7]) + ", length(Segment_data), Chan_id" +
         (more_columns.empty() ? "" : ", " + std::string(more_columns)) + " FROM a1 ";
}

bool GetArchiveBounds(sqlite3* db, TArchBounds& bounds) {
  bounds = TArchBounds{};
  if (!db || !GetMinMaxId(db, db_table::kArchive, bounds.min_id, bounds.max_id) ||
      bounds.max_id == 0)
    return false;
  const std::string select = SegmentSelect(db, "Close_Sec_time");
  if (select.empty()) return false;
  // A channel's newest segment may lie any number of rows before the newest row (a slow
  // channel's open segment), and its first one any number after the first row. Rows are
  // read from each end until every described channel has shown a segment with samples
  // there (all of them when a channel has none); blobs are not read.
  std::vector<int32_t> described;
  {
    Stmt stmt(db, "SELECT DISTINCT Chan_id FROM chan_rev;");
    while (stmt && StepRow(stmt.st)) described.push_back(sqlite3_column_int(stmt.st, 0));
  }
  bool any_row = false;
  // There are two passes, newest first and then oldest first. A pass stops once every described
  // channel has shown samples from that end; when no channel is described, it reads the whole
  // table.
  for (const bool newest_first : {true, false}) {
    Stmt stmt(db, select + (newest_first ? "ORDER BY Id DESC;" : "ORDER BY Id;"));
    if (!stmt) return false;
    std::vector<int32_t> pending = described;
    TIdOrder order(newest_first);
    int rc = SQLITE_DONE;
    while (described.empty() || !pending.empty()) {
      rc = sqlite3_step(stmt.st);
      if (rc != SQLITE_ROW) break;
      // A row whose Id does not move on in the scan's direction, as judged by TIdOrder, ends the
      // call with that object's error text.
      if (!order.MovesOn(sqlite3_column_int64(stmt.st, 0))) {
        bounds.error = TIdOrder::Error(sqlite3_column_int64(stmt.st, 0));
        return false;
      }
      const int64_t create = sqlite3_column_int64(stmt.st, 2);
      const int64_t first = SegmentStartMs(stmt.st, 2, 3);
      const int64_t period = sqlite3_column_int64(stmt.st, 4);
      const int64_t n =
          BoundedSampleCount(sqlite3_column_int64(stmt.st, 5), sqlite3_column_int64(stmt.st, 6));
      const int32_t chan = sqlite3_column_int(stmt.st, 7);
      int64_t end_sec = sqlite3_column_int64(stmt.st, 8);
      // Rows with a zero, negative or over-32-bit period, or with no samples, only widen the
      // seconds range.
      if (period > 0 && period <= INT32_MAX && n > 0) {
        const int64_t last = first + (n - 1) * period;
        // Floors the last sample to whole seconds for negative times too: -1500 ms gives -1 - 1 =
        // -2.
        end_sec = std::max(end_sec, last / 1000 - (last % 1000 < 0));
        if (!bounds.samples || first < bounds.first_ms) bounds.first_ms = first;
        // last_chan follows the latest sample; on a tie, the channel seen first is kept.
        if (!bounds.samples || last > bounds.last_ms) {
          bounds.last_ms = last;
          bounds.last_chan = chan;
        }
        bounds.samples = true;
        pending.erase(std::remove(pending.begin(), pending.end(), chan), pending.end());
      }
      // any_row carries over between passes, so the second pass can only widen what the first one
      // found.
      if (!any_row || create < bounds.first_sec) bounds.first_sec = create;
      if (!any_row || end_sec > bounds.end_sec) bounds.end_sec = end_sec;
      any_row = true;
    }
    // rc is still SQLITE_ROW when a pass stopped early because nothing was pending; only other
    // codes count as errors.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
      bounds.error = sqlite3_errmsg(db);
      return false;
    }
  }
  // Keeps the end from lying before the start.
  bounds.end_sec = std::max(bounds.end_sec, bounds.first_sec);
  return any_row;
}

TTime_Interval ArchiveFileRange(const TArchBounds& b) {
  auto bounded = [](int64_t v) {
    // Clamping before the cast makes a damaged 64-bit value saturate at the 32-bit limits instead
    // of wrapping.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return TTime_Interval{bounded(b.first_sec), bounded(b.end_sec)};
}
