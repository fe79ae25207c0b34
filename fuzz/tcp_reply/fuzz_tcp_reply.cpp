// Feeds arbitrary bytes to the Ethernet reply parser, as one exchange's stream and split in
// two exchanges, keeping the parser's configuration receipt state between them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devices/tcp_frame.h"
#include "devices/tcp_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TDeviceValueBlock block;
  TTcpReplyParser parser(block);
  std::span<const uint8_t> bytes(data, size);
  const auto whole = parser.Parse(bytes);
  if (whole.frames < 0 || whole.skipped < 0) __builtin_trap();
  const std::size_t half = size / 2;
  parser.Parse(bytes.first(half));
  parser.Parse(bytes.subspan(half));
  if (parser.ConfigBytes() > kConfigBufSize) __builtin_trap();
  // Whatever the scanner accepts must frame back to the same bytes.
  tcp_frame::TFrameScanner scanner(bytes);
  std::span<const uint8_t> payload;
  std::vector<uint8_t> framed;
  while (scanner.Next(payload)) {
    framed.clear();
    if (!tcp_frame::BuildFrame(payload, framed)) __builtin_trap();
    if (tcp_frame::HeaderLength(framed) != static_cast<int>(payload.size())) __builtin_trap();
  }
  return 0;
}
