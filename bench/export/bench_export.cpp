// Archive CSV export speed (by channels and by groups) against the sqlite3 shell writing the
// same number of values from a plain table with "-csv", on the same machine in the same run.
// KORVALIS_BENCH_SAMPLES sets the number of samples (default 10 million).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "archive_db/fixture/archive_fixture.h"
#include "export/db_archive_exp.h"
#include "platform/SystemSettings.h"

namespace {

namespace fs = std::filesystem;

struct Data {
  std::string dir;
  std::string archive;
  std::string plain;  // a table of (time, value) rows for the sqlite3 shell
  int64_t samples = 0;
  bool ok = false;
};

// A value atoll cannot read gives 0 samples.
int64_t WantedSamples() {
  const char* env = std::getenv("KORVALIS_BENCH_SAMPLES");
  return env ? std::atoll(env) : 10'000'000;
}

// Rows hold consecutive seconds and values cycling from 0.0 to 9999.9, all in one transaction with
// journal and sync off; only the COMMIT result decides success.
bool WritePlainTable(const std::string& path, int64_t rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db,
               "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
               "CREATE TABLE vals (t INTEGER, v REAL); BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO vals VALUES (?, ?);", -1, &st, nullptr);
  for (int64_t i = 0; i < rows; ++i) {
    sqlite3_bind_int64(st, 1, 1704067200 + i);
    sqlite3_bind_double(st, 2, static_cast<double>(i % 100000) / 10.0);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  const bool ok = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

std::string g_scratch;  // removed at exit

// Built once, on first use: a private temp folder, the archive sized from the wanted samples, and
// a plain table with as many rows as the archive really holds. On any failure ok stays false and
// every benchmark skips.
const Data& Fixture() {
  static Data d = [] {
    Data x;
    std::string templ = (fs::temp_directory_path() / "korvalis-bench-export-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so templ then holds the folder's path.
    if (!mkdtemp(templ.data())) return x;
    x.dir = templ;
    x.archive = x.dir + "/bench.rad";
    // About 4.2 bytes per sample in the generated archives.
    fixture::GeneratedArchive info;
    std::string error;
    // 10 million wanted samples ask for an archive of 42 million bytes.
    if (!fixture::GenerateArchive(x.archive, WantedSamples() * 42 / 10, 8, 1704067200, {}, &info,
                                  &error)) {
      fprintf(stderr, "cannot generate the archive: %s\n", error.c_str());
      return x;
    }
    x.samples = info.samples;
    x.plain = x.dir + "/plain.db";
    x.ok = WritePlainTable(x.plain, x.samples);
    // A default-built SystemFormat is applied before any export runs.
    platform::SystemFormat f;
    platform::SetSystemFormat(f);
    return x;
  }();
  // Set on every call so that Cleanup finds the folder to remove at exit.
  g_scratch = d.dir;
  return d;
}

void RunExport(benchmark::State& state, TExpType kind) {
  const Data& d = Fixture();
  if (!d.ok) {
    state.SkipWithError("no fixture");
    return;
  }
  int64_t lines = 0;
  for (auto _ : state) {
    // The previous iteration's output is removed, so each export writes into an empty folder.
    fs::remove_all(d.dir + "/out");
    TDB_Archive_exp e(d.archive);
    e.SetOutputRoot(d.dir + "/out");
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Called from the export thread; this thread waits for it, then for WaitForEnd.
    e.onThreadDone = [&](TDB_export*) {
      std::lock_guard lock(m);
      done = true;
      cv.notify_all();
    };
    if (!e.Open_db()) {
      state.SkipWithError("cannot open the archive");
      return;
    }
    e.SetCsvTimeFormat(DATE_TIME_MSEC);
    e.SetExportType(kind);
    e.Start_exp_thread();
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    lock.unlock();
    e.WaitForEnd();
    if (e.errCode() != 0) state.SkipWithError(e.ErrorText().c_str());
    // Only the last iteration's line count is reported.
    lines = e.LinesWritten();
  }
  state.counters["samples"] = static_cast<double>(d.samples);
  state.counters["lines"] = static_cast<double>(lines);
  // Every sample is counted once per iteration and the total divided by the run's time.
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(d.samples) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_ArchiveExportByChannels(benchmark::State& state) { RunExport(state, ET_CSV_CHANNEL); }
void BM_ArchiveExportByGroups(benchmark::State& state) { RunExport(state, ET_CSV_GROUP); }

void BM_Sqlite3ShellCsv(benchmark::State& state) {
  const Data& d = Fixture();
  if (!d.ok) {
    state.SkipWithError("no fixture");
    return;
  }
  // The paths are put in single quotes for the shell.
  const std::string cmd =
      "sqlite3 -csv '" + d.plain + "' 'SELECT t, v FROM vals;' > '" + d.dir + "/shell.csv'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("sqlite3 failed");
      return;
    }
  }
  state.counters["samples"] = static_cast<double>(d.samples);
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(d.samples) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ArchiveExportByChannels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ArchiveExportByGroups)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sqlite3ShellCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Removes the scratch folder at exit.
struct Cleanup {
  // Runs at program exit, after the benchmarks; errors land in ec, so a failed removal never
  // throws.
  ~Cleanup() {
    std::error_code ec;
    if (!g_scratch.empty()) fs::remove_all(g_scratch, ec);
  }
} g_cleanup;

}  // namespace
