/*
 * Decodes one RS-485 reply payload by its first byte. A values reply is length-checked and then
 * decoded into the device. A configuration packet goes through ConfigPacket, which hands it to the
 * device's image receipt and turns the outcome into reply flags. A serial number goes to the probe
 * result, and also into the device when there is one.
 */
#include "devices/rs485_reply.h"

#include <string>
#include <string_view>

#include "devices/RSThreadParts.h"
#include "devices/protocol_codes.h"
#include "devices/reply_fields.h"
#include "logging/logger_unit.h"

namespace devices {

namespace {

constexpr std::string_view kRs485ReplyUnit = kRsUnit;

// Outcome to flags: COMPLETE applies the buffer and sets config_done and stored; INCOMPLETE sets
// config_done and config_broken; REPEAT and INVALID only log; STORED sets only stored.
void ConfigPacket(std::span<const uint8_t> payload, TDevRS485* dev, TRs485Reply& reply) {
  int32_t packet = 0;
  std::span<const uint8_t> data;
  if (!DecodeConfigPacket(payload, kRs485Layout, packet, data)) {
    LogWarning(kRs485ReplyUnit, "ReciveSetings", "configuration packet too short");
    reply.short_reply = true;
    return;
  }
  if (!dev) {
    reply.config_done = packet == 1;  // nobody to store it for: just free the line at the end
    return;
  }
  switch (dev->recive_config_packet(packet, data)) {
    case TConfigImage::CI_COMPLETE:
      reply.config_done = reply.stored = true;
      dev->apply_config_buff();
      LogInfo(kRs485ReplyUnit, "ReciveSetings", "Device settings were applied");
      break;
    case TConfigImage::CI_INCOMPLETE:
      // Applying it would give every channel behind the hole another channel's settings.
      reply.config_done = reply.config_broken = true;
      LogWarning(kRs485ReplyUnit, "ReciveSetings",
                 "configuration image incomplete (" + std::to_string(dev->FConfigImage.Size()) +
                     " bytes, packets missing), not applied");
      // Reset after the warning, so the logged size is that of the broken image.
      dev->reset_config_receipt();
      break;
    case TConfigImage::CI_REPEAT:
      LogWarning(kRs485ReplyUnit, "ReciveSetings",
                 "configuration packet " + std::to_string(packet) + " repeated, dropped");
      break;
    case TConfigImage::CI_INVALID:
      LogWarning(kRs485ReplyUnit, "ReciveSetings",
                 "configuration packet number " + std::to_string(packet) + " invalid, dropped");
      break;
    case TConfigImage::CI_STORED:
      reply.stored = true;
      break;
  }
}

}  // namespace

TRs485Reply DecodeRs485Reply(std::span<const uint8_t> payload, TDevRS485* dev,
                             TDeviceInf& probe_inf) {
  TRs485Reply reply;
  // An empty payload yields a result with every field at its default, code 0.
  if (payload.empty()) return reply;
  reply.code = payload[0];
  switch (reply.code) {
    case kRepValues:
      // A short reply is flagged and not decoded; a long enough one with no device is neither
      // stored nor flagged.
      if (payload.size() < ValuesReplySize(kRs485Layout)) {
        LogWarning(kRs485ReplyUnit, "ReciveValues",
                   "values reply too short: " + std::to_string(payload.size()));
        reply.short_reply = true;
      } else if (dev) {
        reply.stored = DecodeValues(payload, kRs485Layout, *dev);
      }
      break;
    case kRepConfigPacket:
      ConfigPacket(payload, dev, reply);
      break;
    case kRepSerial: {
      const std::string serial = DecodeSerial(payload, kRs485Layout);
      // Written to the probe result even without a device, and stored is set in both cases.
      probe_inf.Serial.assign(serial);
      if (dev) {
        dev->FSerial = serial;
        dev->FDeviceInf.Serial.assign(serial);
      }
      reply.stored = true;
      break;
    }
    default:
      break;  // download replies and unknown codes are not handled here
  }
  return reply;
}

}  // namespace devices
