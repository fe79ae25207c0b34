/*
 * Simulates one logger's answers. A configuration image is built from the seed, channel values are
 * computed from the count of value replies served, and serial, device-info and configuration
 * replies are shaped by the link flavor. Reply dispatches on the request's first byte and passes
 * every other code to the optional download server. ReplyFrames wraps each payload in a TCP frame.
 */
#include "tools/sim/LoggerModel.h"

#include <cmath>
#include <cstring>

#include "devices/protocol_codes.h"
#include "devices/tcp_frame.h"

namespace sim {

namespace {

constexpr const char* kNames[] = {"Температура", "Давление", "Расход", "Уровень",
                                  "Ток", "Напряжение", "Влажность", "Ёмкость №"};
constexpr const char* kUnits[] = {"°C", "кПа", "м3/ч", "мм", "мА", "В", "%", "л"};
// Offsets of the two digital-input bytes in a values reply, which the two links place differently.
constexpr std::size_t kEthInputsOffset = 396;
constexpr std::size_t kRs485InputsOffset = 424;

void PutDouble(std::vector<uint8_t>& out, std::size_t at, double v) {
  std::memcpy(out.data() + at, &v, sizeof v);
}

}  // namespace

// Names cycle through eight entries shifted by the seed, with the 1-based index appended. Seed 1
// and index 0 give kNames[1] followed by " 1"; index 8 with the same seed reuses that name with "
// 9".
std::string LoggerModel::ChannelName(uint32_t seed, int index) {
  return std::string(kNames[(index + seed) % 8]) + " " + std::to_string(index + 1);
}

std::string LoggerModel::ChannelUnit(uint32_t seed, int index) {
  return kUnits[(index + seed) % 8];
}

// Each channel record holds the index at byte 0, the name at 1, the unit at 26, a flag at 51, low
// and high scale as doubles at 56 and 64, and two small values at 72 and 73. Channel 3 gets flag
// 1, scale -3 to 130 and bytes 3 and 0; channels 6, 13, 20 and so on get flag 0.
std::array<uint8_t, kConfigBufSize> LoggerModel::BuildConfigImage(uint32_t seed) {
  std::array<uint8_t, kConfigBufSize> image{};
  for (int c = 0; c < kChannelCount; ++c) {
    uint8_t* rec = image.data() + c * kConfigChannelRecordSize;
    rec[0] = static_cast<uint8_t>(c);
    const std::string name = ChannelName(seed, c);
    const std::string unit = ChannelUnit(seed, c);
    // Texts fill at most 25 bytes; a 25-byte text has no terminating zero.
    std::memcpy(rec + 1, name.data(), std::min<std::size_t>(name.size(), 25));
    std::memcpy(rec + 26, unit.data(), std::min<std::size_t>(unit.size(), 25));
    rec[51] = (c % 7 == 6) ? 0 : 1;
    const double lo = c == 0 ? 0.0 : -static_cast<double>(c);
    const double hi = 100.0 + 10.0 * c;
    std::memcpy(rec + 56, &lo, 8);
    std::memcpy(rec + 64, &hi, 8);
    rec[72] = static_cast<uint8_t>(c % 4);
    rec[73] = static_cast<uint8_t>(c % 3);
  }
  // The bytes after the channel records get a seed-dependent pattern, so two seeds give images
  // that differ there too.
  for (std::size_t i = kConfigChannelRecordSize * kChannelCount; i < kConfigBufSize; ++i)
    image[i] = static_cast<uint8_t>(i * 7 + seed);
  return image;
}

LoggerModel::LoggerModel(LoggerOptions options)
    : options_(std::move(options)), config_(BuildConfigImage(options_.seed)) {
  // Packet data is clamped so that the 8-byte head plus the data fits in one frame; the image sent
  // never exceeds the buffer.
  if (options_.config_packet_data == 0) options_.config_packet_data = 512;
  if (options_.config_packet_data > tcp_frame::kMaxPayload - 8)
    options_.config_packet_data = tcp_frame::kMaxPayload - 8;
  if (options_.config_image_bytes > kConfigBufSize) options_.config_image_bytes = kConfigBufSize;
}

// Channel c follows pattern c % 4. With seed 1 at poll 5, channel 0 ramps to (5 + 0 + 1) % 100 =
// 6, and channel 2 reads -3 because (5 + 1) / 10 is even. Constant channels read NaN whenever poll
// + c is a multiple of 29. Relay r, only below relay_count, is on when bit r % 4 of poll + seed
// equals r % 2; every third input is on.
LoggerValues LoggerModel::ValuesAt(uint64_t poll) const {
  LoggerValues v;
  const double k = static_cast<double>(poll);
  const uint64_t phase = options_.seed;
  for (int c = 0; c < kChannelCount; ++c) {
    double x;
    switch (c % 4) {
      case 0: x = static_cast<double>((poll + c + phase) % 100); break;          // ramp
      case 1: x = 50.0 + 40.0 * std::sin(0.1 * k + c + phase); break;           // sine
      case 2: x = ((poll + phase) / 10 % 2) ? 10.0 * c : -1.5 * c; break;        // steps
      default: x = 0.25 * c + 0.001 * static_cast<double>(phase); break;         // constant
    }
    if (c % 4 == 3 && (poll + c) % 29 == 0) x = std::nan("");  // a lost reading now and then
    v.channels[c] = x;
  }
  for (int r = 0; r < kRelayCount; ++r)
    v.relays[r] = r < options_.relay_count && (((poll + phase) >> (r % 4)) & 1) == (r % 2u);
  for (int i = 0; i < kDigitalInCount; ++i)
    v.inputs[i] = ((poll + phase + i) % 3) == 0;
  return v;
}

std::vector<uint8_t> LoggerModel::ValuesReply() {
  const bool rs485 = options_.flavor == LinkFlavor::Rs485;
  const std::size_t inputs_at = rs485 ? kRs485InputsOffset : kEthInputsOffset;
  std::vector<uint8_t> out(inputs_at + 2, 0);
  out[0] = devices::kRepValues;
  // Post-increment: the first reply carries poll 0, as ValuesAt numbers them.
  const LoggerValues v = ValuesAt(polls_++);
  // Channel doubles start at offset 8; relays are packed into the four bytes at 392.
  for (int c = 0; c < kChannelCount; ++c) PutDouble(out, 8 + 8 * c, v.channels[c]);
  PackBits(v.relays, std::span<uint8_t>(out.data() + 392, 4));
  PackBits(v.inputs, std::span<uint8_t>(out.data() + inputs_at, 2));
  return out;
}

std::vector<uint8_t> LoggerModel::SerialReply() const {
  // The serial is truncated to the field, 25 bytes on RS-485 and 7 on Ethernet, and zero-padded.
  const std::size_t field = options_.flavor == LinkFlavor::Rs485 ? 25 : 7;
  std::vector<uint8_t> out(1 + field, 0);
  out[0] = devices::kRepSerial;
  std::memcpy(out.data() + 1, options_.serial.data(), std::min(field, options_.serial.size()));
  return out;
}

std::vector<uint8_t> LoggerModel::DeviceInfoReply() const {
  std::vector<uint8_t> out(8, 0);
  out[0] = devices::kRepDeviceInfo;
  out[1] = options_.relay_count;
  out[2] = kChannelCount;
  out[3] = kDigitalInCount;
  return out;
}

std::vector<std::vector<uint8_t>> LoggerModel::ConfigReplies() const {
  std::vector<std::vector<uint8_t>> out;
  const std::size_t step = options_.config_packet_data;
  const std::size_t total = options_.config_image_bytes;
  // 4096 bytes at 512 per packet give 8 packets, numbered 8 down to 1. With 1000 per packet there
  // are 5 packets, the last holding 96 bytes.
  const int32_t packets = static_cast<int32_t>((total + step - 1) / step);
  for (int32_t p = 0; p < packets; ++p) {
    const std::size_t from = static_cast<std::size_t>(p) * step;
    const std::size_t n = std::min(step, total - from);
    std::vector<uint8_t> payload(8 + n, 0);
    payload[0] = devices::kRepConfigPacket;
    const int32_t number = packets - p;  // numbered downwards, the last is 1
    std::memcpy(payload.data() + 4, &number, 4);
    std::memcpy(payload.data() + 8, config_.data() + from, n);
    out.push_back(std::move(payload));
  }
  return out;
}

std::vector<std::vector<uint8_t>> LoggerModel::Reply(std::span<const uint8_t> request) {
  if (request.empty()) return {};
  switch (request[0]) {
    case devices::kReqValues:
      return {ValuesReply()};
    case devices::kReqConfig:
      return ConfigReplies();
    case devices::kReqDeviceInfo:
      return {DeviceInfoReply()};
    case devices::kReqSerial:
      return {SerialReply()};
    default: {
      bool handled = false;
      // `handled` is not used here, since an unknown code yields an empty list either way.
      if (options_.downloads) return options_.downloads->Reply(request, handled);
      return {};
    }
  }
}

std::vector<uint8_t> LoggerModel::ReplyFrames(std::span<const uint8_t> request) {
  std::vector<uint8_t> out;
  // An empty reply list gives no bytes, which stands for silence.
  for (const auto& payload : Reply(request)) tcp_frame::BuildFrame(payload, out);
  return out;
}

}  // namespace sim
