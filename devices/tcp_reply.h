#pragma once
// Reply handling of the Ethernet link without the link: decodes the frames of one exchange
// into a logger's value block, serial number, relay count and configuration image.
#include <cstdint>
#include <span>
#include <string>

#include "devices/ConfigImage.h"
#include "devices/reply_fields.h"
#include "live/DeviceRecords.h"

// A values reply on this link holds its fields up to the input bits.
inline constexpr std::size_t kValuesReplySize = devices::ValuesReplySize(devices::kTcpLayout);
using devices::kValuesOffset;

// What one exchange's stream brought, in the order the link reacts to it.
struct TReplyParseResult {
  uint8_t last_code = 0;       // code of the last good frame, 0 when none
  int frames = 0;              // good frames
  int skipped = 0;             // frames skipped for a bad length or missing end marker
  bool no_start_marker = false;
  bool values = false;         // a values reply was stored
  bool serial = false;         // a serial-number reply was stored
  bool relay_count = false;    // a device-information reply was stored
  bool config_applied = false;  // the configuration packet numbered 1 closed a whole image
  bool config_dropped = false;  // an image with packets missing was not applied
  int short_replies = 0;       // known replies too short to hold their fields (ignored)
  int foreign = 0;             // frames that do not answer the request (ignored)
};

class TTcpReplyParser {
 public:
  explicit TTcpReplyParser(TDeviceValueBlock& block) : FBlock(block) {}

  // `request`: the request the stream answers; frames that answer another one are passed over
  // (-1: every frame is taken).
  TReplyParseResult Parse(std::span<const uint8_t> stream, int request = -1);
  // Forgets a configuration image in progress.
  void ResetConfigReceipt() { FImage.Reset(); }
  // Bytes of the configuration image in progress.
  std::size_t ConfigBytes() const { return FImage.Size(); }

  uint8_t FCountDiscreteOut = 0; // relay count from reply 51
  std::string FSerial;           // serial text from reply 111
  bool FHasChannSett = false;

 private:
  // `after_skip`: a damaged frame came right before this packet in the stream.
  void ConfigPacket(std::span<const uint8_t> payload, bool after_skip, TReplyParseResult& result);

  TConfigImage FImage;

  TDeviceValueBlock& FBlock;
};
