// Feeds the RS-485 frame assembler arbitrary bytes in pieces whose sizes the input chooses:
// it must never read or write outside its buffers, hand over an empty or oversized payload,
// or keep more than its buffer size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/rs485_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TRSFrameAssembler assembler;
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
      volatile uint8_t code = frame[0];
      volatile uint8_t last = frame[frame.size() - 1];
      (void)code;
      (void)last;
    }
    if (assembler.Buffered() > TRSFrameAssembler::kBufferSize) std::abort();
    // A full buffer always yields a frame or drops bytes: the next piece has room.
    if (taken == 0 && piece > 0 && assembler.FreeSpace() == 0) std::abort();
  }
  return 0;
}
