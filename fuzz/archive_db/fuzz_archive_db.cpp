// Mutates a small valid archive or journal database and opens it through the file layer:
// kind recognition, bounds, channels, screen cache, print data and journal texts must fail
// cleanly on any damage. The input picks the base file (plain or scrambled archive, journal)
// and then patches bytes of its image: 3 bytes per patch (offset high, offset low, value),
// offsets spread over the whole image.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive_db/db_function.h"
#include "archive_db/db_inspect.h"
#include "archive_db/db_view_data.h"
#include "archive_db/event_msg_builder.h"
#include "archive_db/fixture/archive_fixture.h"

namespace {

constexpr int32_t kT0 = 1577836800;
std::vector<std::string> g_images;
std::string g_dir;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string BuildImage(int which) {
  std::string path = g_dir + "/seed.db";
  fixture::WriteOptions options;
  options.scrambled = which == 1;
  options.page_size = 1024;
  if (which == 2) {
    fixture::GenerateJournal(path, 30, kT0, options);
  } else {
    fixture::ArchiveContent content;
    content.revisions = {{1, 1, 0, "T1", "C", 0, 100, 0, 1},
                         {2, 1, 0, "P", "kPa", 0, 10, 0, 2},
                         {2, 2, 0, "P2", "", 0, 1, 0, 0}};
    std::vector<int32_t> a(40), b(90);
    for (int i = 0; i < 40; ++i) a[i] = i * 3;
    for (int i = 0; i < 90; ++i) b[i] = i % 7 == 0 ? kMissingSample : i;
    content.segments = {{1, 1, kT0, 0, kT0 + 40, 1000, a, {}, {}},
                        {2, 1, kT0, 500, kT0 + 45, 500, b, {}, {}},
                        {1, 1, kT0 + 60, 0, 0, 1000, a, {}, {}},
                        {2, 2, kT0 + 50, 0, 0, 200, b, {}, {}}};
    fixture::WriteArchive(path, content, options);
  }
  return ReadAll(path);
}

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
  char templ[] = "/tmp/fuzz-archive-db-XXXXXX";
  g_dir = mkdtemp(templ) ? templ : "/tmp";
  // The key in force is read from the settings folder; keep it the built-in one.
  setenv("KORVALIS_HOME", g_dir.c_str(), 1);
  for (int i = 0; i < 3; ++i) g_images.push_back(BuildImage(i));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string image = g_images[data[0] % g_images.size()];
  for (size_t i = 1; i + 2 < size; i += 3) {
    size_t offset = ((size_t{data[i]} << 8) | data[i + 1]) * image.size() / 65536;
    image[offset] = static_cast<char>(data[i + 2]);
  }
  // A trailing odd byte cuts the file: truncated images are part of the game.
  if ((size - 1) % 3 == 1) image.resize(image.size() * data[size - 1] / 256);
  std::string path = g_dir + "/input.rad";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
  }
  Exercise(path);
  return 0;
}
