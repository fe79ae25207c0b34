/*
 * Writes archive rows: samples become a little-endian blob, and each bind routine fills the insert
 * statement's parameters in the column order of its INSERT text.
 */
#include "archive_db/archive_rows.h"

namespace archive_schema {

std::string EncodeSamples(std::span<const int32_t> samples) {
  std::string blob(samples.size() * 4, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Going through uint32_t keeps the two's-complement bits, so -2 becomes the bytes FE FF FF FF
    // in the blob.
    const auto v = static_cast<uint32_t>(samples[i]);
    for (int b = 0; b < 4; ++b) blob[i * 4 + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
  }
  return blob;
}

namespace {

void BindText(sqlite3_stmt* st, int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be freed before the statement
  // is stepped.
  sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

void BindRevision(sqlite3_stmt* st, const TRevisionRow& r) {
  sqlite3_bind_int64(st, 1, r.chan_id);
  sqlite3_bind_int64(st, 2, r.rev_id);
  sqlite3_bind_int64(st, 3, r.flag);
  BindText(st, 4, r.name);
  BindText(st, 5, r.unit);
  sqlite3_bind_double(st, 6, r.scale_low);
  sqlite3_bind_double(st, 7, r.scale_high);
  sqlite3_bind_int64(st, 8, r.carried);
  sqlite3_bind_int64(st, 9, r.decimals);
}

void BindSegmentColumns(sqlite3_stmt* st, int64_t id, int32_t chan_id, int32_t rev_id,
                        int32_t create_sec, int32_t create_msec, int32_t close_sec,
                        int32_t period_ms, std::span<const int32_t> samples,
                        std::optional<int64_t> count) {
  // The blob is local and dies on return, which is why it is bound as SQLITE_TRANSIENT below.
  const std::string blob = EncodeSamples(samples);
  sqlite3_bind_int64(st, 1, id);
  sqlite3_bind_int64(st, 2, chan_id);
  sqlite3_bind_int64(st, 3, rev_id);
  sqlite3_bind_int64(st, 4, create_sec);
  sqlite3_bind_int64(st, 5, create_msec);
  sqlite3_bind_int64(st, 6, close_sec);
  sqlite3_bind_int64(st, 7, period_ms);
  // Without an explicit count, the column holds the number of samples actually encoded.
  sqlite3_bind_int64(st, 8, count.value_or(static_cast<int64_t>(samples.size())));
  sqlite3_bind_blob(st, 9, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
}

}  // namespace archive_schema
