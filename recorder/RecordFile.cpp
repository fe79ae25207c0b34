/*
 * Writes one archive file through SQLite. Create makes the file exclusively, sets the journal and
 * cache, commits the tables and prepares the two inserts. AddRevision and AddSegment open a
 * transaction on demand through Begin, and Commit makes their rows durable. Every failure passes
 * through Fail, which logs it and keeps the text and a disk-full flag for the caller. Close rolls
 * back whatever was not committed.
 */
#include "recorder/RecordFile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "archive_db/archive_schema.h"
#include "logging/logger_unit.h"

namespace recorder {

namespace {

constexpr std::string_view kRecordFileUnit = "RecordFile";

}  // namespace

TRecordFile::~TRecordFile() { Close(); }

bool TRecordFile::Fail(const std::string& what, int rc) {
  error_ = what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  // Both the returned code and the connection's extended code are masked to the primary code, so a
  // disk-full reported either way sets the flag.
  if ((rc & 0xFF) == SQLITE_FULL) disk_full_ = true;
  if (db_ && (sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_FULL) disk_full_ = true;
  LogError(kRecordFileUnit, "Fail", path_ + ": " + error_);
  return false;
}

bool TRecordFile::Exec(const char* sql) {
  char* msg = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
  sqlite3_free(msg);
  return rc == SQLITE_OK || Fail(std::string("cannot run ") + sql, rc);
}

bool TRecordFile::Create(const std::string& path) {
  Close();
  path_ = path;
  error_.clear();
  disk_full_ = false;
  next_id_ = 1;
  // O_EXCL: a file that exists (a user's, or one left behind) is never written into.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // Any failure here, an existing file included, leaves no connection open; the strerror text goes
  // into error_, where a caller can tell an existing file from other failures.
  if (fd < 0) {
    error_ = std::string("cannot create the file: ") + std::strerror(errno);
    if (errno == ENOSPC) disk_full_ = true;
    LogError(kRecordFileUnit, "Create", path + ": " + error_);
    return false;
  }
  ::close(fd);
  // Opened without SQLITE_OPEN_CREATE, so SQLite works on the empty file just made exclusively and
  // on no other.
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    Fail("cannot open the new file", rc);
    Close();
    return false;
  }
  // A reader holding a shared lock (another program reading the file the ordinary way) only
  // delays a commit: the writer waits for it rather than fail.
  sqlite3_busy_timeout(db_, 5000);
  // Rollback journal, synced: a killed process or a power cut leaves the last commit whole.
  // A large page cache keeps a second's rows in memory until the commit writes them.
  const bool ok = Exec("PRAGMA page_size = 4096;") && Exec("PRAGMA journal_mode = DELETE;") &&
                  Exec("PRAGMA synchronous = FULL;") && Exec("PRAGMA cache_size = -8192;") &&
                  Begin();
  std::string segments = archive_schema::kCreateSegments;
  // The segments schema text holds one %s slot, which is filled with nothing here.
  segments.replace(segments.find("%s"), 2, "");
  // The tables are committed before any row, so even a file that never gets a segment opens as an
  // empty archive.
  if (!ok || !Exec(segments.c_str()) || !Exec(archive_schema::kCreateRevisions) || !Commit()) {
    Close();
    return false;
  }
  rc = sqlite3_prepare_v2(db_, archive_schema::kInsertRevision, -1, &insert_revision_, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db_, archive_schema::kInsertSegment, -1, &insert_segment_, nullptr);
  if (rc != SQLITE_OK) {
    Fail("cannot prepare the inserts", rc);
    Close();
    return false;
  }
  return true;
}

bool TRecordFile::Begin() {
  if (in_transaction_) return true;
  // IMMEDIATE reserves the write lock when the transaction starts, so failing to get it shows up
  // here rather than at the first insert.
  if (!Exec("BEGIN IMMEDIATE;")) return false;
  in_transaction_ = true;
  return true;
}

TSegmentRow ClosedSegment(int32_t chan_id, int32_t rev_id, int64_t first_ms, int32_t period_ms,
                          std::span<const int32_t> samples) {
  TSegmentRow row;
  row.chan_id = chan_id;
  row.rev_id = rev_id;
  row.create_sec = static_cast<int32_t>(first_ms / 1000);
  row.create_msec = static_cast<int32_t>(first_ms % 1000);
  row.period_ms = period_ms;
  row.samples = samples;
  if (!samples.empty()) {
    // The close is the second after the last sample: 5 samples every 1000 ms from first_ms 10500
    // end at 14500, so close_sec is 15. An empty span leaves close_sec as the row's default.
    const int64_t last_ms = first_ms + static_cast<int64_t>(samples.size() - 1) * period_ms;
    row.close_sec = static_cast<int32_t>(last_ms / 1000 + 1);
  }
  return row;
}

bool TRecordFile::AddRevision(const TRevisionRow& row) {
  if (!db_ || !Begin()) return false;
  archive_schema::BindRevision(insert_revision_, row);
  const int rc = sqlite3_step(insert_revision_);
  sqlite3_reset(insert_revision_);
  return rc == SQLITE_DONE || Fail("cannot add a channel description", rc);
}

bool TRecordFile::AddSegment(const TSegmentRow& row) {
  if (row.samples.empty()) return true;
  if (!db_ || !Begin()) return false;
  archive_schema::BindSegment(insert_segment_, next_id_, row);
  const int rc = sqlite3_step(insert_segment_);
  sqlite3_reset(insert_segment_);
  if (rc != SQLITE_DONE) return Fail("cannot add a segment", rc);
  ++next_id_;
  ++pending_segments_;
  return true;
}

bool TRecordFile::Commit() {
  if (!db_) return false;
  if (!in_transaction_) return true;
  const int rc = sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    Fail("cannot commit", rc);
    // After a failed COMMIT a transaction may still be open; ROLLBACK drops it, and autocommit is
    // read back to learn whether one is still open.
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    in_transaction_ = sqlite3_get_autocommit(db_) == 0;
    pending_segments_ = 0;
    return false;
  }
  in_transaction_ = false;
  pending_segments_ = 0;
  return true;
}

void TRecordFile::Close() {
  sqlite3_finalize(insert_revision_);
  sqlite3_finalize(insert_segment_);
  insert_revision_ = insert_segment_ = nullptr;
  if (db_) {
    // Rows not yet committed are rolled back before the connection closes.
    if (in_transaction_) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  db_ = nullptr;
  in_transaction_ = false;
  pending_segments_ = 0;
}

int64_t TRecordFile::SizeBytes() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace recorder
