#pragma once
// Connection, schema and lookup routines shared by every database user: opening through the
// read-only file layer, kind recognition, row-id and time bounds, description lookups.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive_db/DB_var.h"

// Table names of the two kinds of database.
namespace db_table {
inline constexpr std::string_view kArchive = "a1";
inline constexpr std::string_view kArchiveRev = "chan_rev";
inline constexpr std::string_view kJournal = "j1";
inline constexpr std::string_view kJournalEvents = "rev_events";
inline constexpr std::string_view kJournalChannels = "rev_channels";
inline constexpr std::string_view kJournalSetpoints = "rev_setpoints";
}  // namespace db_table

// Opens the file read-only through the scramble-aware VFS. Fails when db is already set or
// the name is empty; the file itself is never written.
bool db_open(const std::string& file_name, sqlite3*& db);
// Closes; an empty handle is a success. On failure the handle stays set.
bool db_close(sqlite3*& db);

// A text column as valid UTF-8: bytes up to the first zero byte, at most max_bytes, invalid
// sequences replaced by U+FFFD.
std::string CleanUtf8(const unsigned char* bytes, std::size_t length, std::size_t max_bytes);
std::string ColumnText(sqlite3_stmt* st, int column, std::size_t max_bytes = 4096);

// First column of the first row of a query as a 64-bit number; NULL reads as 0 and, when
// is_null is given, sets it.
bool QueryInt64(sqlite3* db, const std::string& sql, int64_t& value, bool* is_null = nullptr);

// Kind of the database from its table list. On failure err_code is 2, or 8 when the main
// table's definition mentions "Master_time".
bool GetDBType(sqlite3* db, TDBType& type, int32_t& err_code);

// Row-id bounds of a table (0 when empty).
bool GetMinMaxId(sqlite3* db, std::string_view table, int64_t& min_id, int64_t& max_id);
// Rows between the bounds: max - min + 1, 0 when max is 0; damaged ids that span more than
// int64 can count give INT64_MAX.
int64_t RowCountOf(int64_t min_id, int64_t max_id);
// Earliest time among the rows with Id < min_id + margin, latest among Id > max_id - margin.
// The column holds seconds since 1970 in 32 bits: a result of 0, or one beyond 32 bits
// (a damaged file), counts as failure.
bool GetStartTime(sqlite3* db, std::string_view table, std::string_view time_column, int64_t min_id,
                  int64_t margin, int64_t& time);
bool GetEndTime(sqlite3* db, std::string_view table, std::string_view time_column, int64_t max_id,
                int64_t margin, int64_t& time);

// A set point description of "rev_setpoints".
struct TSetpointInf {
  int32_t sp_number = 0;
  std::string name;
  std::string second_name;
  int32_t cmp_kind = 0;
  int32_t cmp_width = 0;
  int32_t source_kind = 0;
  int32_t carried = 0;
  std::string source;
  std::string hysteresis;
  int32_t color = 0;
};

// Journal description lookups for (revision, number); no row is a failed lookup.
bool get_channel_name(sqlite3* db, int32_t rev_id, int32_t chan_id, std::string& name);
bool get_event_name(sqlite3* db, int32_t rev_id, int32_t event_id, std::string& name);
bool get_setpoint(sqlite3* db, int32_t rev_id, int32_t sp_id, TSetpointInf& sp);

// Archive channel description of "chan_rev" for (channel, revision).
bool get_chan_rev(sqlite3* db, int32_t chan_id, int32_t rev_id, TArch_chan_sett& sett);

// The described channels of an archive in number order, each with the name of its newest
// revision ("" when it has none). False, with `error`, when the list cannot be read whole: a
// failing database, more than kMaxArchChannels channels, or a number outside 0..255. A
// channel left out or renumbered would show or export another channel's data under its name.
struct TArchChannelList {
  Texp_channels channels{};
  std::vector<std::string> names;
  std::string error;
};
bool ReadChannelList(sqlite3* db, TArchChannelList& list);
// "1: name;2: Канал 2;..." for the channel lists of the viewer and the export.
std::string ChannelNamesText(const std::vector<std::string>& names);

// The file range of an archive, the one the viewer and the export both use, read from every
// row of "a1" (never its blobs). In seconds: from the earliest segment start to the latest
// segment end, a segment ending at its close time or at its last sample when that lies
// later (an open segment, a count bounded by its blob). In milliseconds since 1970: the
// earliest and the latest sample of any channel (samples false when no row holds one).
// False when the table is empty or cannot be read (error: SQLite's message, if any).
struct TArchBounds {
  int64_t first_sec = 0;
  int64_t end_sec = 0;
  bool samples = false;
  int64_t first_ms = 0;
  int64_t last_ms = 0;
  int32_t last_chan = 0;
  int64_t min_id = 0;
  int64_t max_id = 0;
  std::string error;
};
bool GetArchiveBounds(sqlite3* db, TArchBounds& bounds);
// The range in seconds as the file's time interval (bounded to 32 bits).
TTime_Interval ArchiveFileRange(const TArchBounds& bounds);

// The segment columns of "a1" in a fixed order: 0 Id, 1 Rev_id, 2 Create_Sec_time,
// 3 milliseconds, 4 Period, 5 sample count, 6 blob length, 7 Chan_id, then more_columns
// (names separated by ", ") from 8 on; followed by " FROM a1 ".
// The milliseconds and count columns have no fixed name and are taken by position (4 and 7)
// from the table's definition. Empty when "a1" has fewer than eight columns.
std::string SegmentSelect(sqlite3* db, std::string_view more_columns = {});

// Samples a segment row really holds: its count column bounded by the blob's length.
int64_t BoundedSampleCount(int64_t count_column, int64_t blob_bytes);
// Time of a segment's first sample from its creation second and millisecond columns. Both
// are 32-bit fields and are read as such, as the segment rows are, so that a damaged value
// gives a wrong time and never an overflow.
int64_t SegmentStartMs(sqlite3_stmt* st, int sec_column, int ms_column);
