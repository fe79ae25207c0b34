/*
 * Turns rows of "a1" into TSegmentRow values and reads their sample blobs. ReadSegmentRow fills a
 * row by column position. OpenSegmentBlob starts a fresh handle through OpenSegmentSamples, which
 * bounds the stored count by the blob's size. ReadBlobSamples then copies ranges of 4-byte samples
 * out of the open handle. The blob handle passed by reference is the state these calls share:
 * OpenSegmentSamples moves it from row to row, while OpenSegmentBlob closes it first.
 */
#include "archive_db/segment_blob.h"

#include <algorithm>
#include <bit>
#include <string>

#include "archive_db/db_function.h"
#include "logging/logger_unit.h"

namespace {
constexpr std::string_view kSegmentBlobUnit = "segment_blob";
}  // namespace

int64_t TSegmentRow::samples() const { return BoundedSampleCount(count, bytes); }

bool ReadSegmentRow(sqlite3_stmt* stmt, TSegmentRow& row) {
  // Columns are taken by position 0 to 7, so their order must match the statement's; a shorter row
  // is refused before any field of row is written.
  if (sqlite3_column_count(stmt) < 8) return false;
  row.id = sqlite3_column_int(stmt, 0);
  row.rev_id = sqlite3_column_int(stmt, 1);
  row.create_sec = sqlite3_column_int(stmt, 2);
  row.create_ms = sqlite3_column_int(stmt, 3);
  row.period = sqlite3_column_int(stmt, 4);
  row.count = sqlite3_column_int(stmt, 5);
  row.bytes = sqlite3_column_int64(stmt, 6);
  row.chan_id = sqlite3_column_int(stmt, 7);
  return true;
}

bool OpenSegmentSamples(sqlite3* db, int64_t id, int64_t count_column, sqlite3_blob*& blob,
                        int64_t& count) {
  // One handle moved from row to row: opening one per segment compiles a statement each time.
  const int rc = blob ? sqlite3_blob_reopen(blob, id)
                      : sqlite3_blob_open(db, "main", std::string(db_table::kArchive).c_str(),
                                          "Segment_data", id, 0, &blob);
  // count is left as it was when the blob cannot be opened or moved.
  if (rc != SQLITE_OK) return false;
  count = BoundedSampleCount(count_column, sqlite3_blob_bytes(blob));
  return true;
}

bool OpenSegmentBlob(sqlite3* db, const TSegmentRow& row, sqlite3_blob*& blob, int32_t& count) {
  // Closing first makes the call below a plain sqlite3_blob_open, so a handle left on another row
  // is never reopened here.
  if (blob) sqlite3_blob_close(blob);
  blob = nullptr;
  int64_t n = 0;
  if (!OpenSegmentSamples(db, row.id, row.count, blob, n)) {
    if (blob) sqlite3_blob_close(blob);
    blob = nullptr;
    return false;
  }
  count = static_cast<int32_t>(n);
  // A negative count column counts as zero; stored 1000 with 800 readable samples logs one warning
  // and still succeeds.
  const int32_t stored = std::max(row.count, 0);
  if (count < stored)
    LogWarning(kSegmentBlobUnit, "OpenSegmentBlob",
               "segment " + std::to_string(row.id) + " holds " + std::to_string(count) +
                   " samples of " + std::to_string(stored));
  return true;
}

bool ReadBlobSamples(sqlite3_blob* blob, int64_t first, int64_t n, int32_t* out) {
  // n of zero or less reads nothing and succeeds without touching blob.
  if (n <= 0) return true;
  // Offsets are sample indexes times 4: reading from sample 10 starts at byte 40.
  if (sqlite3_blob_read(blob, out, static_cast<int>(n * 4), static_cast<int>(first * 4)) !=
      SQLITE_OK)
    return false;
  // On big-endian hosts each word is swapped in place: stored bytes 01 00 00 00 become 0x01000000,
  // then 1.
  if constexpr (std::endian::native == std::endian::big) {
    for (int64_t i = 0; i < n; ++i) {
      auto u = static_cast<uint32_t>(out[i]);
      out[i] =
          static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00) | ((u << 8) & 0xFF0000) | (u << 24));
    }
  }
  return true;
}
