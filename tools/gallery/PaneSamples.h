#pragma once
// Sample loggers for panes: a subscription map, one value block per logger, channel settings
// answered as the workspace would, and polls that push waves and relay patterns. Used by the
// gallery and the pane benchmark.
#include <array>
#include <cmath>
#include <string>

#include "live/DevSubscribeMap.h"
#include "widgets/ChildPanel.h"

namespace gallery {

class PaneFeed {
 public:
  static constexpr int kDevices = 4;

  // Makes the pane take its buffers from this feed and its channel settings from the samples.
  void Connect(TChildPanel& pane) {
    pane.onAskForSrcPtr = [this](TChildPanel*, std::span<TCycleBuff*> buffers,
                                 const std::string& text) { map.GetSubscribePtr(buffers, text); };
    pane.onAskChannelsSettings = [](TChildPanel* p) {
      static const char* const kNames[] = {"Температура", "Давление", "Расход", "Уровень"};
      static const char* const kUnits[] = {"°C", "кПа", "м3/ч", "м"};
      for (TChanInf& c : p->Channels()) {
        const int k = c.ChanID % 4;
        c.ChanSettings = DefaultChannelSettings(static_cast<uint8_t>(c.ChanID));
        c.ChanSettings.name_of_channel.assign_utf8(std::string(kNames[k]) + " " +
                                                   std::to_string(c.ChanID + 1));
        c.ChanSettings.unit_of_measure.assign_utf8(kUnits[k]);
        c.ChanSettings.scale_min = 0;
        c.ChanSettings.scale_max = k == 1 ? 1000 : 100;
        c.ChanSettings.point_pos = 1;
        c.ChanSettings.count_of_bits = 5;
      }
    };
  }

  // Poll n of every logger: one new value for every subscribed item.
  void Poll(int n) {
    for (int d = 0; d < kDevices; ++d) {
      Block& b = blocks_[static_cast<std::size_t>(d)];
      for (int i = 0; i < kChannelCount; ++i) {
        const double wave = 50 + 35 * std::sin((n + 37.0 * i + 11.0 * d) / (40.0 + 9 * (i % 8))) +
                            6 * std::sin(n / 7.0);
        b.channels[static_cast<std::size_t>(i)] = (i % 4 == 1) ? wave * 10 : wave;
      }
      for (int i = 0; i < kRelayCount; ++i)
        b.relays[static_cast<std::size_t>(i)] = ((n / (23 + 11 * i)) % 2) != 0;
      for (int i = 0; i < kDigitalInCount; ++i)
        b.inputs[static_cast<std::size_t>(i)] = ((n / (31 + 7 * i)) % 2) != 0;
      map.PushData(d + 1, TCommonPtrToVal{&b.channels, &b.relays, &b.inputs});
    }
  }

  TDevSubscribeMap map;

 private:
  struct Block {
    TChannelsVal channels{};
    TRelayVal relays{};
    TDiInVal inputs{};
  };
  std::array<Block, kDevices> blocks_{};
};

// "dev;0;first;-1;-1|..." for `count` analog channels from `first`, then relays and inputs.
inline std::string SampleSourceLine(int dev, int first, int count, int relays = 0, int inputs = 0) {
  std::string line;
  for (int i = 0; i < count; ++i)
    line += std::to_string(dev) + ";0;" + std::to_string(first + i) + ";-1;-1|";
  for (int i = 0; i < relays; ++i) line += std::to_string(dev) + ";1;" + std::to_string(i) + "|";
  for (int i = 0; i < inputs; ++i) line += std::to_string(dev) + ";2;" + std::to_string(i) + "|";
  return line;
}

}  // namespace gallery
