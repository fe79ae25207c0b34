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

constexpr std::string_view kUnit = "RecordFile";

void BindText(sqlite3_stmt* st, int index, const std::string& text) {
  sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string LittleEndian(std::span<const int32_t> samples) {
  std::string blob(samples.size() * 4, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<uint32_t>(samples[i]);
    for (int b = 0; b < 4; ++b) blob[i * 4 + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
  }
  return blob;
}

}  // namespace

TRecordFile::~TRecordFile() { Close(); }

bool TRecordFile::Fail(const std::string& what, int rc) {
  error_ = what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  if ((rc & 0xFF) == SQLITE_FULL) disk_full_ = true;
  if (db_ && (sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_FULL) disk_full_ = true;
  LogError(kUnit, "Fail", path_ + ": " + error_);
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
  if (fd < 0) {
    error_ = std::string("cannot create the file: ") + std::strerror(errno);
    if (errno == ENOSPC) disk_full_ = true;
    LogError(kUnit, "Create", path + ": " + error_);
    return false;
  }
  ::close(fd);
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
  segments.replace(segments.find("%s"), 2, "");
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
  if (!Exec("BEGIN IMMEDIATE;")) return false;
  in_transaction_ = true;
  return true;
}

bool TRecordFile::AddRevision(const TRevisionRow& row) {
  if (!db_ || !Begin()) return false;
  sqlite3_stmt* st = insert_revision_;
  sqlite3_bind_int(st, 1, row.chan_id);
  sqlite3_bind_int(st, 2, row.rev_id);
  sqlite3_bind_int(st, 3, 0);
  BindText(st, 4, row.name);
  BindText(st, 5, row.unit);
  sqlite3_bind_double(st, 6, row.scale_low);
  sqlite3_bind_double(st, 7, row.scale_high);
  sqlite3_bind_int(st, 8, 0);
  sqlite3_bind_int(st, 9, row.decimals);
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE || Fail("cannot add a channel description", rc);
}

bool TRecordFile::AddSegment(const TSegmentRow& row) {
  if (row.samples.empty()) return true;
  if (!db_ || !Begin()) return false;
  sqlite3_stmt* st = insert_segment_;
  const int64_t last_ms =
      row.first_ms + static_cast<int64_t>(row.samples.size() - 1) * row.period_ms;
  const std::string blob = LittleEndian(row.samples);
  sqlite3_bind_int64(st, 1, next_id_);
  sqlite3_bind_int(st, 2, row.chan_id);
  sqlite3_bind_int(st, 3, row.rev_id);
  sqlite3_bind_int64(st, 4, row.first_ms / 1000);
  sqlite3_bind_int64(st, 5, row.first_ms % 1000);
  // Closed as soon as written: the readers take the sample count of closed segments only.
  sqlite3_bind_int64(st, 6, last_ms / 1000 + 1);
  sqlite3_bind_int(st, 7, row.period_ms);
  sqlite3_bind_int64(st, 8, static_cast<int64_t>(row.samples.size()));
  sqlite3_bind_blob(st, 9, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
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
