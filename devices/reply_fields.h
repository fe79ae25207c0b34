#pragma once
// The fields of the replies both links read (values 11, configuration packet 21, serial 111),
// decoded in one place. The links lay them out alike but for a few places and lengths, which
// a TReplyLayout names.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "live/DeviceRecords.h"

namespace devices {

struct TReplyLayout {
  std::size_t input_bits;  // values reply: offset of the discrete-input bit field
  std::size_t serial_end;  // serial reply: the text lies in bytes 1 .. serial_end-1
  uint32_t packet_mask;    // configuration packet: the bits of its number that count
};

inline constexpr TReplyLayout kTcpLayout{396, 8, 0xFFFFu};
inline constexpr TReplyLayout kRs485Layout{424, 26, 0xFFFFFFFFu};

inline constexpr std::size_t kValuesOffset = 8;
inline constexpr std::size_t kRelayBitsOffset = 392;
inline constexpr std::size_t kConfigPacketHeader = 8;  // configuration data from offset 8

// Bytes a values reply needs to hold every field it is read for.
constexpr std::size_t ValuesReplySize(const TReplyLayout& layout) { return layout.input_bits + 2; }

// Copies the 48 values, relays and inputs into `block`; false (block untouched) when the
// reply is too short.
bool DecodeValues(std::span<const uint8_t> payload, const TReplyLayout& layout,
                  TDeviceValueBlock& block);

// A configuration packet's number and data; false when the packet is shorter than its header.
bool DecodeConfigPacket(std::span<const uint8_t> payload, const TReplyLayout& layout,
                        int32_t& number, std::span<const uint8_t>& data);

// The serial text, up to its first zero byte.
std::string DecodeSerial(std::span<const uint8_t> payload, const TReplyLayout& layout);

}  // namespace devices
