/*
 * Sends one archive file to PostgreSQL: the channel descriptions first, then every timed sample
 * past the recorded progress. Samples are read from the file's segments through SQLite in Id
 * order, and TRowWriter turns them into COPY text rows. TFileProgress holds, per source key, how
 * many samples of each segment the database has; LoadProgress fills it when not yet loaded, and
 * SendBatch advances it only after its transaction commits. Batches close at
 * options.batch_samples, and a stop is honoured only when a batch is full. A complete pass records
 * the file's size and change time so that an unchanged file is skipped next time.
 */
#include "history/ArchiveSync.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "archive_db/db_function.h"
#include "archive_db/db_inspect.h"
#include "archive_db/id_order.h"
#include "archive_db/segment_blob.h"
#include "export/csv_format.h"
#include "logging/logger_unit.h"
#include "platform/DateTime.h"

namespace history {

namespace {

constexpr char kArchiveSyncUnit[] = "PgArchiveSync";

// Finalizes the statement on every return path; sqlite3_finalize accepts a null pointer.
struct TSqliteStmt {
  sqlite3_stmt* st = nullptr;
  ~TSqliteStmt() { sqlite3_finalize(st); }
};
struct TBlob {
  sqlite3_blob* b = nullptr;
  ~TBlob() {
    if (b) sqlite3_blob_close(b);
  }
};

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A text field of COPY's text format: backslash, tab and line breaks escaped.
std::string CopyText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
      out += '\\';
      // For example, a tab becomes a backslash and "t", and a backslash becomes two backslashes.
      c = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c;
    }
    out += c;
  }
  return out;
}

// Rows of korvalis_samples in COPY text format, the time as UTC text (logger time).
class TRowWriter {
 public:
  // The serial is escaped once, together with its tab, and copied to the front of every row.
  explicit TRowWriter(const std::string& serial) : serial_(CopyText(serial) + '\t') {}

  void Append(std::string& out, int32_t chan, int64_t ms, int32_t rev, int32_t raw, int pp) {
    out += serial_;
    AppendInt(out, chan);
    out += '\t';
    // Floor division keeps msec in 0 to 999 for times before 1970: ms = -1 gives sec -1 and msec
    // 999.
    const int64_t sec = ms / 1000 - (ms % 1000 < 0);
    // Rows in the same second reuse the formatted date and time; only a new second calls
    // CivilFromUnix again.
    if (sec != cached_sec_) {
      const platform::CivilTime t = platform::CivilFromUnix(sec);
      char buf[40];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                    t.hour, t.minute, t.second);
      sec_text_ = buf;
      cached_sec_ = sec;
    }
    out += sec_text_;
    const int msec = static_cast<int>(ms - sec * 1000);
    out += '.';
    out += static_cast<char>('0' + msec / 100);
    out += static_cast<char>('0' + msec / 10 % 10);
    out += static_cast<char>('0' + msec % 10);
    // Three-digit milliseconds followed by "+00" mark the text as a UTC time.
    out += "+00\t";
    AppendInt(out, rev);
    // Raw values at or below kMissingSample write \N, COPY's null, for both raw and value.
    if (raw <= kMissingSample) {
      out += "\t\\N\t\\N\n";
      return;
    }
    out += '\t';
    AppendInt(out, raw);
    out += '\t';
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, ScaleSample(raw, pp));
    out.append(buf, r.ptr);
    out += '\n';
  }

 private:
  std::string serial_;
  // Starts at INT64_MIN so that the first row always formats its second.
  int64_t cached_sec_ = INT64_MIN;
  std::string sec_text_;
};

// How long after its last change a file's size and change time vouch for its content.
constexpr int64_t kSettledNs = 2'000'000'000;

