/*
 * Provides the no-value NaN and its exact test, default channel settings, resets of the per-logger
 * value block, decoding of the configuration image into channel settings, and bit packing of relay
 * and input states.
 */
#include "live/DeviceRecords.h"

#include <bit>
#include <cstring>

#include "helpers/DeviceText.h"

namespace {
constexpr uint64_t kNoValueBits = 0xFFF8000000000000ULL;
// "пусто" in code page 1251.
constexpr char kEmptyName[] = "\xEF\xF3\xF1\xF2\xEE";
}  // namespace

double NoValueNaN() { return std::bit_cast<double>(kNoValueBits); }

// Compares bits, since NaN never equals itself under ==; any other NaN pattern gives false.
bool IsNoValueNaN(double v) { return std::bit_cast<uint64_t>(v) == kNoValueBits; }

TChannel_settings DefaultChannelSettings(uint8_t index) {
  TChannel_settings s{};
  s.chan_id = index;
  s.name_of_channel.assign(kEmptyName);
  s.unit_of_measure.assign("");
  s.switch_on = 1;
  s.scale_min = 0.0;
  s.scale_max = 100.0;
  s.count_of_bits = 3;
  s.point_pos = 0;
  return s;
}

void TDeviceValueBlock::ResetSettingsAndValues() {
  for (int i = 0; i < kChannelCount; ++i) {
    gChanSett[i] = DefaultChannelSettings(static_cast<uint8_t>(i));
    gChanValue[i] = NoValueNaN();
  }
}

void TDeviceValueBlock::Reset() {
  ResetSettingsAndValues();
  gDigitalIn.fill(false);
  gRelay.fill(false);
  config_buf.fill(0);
}

void TDeviceValueBlock::ApplyConfigBuffer() { apply_config_buff(config_buf, gChanSett); }

bool apply_config_buff(std::span<const uint8_t> image, std::span<TChannel_settings> settings) {
  const std::size_t needed = kConfigChannelRecordSize * kChannelCount;
  if (image.size() < needed || settings.size() < static_cast<std::size_t>(kChannelCount))
    return false;
  // Each channel has an 80-byte record at i * 80: id at 0, name at 1 and unit at 26 (25 bytes
  // each), switch at 51, scales at 56 and 64, digits at 72, point at 73. Example: channel 2's
  // record starts at 160, its scale_min at 216.
  for (int i = 0; i < kChannelCount; ++i) {
    const uint8_t* rec = image.data() + i * kConfigChannelRecordSize;
    TChannel_settings& s = settings[i];
    s.chan_id = rec[0];
    s.name_of_channel.assign(DecodeDeviceText(rec + 1, 25));
    s.unit_of_measure.assign(DecodeDeviceText(rec + 26, 25));
    s.switch_on = rec[51];
    std::memcpy(&s.scale_min, rec + 56, 8);
    std::memcpy(&s.scale_max, rec + 64, 8);
    s.count_of_bits = rec[72];
    s.point_pos = rec[73];
  }
  return true;
}

void UnpackBits(std::span<const uint8_t> bytes, std::span<bool> out) {
  // Example: i = 10 reads bit 2 of byte 1; bits past the given bytes read as false.
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::size_t byte = i / 8;
    out[i] = byte < bytes.size() && ((bytes[byte] >> (i % 8)) & 1) != 0;
  }
}

void PackBits(std::span<const bool> in, std::span<uint8_t> bytes) {
  // Cleared first, so only true values leave 1 bits; values past the bytes' capacity are dropped.
  std::memset(bytes.data(), 0, bytes.size());
  for (std::size_t i = 0; i < in.size() && i / 8 < bytes.size(); ++i)
    if (in[i]) bytes[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
}
