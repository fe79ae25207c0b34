// Frames of the loggers' protocol and the Ethernet reply parser, driven without a socket.
#include "devices/tcp_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "devices/tcp_reply.h"
#include "platform/Cp1251.h"
#include "tools/sim/LoggerModel.h"

namespace {

// string_view is given an explicit length at the call sites that need it, so embedded zero bytes
// are copied too.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// BuildFrame appends to `out` (later tests chain several frames into one stream this way); an
// unexpected refusal here fails the calling test.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(tcp_frame::BuildFrame(payload, out));
  return out;
}

// The frame adds 13 bytes to the payload: "****", three decimal length digits, the payload, "++++"
// and two zeros, so payload {10} gives 14 bytes. Three digits cap the payload at 999, so sizes 0
// and 1000 are refused and leave `out` empty, and HeaderLength reads 999 back from the digits.
TEST(TcpFrame, BuildsTheWireLayout) {
  const auto frame = Frame({10});
  EXPECT_EQ(frame, Bytes(std::string_view("****001\x0a++++\0\0", 14)));
  std::vector<uint8_t> out;
  EXPECT_FALSE(tcp_frame::BuildFrame({}, out));
  EXPECT_FALSE(tcp_frame::BuildFrame(std::vector<uint8_t>(1000, 1), out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(tcp_frame::BuildFrame(std::vector<uint8_t>(999, 1), out));
  EXPECT_EQ(out.size(), 999u + 13);
  EXPECT_EQ(tcp_frame::HeaderLength(out), 999);
}

// Most known codes give a one-byte payload; 134 and 204 give 8 bytes: the code, three zero bytes,
// and the argument in little-endian order, so 0x01020304 becomes 4, 3, 2, 1. Unknown codes return
// false and leave the payload empty.
TEST(TcpFrame, RequestPayloads) {
  struct Case { uint8_t code; bool known; std::size_t size; };
  const Case cases[] = {{10, true, 1},  {20, true, 1},   {50, true, 1},  {110, true, 1},
                        {120, true, 1}, {134, true, 8},  {204, true, 8}, {11, false, 0},
                        {150, false, 0}, {220, false, 0}, {254, false, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> payload;
    EXPECT_EQ(tcp_frame::BuildRequestPayload(c.code, 0x01020304, payload), c.known) << int(c.code);
    EXPECT_EQ(payload.size(), c.size) << int(c.code);
  }
  std::vector<uint8_t> payload;
  ASSERT_TRUE(tcp_frame::BuildRequestPayload(204, 0x01020304, payload));
  EXPECT_EQ(payload, (std::vector<uint8_t>{204, 0, 0, 0, 4, 3, 2, 1}));
}

// The whole set of requests the builder frames, every other code refused.
TEST(TcpFrame, RequestPayloadOfEveryCode) {
  // Every one of the 256 codes is tried: exactly these 20 produce a lone code byte, 134 and 204
  // produce 8 bytes, and all others are refused; any payload that is built starts with its code.
  const std::set<int> one_byte = {10,  20,  30,  40,  50,  60,  70,  80,  90,  100,
                                  110, 120, 140, 142, 170, 206, 208, 210, 212, 240};
  for (int code = 0; code < 256; ++code) {
    std::vector<uint8_t> payload;
    const bool built = tcp_frame::BuildRequestPayload(static_cast<uint8_t>(code), 7, payload);
    const std::size_t size = one_byte.count(code) ? 1 : (code == 134 || code == 204) ? 8 : 0;
    EXPECT_EQ(built, size > 0) << code;
    EXPECT_EQ(payload.size(), size) << code;
    if (size > 0) {
      EXPECT_EQ(payload[0], code);
    }
  }
}

// The stream is noise ending in a lone '*', two good frames with a frame whose second length digit
// is spoilt and a frame whose second '+' of the end marker is spoilt between them, and finally a
// frame missing its last 5 bytes. Only the two good payloads come out, and the scanner is expected
// to report three skips.
TEST(TcpFrame, ScannerSkipsNoiseAndBadFrames) {
  std::vector<uint8_t> stream = Bytes("noise*");
  const auto good1 = Frame({51, 16});
  auto bad_len = Frame({51, 8});
  // Index 5 is the second of the three length digits.
  bad_len[5] = 'x';
  auto bad_end = Frame({51, 9});
  // For a 2-byte payload, the payload sits at 7 and 8 and the end marker starts at 9, so index 10
  // is its second '+'.
  bad_end[7 + 2 + 1] = '-';
  const auto good2 = Frame({111, '4', '2'});
  for (const std::vector<uint8_t>* f :
       std::initializer_list<const std::vector<uint8_t>*>{&good1, &bad_len, &bad_end, &good2})
    stream.insert(stream.end(), f->begin(), f->end());
  const auto truncated = Frame({11, 1, 2, 3});
  stream.insert(stream.end(), truncated.begin(), truncated.end() - 5);

  tcp_frame::TFrameScanner scanner(stream);
  std::span<const uint8_t> payload;
  ASSERT_TRUE(scanner.Next(payload));
  EXPECT_EQ(payload[1], 16);
  ASSERT_TRUE(scanner.Next(payload));
  EXPECT_EQ(payload[0], 111);
  EXPECT_FALSE(scanner.Next(payload));
  EXPECT_EQ(scanner.Skipped(), 3);

  const auto noise = Bytes("no marker here");
  tcp_frame::TFrameScanner only_noise(noise);
  EXPECT_FALSE(only_noise.Next(payload));
  // NoStartMarker tells a stream that never contained a start marker apart from one whose frames
  // were all rejected.
  EXPECT_TRUE(only_noise.NoStartMarker());
}

// The parser writes into `block` and keeps its configuration receipt state across Parse calls
// within one test; the model produces reply frames for a one-byte request.
class ReplyParserTest : public ::testing::Test {
 protected:
  TDeviceValueBlock block;
  TTcpReplyParser parser{block};
  sim::LoggerModel model;

  // Sends a single-byte request to the model and parses every frame it returns.
  TReplyParseResult Ask(uint8_t code) {
    const uint8_t request[] = {code};
    return parser.Parse(model.ReplyFrames(request));
  }
};

// Request 10 is answered with code 11, and the first values answer equals ValuesAt(0); channels
// the model leaves as NaN are matched with isnan, since == would fail on them.
TEST_F(ReplyParserTest, ValuesRelaysAndInputsLandInTheBlock) {
  const auto r = Ask(10);
  EXPECT_TRUE(r.values);
  EXPECT_EQ(r.last_code, 11);
  const auto expected = model.ValuesAt(0);
  for (int c = 0; c < kChannelCount; ++c) {
    if (std::isnan(expected.channels[c]))
      EXPECT_TRUE(std::isnan(block.gChanValue[c])) << c;
    else
      EXPECT_EQ(block.gChanValue[c], expected.channels[c]) << c;
  }
  for (int i = 0; i < kRelayCount; ++i) EXPECT_EQ(block.gRelay[i], expected.relays[i]) << i;
  for (int i = 0; i < kDigitalInCount; ++i) EXPECT_EQ(block.gDigitalIn[i], expected.inputs[i]) << i;
}

// Request 110 yields the serial "1000001" and request 50 yields 32 relays. A count sent directly
// is capped at 32: 16 stays 16, while 33 and 255 both become 32.
TEST_F(ReplyParserTest, SerialAndRelayCount) {
  EXPECT_TRUE(Ask(110).serial);
  EXPECT_EQ(parser.FSerial, "1000001");
  const auto r = Ask(50);
  EXPECT_TRUE(r.relay_count);
  EXPECT_EQ(parser.FCountDiscreteOut, 32);
  // A count beyond the relays a logger has is bounded.
  for (const auto& [sent, kept] : {std::pair{16, 16}, std::pair{33, 32}, std::pair{255, 32}}) {
    std::vector<uint8_t> frame;
    tcp_frame::BuildFrame(std::vector<uint8_t>{51, static_cast<uint8_t>(sent)}, frame);
    EXPECT_TRUE(parser.Parse(frame).relay_count);
    EXPECT_EQ(parser.FCountDiscreteOut, kept) << sent;
  }
}

// Request 20 is answered with 8 frames. Names are compared in UTF-8 and cut to 25 characters,
// scale_max is 100 + 10·c (so channel 9 gives 190), and count_of_bits cycles as c % 4.
TEST_F(ReplyParserTest, ConfigurationIsAppliedWithCyrillicNames) {
  const auto r = Ask(20);
  EXPECT_EQ(r.frames, 8);
  EXPECT_TRUE(r.config_applied);
  EXPECT_TRUE(parser.FHasChannSett);
  const uint32_t seed = model.Options().seed;
  for (int c : {0, 9, 47}) {
    EXPECT_EQ(block.gChanSett[c].name_of_channel.utf8(), sim::LoggerModel::ChannelName(seed, c).substr(0, 25)) << c;
    EXPECT_EQ(block.gChanSett[c].unit_of_measure.utf8(), sim::LoggerModel::ChannelUnit(seed, c)) << c;
    EXPECT_EQ(static_cast<double>(block.gChanSett[c].scale_max), 100.0 + 10.0 * c);
    EXPECT_EQ(block.gChanSett[c].count_of_bits, c % 4);
  }
  EXPECT_EQ(block.gChanSett[6].switch_on, 0);
}

// Frames of configuration packets of 12 channel records each (four make the 48 records); every
// record's channel-number byte is its packet's number. Number 0 stands for a damaged frame.
std::vector<uint8_t> ConfigPackets(const std::vector<int32_t>& numbers) {
  std::vector<uint8_t> stream;
  for (int32_t n : numbers) {
    std::vector<uint8_t> p(8 + 12 * kConfigChannelRecordSize, 0);
    p[0] = 21;
    // Example: {4, 3, 0, 1} sends packet numbers 4, 3, 9 and 1, and the third frame has a spoilt
    // end marker.
    const int32_t number = n == 0 ? 9 : n;
    std::memcpy(p.data() + 4, &number, 4);
    for (int r = 0; r < 12; ++r) p[8 + r * kConfigChannelRecordSize] = static_cast<uint8_t>(number);
    auto f = Frame(p);
    // Index 7 + size + 1 is the second '+' of the end marker.
    if (n == 0) f[7 + p.size() + 1] = '-';  // end marker spoilt
    stream.insert(stream.end(), f.begin(), f.end());
  }
  return stream;
}

// Packets 4, 3, 2, 1 fill the image in order and apply it; a packet the logger repeats is
// taken once, so no record moves to another channel.
TEST_F(ReplyParserTest, ConfigurationPacketsFillTheImageInOrder) {
  // Channel c must end with chan_id 4 − c/12: channels 0–11 from packet 4, and channel 47 gives 4
  // − 3 = 1. Duplicates such as {4, 3, 2, 2, 1} must not shift any record.
  for (const std::vector<int32_t>& packets :
       {std::vector<int32_t>{4, 3, 2, 1}, {4, 3, 2, 2, 1}, {4, 4, 3, 3, 2, 1, 1}}) {
    // Only the block is reset; each earlier series ended with packet 1, so the parser starts the
    // next image from scratch.
    block.Reset();
    EXPECT_TRUE(parser.Parse(ConfigPackets(packets)).config_applied);
    for (int c = 0; c < kChannelCount; ++c)
      EXPECT_EQ(block.gChanSett[c].chan_id, 4 - c / 12) << c << " of " << packets.size();
  }
}

// An image with a packet lost on the way would put other channels' records under the channel
// numbers: it is not applied, the settings stay, and the next whole image is applied.
TEST_F(ReplyParserTest, ConfigurationImageWithALostPacketIsNotApplied) {
  struct Case {
    const char* what;
    std::vector<int32_t> packets;
  };
  const Case cases[] = {
      {"gap in the middle", {4, 3, 1}},
      {"damaged middle packet", {4, 3, 0, 1}},
      {"damaged first packet", {0, 3, 2, 1}},
      {"damaged last packet", {4, 3, 2, 0}},
      {"image without its last packet", {4, 3, 2}},
      {"image shorter than the 48 records", {3, 2, 1}},
  };
  for (const Case& c : cases) {
    block.Reset();
    // The receipt is reset too, so a half-built image from the previous case cannot leak into this
    // one.
    parser.ResetConfigReceipt();
    const auto r = parser.Parse(ConfigPackets(c.packets));
    EXPECT_FALSE(r.config_applied) << c.what;
    EXPECT_TRUE(r.config_dropped) << c.what;
    // Channel defaults equal their index (0 and 1), which no packet number can produce.
    EXPECT_EQ(block.gChanSett[0].chan_id, 0) << c.what;  // the defaults are kept
    EXPECT_EQ(block.gChanSett[1].chan_id, 1) << c.what;

    // A whole image right after a dropped one must apply, showing that the drop leaves the receipt
    // ready for a new series.
    EXPECT_TRUE(parser.Parse(ConfigPackets({4, 3, 2, 1})).config_applied) << c.what;
    EXPECT_EQ(block.gChanSett[0].chan_id, 4) << c.what;
    EXPECT_EQ(block.gChanSett[47].chan_id, 1) << c.what;
  }
}

// Two junk bytes, then a values reply with a spoilt length digit, then a good one. Only the good
// frame is counted, and since the model advances on each values request, its values match
// ValuesAt(1).
TEST_F(ReplyParserTest, CorruptFrameIsSkippedAndTheNextParsed) {
  const uint8_t ask[] = {10};
  auto bad = model.ReplyFrames(ask);
  bad[5] = 'x';
  const auto good = model.ReplyFrames(ask);
  std::vector<uint8_t> stream = Bytes("\x01\x02");
  stream.insert(stream.end(), bad.begin(), bad.end());
  stream.insert(stream.end(), good.begin(), good.end());
  const auto r = parser.Parse(stream);
  EXPECT_EQ(r.frames, 1);
  EXPECT_GE(r.skipped, 1);
  EXPECT_TRUE(r.values);
  EXPECT_EQ(block.gChanValue[0], model.ValuesAt(1).channels[0]);
}

// Frames that answer another request (sent unasked, or late) are passed over: a values frame
// amid a configuration series neither lands in the block nor ends the image.
TEST_F(ReplyParserTest, FramesThatAnswerAnotherRequestArePassedOver) {
  std::vector<uint8_t> stream;
  std::vector<uint8_t> values(kValuesReplySize, 0);
  values[0] = 11;
  const double marker = -7.0;
  std::memcpy(values.data() + kValuesOffset, &marker, sizeof marker);
  const auto packets = ConfigPackets({4, 3, 2, 1});
  const std::size_t packet_size = packets.size() / 4;
  for (int i = 0; i < 4; ++i) {
    tcp_frame::BuildFrame(values, stream);
    stream.insert(stream.end(), packets.begin() + i * packet_size,
                  packets.begin() + (i + 1) * packet_size);
  }
  tcp_frame::BuildFrame(values, stream);
  const auto r = parser.Parse(stream, 20);
  EXPECT_TRUE(r.config_applied);
  EXPECT_FALSE(r.values);
  EXPECT_EQ(r.foreign, 5);
  EXPECT_EQ(r.last_code, 21);
  EXPECT_NE(block.gChanValue[0], marker);
  EXPECT_EQ(block.gChanSett[47].chan_id, 1);
}

// Payloads of 3, 2 and 1 bytes for codes 11, 21 and 51 are each counted short and change nothing.
// The channel values are compared bytewise with memcmp, which also matches any NaN entries, where
// == would report them as different.
TEST_F(ReplyParserTest, ShortRepliesAreIgnored) {
  std::vector<uint8_t> stream;
  for (auto p : {std::vector<uint8_t>{11, 1, 2}, std::vector<uint8_t>{21, 0}, std::vector<uint8_t>{51}})
    tcp_frame::BuildFrame(p, stream);
  const auto before = block.gChanValue;
  const auto r = parser.Parse(stream);
  EXPECT_EQ(r.short_replies, 3);
  EXPECT_FALSE(r.values || r.relay_count || r.config_applied);
  EXPECT_EQ(std::memcmp(before.data(), block.gChanValue.data(), sizeof before), 0);
}

}  // namespace
