#pragma once
// Sends what the history lacks of one archive file: its channel descriptions and the samples
// of every segment after what was already sent, in COPY batches. Each batch commits its
// samples and the file's per-segment progress together, so a batch lost with the connection
// is simply sent again; the samples table's key keeps a repeat from adding rows.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "history/PgConn.h"

namespace history {

struct TFileProgress {
  std::string source;               // serial/file name/first sample, key of korvalis_sync
  bool loaded = false;              // sent[] was read from the database for this connection
  std::map<int64_t, int32_t> sent;  // segment row id -> samples already in the database
  int64_t samples_total = 0;        // samples the file held at the last complete pass
  int64_t last_ms = INT64_MIN;      // newest sample time known to be in the database
  int64_t file_size = -1;           // size and change time at the last complete pass
  int64_t file_mtime_ns = -1;
  bool complete = false;  // the last pass sent everything the file held
};

struct TSyncOptions {
  int batch_samples = 50000;  // samples per COPY batch and transaction
  // Consulted between batches; a stop leaves the rest for the next pass.
  const std::atomic<bool>* stop = nullptr;
  // The logger's serial when the caller knows it (a download); else the file's own.
  std::string serial;
};

enum class TSyncResult {
  kDone,       // everything the file holds is in the database
  kStopped,    // stop was asked for between batches
  kFileError,  // the file cannot be read (now): the database is fine
  kDbError,    // the database failed: reconnect and try again later
};

// A recording keeps a logger's relays and inputs in a "_discrete.rad" file beside its analog
// channels, under the same serial and channel numbers 1..44: the history keeps them as
// channel kDiscreteChannelBase + n so they never take an analog channel's rows.
inline constexpr int32_t kDiscreteChannelBase = 100;
int32_t HistoryChannelOffset(const std::string& path);

// Samples of the file known to be in the database.
int64_t SentSamples(const TFileProgress& progress);

TSyncResult SyncArchiveFile(TPgConn& conn, const std::string& path, TFileProgress& progress,
                            const TSyncOptions& options, std::string* error);

}  // namespace history
