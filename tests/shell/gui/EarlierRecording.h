#pragma once
// A recording made earlier, as the recorder leaves it: logger 777, channels 1..3 on, 50 polls
// 100 ms apart from 2020-01-01 00:00:00 with channel 1 = 0, 1, 2, ...; the file's day is the
// UTC day (records/777/rec_20200101_777_01.rad).
#include <gtest/gtest.h>

#include <string>

#include "recorder/Recorder.h"

namespace shell_test {

inline void RecordEarlier(const std::string& folder) {
  recorder::TRecorderOptions options;
  options.folder = folder;
  options.utc_offset_ms = [](int64_t) { return 0; };
  recorder::TRecorder r(options);
  ASSERT_TRUE(r.Start());
  const int id = r.AddLogger("777", 100);
  recorder::TLoggerDescription d;
  for (int c = 0; c < kChannelCount; ++c) {
    d.channels[c] = DefaultChannelSettings(static_cast<uint8_t>(c));
    d.channels[c].switch_on = c < 3;
  }
  r.Describe(id, d);
  TChannelsVal ch{};
  TRelayVal relays{};
  TDiInVal inputs{};
  for (int i = 0; i < 50; ++i) {
    ch[0] = i;
    r.Push(id, 1577836800000LL + i * 100, ch, relays, inputs);
  }
}

}  // namespace shell_test