bool FileStamp(const std::string& path, int64_t& size, int64_t& mtime_ns) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = st.st_size;
  // Stored in nanoseconds so that changes within one second still differ, where the file system
  // keeps that precision.
  mtime_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool LoadProgress(TPgConn& conn, TFileProgress& p) {
  TPgResult r =
      conn.Query("SELECT segment, sent FROM korvalis_sync WHERE source = $1", {p.source.c_str()});
  if (!r.Ok()) return false;
  p.sent.clear();
  // Replaces the in-memory map with what korvalis_sync holds for this source.
  for (int i = 0; i < r.Rows(); ++i) p.sent[r.Int(i, 0)] = static_cast<int32_t>(r.Int(i, 1));
  p.loaded = true;
  return true;
}

bool SendDescriptions(TPgConn& conn, const std::string& serial, const TDatabaseInfo& info,
                      int32_t channel_offset) {
  for (const TChannelInfo& ch : info.channels) {
    for (const TChannelRevisionInfo& rev : ch.revisions) {
      const std::string chan = std::to_string(ch.chan_id + channel_offset),
                        revision = std::to_string(rev.rev_id);
      char low[32], high[32];
      *std::to_chars(low, low + 31, rev.scale_min).ptr = 0;
      *std::to_chars(high, high + 31, rev.scale_max).ptr = 0;
      const std::string decimals = std::to_string(ClampPointPos(rev.decimals));
      // ON CONFLICT DO NOTHING leaves existing descriptions as they are, so sending them again on
      // every pass adds nothing.
      if (!conn.ExecParams(
              "INSERT INTO korvalis_channels (serial, channel, revision, name, unit, scale_low,"
              " scale_high, decimals) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
              " ON CONFLICT DO NOTHING",
              {serial.c_str(), chan.c_str(), revision.c_str(), rev.name.c_str(), rev.unit.c_str(),
               low, high, decimals.c_str()}))
        return false;
    }
  }
  return true;
}

// What one batch carries besides its rows: the segments it advances.
struct TBatch {
  std::string rows;
  int32_t count = 0;
  std::map<int64_t, int32_t> sent_to;  // segment -> samples sent once it commits
  int64_t last_ms = INT64_MIN;
};

// Samples go straight into the table; only when some are there already (a file sent again
// without its progress) does the batch go through a staging table and ON CONFLICT.
bool InsertRows(TPgConn& conn, const std::string& rows) {
  // The savepoint lets a failed COPY be rolled back without ending the transaction that SendBatch
  // began.
  if (!conn.Exec("SAVEPOINT korvalis_batch")) return false;
  if (conn.CopyIn("COPY korvalis_samples (serial, channel, time, revision, raw, value)"
                  " FROM STDIN",
                  rows))
    return true;
  // Any other failure (a lost connection, a cancel) fails the batch.
  if (conn.ErrorState() != "23505") return false;
  // Only the duplicate-key state takes this path. The staging table is created once per session
  // and emptied at each commit, and the insert from it skips rows already present.
  return conn.Exec("ROLLBACK TO SAVEPOINT korvalis_batch") &&
         conn.Exec(
             "CREATE TEMP TABLE IF NOT EXISTS korvalis_stage"
             " (LIKE korvalis_samples) ON COMMIT DELETE ROWS") &&
         conn.CopyIn("COPY korvalis_stage FROM STDIN", rows) &&
         conn.Exec(
             "INSERT INTO korvalis_samples SELECT * FROM korvalis_stage"
             " ON CONFLICT DO NOTHING");
}

