// The reply fields both links read, under each link's layout.
#include "devices/reply_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using devices::kRs485Layout;
using devices::kTcpLayout;

// Lays out an 8-byte header and then `data` bytes of 0x5A: byte 0 is 21, bytes 1..3 keep the fill,
// and bytes 4..7 hold `number` in host byte order.
std::vector<uint8_t> Packet(uint32_t number, std::size_t data) {
  std::vector<uint8_t> p(8 + data, 0x5A);
  p[0] = 21;
  std::memcpy(p.data() + 4, &number, 4);
  return p;
}

TEST(ReplyFields, ConfigPacketNumberKeepsTheBitsOfItsLink) {
  // Each case gives the raw 32-bit number and what each layout reads from it. For 0xFFFFFFFF the
  // TCP layout keeps only the low 16 bits (0xFFFF), while the RS-485 layout reads all 32 bits as
  // signed (-1).
  struct Case {
    uint32_t raw;
    int32_t tcp;
    int32_t rs485;
  } cases[] = {
      {1, 1, 1},
      {0x10001, 1, 0x10001},  // Ethernet loggers fill the high half: only 16 bits count there
      {0xFFFFFFFF, 0xFFFF, -1},
  };
  for (const Case& c : cases) {
    const auto p = Packet(c.raw, 3);
    int32_t n = 0;
    std::span<const uint8_t> data;
    ASSERT_TRUE(devices::DecodeConfigPacket(p, kTcpLayout, n, data));
    EXPECT_EQ(n, c.tcp) << c.raw;
    EXPECT_EQ(data.size(), 3u);
    ASSERT_TRUE(devices::DecodeConfigPacket(p, kRs485Layout, n, data));
    EXPECT_EQ(n, c.rs485) << c.raw;
  }
  // n starts at 7 so that a failed decode can be seen to leave it untouched.
  int32_t n = 7;
  std::span<const uint8_t> data;
  const std::vector<uint8_t> header_only(8, 0);
  EXPECT_TRUE(devices::DecodeConfigPacket(header_only, kTcpLayout, n, data));
  EXPECT_TRUE(data.empty());
  n = 7;
  // Seven bytes are one short of the header, so decoding fails.
  EXPECT_FALSE(devices::DecodeConfigPacket({header_only.data(), 7}, kTcpLayout, n, data));
  EXPECT_EQ(n, 7) << "a short packet leaves the number alone";
}

// Byte 0 is the reply code and the 30-character text follows it. The TCP layout reads 7 characters
// and the RS-485 layout reads 25.
TEST(ReplyFields, SerialFieldLengthOfEachLink) {
  std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  std::vector<uint8_t> p(1 + text.size(), 111);
  std::memcpy(p.data() + 1, text.data(), text.size());
  EXPECT_EQ(devices::DecodeSerial(p, kTcpLayout), "ABCDEFG");
  EXPECT_EQ(devices::DecodeSerial(p, kRs485Layout), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  // This zero lands on text index 3, so the TCP read stops at "ABC". A 3-byte span holds only the
  // code and "AB", so the RS-485 read is cut short by the packet's end.
  p[4] = 0;
  EXPECT_EQ(devices::DecodeSerial(p, kTcpLayout), "ABC");
  EXPECT_EQ(devices::DecodeSerial({p.data(), 3}, kRs485Layout), "AB");
}

}  // namespace
