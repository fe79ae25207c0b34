/*
 * Passes each poll from a link thread to the recorder under one lock. A serial seen for the first
 * time gets a recorder id. A description is sent before the values whenever the serial is new, or
 * its relay count or the raw bytes of its channel settings differ from the last description sent.
 */
#include "recorder/LiveTap.h"

#include <chrono>
#include <cstring>

namespace recorder {

void TLiveTap::SetRecorder(TRecorder* recorder) {
  std::lock_guard lock(lock_);
  recorder_ = recorder;
  // Ids belong to the previous recorder, so every serial is registered and described again with
  // the new one.
  loggers_.clear();
  active_ = recorder != nullptr;
}

void TLiveTap::Values(const std::string& serial, int period_ms,
                      const std::array<TChannel_settings, kChannelCount>& settings, int relay_count,
                      const TCommonPtrToVal& values) {
  if (!values.channel_ptr || !values.relay_ptr || !values.di_in_ptr) return;
  const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  std::lock_guard lock(lock_);
  if (!recorder_) return;
  auto [it, added] = loggers_.try_emplace(serial);
  Logger& l = it->second;
  if (added) l.id = recorder_->AddLogger(serial, period_ms);
  const int relays = relay_count >= 0 ? relay_count : kRelayCount;
  if (added || l.described.relay_count != relays ||
      std::memcmp(l.described.channels.data(), settings.data(), sizeof settings) != 0) {
    l.described.channels = settings;
    l.described.relay_count = relays;
    recorder_->Describe(l.id, l.described);
  }
  recorder_->Push(l.id, now_ms, *values.channel_ptr, *values.relay_ptr, *values.di_in_ptr);
}

}  // namespace recorder
