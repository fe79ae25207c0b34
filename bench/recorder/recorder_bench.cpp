// Recording 16 loggers x 48 channels (with 32 relays and 12 inputs) polled every 100 ms, in
// real time: the recorder's CPU beside the floor of watching alone (the same polls pushed into
// the subscription map, as the workspace does), and its bytes on disk per sample beside a
// logger's own archive of the same channels.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "archive_db/fixture/archive_fixture.h"
#include "live/DevSubscribeMap.h"
#include "recorder/Recorder.h"

namespace {

constexpr int kLoggers = 16;
constexpr int kPeriodMs = 100;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

recorder::TLoggerDescription AllOn() {
  recorder::TLoggerDescription d;
  for (int c = 0; c < kChannelCount; ++c) {
    d.channels[c] = DefaultChannelSettings(static_cast<uint8_t>(c));
    d.channels[c].switch_on = 1;
    d.channels[c].point_pos = static_cast<uint8_t>(c % 3);
  }
  d.relay_count = kRelayCount;
  return d;
}

// Polls every logger each period for `seconds` of real time; `each` gets (logger, time, values).
template <typename F>
void PollFor(int seconds, F each) {
  TChannelsVal channels{};
  TRelayVal relays{};
  TDiInVal inputs{};
  auto next = std::chrono::steady_clock::now();
  for (int poll = 0; poll < seconds * 1000 / kPeriodMs; ++poll) {
    const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    for (int l = 0; l < kLoggers; ++l) {
      for (int c = 0; c < kChannelCount; ++c) channels[c] = std::sin(poll * 0.01 + c + l) * 500;
      relays[poll % kRelayCount] = !relays[poll % kRelayCount];
      each(l, now_ms, channels, relays, inputs);
    }
    next += std::chrono::milliseconds(kPeriodMs);
    std::this_thread::sleep_until(next);
  }
}

void BM_Record16x48Every100ms(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const std::string folder = std::filesystem::temp_directory_path() / "korvalis-recorder-bench";
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    // Watching alone: the polls pushed into the subscription map.
    TDevSubscribeMap map;
    double cpu = CpuSeconds();
    PollFor(seconds, [&](int l, int64_t, TChannelsVal& ch, TRelayVal& r, TDiInVal& in) {
      map.PushData(l + 1, TCommonPtrToVal{&ch, &r, &in});
    });
    const double watch_cpu = CpuSeconds() - cpu;

    recorder::TRecorderOptions options;
    options.folder = folder;
    recorder::TRecorder rec(options);
    rec.Start();
    std::vector<int> ids;
    for (int l = 0; l < kLoggers; ++l) {
      ids.push_back(rec.AddLogger(std::to_string(2000000 + l), kPeriodMs));
      rec.Describe(ids.back(), AllOn());
    }
    cpu = CpuSeconds();
    PollFor(seconds, [&](int l, int64_t t, TChannelsVal& ch, TRelayVal& r, TDiInVal& in) {
      map.PushData(l + 1, TCommonPtrToVal{&ch, &r, &in});
      rec.Push(ids[l], t, ch, r, in);
    });
    rec.Stop();
    const double record_cpu = CpuSeconds() - cpu;

    int64_t bytes = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file()) bytes += static_cast<int64_t>(e.file_size());
    const double samples = static_cast<double>(seconds) * 1000 / kPeriodMs * kLoggers *
                           (kChannelCount + kRelayCount + kDigitalInCount);
    state.counters["watch_cpu_pct"] = 100.0 * watch_cpu / seconds;
    state.counters["extra_cpu_pct"] = 100.0 * (record_cpu - watch_cpu) / seconds;
    state.counters["bytes_per_sample"] = static_cast<double>(bytes) / samples;
    state.counters["dropped"] = static_cast<double>(rec.Dropped());

    // A logger's own archive of 48 channels (one-hour segments).
    const std::string archive = folder + "/logger.rad";
    fixture::GeneratedArchive info;
    fixture::GenerateArchive(archive, 16 << 20, 48, 1577836800, {}, &info);
    state.counters["logger_archive_bytes_per_sample"] =
        static_cast<double>(std::filesystem::file_size(archive)) /
        static_cast<double>(info.samples);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Record16x48Every100ms)
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
