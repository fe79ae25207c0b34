// Download throughput: a whole archive file from the logger simulator, over loopback TCP (15
// packets per exchange) and over a pseudo-terminal line paced like a 115 200 baud line (8
// packets per request). Bytes are the compressed file's bytes; on RS-485 the counter
// "wire_share" is the throughput as a share of the line's 11 520 bytes per second.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "devices/RSThread.h"
#include "devices/TCPThread.h"
#include "tools/sim/Rs485Line.h"
#include "tools/sim/TcpLoggerServer.h"

namespace {

namespace fs = std::filesystem;

// Counters the link's callbacks change and the benchmark thread waits on; every change goes
// through Note so that waiters wake.
struct Done {
  std::mutex m;
  std::condition_variable cv;
  int files = 0, errors = 0;
  TArch_time_ranges ranges{};
  bool have_ranges = false;
  template <typename TLink>
  void Bind(TLink& link) {
    // The callbacks capture this, so they must not run once this Done is gone.
    link.FonReciveRanges = [this](TLink*, uint32_t, const TArch_time_ranges* r) {
      // Only the latest range list is kept; have_ranges stays true once set.
      Note([&] { ranges = *r, have_ranges = true; });
    };
    link.FonReciveFile = [this](TLink*, uint32_t) { Note([&] { ++files; }); };
    link.FonReciveError = [this](TLink*, uint32_t, TReciveErrorCod, std::string) {
      Note([&] { ++errors; });
    };
  }
  template <typename F>
  void Note(F f) {
    {
      std::lock_guard l(m);
      f();
    }
    // Notifies after the lock is released, so a woken waiter can take it at once.
    cv.notify_all();
  }
  template <typename P>
  bool Wait(P p) {
    std::unique_lock l(m);
    // Waits at most 600 s for the predicate; false on timeout, which the callers turn into a
    // skipped benchmark.
    return cv.wait_for(l, std::chrono::seconds(600), p);
  }
};

// Gives each benchmark an empty folder under the temp directory, removing whatever an earlier run
// left there.
std::string Folder(const char* name) {
  const fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// Asks for the whole first time range and channels 1 to 4; range_list must hold at least one
// entry.
TDownloadParams AllChannels(const TArch_time_ranges& r, const std::string& path) {
  TDownloadParams p;
  p.time_from = r.range_list[0].time_from;
  p.time_to = r.range_list[0].time_to;
  p.exp_ch.channels_count = 4;
  for (int i = 0; i < 4; ++i) p.exp_ch.ch_id[i] = static_cast<uint8_t>(i + 1);
  p.path = path;
  return p;
}

// Runs one download per iteration; the compressed file's size is the bytes processed.
template <typename TLink, typename Ask>
void Downloads(benchmark::State& state, TLink& link, Done& done, const std::string& folder,
               Ask ask_ranges) {
  // Ranges are asked once, before the timed loop; every iteration reuses them.
  ask_ranges();
  if (!done.Wait([&] { return done.have_ranges; })) {
    state.SkipWithError("no ranges");
    return;
  }
  int64_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    // A new name per iteration, temp_db_1, temp_db_2 and so on, so n is also the number of files
    // expected so far.
    const std::string tmp = folder + "/temp_db_" + std::to_string(++n);
    link.SetWorkExpParams(AllChannels(done.ranges, tmp));
    link.SendRequestOfData(cmd_ARCHIVE_DATA_START);
    // An iteration ends when files reaches n; any error, even one left from an earlier iteration,
    // stops the whole run.
    if (!done.Wait([&] { return done.files == n || done.errors > 0; }) || done.errors > 0) {
      state.SkipWithError("download failed");
      return;
    }
    // The finished file's size is what is added, so bytes processed are compressed bytes.
    bytes += static_cast<int64_t>(fs::file_size(tmp));
  }
  state.SetBytesProcessed(bytes);
}

void BM_DownloadTcp(benchmark::State& state) {
  const std::string folder = Folder("korvalis_dl_bench_tcp");
  auto downloads = std::make_shared<sim::LoggerDownloads>();
  sim::DownloadSetup setup;
  setup.folder = folder;
  setup.archive_bytes = 4'000'000;
  std::string error;
  if (!downloads->Prepare(setup, error)) return state.SkipWithError(error.c_str());
  sim::LoggerOptions logger;
  logger.downloads = downloads;
  sim::TcpLoggerServer server(logger);
  // Port 0 lets the server take a free port, read back through Port().
  if (!server.Start(0, error)) return state.SkipWithError(error.c_str());
  TTCPThread link(nullptr, server.Port(), "127.0.0.1");
  Done done;
  done.Bind(link);
  link.Start();
  Downloads(state, link, done, folder, [&] { link.SendRequestOfRange(cmd_ARCHIVE_TIME); });
}
BENCHMARK(BM_DownloadTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DownloadRs485At115200(benchmark::State& state) {
  const std::string folder = Folder("korvalis_dl_bench_rs485");
  auto downloads = std::make_shared<sim::LoggerDownloads>();
  sim::DownloadSetup setup;
  setup.folder = folder;
  setup.archive_bytes = 400'000;
  // The simulator sends kRsBurstPackets packets per request on this line.
  setup.burst = kRsBurstPackets;
  std::string error;
  if (!downloads->Prepare(setup, error)) return state.SkipWithError(error.c_str());
  sim::Rs485Line line;
  sim::LoggerOptions logger;
  logger.downloads = downloads;
  if (!line.AddLogger(1, 7, logger, {}, error) || !line.Start(error))
    return state.SkipWithError(error.c_str());
  // Pacing makes the pseudo-terminal deliver at the line's rate rather than at memory speed.
  line.SetWirePacing(true);
  TRS_Thread link(nullptr, 7, 0, {}, line.SlavePath());
  // Waits up to 10 s for the port to open before any request is sent.
  if (!link.WaitForPort(std::chrono::seconds(10))) return state.SkipWithError("port");
  const int slot = link.AddDevice(RSsettings{0, 1, 7, 0, 1});
  Done done;
  done.Bind(link);
  Downloads(state, link, done, folder, [&] { link.SendRequestOfRange(cmd_ARCHIVE_TIME, slot); });
  // The byte rate over 11 520 bytes per second: 5 760 bytes per second shows as 0.5.
  state.counters["wire_share"] = benchmark::Counter(
      static_cast<double>(state.bytes_processed()) / 11520.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DownloadRs485At115200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
