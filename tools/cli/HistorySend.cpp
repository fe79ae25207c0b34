/*
 * Sends one archive file to the PostgreSQL history on behalf of a CLI command. It connects with
 * `conninfo`, makes sure the tables exist, then syncs the file with the given serial and reports
 * the result on stderr. The result is an exit code: kExitFailure for any failure, kExitOk once the
 * sync is done.
 */
#include "tools/cli/HistorySend.h"

#include <cstdio>

#include "history/ArchiveSync.h"
#include "history/PgConn.h"
#include "history/Schema.h"
#include "tools/cli/CliCommand.h"

namespace cli {

int SendToHistory(const char* command, const std::string& conninfo, const std::string& file,
                  const std::string& serial) {
  history::TPgConn conn;
  // A failed connection and a failed schema setup share one message. Both show the masked conninfo
  // and the connection's own error text.
  if (!conn.Connect(conninfo) || !history::EnsureSchema(conn)) {
    std::fprintf(stderr, "korvalis-cli %s: history %s: %s\n", command,
                 history::MaskConninfo(conninfo).c_str(), conn.Error().c_str());
    return kExitFailure;
  }
  history::TFileProgress progress;
  history::TSyncOptions options;
  options.serial = serial;
  std::string error;
  // Any result other than kDone is a failure, and the sync fills `error` with its reason.
  const history::TSyncResult r = history::SyncArchiveFile(conn, file, progress, options, &error);
  if (r != history::TSyncResult::kDone) {
    std::fprintf(stderr, "korvalis-cli %s: sending to the history failed: %s\n", command,
                 error.c_str());
    return kExitFailure;
  }
  // The sample count comes from the progress object the sync filled in.
  std::fprintf(stderr, "korvalis-cli %s: %s: %lld samples in the history\n", command, file.c_str(),
               static_cast<long long>(history::SentSamples(progress)));
  return kExitOk;
}

}  // namespace cli
