/*
 * Streams an archive's segments to a callback in Id order. The connection opens on first use. The
 * decimal places of every channel revision are loaded into a map. Then each segment row between
 * the Limit bounds is read, and its sample blob is fed to the callback in chunks of at most
 * kChunkSamples. Every failure goes through Fail, which records error() and logs it, so callers
 * only see false.
 */
#include "archive_db/arch_segment_scan.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <utility>

#include "archive_db/archive_schema.h"
#include "archive_db/db_function.h"
#include "archive_db/id_order.h"
#include "archive_db/segment_blob.h"
#include "logging/logger_unit.h"

namespace {
constexpr std::string_view kArchSegmentScanUnit = "arch_segment_scan";

// Finalizes the statement on every return path of Run; SQLite treats finalizing a null statement
// as a no-op.
struct StmtCloser {
  sqlite3_stmt* st = nullptr;
  ~StmtCloser() { sqlite3_finalize(st); }
};
struct BlobCloser {
  sqlite3_blob* b = nullptr;
  ~BlobCloser() {
    if (b != nullptr) sqlite3_blob_close(b);
  }
};
}  // namespace

TSegmentScan::TSegmentScan(const std::string& path) : path_(path) {}

TSegmentScan::~TSegmentScan() { db_close(db_); }

// The SQLite message is appended only for database failures with an open connection; an ordering
// error passes false because SQLite has nothing to add.
bool TSegmentScan::Fail(const std::string& what, bool sqlite_failed) {
  error_ = what + (db_ != nullptr && sqlite_failed ? std::string(": ") + sqlite3_errmsg(db_)
                                                   : std::string());
  LogError(kArchSegmentScanUnit, "Run", error_ + " (" + path_ + ")");
  return false;
}

bool TSegmentScan::Open() {
  // Reuses an open connection, so IdBounds and any number of Run calls share one.
  return db_ != nullptr || db_open(path_, db_) || Fail("cannot open the archive");
}

bool TSegmentScan::IdBounds(int64_t& lo, int64_t& hi) {
  if (!Open()) return false;
  if (!QueryInt64(db_, "SELECT MIN(Id) FROM a1;", lo) ||
      !QueryInt64(db_, "SELECT MAX(Id) FROM a1;", hi))
    return Fail("cannot read the row ids");
  return true;
}

bool TSegmentScan::Run(const TChunkFn& fn, const std::atomic<bool>& stop,
                       std::atomic<int64_t>* bytes_read) {
  if (!Open()) return false;

  // Decimal places by channel and revision, read once: the table is small.
  std::map<std::pair<int32_t, int32_t>, int32_t> point_pos;
  {
    StmtCloser s;
    if (sqlite3_prepare_v2(db_, "SELECT * FROM chan_rev;", -1, &s.st, nullptr) != SQLITE_OK)
      return Fail("cannot read the channel descriptions");
    int rc;
    // A duplicate channel and revision pair keeps the decimal places of the last such row.
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW)
      point_pos[{sqlite3_column_int(s.st, archive_schema::rev_col::kChanId),
                 sqlite3_column_int(s.st, archive_schema::rev_col::kRevId)}] =
          sqlite3_column_int(s.st, archive_schema::rev_col::kPointPos);
    if (rc != SQLITE_DONE) return Fail("cannot read the channel descriptions");
  }

  // The columns by position as every reader takes them: their names differ between loggers.
  const std::string select = SegmentSelect(db_);
  StmtCloser seg;
  if (select.empty() ||
      sqlite3_prepare_v2(db_, (select + "WHERE Id >= ? AND Id <= ? ORDER BY Id;").c_str(), -1,
                         &seg.st, nullptr) != SQLITE_OK)
    return Fail("cannot list the segments");
  sqlite3_bind_int64(seg.st, 1, from_id_);
  sqlite3_bind_int64(seg.st, 2, to_id_);
  int32_t raw[kChunkSamples];
  BlobCloser blob;
  TIdOrder order;
  int rc;
  while ((rc = sqlite3_step(seg.st)) == SQLITE_ROW) {
    if (stop.load(std::memory_order_relaxed)) return false;
    // A row id that TIdOrder rejects ends the pass with its error text.
    if (!order.MovesOn(sqlite3_column_int64(seg.st, 0)))
      return Fail(TIdOrder::Error(sqlite3_column_int64(seg.st, 0)), false);
    TSegmentRow row;
    ReadSegmentRow(seg.st, row);
    if (!row.timed_samples()) continue;
    int64_t total = 0;
    if (!OpenSegmentSamples(db_, row.id, row.count, blob.b, total))
      return Fail("cannot open the samples of segment " + std::to_string(row.id));
    const auto pp = point_pos.find({row.chan_id, row.rev_id});
    // A segment whose revision has no description is scaled with 0 decimals.
    const int32_t decimals = pp == point_pos.end() ? 0 : pp->second;
    // With 10000 samples the chunks start at 0, 4096 and 8192 and hold 4096, 4096 and 1808
    // samples; the third starts at start_ms() + 8192 * period.
    for (int64_t first = 0; first < total; first += kChunkSamples) {
      // Checking before each chunk as well as each row means a cancel waits for at most one
      // chunk's read and callback.
      if (stop.load(std::memory_order_relaxed)) return false;
      const int n = static_cast<int>(std::min<int64_t>(kChunkSamples, total - first));
      if (!ReadBlobSamples(blob.b, first, n, raw))
        return Fail("cannot read the samples of segment " + std::to_string(row.id));
      // Counts 4 bytes per sample read, before the callback runs.
      if (bytes_read != nullptr) bytes_read->fetch_add(int64_t{n} * 4, std::memory_order_relaxed);
      fn(row.chan_id, row.start_ms() + first * row.period, row.period, decimals, raw, n);
    }
  }
  if (rc != SQLITE_DONE) return Fail("cannot list the segments");
  return true;
}
