// The configuration image assembler both links share, driven packet by packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devices/ConfigImage.h"
#include "platform/Cp1251.h"

namespace {

// One packet as the test feeds it; lost_before is handed to Add as its third argument and marks a
// damaged frame that came just before this packet.
struct Packet {
  int32_t number;
  std::size_t size;
  bool lost_before = false;
};

// Packet n carries bytes of value n, so a record taken from the wrong packet shows.
std::vector<uint8_t> Data(const Packet& p) {
  // Every byte equals the packet number truncated to a byte, so an image built from packets
  // 4,3,2,1 reads as runs of 4s, 3s, 2s and 1s, and any byte out of place shows which packet it
  // came from.
  return std::vector<uint8_t>(p.size, uint8_t(p.number));
}

struct Case {
  const char* name;
  std::vector<Packet> packets;
  TConfigImage::TStep last;
  // Empty when the case must end incomplete; then the contents of the block are checked for being
  // untouched instead.
  std::vector<int32_t> image;  // the packets a complete image is made of, in order
};

TEST(ConfigImage, AssemblesOnlyWholeImages) {
  const Case cases[] = {
      {"in order",
       {{4, 960}, {3, 960}, {2, 960}, {1, 960}},
       TConfigImage::CI_COMPLETE,
       {4, 3, 2, 1}},
      {"a repeated packet is ignored",
       {{4, 960}, {3, 960}, {2, 960}, {2, 960}, {1, 960}},
       TConfigImage::CI_COMPLETE,
       {4, 3, 2, 1}},
      {"every packet twice",
       {{4, 960}, {4, 960}, {3, 960}, {3, 960}, {2, 960}, {2, 960}, {1, 960}},
       TConfigImage::CI_COMPLETE,
       {4, 3, 2, 1}},
      {"three full frames are not enough",
       {{3, 991}, {2, 991}, {1, 991}},
       TConfigImage::CI_INCOMPLETE,
       {}},
      {"a whole buffer",
       {{5, 904}, {4, 902}, {3, 902}, {2, 902}, {1, 902}},
       TConfigImage::CI_COMPLETE,
       {5, 4, 3, 2, 1}},
      {"a packet missing",
       {{5, 960}, {4, 960}, {2, 960}, {1, 960}},
       TConfigImage::CI_INCOMPLETE,
       {}},
      {"a gap that still adds up to 3840 bytes",
       {{6, 960}, {5, 960}, {4, 960}, {2, 960}, {1, 960}},
       TConfigImage::CI_INCOMPLETE,
       {}},
      {"too short", {{3, 960}, {2, 960}, {1, 960}}, TConfigImage::CI_INCOMPLETE, {}},
      {"packet 1 alone", {{1, 3840}}, TConfigImage::CI_COMPLETE, {1}},
      {"a new image replaces one cut off",
       {{4, 960}, {3, 960}, {4, 960}, {3, 960}, {2, 960}, {1, 960}},
       TConfigImage::CI_COMPLETE,
       {4, 3, 2, 1}},
      {"the first packet lost before a damaged frame",
       {{3, 1280, true}, {2, 1280}, {1, 1280}},
       TConfigImage::CI_INCOMPLETE,
       {}},
      {"a damaged frame within the image is harmless when no number is missing",
       {{4, 960}, {3, 960, true}, {2, 960}, {1, 960}},
       TConfigImage::CI_COMPLETE,
       {4, 3, 2, 1}},
      {"data past config_buf", {{2, 4000}, {1, 600}}, TConfigImage::CI_INCOMPLETE, {}},
  };
  // Each case gets a fresh assembler and block, so no state from one case can carry into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigImage image;
    // Each case feeds at least one packet, so this starting value is always overwritten by the
    // result of the last Add.
    TConfigImage::TStep step = TConfigImage::CI_INVALID;
    for (const Packet& p : c.packets) step = image.Add(p.number, Data(p), p.lost_before);
    ASSERT_EQ(step, c.last);
    // Whether the last step completed the image or left it incomplete, the assembler no longer
    // holds an image in progress.
    EXPECT_FALSE(image.InProgress());

    TDeviceValueBlock block;
    // 0xAB marks every byte of the buffer, so any byte ApplyTo writes stands out.
    block.config_buf.fill(0xAB);
    // A byte copy of the channel settings, compared with memcmp below to prove an incomplete image
    // changed none of them.
    const auto before = block.gChanSett;
    image.ApplyTo(block);
    if (step != TConfigImage::CI_COMPLETE) {
      // Nothing of a spoilt image reaches the block.
      EXPECT_EQ(block.config_buf[0], 0xAB);
      EXPECT_EQ(std::memcmp(&before, &block.gChanSett, sizeof before), 0);
      continue;
    }
    std::vector<uint8_t> expected;
    for (int32_t n : c.image)
      for (const Packet& p : c.packets)
        if (p.number == n) {
          const auto d = Data(p);
          expected.insert(expected.end(), d.begin(), d.end());
          break;
        }
    // Bytes past the image must read zero, not 0xAB: ApplyTo overwrites the whole buffer. In "a
    // whole buffer", 904 + 4×902 = 4512 bytes fill it with no padding.
    expected.resize(kConfigBufSize, 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.config_buf.begin()));
    // Channel 47's record comes from the packet that carries bytes 3760..3839.
    std::size_t offset = 0;
    int32_t owner = 0;
    for (int32_t n : c.image) {
      const auto& p = *std::find_if(c.packets.begin(), c.packets.end(),
                                    [n](const Packet& q) { return q.number == n; });
      // Finds the packet whose bytes span offset 3760. With four 960-byte packets the offsets run
      // 0, 960, 1920 and 2880; 2880 + 960 = 3840 > 3760, so the owner is packet 1.
      if (offset + p.size > 47 * kConfigChannelRecordSize) {
        owner = n;
        break;
      }
      offset += p.size;
    }
    EXPECT_EQ(block.gChanSett[47].chan_id, uint8_t(owner));
  }
}

