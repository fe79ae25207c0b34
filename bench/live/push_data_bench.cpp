// PushData for one device with every channel, relay and input subscribed.
#include <benchmark/benchmark.h>

#include <string>

#include "live/DevSubscribeMap.h"

namespace {

// The subscription text has one "1;kind;index|" entry per item, with kind 0 for channels, 1 for
// relays and 2 for inputs, so every item of device 1, the device PushData feeds below, is
// subscribed.
void BM_PushDataAllItems(benchmark::State& state) {
  platform::TimerService timers;
  TDevSubscribeMap map(timers);
  std::string text;
  for (int c = 0; c < kChannelCount; ++c) text += "1;0;" + std::to_string(c) + "|";
  for (int r = 0; r < kRelayCount; ++r) text += "1;1;" + std::to_string(r) + "|";
  for (int i = 0; i < kDigitalInCount; ++i) text += "1;2;" + std::to_string(i) + "|";
  // One slot for each subscribed item, filled by GetSubscribePtr.
  TCycleBuff* refs[kChannelCount + kRelayCount + kDigitalInCount];
  map.GetSubscribePtr(refs, text);
  TDeviceValueBlock block;
  double x = 0;
  for (auto _ : state) {
    // One channel and one relay change on each push, so every call carries new values.
    block.gChanValue[0] = (x += 1);
    block.gRelay[3] = !block.gRelay[3];
    map.PushData(1, block.Pointers());
  }
  // Each push counts as every subscribed item processed once.
  state.SetItemsProcessed(state.iterations() * (kChannelCount + kRelayCount + kDigitalInCount));
}
BENCHMARK(BM_PushDataAllItems);

}  // namespace
