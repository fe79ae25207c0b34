#pragma once
// One recording being written: an archive file in the logger's table layout, kept as a plain
// SQLite image so that every reader opens it while it grows. Rows are added inside one open
// transaction that Commit() makes durable; a file is only ever created new, never reopened.
#include <cstdint>
#include <span>
#include <string>

#include "archive_db/archive_rows.h"

namespace recorder {

using TRevisionRow = archive_schema::TRevisionRow;
using TSegmentRow = archive_schema::TSegmentRecord<std::span<const int32_t>>;

// A segment closed as soon as written (the readers take the sample count of closed segments
// only): its first sample at first_ms (ms since 1970), its close the second after its last.
TSegmentRow ClosedSegment(int32_t chan_id, int32_t rev_id, int64_t first_ms, int32_t period_ms,
                          std::span<const int32_t> samples);

class TRecordFile {
 public:
  TRecordFile() = default;
  ~TRecordFile();
  TRecordFile(const TRecordFile&) = delete;
  TRecordFile& operator=(const TRecordFile&) = delete;

  // Creates `path`, which must not exist yet, with the archive tables committed.
  bool Create(const std::string& path);
  bool AddRevision(const TRevisionRow& row);
  bool AddSegment(const TSegmentRow& row);
  // Makes every row added since the last commit durable. False leaves the file as it was at
  // the last commit.
  bool Commit();
  // Drops what was added since the last commit and closes.
  void Close();

  bool is_open() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }
  // Size of the database image on disk.
  int64_t SizeBytes() const;
  // Why the last operation failed; DiskFull() when the file system ran out of room.
  const std::string& error() const { return error_; }
  bool DiskFull() const { return disk_full_; }
  // Segment rows added since the last commit.
  int64_t PendingSegments() const { return pending_segments_; }

 private:
  bool Exec(const char* sql);
  bool Begin();
  bool Fail(const std::string& what, int rc);

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_revision_ = nullptr;
  sqlite3_stmt* insert_segment_ = nullptr;
  bool in_transaction_ = false;
  int64_t next_id_ = 1;
  int64_t pending_segments_ = 0;
  std::string error_;
  bool disk_full_ = false;
};

}  // namespace recorder
