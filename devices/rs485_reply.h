#pragma once
// Reply handling of the RS-485 link without the link: decodes one reply frame (values,
// configuration packet, serial number) into the logger it answers for.
#include <cstdint>
#include <span>

#include "devices/reg_device.h"
#include "live/DeviceRecords.h"

namespace devices {

// What one reply brought.
struct TRs485Reply {
  uint8_t code = 0;
  bool stored = false;         // values or serial number stored, or a packet kept
  bool short_reply = false;    // too short to hold its fields: ignored
  bool config_done = false;    // the packet numbered 1 closed the image (applied or not)
  bool config_broken = false;  // that image had packets missing and was not applied
};

// Decodes `payload` (code first) for `dev`, the logger of the command in flight (nullptr when
// its slot holds none: a configuration image then only ends, nothing is stored). A serial
// number also goes to `probe_inf`, the link's probe result. Other codes are left alone.
TRs485Reply DecodeRs485Reply(std::span<const uint8_t> payload, TDevRS485* dev,
                             TDeviceInf& probe_inf);

}  // namespace devices
