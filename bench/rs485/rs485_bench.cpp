// Frame assembly speed for value replies, and one poll's round trip (request, reply, event)
// through the RS-485 link over a pseudo-terminal line of the logger simulator.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "devices/RSThread.h"
#include "devices/rs485_frame.h"
#include "tools/sim/LoggerModel.h"
#include "tools/sim/Rs485Line.h"

namespace {

// Value replies arrive in driver-sized pieces of 64 bytes.
void BM_AssembleValueReplies(benchmark::State& state) {
  sim::LoggerOptions options;
  options.flavor = sim::LinkFlavor::Rs485;
  sim::LoggerModel model(options);
  const uint8_t request[] = {10};
  std::vector<uint8_t> stream;
  for (int i = 0; i < 16; ++i) {
    auto frame = model.ReplyFrames(request);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  TRSFrameAssembler assembler;
  int64_t frames = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += 64) {
      assembler.Append({stream.data() + at, std::min<std::size_t>(64, stream.size() - at)});
      for (auto f = assembler.NextFrame(); !f.empty(); f = assembler.NextFrame()) {
        benchmark::DoNotOptimize(f.data());
        ++frames;
      }
    }
  }
  state.SetItemsProcessed(frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_AssembleValueReplies);

// One value request at a time, waiting for its event: the cost of a poll on the PC side
// (process CPU time per poll) and its latency over a pseudo-terminal at 115200 baud.
void BM_PollRoundTrip(benchmark::State& state) {
  sim::Rs485Line line;
  std::string error;
  if (!line.AddLogger(1, 7, {}, {}, error) || !line.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t replies = 0;
  TRS_Thread link(nullptr, 7, 0, {}, line.SlavePath());
  link.FGetNewValue = [&](TRS_Thread*) {
    {
      std::lock_guard lock(mutex);
      ++replies;
    }
    cv.notify_all();
  };
  const int slot = link.AddDevice(RSsettings{0, 1, 7, 1 << 30, 1});
  uint64_t expected = 1;
  for (auto _ : state) {
    {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return replies >= expected; });
    }
    ++expected;
    link.AddQueryToLine({1, static_cast<uint8_t>(slot), 1, 10, 7});
  }
  std::unique_lock lock(mutex);
  cv.wait(lock, [&] { return replies >= expected; });
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PollRoundTrip)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
