#pragma once
// The table layout of a logger's archive file, shared by every writer of such files (the
// fixture writer and the live recorder) so that what they write is what the readers expect.
#include <cstdint>

namespace archive_schema {

// "%s" takes the extra column of the layout the program refuses (or nothing).
inline constexpr const char* kCreateSegments =
    "CREATE TABLE a1 (Id INTEGER PRIMARY KEY, Chan_id INTEGER, Rev_id INTEGER, "
    "Create_Sec_time INTEGER, Create_MSec_time INTEGER, Close_Sec_time INTEGER, Period INTEGER, "
    "Count INTEGER, Segment_data BLOB%s);";
inline constexpr const char* kCreateRevisions =
    "CREATE TABLE chan_rev (Id INTEGER PRIMARY KEY, Chan_id INTEGER, Rev_id INTEGER, Flag INTEGER, "
    "Name TEXT, Unit TEXT, Scale_low REAL, Scale_high REAL, Carried INTEGER, Point_pos INTEGER);";
inline constexpr const char* kInsertRevision =
    "INSERT INTO chan_rev (Chan_id, Rev_id, Flag, Name, Unit, Scale_low, Scale_high, Carried, "
    "Point_pos) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);";
inline constexpr const char* kInsertSegment =
    "INSERT INTO a1 (Id, Chan_id, Rev_id, Create_Sec_time, Create_MSec_time, Close_Sec_time, "
    "Period, Count, Segment_data) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);";

// Columns of "chan_rev" by position, the way every reader takes them: loggers name them
// differently.
namespace rev_col {
inline constexpr int kChanId = 1;
inline constexpr int kRevId = 2;
inline constexpr int kFlag = 3;
inline constexpr int kName = 4;
inline constexpr int kUnit = 5;
inline constexpr int kScaleLow = 6;
inline constexpr int kScaleHigh = 7;
inline constexpr int kCarried = 8;
inline constexpr int kPointPos = 9;
}  // namespace rev_col

}  // namespace archive_schema
