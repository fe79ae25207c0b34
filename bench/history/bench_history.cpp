// PostgreSQL ingest: samples per second sent by the archive sender (COPY batches into a
// staging table, then one INSERT ... ON CONFLICT) beside a plain INSERT per sample, in the
// same run, on a throw-away server (Unix socket, fsync off for both).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "PgTestServer.h"
#include "archive_db/fixture/archive_fixture.h"
#include "history/ArchiveSync.h"
#include "history/PgConn.h"
#include "history/PgSender.h"
#include "history/Schema.h"

namespace {

history_test::PgTestServer* Server() {
  std::string why;
  history_test::PgTestServer* s = history_test::PgTestServer::Get(&why);
  if (!s) std::fprintf(stderr, "no server: %s\n", why.c_str());
  return s;
}

// 8 channels x 25,000 samples.
const std::string& Archive() {
  static const std::string path = [] {
    const std::string p = "/tmp/korvalis-bench-history.rad";
    fixture::ArchiveContent c;
    for (int ch = 1; ch <= 8; ++ch) {
      c.revisions.push_back({ch, 1, 0, "K" + std::to_string(ch), "C", 0, 100, 0, 1});
      fixture::Segment s{ch, 1, 1765000000, 0, 1765025000, 1000, {}};
      for (int i = 0; i < 25000; ++i) s.samples.push_back(i * 7 + ch);
      c.segments.push_back(std::move(s));
    }
    fixture::WriteArchive(p, c, {});
    return p;
  }();
  return path;
}

void BM_CopyBatches(benchmark::State& state) {
  history_test::PgTestServer* server = Server();
  if (!server) return state.SkipWithError("no PostgreSQL server");
  int64_t samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string db = server->FreshDatabase("bench_copy");
    history::TPgConn conn;
    conn.Connect(db);
    history::EnsureSchema(conn);
    state.ResumeTiming();
    history::TFileProgress p;
    history::TSyncOptions o;
    o.batch_samples = static_cast<int>(state.range(0));
    std::string error;
    if (history::SyncArchiveFile(conn, Archive(), p, o, &error) != history::TSyncResult::kDone)
      return state.SkipWithError(error.c_str());
    samples += history::SentSamples(p);
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_CopyBatches)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// A file sent again without its progress: every row is there already, so each batch takes
// the staging table and ON CONFLICT after its direct COPY was refused.
void BM_CopyBatchesResend(benchmark::State& state) {
  history_test::PgTestServer* server = Server();
  if (!server) return state.SkipWithError("no PostgreSQL server");
  const std::string db = server->FreshDatabase("bench_resend");
  history::TPgConn conn;
  conn.Connect(db);
  history::EnsureSchema(conn);
  std::string error;
  history::TFileProgress first;
  history::SyncArchiveFile(conn, Archive(), first, {}, &error);
  int64_t samples = 0;
  for (auto _ : state) {
    history::TFileProgress p;
    conn.Exec("TRUNCATE korvalis_sync");
    if (history::SyncArchiveFile(conn, Archive(), p, {}, &error) != history::TSyncResult::kDone)
      return state.SkipWithError(error.c_str());
    samples += history::SentSamples(p);
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_CopyBatchesResend)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Catching up after a 60 s outage of 16 loggers x 48 channels polled every 100 ms: the
// recordings' 460,800 samples, from the sender's start on a reachable server to the end of
// its first complete pass (the reconnect itself waits at most retry_max_ms more).
void BM_CatchUpAfter60sOutage(benchmark::State& state) {
  history_test::PgTestServer* server = Server();
  if (!server) return state.SkipWithError("no PostgreSQL server");
  const std::string folder = "/tmp/korvalis-bench-history-records";
  std::filesystem::remove_all(folder);
  for (int logger = 0; logger < 16; ++logger) {
    const std::string dir = folder + "/" + std::to_string(1000000 + logger);
    std::filesystem::create_directories(dir);
    fixture::ArchiveContent c;
    for (int ch = 1; ch <= 48; ++ch) {
      c.revisions.push_back({ch, 1, 0, "K" + std::to_string(ch), "C", 0, 100, 0, 1});
      fixture::Segment s{ch, 1, 1765000000, 0, 0, 100, {}};
      for (int i = 0; i < 600; ++i) s.samples.push_back(i + ch);
      c.segments.push_back(std::move(s));
    }
    fixture::WriteOptions o;
    o.trailer = fixture::Trailer{"Korvalis", std::to_string(1000000 + logger)};
    fixture::WriteArchive(dir + "/day.rad", c, o);
  }
  for (auto _ : state) {
    state.PauseTiming();
    history::TPgSenderOptions o;
    o.conninfo = server->FreshDatabase("bench_catchup");
    history::TPgSender sender(o);
    sender.AddFolder(folder);
    state.ResumeTiming();
    sender.Start();
    if (!sender.WaitSynced(std::chrono::minutes(5))) return state.SkipWithError("not synced");
  }
  state.SetItemsProcessed(state.iterations() * 16 * 48 * 600);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CatchUpAfter60sOutage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor to beat: one parameterised INSERT per sample, autocommit off (one transaction).
void BM_InsertLoop(benchmark::State& state) {
  history_test::PgTestServer* server = Server();
  if (!server) return state.SkipWithError("no PostgreSQL server");
  const int n = 20000;
  int64_t samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string db = server->FreshDatabase("bench_insert");
    history::TPgConn conn;
    conn.Connect(db);
    history::EnsureSchema(conn);
    state.ResumeTiming();
    conn.Exec("BEGIN");
    for (int i = 0; i < n; ++i) {
      const std::string chan = std::to_string(1 + i % 8),
                        ms = std::to_string(1765000000000LL + (i / 8) * 1000),
                        raw = std::to_string(i), value = std::to_string(i / 10.0);
      conn.ExecParams(
          "INSERT INTO korvalis_samples (serial, channel, time, revision, raw, value) VALUES"
          " ($1, $2, timestamptz 'epoch' + $3::bigint * interval '1 ms', 1, $4, $5)"
          " ON CONFLICT DO NOTHING",
          {"1", chan.c_str(), ms.c_str(), raw.c_str(), value.c_str()});
    }
    conn.Exec("COMMIT");
    samples += n;
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_InsertLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
