/*
 * Builds, checks and scans frames of the loggers' protocol. BuildFrame writes the length as three
 * ASCII digits and a zero checksum field. BuildRequestFrame builds a payload with
 * BuildRequestPayload, then wraps it. HeaderLength reads the digits behind the start marker, and
 * TFrameScanner uses it with the end marker to walk a stream. It keeps its position, a
 * skipped-frame count and a no-marker flag between calls. ReplyAnswers pairs request and reply
 * codes.
 */
#include "devices/tcp_frame.h"

#include <algorithm>
#include <cstring>

namespace tcp_frame {

namespace {
constexpr uint8_t kStart[4] = {'*', '*', '*', '*'};
constexpr uint8_t kEnd[4] = {'+', '+', '+', '+'};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
}  // namespace

// Appends to `out` without clearing it. Length 42 gives the digits '0', '4', '2'.
bool BuildFrame(std::span<const uint8_t> payload, std::vector<uint8_t>& out) {
  if (payload.empty() || payload.size() > kMaxPayload) return false;
  const std::size_t len = payload.size();
  out.insert(out.end(), kStart, kStart + 4);
  out.push_back(static_cast<uint8_t>('0' + len / 100));
  out.push_back(static_cast<uint8_t>('0' + len / 10 % 10));
  out.push_back(static_cast<uint8_t>('0' + len % 10));
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), kEnd, kEnd + 4);
  out.push_back(0);
  out.push_back(0);
  return true;
}

bool ReplyAnswers(int request, uint8_t reply) {
  using namespace devices;
  switch (request) {
    case kReqArchivePackets:
      return reply == kRepArchivePacket || reply == kRepArchiveComplete ||
             reply == kRepArchiveNotReady;
    case kReqJournalPackets:
      return reply == kRepJournalPacket || reply == kRepJournalComplete ||
             reply == kRepJournalNotReady;
    default:
      // Any other request is answered only by the next code: 50 by 51.
      return reply == request + 1;
  }
}

bool BuildRequestPayload(uint8_t code, int32_t packet_num, std::vector<uint8_t>& out) {
  using namespace devices;
  out.clear();
  // A spare code is a one-byte payload holding just the code.
  if (std::find(kReqSpare.begin(), kReqSpare.end(), code) != kReqSpare.end()) {
    out.push_back(code);
    return true;
  }
  switch (code) {
    case kReqValues:
    case kReqConfig:
    case kReqDeviceInfo:
    case kReqSerial:
    case kReqJournalTimeAsk:
    case kReqJournalTimeFetch:
    case kReqJournalCancel:
    case kReqArchiveRangesAsk:
    case kReqArchiveRangesFetch:
    case kReqArchiveTimeAsk:
    case kReqArchiveTimeFetch:
    case kReqArchiveCancel:
      out.push_back(code);
      return true;
    case kReqJournalPackets:
    case kReqArchivePackets: {
      // Eight bytes: the code at 0, zeros at 1 to 3, the packet number at 4 to 7.
      out.assign(8, 0);
      out[0] = code;
      std::memcpy(out.data() + 4, &packet_num, 4);  // little-endian targets only
      return true;
    }
    default:
      return false;
  }
}

bool BuildRequestFrame(uint8_t code, int32_t packet_num, std::vector<uint8_t>& out) {
  // A request payload is at most 8 bytes: it is kept on the stack, so that a caller reusing
  // `out` for every exchange costs no allocation per poll.
  if (!BuildRequestPayload(code, packet_num, out)) return false;
  // The copy is needed because `out` is both the payload's source and the frame's destination, and
  // it is cleared in between.
  uint8_t payload[8];
  const std::size_t len = out.size();
  std::memcpy(payload, out.data(), len);
  out.clear();
  return BuildFrame({payload, len}, out);
}

int HeaderLength(std::span<const uint8_t> header) {
  // Returns 0 to 999; "000" gives 0, which the scanner and the assembler both reject.
  if (header.size() < kHeaderSize || !std::equal(kStart, kStart + 4, header.begin())) return -1;
  if (!IsDigit(header[4]) || !IsDigit(header[5]) || !IsDigit(header[6])) return -1;
  return (header[4] - '0') * 100 + (header[5] - '0') * 10 + (header[6] - '0');
}

bool TFrameScanner::Next(std::span<const uint8_t>& payload) {
  while (pos_ < stream_.size()) {
    auto rest = stream_.subspan(pos_);
    auto found = std::search(rest.begin(), rest.end(), kStart, kStart + 4);
    if (found == rest.end()) {
      no_marker_ = true;
      pos_ = stream_.size();
      return false;
    }
    pos_ += static_cast<std::size_t>(found - rest.begin());
    // A stray '*' right before a frame belongs to the noise, not to the marker.
    while (pos_ + kStartSize < stream_.size() && stream_[pos_ + kStartSize] == '*') ++pos_;
    rest = stream_.subspan(pos_);
    const int len = HeaderLength(rest);
    const std::size_t body_end = kHeaderSize + static_cast<std::size_t>(len < 0 ? 0 : len);
    // Only the end marker must be present; the two checksum bytes are not checked or required.
    if (len <= 0 || rest.size() < body_end + 4 ||
        !std::equal(kEnd, kEnd + 4, rest.begin() + static_cast<std::ptrdiff_t>(body_end))) {
      // A bad header at 10 makes the search resume at 17.
      pos_ += kHeaderSize;
      ++skipped_;
      continue;
    }
    payload = rest.subspan(kHeaderSize, static_cast<std::size_t>(len));
    // Skips header, payload, end marker and checksum: a 5-byte payload advances pos_ by 18. This
    // may pass the stream's end, which ends the loop.
    pos_ += static_cast<std::size_t>(len) + kOverhead;
    return true;
  }
  return false;
}

}  // namespace tcp_frame
