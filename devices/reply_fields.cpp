/*
 * Decodes the values, configuration packet and serial replies by fixed offsets into the payload,
 * with TReplyLayout supplying the places that differ between links.
 */
#include "devices/reply_fields.h"

#include <algorithm>
#include <cstring>

namespace devices {

bool DecodeValues(std::span<const uint8_t> payload, const TReplyLayout& layout,
                  TDeviceValueBlock& block) {
  // With the TCP layout a reply needs 396 + 2 = 398 bytes; a shorter one leaves the block
  // untouched.
  if (payload.size() < ValuesReplySize(layout)) return false;
  std::memcpy(block.gChanValue.data(), payload.data() + kValuesOffset,
              sizeof(double) * kChannelCount);
  UnpackBits(payload.subspan(kRelayBitsOffset, 4), block.gRelay);
  UnpackBits(payload.subspan(layout.input_bits, 2), block.gDigitalIn);
  return true;
}

bool DecodeConfigPacket(std::span<const uint8_t> payload, const TReplyLayout& layout,
                        int32_t& number, std::span<const uint8_t>& data) {
  if (payload.size() < kConfigPacketHeader) return false;
  uint32_t raw = 0;
  // The number is the four bytes at offset 4 in host byte order, masked; the TCP mask keeps the
  // low 16 bits.
  std::memcpy(&raw, payload.data() + 4, 4);
  number = static_cast<int32_t>(raw & layout.packet_mask);
  data = payload.subspan(kConfigPacketHeader);
  return true;
}

std::string DecodeSerial(std::span<const uint8_t> payload, const TReplyLayout& layout) {
  const std::size_t end = std::min(payload.size(), layout.serial_end);
  std::size_t len = 0;
  while (1 + len < end && payload[1 + len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(payload.data()) + 1, len);
}

}  // namespace devices
