#pragma once
// Reading a segment's samples: the row as SegmentSelect gives it, how many samples it really
// holds, and its blob opened and read in chunks. Every reader of "a1" (the line engine, the
// overview, the CSV writers, the history sender) reads through these, so they agree on every
// damaged segment: a row without samples is skipped, a row whose samples cannot be read is an
// error of the file.
#include <sqlite3.h>

#include <cstdint>

// One row of "a1" as SegmentSelect gives it.
struct TSegmentRow {
  int32_t id = 0;
  int32_t chan_id = 0;
  int32_t rev_id = 0;
  int32_t create_sec = 0;
  int32_t create_ms = 0;
  int32_t period = 0;
  int32_t count = 0;
  int64_t bytes = 0;  // length of the blob
  int64_t start_ms() const { return int64_t{create_sec} * 1000 + create_ms; }
  // Samples the row holds: its count column bounded by its blob.
  int64_t samples() const;
  // The row holds samples that can be placed in time. A period that is not positive (a
  // damaged row) places none: every reader passes such a row by, as it does an empty one.
  bool timed_samples() const { return period > 0 && samples() > 0; }
};
// False when the statement's row has fewer columns than SegmentSelect gives.
bool ReadSegmentRow(sqlite3_stmt* stmt, TSegmentRow& row);

// Opens the blob of row `id` (moving `blob` there when it is open already) and bounds the
// stored count by the blob's size. False when the blob cannot be opened: SQLite's message
// says why, and the caller closes `blob` (a handle that failed to move is left set).
bool OpenSegmentSamples(sqlite3* db, int64_t id, int64_t count_column, sqlite3_blob*& blob,
                        int64_t& count);
// The same on a fresh handle for a row as ReadSegmentRow gives it (closed again on failure);
// logs a count the blob cannot hold.
bool OpenSegmentBlob(sqlite3* db, const TSegmentRow& row, sqlite3_blob*& blob, int32_t& count);
// Reads n samples from index first of a segment blob (little-endian 32-bit integers).
bool ReadBlobSamples(sqlite3_blob* blob, int64_t first, int64_t n, int32_t* out);
