#include "devices/tcp_reply.h"

#include <algorithm>
#include <cstring>

#include "devices/tcp_frame.h"
#include "logging/logger_unit.h"

TReplyParseResult TTcpReplyParser::Parse(std::span<const uint8_t> stream, int request) {
  TReplyParseResult result;
  tcp_frame::TFrameScanner scanner(stream);
  std::span<const uint8_t> payload;
  int skipped_before = 0;
  bool config_seen = false;
  while (scanner.Next(payload)) {
    const bool after_skip = scanner.Skipped() != skipped_before;
    skipped_before = scanner.Skipped();
    const uint8_t code = payload[0];
    if (request >= 0 && !tcp_frame::ReplyAnswers(request, code)) {
      ++result.foreign;  // sent unasked, or late for a request given up
      continue;
    }
    ++result.frames;
    result.last_code = code;
    switch (code) {
      case 11:
        if (payload.size() < kValuesReplySize) {
          ++result.short_replies;
          break;
        }
        std::memcpy(FBlock.gChanValue.data(), payload.data() + kValuesOffset,
                    sizeof(double) * kChannelCount);
        UnpackBits(payload.subspan(kRelayBitsOffset, 4), FBlock.gRelay);
        UnpackBits(payload.subspan(kInputBitsOffset, 2), FBlock.gDigitalIn);
        result.values = true;
        break;
      case 21:
        config_seen = true;
        ConfigPacket(payload, after_skip, result);
        break;
      case 51:
        if (payload.size() < 2) {
          ++result.short_replies;
          break;
        }
        // A logger has at most kRelayCount relays; a larger count is not believed.
        FCountDiscreteOut = std::min<uint8_t>(payload[1], kRelayCount);
        result.relay_count = true;
        break;
      case 111: {
        const auto text = payload.subspan(1, payload.size() < 8 ? payload.size() - 1 : 7);
        std::size_t n = 0;
        while (n < text.size() && text[n] != 0) ++n;
        FSerial.assign(reinterpret_cast<const char*>(text.data()), n);
        result.serial = true;
        break;
      }
      default:
        break;  // download replies and unknown codes are not handled here
    }
  }
  if (config_seen && FImage.InProgress()) {
    // An exchange carries a whole image, down to packet 1; here the end of it was lost.
    LogWarning("TCPThread", "apply_config_buff",
               "Configuration packets were lost, settings were not applied");
    ResetConfigReceipt();
    result.config_dropped = true;
  }
  result.skipped = scanner.Skipped();
  result.no_start_marker = scanner.NoStartMarker();
  return result;
}

void TTcpReplyParser::ConfigPacket(std::span<const uint8_t> payload, bool after_skip,
                                   TReplyParseResult& result) {
  if (payload.size() < kConfigPacketHeader) {
    ++result.short_replies;
    return;
  }
  int32_t raw;
  std::memcpy(&raw, payload.data() + 4, 4);
  const int32_t n = raw & 0xFFFF;
  switch (FImage.Add(n, payload.subspan(kConfigPacketHeader), after_skip)) {
    case TConfigImage::CI_COMPLETE:
      FImage.ApplyTo(FBlock);
      LogInfo("TCPThread", "apply_config_buff", "Device settings were applied");
      FHasChannSett = true;
      result.config_applied = true;
      break;
    case TConfigImage::CI_INCOMPLETE:
      LogWarning("TCPThread", "apply_config_buff",
                 "Configuration packets were lost, settings were not applied");
      result.config_dropped = true;
      break;
    case TConfigImage::CI_REPEAT:
      LogWarning("TCPThread", "apply_config_buff",
                 "Configuration packet " + std::to_string(n) + " repeated, dropped");
      break;
    default:
      break;
  }
}
