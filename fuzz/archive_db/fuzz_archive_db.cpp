// Mutates a small valid archive or journal database and opens it through the file layer:
// kind recognition, bounds, channels, screen cache, print data and journal texts must fail
// cleanly on any damage. How an input damages the file: fuzz/damaged_file/DamagedFile.h.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "archive_db/db_function.h"
#include "archive_db/db_inspect.h"
#include "archive_db/db_view_data.h"
#include "archive_db/event_msg_builder.h"
#include "fuzz/damaged_file/DamagedFile.h"

namespace {

const fuzz_files::TDamagedFiles* g_files = nullptr;

void Exercise(const std::string& path) {
  {
    TDB_inspect dbi(path);
    dbi.Open_db();
  }
  TDB_View view(path);
  if (view.Open_db()) {
    const auto& all = view.Channels();
    int32_t channels[8];
    int n = 0;
    for (int i = 0; i < all.channels_count && n < 8; ++i) channels[n++] = all.ch_id[i];
    if (n > 0 && view.SetTaskChannels(channels, n)) {
      view.ExecuteTask().rec_limit = 50;
      const auto range = view.Time_Interval();
      // A damaged file may give any pair of bounds: the midpoint in 64 bits.
      const int64_t middle = (int64_t{range.time_from} + range.time_to) / 2;
      view.SetgStart_time({static_cast<int32_t>(middle), 0});
      view.UpdateViewCash();
      view.SetgStart_time({-1, -1});
      view.UpdateViewCash();
      view.SetUserInterval(range);
      if (view.RequestNewCash())
        for (int part = 0; part < 20 && !view.PrintFinished() && view.UpdatePrintCash(); ++part) {
        }
    }
    return;
  }
  sqlite3* db = nullptr;
  if (!db_open(path, db)) return;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT * FROM j1 LIMIT 200;", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      TJournalEvent e;
      if (!ReadJournalEventRow(st, e)) break;
      std::string text;
      build_event_msg(e, db, text);
    }
  }
  sqlite3_finalize(st);
  db_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_files = new fuzz_files::TDamagedFiles("fuzz-archive-db");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = g_files->Write(data, size);
  if (!path.empty()) Exercise(path);
  return 0;
}
