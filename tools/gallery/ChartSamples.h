#pragma once
// Sample data for the trend widget: channel settings, ring buffers filled with waves, gaps and
// relay patterns, fed one poll at a time with a clock that advances by the poll period.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "live/CycleBuff.h"
#include "live/DeviceRecords.h"
#include "widgets/ChartBase.h"

namespace gallery {

class ChartSamples {
 public:
  static constexpr int kUnits = 1000;

  ChartSamples(int trends, int relays, int inputs) {
    for (int i = 0; i < trends; ++i) {
      TChanInf ch{};
      ch.DeviceID = 1;
      ch.ChanID = i;
      ch.ColorId = i;
      ch.LineWidth = i == 0 ? 2 : 1;
      ch.ChanSettings = DefaultChannelSettings(static_cast<uint8_t>(i));
      ch.ChanSettings.name_of_channel.assign_utf8(i % 2 ? "Давление" : "Температура");
      ch.ChanSettings.unit_of_measure.assign_utf8(i % 2 ? "кПа" : "°C");
      ch.ChanSettings.scale_min = 0;
      ch.ChanSettings.scale_max = 100;
      ch.ChanSettings.count_of_bits = 4;
      ch.ChanSettings.point_pos = 1;
      channels.push_back(ch);
    }
    for (int i = 0; i < relays; ++i) relay_inf.push_back({1, static_cast<int16_t>(i)});
    for (int i = 0; i < inputs; ++i) input_inf.push_back({1, static_cast<int16_t>(i)});
    for (int i = 0; i < trends; ++i) {
      channel_store.push_back(std::make_unique<std::array<double, kUnits>>());
      channel_buffers.push_back(
          std::make_unique<TCycleBuff>(channel_store.back()->data(), I_DOUBLE, kUnits * 8));
      source.chann_src_ptr[i] = channel_buffers.back().get();
    }
    for (int i = 0; i < relays + inputs && i < kMaxDiscretePens; ++i) {
      discrete_store.push_back(std::make_unique<std::array<uint8_t, kUnits>>());
      discrete_buffers.push_back(
          std::make_unique<TCycleBuff>(discrete_store.back()->data(), I_BYTE, kUnits));
      source.di_src_ptr[i] = discrete_buffers.back().get();
    }
  }

  // One poll: each trend gets a value of its wave (NaN inside `gap_from` … `gap_to` for
  // trend 0), each discrete pen a bit of its pattern.
  void Push(int n, int gap_from = -1, int gap_to = -1) {
    for (std::size_t i = 0; i < channel_buffers.size(); ++i) {
      double v = 50 + 35 * std::sin((n + 37.0 * i) / (40.0 + 9 * i)) + 6 * std::sin(n / 7.0);
      if (i == 0 && n >= gap_from && n < gap_to) v = std::nan("");
      channel_buffers[i]->push_data(&v);
    }
    for (std::size_t i = 0; i < discrete_buffers.size(); ++i) {
      uint8_t b = static_cast<uint8_t>(((n / (23 + 11 * static_cast<int>(i))) % 2));
      if (i == 2 && n % 300 > 270) b = 3;
      discrete_buffers[i]->push_data(&b);
    }
  }

  std::vector<TChanInf> channels;
  std::vector<TDigitalInf> relay_inf;
  std::vector<TDigitalInf> input_inf;
  TDataSourse source;

 private:
  std::vector<std::unique_ptr<std::array<double, kUnits>>> channel_store;
  std::vector<std::unique_ptr<std::array<uint8_t, kUnits>>> discrete_store;
  std::vector<std::unique_ptr<TCycleBuff>> channel_buffers;
  std::vector<std::unique_ptr<TCycleBuff>> discrete_buffers;
};

}  // namespace gallery
