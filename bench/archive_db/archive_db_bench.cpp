// Archive file layer and line engine figures. Archives are generated into /tmp on first use
// (scrambled, 8 channels of 1000/500/200/2000 ms) and kept there for later runs; set
// KORVALIS_BENCH_NO_1G=1 to leave out the 1 GB file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "archive_db/db_function.h"
#include "archive_db/db_view_data.h"
#include "archive_db/fixture/archive_fixture.h"

namespace {

constexpr int32_t kStart = 1577836800;

struct Archive {
  std::string path;
  fixture::GeneratedArchive info;
};

const Archive& GetArchive(int64_t mb) {
  static std::map<int64_t, Archive> made;
  auto it = made.find(mb);
  if (it != made.end()) return it->second;
  Archive a;
  a.path = "/tmp/korvalis-bench-" + std::to_string(mb) + "M.rad";
  {
    // A file left by an earlier run is used again when it opens.
    TDB_View old(a.path);
    if (old.Open_db()) {
      a.info.first_sec = old.Time_Interval().time_from;
      a.info.last_sec = old.Time_Interval().time_to;
      return made.emplace(mb, a).first->second;
    }
  }
  fixture::WriteOptions options;
  options.scrambled = true;
  std::string error;
  if (!fixture::GenerateArchive(a.path, mb << 20, 8, kStart, options, &a.info, &error)) {
    std::fprintf(stderr, "cannot generate %s: %s\n", a.path.c_str(), error.c_str());
    std::exit(1);
  }
  return made.emplace(mb, a).first->second;
}

int64_t Largest() { return std::getenv("KORVALIS_BENCH_NO_1G") ? 100 : 1024; }

// Open: read-only view, kind, time bounds and channels.
void BM_Open(benchmark::State& state) {
  const Archive& a = GetArchive(state.range(0));
  for (auto _ : state) {
    TDB_View view(a.path);
    if (!view.Open_db()) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(view.Time_Interval());
  }
  struct stat st {};
  ::stat(a.path.c_str(), &st);
  state.counters["file_MB"] = static_cast<double>(st.st_size) / (1 << 20);
}
BENCHMARK(BM_Open)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

// Screen cache of 10000 lines from the middle of the largest archive.
void BM_ScreenCache(benchmark::State& state) {
  const Archive& a = GetArchive(Largest());
  TDB_View view(a.path);
  if (!view.Open_db()) return state.SkipWithError("open failed");
  int32_t channels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int n = static_cast<int>(state.range(0));
  view.SetTaskChannels(channels, n);
  view.ExecuteTask().rec_limit = 10000;
  int32_t middle = a.info.first_sec + (a.info.last_sec - a.info.first_sec) / 2;
  view.SetgStart_time({middle, 0});
  for (auto _ : state) {
    if (!view.UpdateViewCash() || view.ViewCash().rec_count != 10000)
      state.SkipWithError("build failed");
  }
  state.counters["lines"] = view.ViewCash().rec_count;
}
BENCHMARK(BM_ScreenCache)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// Samples per second through the engine: print data of channel 3 (200 ms) over 6 hours.
void BM_EngineSamples(benchmark::State& state) {
  const Archive& a = GetArchive(100);
  TDB_View view(a.path);
  if (!view.Open_db()) return state.SkipWithError("open failed");
  int32_t channel = 3;
  view.SetTaskChannels(&channel, 1);
  view.ExecuteTask().rec_limit = 10000;
  int64_t samples = 0;
  for (auto _ : state) {
    view.SetUserInterval({a.info.first_sec, a.info.first_sec + 6 * 3600 - 1});
    if (!view.RequestNewCash()) return state.SkipWithError("print failed");
    samples += view.PrintCash().rec_count;
    while (!view.PrintFinished() && view.UpdatePrintCash()) samples += view.PrintCash().rec_count;
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineSamples)->Unit(benchmark::kMillisecond);

// The same blobs read whole with plain SQLite: the ceiling for the engine.
void BM_PlainBlobSamples(benchmark::State& state) {
  const Archive& a = GetArchive(100);
  sqlite3* db = nullptr;
  if (!db_open(a.path, db)) return state.SkipWithError("open failed");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      db, "SELECT Segment_data FROM a1 WHERE Chan_id = 3 AND Create_Sec_time < ? ORDER BY Id;", -1,
      &st, nullptr);
  int64_t samples = 0;
  for (auto _ : state) {
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, a.info.first_sec + 6 * 3600);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const void* blob = sqlite3_column_blob(st, 0);
      benchmark::DoNotOptimize(blob);
      samples += sqlite3_column_bytes(st, 0) / 4;
    }
  }
  sqlite3_finalize(st);
  db_close(db);
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainBlobSamples)->Unit(benchmark::kMillisecond);

}  // namespace
