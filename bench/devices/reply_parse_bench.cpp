// Ethernet reply parsing: a value reply (one frame) and a configuration exchange (8 frames).
#include <benchmark/benchmark.h>

#include "devices/protocol_codes.h"
#include "devices/tcp_reply.h"
#include "tools/sim/LoggerModel.h"

namespace {

// Builds the simulator's reply stream to one request byte once, then times only its parsing with
// one parser reused across iterations; frames is the caller's count of frames in that stream.
void ParseExchange(benchmark::State& state, uint8_t request, int frames) {
  sim::LoggerModel model;
  const uint8_t ask[] = {request};
  const auto stream = model.ReplyFrames(ask);
  TDeviceValueBlock block;
  TTcpReplyParser parser(block);
  for (auto _ : state) {
    auto r = parser.Parse(stream);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * frames);  // frames per second
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}

void BM_ParseValuesReply(benchmark::State& state) { ParseExchange(state, devices::kReqValues, 1); }
void BM_ParseConfigExchange(benchmark::State& state) {
  ParseExchange(state, devices::kReqConfig, 8);
}
BENCHMARK(BM_ParseValuesReply);
BENCHMARK(BM_ParseConfigExchange);

}  // namespace