bool SendBatch(TPgConn& conn, TFileProgress& p, TBatch& b) {
  // Builds array literals for unnest: segments 12 and 13, sent up to 4096 and 50000, give
  // "{12,13}" and "{4096,50000}".
  std::string segments = "{", sents = "{";
  for (const auto& [seg, n] : b.sent_to) {
    if (segments.size() > 1) segments += ',', sents += ',';
    AppendInt(segments, seg);
    AppendInt(sents, n);
  }
  segments += '}', sents += '}';
  // Rows and progress commit together. GREATEST keeps a segment's count from going back when an
  // older batch is sent again.
  const bool ok = conn.Exec("BEGIN") && InsertRows(conn, b.rows) &&
                  conn.ExecParams(
                      "INSERT INTO korvalis_sync (source, segment, sent)"
                      " SELECT $1, s, n FROM unnest($2::bigint[], $3::integer[]) AS u(s, n)"
                      " ON CONFLICT (source, segment) DO UPDATE"
                      " SET sent = GREATEST(korvalis_sync.sent, EXCLUDED.sent)",
                      {p.source.c_str(), segments.c_str(), sents.c_str()}) &&
                  conn.Exec("COMMIT");
  if (!ok) return false;
  // The in-memory progress moves only after COMMIT, so a failed batch leaves it where the database
  // has it.
  for (const auto& [seg, n] : b.sent_to) p.sent[seg] = std::max(p.sent[seg], n);
  p.last_ms = std::max(p.last_ms, b.last_ms);
  // Starts a fresh batch: rows, count, segment map and newest time are all reset.
  b = TBatch{};
  return true;
}

}  // namespace

int64_t SentSamples(const TFileProgress& progress) {
  int64_t n = 0;
  for (const auto& [segment, sent] : progress.sent) n += sent;
  return n;
}

int32_t HistoryChannelOffset(const std::string& path) {
  // For example, "a_discrete.rad" gives 100, so its channel 3 is stored as 103; any other name
  // gives 0.
  return path.ends_with("_discrete.rad") ? kDiscreteChannelBase : 0;
}

