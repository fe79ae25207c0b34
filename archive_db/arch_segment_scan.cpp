#include "archive_db/arch_segment_scan.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <utility>

#include "archive_db/arch_sample.h"
#include "archive_db/db_function.h"
#include "logging/logger_unit.h"

namespace {
constexpr std::string_view kUnit = "arch_segment_scan";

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

bool TSegmentScan::Fail(const std::string& what) {
  error_ = what + (db_ != nullptr ? std::string(": ") + sqlite3_errmsg(db_) : std::string());
  LogError(kUnit, "Run", error_ + " (" + path_ + ")");
  return false;
}

bool TSegmentScan::Open() {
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
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW)
      point_pos[{sqlite3_column_int(s.st, 1), sqlite3_column_int(s.st, 2)}] =
          sqlite3_column_int(s.st, 9);
    if (rc != SQLITE_DONE) return Fail("cannot read the channel descriptions");
  }

  StmtCloser seg;
  if (sqlite3_prepare_v2(db_,
                         "SELECT Id, Chan_id, Rev_id, Create_Sec_time, Create_MSec_time, Period, "
                         "Count FROM a1 WHERE Id >= ? AND Id <= ? ORDER BY Id;",
                         -1, &seg.st, nullptr) != SQLITE_OK)
    return Fail("cannot list the segments");
  sqlite3_bind_int64(seg.st, 1, from_id_);
  sqlite3_bind_int64(seg.st, 2, to_id_);
  uint8_t bytes[kChunkSamples * 4];
  int32_t raw[kChunkSamples];
  // One blob handle moved from row to row: opening one per segment compiles a statement each
  // time and costs more than reading the samples.
  BlobCloser blob;
  int rc;
  while ((rc = sqlite3_step(seg.st)) == SQLITE_ROW) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const int64_t id = sqlite3_column_int64(seg.st, 0);
    const int32_t chan = sqlite3_column_int(seg.st, 1);
    const int32_t rev = sqlite3_column_int(seg.st, 2);
    const int64_t start_ms =
        sqlite3_column_int64(seg.st, 3) * 1000 + sqlite3_column_int64(seg.st, 4);
    const int32_t period = sqlite3_column_int(seg.st, 5);
    if (period <= 0 || sqlite3_column_int64(seg.st, 6) <= 0) continue;
    const int opened = blob.b == nullptr
                           ? sqlite3_blob_open(db_, "main", "a1", "Segment_data", id, 0, &blob.b)
                           : sqlite3_blob_reopen(blob.b, id);
    if (opened != SQLITE_OK)
      return Fail("cannot open the samples of segment " + std::to_string(id));
    // The blob decides how many samples there are: a count column that disagrees is not trusted.
    const int64_t total =
        std::min<int64_t>(sqlite3_column_int64(seg.st, 6), sqlite3_blob_bytes(blob.b) / 4);
    const auto pp = point_pos.find({chan, rev});
    const int32_t decimals = pp == point_pos.end() ? 0 : pp->second;
    for (int64_t first = 0; first < total; first += kChunkSamples) {
      if (stop.load(std::memory_order_relaxed)) return false;
      const int n = static_cast<int>(std::min<int64_t>(kChunkSamples, total - first));
      if (sqlite3_blob_read(blob.b, bytes, n * 4, static_cast<int>(first * 4)) != SQLITE_OK)
        return Fail("cannot read the samples of segment " + std::to_string(id));
      DecodeSamples(bytes, n, raw);
      if (bytes_read != nullptr) bytes_read->fetch_add(int64_t{n} * 4, std::memory_order_relaxed);
      fn(chan, start_ms + first * period, period, decimals, raw, n);
    }
  }
  if (rc != SQLITE_DONE) return Fail("cannot list the segments");
  return true;
}
