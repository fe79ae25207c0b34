#pragma once
// Frames of the loggers' own protocol: "****", three length digits, payload, "++++", two
// zero bytes. Building, request payloads and scanning a byte stream for frames.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devices/protocol_codes.h"

namespace tcp_frame {

inline constexpr std::size_t kStartSize = 4;
inline constexpr std::size_t kHeaderSize = 7;  // start marker and length digits
inline constexpr std::size_t kOverhead = 13;   // header, end marker, checksum field
inline constexpr std::size_t kMaxPayload = 999;
inline constexpr uint8_t kIdleState = devices::kNoRequest;

// Appends the frame around `payload` to `out`. False (nothing appended) when the payload is
// empty or longer than 999 bytes.
bool BuildFrame(std::span<const uint8_t> payload, std::vector<uint8_t>& out);

// The payload of request `code`; `packet_num` is used by 134 and 204. Codes 150 and 220
// take a parameter record and are not built here. False for a code the builder does not know.
bool BuildRequestPayload(uint8_t code, int32_t packet_num, std::vector<uint8_t>& out);

// Request frame for `code` (cleared first). False when there is no frame for the code.
bool BuildRequestFrame(uint8_t code, int32_t packet_num, std::vector<uint8_t>& out);

// Whether a reply with code `reply` answers request `request`: the reply code is the request
// code plus one, except for the file packet requests, answered by a packet, "not ready" or
// "complete". The frames carry no other tie between a request and its reply.
bool ReplyAnswers(int request, uint8_t reply);

// Payload length from the three digits after the start marker, -1 when they are not digits
// or the header does not begin with the start marker. `header` holds at least 7 bytes.
int HeaderLength(std::span<const uint8_t> header);

// Walks a stream of received bytes frame by frame: bytes before a start marker are passed
// over, a frame with a bad length or without its end marker is skipped by its 7 header bytes.
class TFrameScanner {
 public:
  explicit TFrameScanner(std::span<const uint8_t> stream) : stream_(stream) {}
  // The next good frame's payload; false at the end of the stream.
  bool Next(std::span<const uint8_t>& payload);
  // The stream held bytes without any start marker after the last frame.
  bool NoStartMarker() const { return no_marker_; }
  int Skipped() const { return skipped_; }

 private:
  std::span<const uint8_t> stream_;
  std::size_t pos_ = 0;
  bool no_marker_ = false;
  int skipped_ = 0;
};

}  // namespace tcp_frame
