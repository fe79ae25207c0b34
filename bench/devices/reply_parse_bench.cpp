// Ethernet reply parsing: value replies and a whole configuration exchange.
#include <benchmark/benchmark.h>

#include "devices/tcp_reply.h"
#include "tools/sim/LoggerModel.h"

namespace {

void BM_ParseValuesReply(benchmark::State& state) {
  sim::LoggerModel model;
  const uint8_t ask[] = {10};
  const auto stream = model.ReplyFrames(ask);
  TDeviceValueBlock block;
  TTcpReplyParser parser(block);
  for (auto _ : state) {
    auto r = parser.Parse(stream);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());  // frames
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_ParseValuesReply);

void BM_ParseConfigExchange(benchmark::State& state) {
  sim::LoggerModel model;
  const uint8_t ask[] = {20};
  const auto stream = model.ReplyFrames(ask);
  TDeviceValueBlock block;
  TTcpReplyParser parser(block);
  for (auto _ : state) {
    auto r = parser.Parse(stream);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 8);  // 8 frames per exchange
}
BENCHMARK(BM_ParseConfigExchange);

}  // namespace
