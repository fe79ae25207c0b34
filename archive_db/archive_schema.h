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

}  // namespace archive_schema
