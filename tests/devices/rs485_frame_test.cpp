/*
 * Checks TRSFrameAssembler, which takes raw line bytes through Append and hands back whole
 * payloads through NextFrame, dropping noise and damaged frames along the way. A parameterised
 * suite feeds each stream in three ways (all at once, byte by byte, and in 5-byte pieces) and
 * expects the same list of payloads from each. Separate tests cover a frame missing only its last
 * byte, and a buffer filled to its limit with noise.
 */
#include "devices/rs485_frame.h"

#include <gtest/gtest.h>

#include "rs485_test_util.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

using rs485_test::Frame;

// After each Append every complete frame is drained, so payloads come out in the order they
// arrived. The final piece may be shorter, because substr clamps at the end of the string.
std::vector<std::string> FeedAndCollect(TRSFrameAssembler& a, const std::string& bytes,
                                        std::size_t piece) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    std::string part = bytes.substr(at, piece);
    a.Append({reinterpret_cast<const uint8_t*>(part.data()), part.size()});
    for (auto f = a.NextFrame(); !f.empty(); f = a.NextFrame())
      out.emplace_back(reinterpret_cast<const char*>(f.data()), f.size());
  }
  return out;
}

struct StreamCase {
  const char* name;
  std::string stream;
  std::vector<std::string> payloads;
};

class AssemblerStreams : public ::testing::TestWithParam<StreamCase> {};

// Every stream must give the same frames whether it arrives at once or byte by byte.
TEST_P(AssemblerStreams, GivesTheSameFramesInAnyPieces) {
  const StreamCase& c = GetParam();
  // Five bytes divides few stream lengths evenly, so piece boundaries fall inside markers and
  // length fields.
  for (std::size_t piece : {c.stream.size(), std::size_t{1}, std::size_t{5}}) {
    TRSFrameAssembler a;
    EXPECT_EQ(FeedAndCollect(a, c.stream, piece), c.payloads) << "pieces of " << piece;
  }
}

// A 420-byte payload, much longer than the others, followed by a one-byte frame.
const std::string kLong(420, 'v');

INSTANTIATE_TEST_SUITE_P(
    Cases, AssemblerStreams,
    ::testing::Values(
        StreamCase{"one", Frame("\x6fSN123"), {"\x6fSN123"}},
        StreamCase{"noise_before", "abc+*x**" + Frame("\x0bV"), {"\x0bV"}},
        // Two short frames back to back: the second is taken although fewer than 20 bytes
        // follow the first.
        StreamCase{"short_back_to_back", Frame("A") + Frame("B"), {"A", "B"}},
        StreamCase{"long_then_short",
                   Frame(kLong) + Frame("\x6f"
                                        "1"),
                   {kLong,
                    "\x6f"
                    "1"}},
        StreamCase{"bad_length_skipped", "****0x5hello++++\0\0"s + Frame("ok"), {"ok"}},
        StreamCase{"missing_end_skipped", "****005hello----\0\0"s + Frame("ok"), {"ok"}},
        StreamCase{"zero_length_skipped", "****000++++\0\0"s + Frame("ok"), {"ok"}},
        StreamCase{"stray_star_before_marker", "*" + Frame("ok"), {"ok"}},
        StreamCase{"marker_split_after_noise", "zzzz**" + Frame("ok").substr(2), {"ok"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Assembler, IncompleteFrameWaitsAndIsCompletedLater) {
  TRSFrameAssembler a;
  std::string f = Frame("\x0bpayload");
  // Everything but the last byte: the assembler must hold the partial frame and stay synchronised
  // rather than drop it.
  a.Append({reinterpret_cast<const uint8_t*>(f.data()), f.size() - 1});
  EXPECT_TRUE(a.NextFrame().empty());
  EXPECT_TRUE(a.Synchronised());
  a.Append({reinterpret_cast<const uint8_t*>(f.data()) + f.size() - 1, 1});
  auto p = a.NextFrame();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data()), p.size()), "\x0bpayload");
  EXPECT_EQ(a.Buffered(), 0u);
}

// Append reports how many bytes it accepted, and a stream longer than kBufferSize is cut at that
// size. NextFrame then throws the noise away (Buffered is 0), and a frame fed in 3-byte pieces
// afterwards is still found.
TEST(Assembler, NeverBuffersPastItsSizeAndRecoversFromNoiseThatFillsIt) {
  TRSFrameAssembler a;
  std::string noise(TRSFrameAssembler::kBufferSize + 100, 'n');
  std::size_t taken = a.Append({reinterpret_cast<const uint8_t*>(noise.data()), noise.size()});
  EXPECT_EQ(taken, TRSFrameAssembler::kBufferSize);
  EXPECT_TRUE(a.NextFrame().empty());
  EXPECT_EQ(a.Buffered(), 0u);
  EXPECT_EQ(FeedAndCollect(a, Frame("ok"), 3), (std::vector<std::string>{"ok"}));
}

}  // namespace