TEST(ConfigImage, StepsAlongTheWay) {
  TConfigImage image;
  const std::vector<uint8_t> d(960, 7);
  // Zero and negative numbers are refused outright and do not start an image.
  EXPECT_EQ(image.Add(0, d), TConfigImage::CI_INVALID);
  EXPECT_EQ(image.Add(-3, d), TConfigImage::CI_INVALID);
  EXPECT_FALSE(image.InProgress());
  EXPECT_EQ(image.Add(4, d), TConfigImage::CI_STORED);
  EXPECT_EQ(image.Add(4, d), TConfigImage::CI_REPEAT);
  EXPECT_EQ(image.Add(3, d), TConfigImage::CI_STORED);
  EXPECT_TRUE(image.InProgress());
  // The repeated 4 added nothing: two stored packets of 960 bytes make 1920.
  EXPECT_EQ(image.Size(), 1920u);
  EXPECT_FALSE(image.Broken());
  EXPECT_EQ(image.Add(2, d), TConfigImage::CI_STORED);
  EXPECT_EQ(image.Add(1, d), TConfigImage::CI_COMPLETE);
  // A repeat of the closing packet neither spoils nor re-applies anything.
  EXPECT_EQ(image.Add(1, d), TConfigImage::CI_REPEAT);
  // The next image starts afresh.
  EXPECT_EQ(image.Add(4, d), TConfigImage::CI_STORED);
  // After CI_COMPLETE a packet 4 is no longer a repeat. It opens a new image holding only its own
  // 960 bytes.
  EXPECT_EQ(image.Size(), 960u);
  image.Reset();
  EXPECT_FALSE(image.InProgress());
  EXPECT_EQ(image.Size(), 0u);
  // After a reset, 1 is not a repeat but an image of its own (too short here).
  EXPECT_EQ(image.Add(1, d), TConfigImage::CI_INCOMPLETE);
  // A gap spoils the image until a new one begins.
  EXPECT_EQ(image.Add(5, d), TConfigImage::CI_STORED);
  // Skipping from 5 to 3 still stores the packet, but marks the image broken.
  EXPECT_EQ(image.Add(3, d), TConfigImage::CI_STORED);
  EXPECT_TRUE(image.Broken());
  // A number above the last one starts a new image, and that clears the broken mark.
  EXPECT_EQ(image.Add(6, d), TConfigImage::CI_STORED);
  EXPECT_FALSE(image.Broken());
}

TEST(ConfigImage, ApplyingRewritesTheChannelSettings) {
  std::vector<uint8_t> bytes(kConfigImageSize, 0);
  for (int i = 0; i < kChannelCount; ++i) {
    // Record i starts at i × kConfigChannelRecordSize. Its first byte lands in chan_id, so channel
    // i should read i + 1.
    uint8_t* rec = bytes.data() + i * kConfigChannelRecordSize;
    rec[0] = uint8_t(i + 1);
  }
  TConfigImage image;
  // Packet 2 carries the first half of the image and packet 1 the second, because packets arrive
  // counting down to 1.
  const std::size_t half = kConfigImageSize / 2;
  EXPECT_EQ(image.Add(2, std::span(bytes).first(half)), TConfigImage::CI_STORED);
  EXPECT_EQ(image.Add(2, std::span(bytes).first(half)), TConfigImage::CI_REPEAT);
  EXPECT_EQ(image.Add(1, std::span(bytes).subspan(half)), TConfigImage::CI_COMPLETE);
  TDeviceValueBlock block;
  image.ApplyTo(block);
  for (int i = 0; i < kChannelCount; ++i) EXPECT_EQ(block.gChanSett[i].chan_id, i + 1) << i;
  // Applied once: a second call has nothing to apply.
  block.gChanSett[0].chan_id = 99;
  // ApplyTo consumes the image: chan_id keeps the 99 written by hand instead of being reset to 1.
  image.ApplyTo(block);
  EXPECT_EQ(block.gChanSett[0].chan_id, 99);
}

}  // namespace