TSyncResult SyncArchiveFile(TPgConn& conn, const std::string& path, TFileProgress& p,
                            const TSyncOptions& options, std::string* error) {
  auto file_error = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return TSyncResult::kFileError;
  };
  // Rolls back any open transaction so that the connection can take the next command.
  auto db_error = [&] {
    if (error) *error = conn.Error();
    conn.Exec("ROLLBACK");
    return TSyncResult::kDbError;
  };
  int64_t size = 0, mtime = 0;
  if (!FileStamp(path, size, mtime)) return file_error("cannot be read");
  // Only a file fully sent, with progress loaded on this connection and an unchanged size and
  // change time, is skipped without opening it.
  if (p.complete && p.loaded && size == p.file_size && mtime == p.file_mtime_ns)
    return TSyncResult::kDone;

  TDB_inspect dbi(path);
  if (!dbi.FileReadable() || !dbi.Open_db())
    return file_error(std::string("not an archive that can be read: ") +
                      DbErrorText(dbi.errCode()));
  const TDatabaseInfo& info = dbi.Info();
  if (info.kind != T_ARCHIVE_DB) return file_error("not an archive");
  const std::string serial = options.serial.empty() ? info.serial : options.serial;
  if (serial.empty()) return file_error("no serial number");
  // The key includes the first sample time, so a file of the same name with other contents gets
  // its own progress.
  const std::string source = serial + "/" + std::filesystem::path(path).filename().string() + "/" +
                             std::to_string(info.first_ms);
  // Progress for another source is dropped, and the next line loads this source's progress from
  // the database.
  if (source != p.source) {
    p = TFileProgress{};
    p.source = source;
  }
  if (!p.loaded && !LoadProgress(conn, p)) return db_error();
  const int32_t channel_offset = HistoryChannelOffset(path);
  if (!SendDescriptions(conn, serial, info, channel_offset)) return db_error();

  // Keyed by the file's own channel numbers, before the discrete offset is added.
  std::map<std::pair<int32_t, int32_t>, int> decimals;  // (channel, revision) -> places
  for (const TChannelInfo& ch : info.channels)
    for (const TChannelRevisionInfo& rev : ch.revisions)
      decimals[{ch.chan_id, rev.rev_id}] = ClampPointPos(rev.decimals);

  sqlite3* db = dbi.handle();
  const std::string select = SegmentSelect(db);
  TSqliteStmt stmt;
  if (select.empty() ||
      sqlite3_prepare_v2(db, (select + "ORDER BY Id").c_str(), -1, &stmt.st, nullptr) != SQLITE_OK)
    return file_error(std::string("segments cannot be read: ") + sqlite3_errmsg(db));

  TBatch batch;
  TRowWriter rows(serial);
  int64_t total = 0;
  std::string unreadable;  // the first segment skipped, and why
  std::vector<int32_t> buf(4096);
  int rc;
  TIdOrder order;
  while ((rc = sqlite3_step(stmt.st)) == SQLITE_ROW) {
    TSegmentRow row;
    if (!ReadSegmentRow(stmt.st, row)) return file_error("bad segment row");
    // Each row's Id (column 0) goes through TIdOrder::MovesOn; a rejected Id ends the pass with
    // TIdOrder's error text.
    if (!order.MovesOn(sqlite3_column_int64(stmt.st, 0)))
      return file_error(TIdOrder::Error(sqlite3_column_int64(stmt.st, 0)));
    TBlob blob;
    int32_t count = 0;
    // Segments without timed samples add nothing, but the order check above still saw them.
    if (!row.timed_samples()) continue;
    if (!OpenSegmentBlob(db, row, blob.b, count)) {
      // One damaged segment must not hold back the rest of the file: it is skipped, and the
      // file stays incomplete (read again each pass) so that the error keeps being reported.
      if (unreadable.empty())
        unreadable = "the samples of segment " + std::to_string(row.id) +
                     " cannot be read: " + sqlite3_errmsg(db);
      continue;
    }
    total += count;
    int32_t next = 0;
    // Resumes after the samples already sent, capped at the segment's count in case it now holds
    // fewer.
    if (auto it = p.sent.find(row.id); it != p.sent.end()) next = std::min(it->second, count);
    const auto dec = decimals.find({row.chan_id, row.rev_id});
    const int pp = dec == decimals.end() ? 0 : dec->second;
    while (next < count) {
      // For example, with batch_samples 50000, 48000 samples queued and 10000 left in the segment,
      // n = min(10000, 4096, 2000) = 2000, which fills the batch.
      const int32_t n = std::min<int32_t>(
          {count - next, static_cast<int32_t>(buf.size()), options.batch_samples - batch.count});
      if (!ReadBlobSamples(blob.b, next, n, buf.data()))
        return file_error(std::string("samples cannot be read: ") + sqlite3_errmsg(db));
      for (int32_t k = 0; k < n; ++k) {
        // Sample k of this read lies (next + k) periods after the segment's start.
        const int64_t ms = row.start_ms() + int64_t{next + k} * row.period;
        rows.Append(batch.rows, row.chan_id + channel_offset, ms, row.rev_id, buf[k], pp);
        batch.last_ms = std::max(batch.last_ms, ms);
      }
      next += n;
      batch.count += n;
      batch.sent_to[row.id] = next;
      if (batch.count >= options.batch_samples) {
        // The stop is checked only when a batch is full. Its unsent rows are read again next pass,
        // because progress has not moved.
        if (options.stop && options.stop->load()) return TSyncResult::kStopped;
        if (!SendBatch(conn, p, batch)) return db_error();
      }
    }
  }
  if (rc != SQLITE_DONE)
    return file_error(std::string("segments cannot be read: ") + sqlite3_errmsg(db));
  if (batch.count > 0 && !SendBatch(conn, p, batch)) return db_error();
  // A skipped segment leaves complete false, so the next pass reads the file again after the rest
  // has been sent.
  if (!unreadable.empty()) return file_error(unreadable + "; the rest of the file was sent");
  p.samples_total = total;
  // If no batch was sent on any pass, last_ms is still unset, so the file's own last time fills
  // it.
  if (p.last_ms == INT64_MIN) p.last_ms = info.last_ms;
  p.complete = true;
  p.file_size = size;
  // A change within the same tick of the file system's clock leaves the change time as it was:
  // a file changed in the last seconds is read again next pass rather than trusted by its stamp.
  const int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  // For example, a change 1.5 s before now is under the 2 s limit and stores -1, so the stamp
  // check fails next pass and the file is read again.
  p.file_mtime_ns = now_ns - mtime < kSettledNs ? -1 : mtime;
  return TSyncResult::kDone;
}

}  // namespace history
