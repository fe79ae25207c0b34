/*
 * Parses one exchange's stream with TFrameScanner. Frames that do not answer the request are
 * passed over. Each good frame is sent by its code into the value block, the serial text, the
 * relay count or the configuration image. Counts and flags are collected in the result. FImage
 * persists across Parse calls, so an image can span exchanges. It is dropped only when this stream
 * carried configuration packets and still left the image unfinished.
 */
#include "devices/tcp_reply.h"

#include <algorithm>

#include "devices/protocol_codes.h"
#include "devices/tcp_frame.h"
#include "logging/logger_unit.h"

using namespace devices;

TReplyParseResult TTcpReplyParser::Parse(std::span<const uint8_t> stream, int request) {
  TReplyParseResult result;
  tcp_frame::TFrameScanner scanner(stream);
  std::span<const uint8_t> payload;
  int skipped_before = 0;
  bool config_seen = false;
  while (scanner.Next(payload)) {
    // Skipped grows only for damaged frames, so a change since the last good frame means one lay
    // right before this one.
    const bool after_skip = scanner.Skipped() != skipped_before;
    skipped_before = scanner.Skipped();
    // Safe: the scanner yields only payloads with a length above zero.
    const uint8_t code = payload[0];
    if (request >= 0 && !tcp_frame::ReplyAnswers(request, code)) {
      ++result.foreign;  // sent unasked, or late for a request given up
      continue;
    }
    ++result.frames;
    result.last_code = code;
    switch (code) {
      case kRepValues:
        if (!DecodeValues(payload, kTcpLayout, FBlock)) {
          ++result.short_replies;
          break;
        }
        result.values = true;
        break;
      case kRepConfigPacket:
        config_seen = true;
        ConfigPacket(payload, after_skip, result);
        break;
      case kRepDeviceInfo:
        if (payload.size() < 2) {
          ++result.short_replies;
          break;
        }
        // A logger has at most kRelayCount relays; a larger count is not believed.
        FCountDiscreteOut = std::min<uint8_t>(payload[1], kRelayCount);
        result.relay_count = true;
        break;
      case kRepSerial:
        FSerial = DecodeSerial(payload, kTcpLayout);
        result.serial = true;
        break;
      default:
        break;  // download replies and unknown codes are not handled here
    }
  }
  // A stream without configuration packets leaves an image in progress from an earlier call
  // untouched.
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
  int32_t n = 0;
  std::span<const uint8_t> data;
  if (!DecodeConfigPacket(payload, kTcpLayout, n, data)) {
    ++result.short_replies;
    return;
  }
  switch (FImage.Add(n, data, after_skip)) {
    case TConfigImage::CI_COMPLETE:
      FImage.ApplyTo(FBlock);
      LogInfo("TCPThread", "apply_config_buff", "Device settings were applied");
      // Stays true once set; ResetConfigReceipt clears only the image.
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
