// Feeds the RS-485 frame assembler arbitrary bytes in pieces whose sizes the input chooses:
// it must never read or write outside its buffers, hand over an empty or oversized payload,
// or keep more than its buffer size. Every frame it hands over goes through the reply
// decoder, alternately for a logger and for an empty slot, keeping the logger's
// configuration receipt between frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/rs485_frame.h"
#include "devices/rs485_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TRSFrameAssembler assembler;
  static TDevRS485 dev(1, RSsettings{1, 1, 3, 1000, 1});
  TDeviceInf probe{};
  bool empty_slot = false;
  std::size_t at = 0;
  while (at < size) {
    // One byte picks the next piece's length (1..64), the way a serial driver hands over
    // whatever it has collected.
    std::size_t piece = 1 + data[at++] % 64;
    if (piece > size - at) piece = size - at;
    std::size_t taken = assembler.Append({data + at, piece});
    at += taken;
    for (auto frame = assembler.NextFrame(); !frame.empty(); frame = assembler.NextFrame()) {
      if (frame.size() > TRSFrameAssembler::kMaxPayload) std::abort();
      const devices::TRs485Reply reply =
          devices::DecodeRs485Reply(frame, empty_slot ? nullptr : &dev, probe);
      empty_slot = !empty_slot;
      if (reply.code != frame[0]) std::abort();
      if (reply.config_broken && !reply.config_done) std::abort();
      if (dev.FConfigImage.Size() > kConfigBufSize) std::abort();
      if (dev.FSerial.size() > 25) std::abort();
    }
    if (assembler.Buffered() > TRSFrameAssembler::kBufferSize) std::abort();
    // A full buffer always yields a frame or drops bytes: the next piece has room.
    if (taken == 0 && piece > 0 && assembler.FreeSpace() == 0) std::abort();
  }
  return 0;
}
