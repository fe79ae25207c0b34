#pragma once
// TConfigImage: assembles a logger's configuration image from its numbered packets (reply 21),
// the one rule both links (Ethernet and RS-485) apply.
//
// A logger sends the image in packets numbered downwards, the last one numbered 1. A packet
// that repeats the one before it is ignored; a gap in the numbers (or a packet lost before the
// image's first one, reported with `lost_before`) spoils the image; a number above the last
// one begins a new image. When packet 1 arrives the image is complete only if nothing was
// lost and at least the 48 channel records (3840 bytes) arrived: applying anything less would
// put one channel's settings under another channel's number. The image is kept apart from the
// value block, so an incomplete one never touches `config_buf`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "live/DeviceRecords.h"

inline constexpr std::size_t kConfigImageSize = kChannelCount * kConfigChannelRecordSize;  // 3840

class TConfigImage {
 public:
  enum TStep : uint8_t {
    CI_STORED,      // the packet was kept; more follow
    CI_REPEAT,      // the packet repeats the one before it: ignored
    CI_INVALID,     // a packet number below 1: ignored
    CI_COMPLETE,    // packet 1 closed a whole image: ApplyTo() it
    CI_INCOMPLETE,  // packet 1 closed an image with packets missing: dropped
  };

  // One packet: its number and its data bytes (the payload after the 8-byte header).
  // `lost_before`: a damaged frame came just before this packet, so if it begins an image,
  // that image's first packet may be what was lost.
  TStep Add(int32_t number, std::span<const uint8_t> data, bool lost_before = false);

  // Copies a complete image into the block's config_buf (the rest zero), rewrites the channel
  // settings from it and forgets it. Only after Add returned CI_COMPLETE.
  void ApplyTo(TDeviceValueBlock& block);

  // Forgets the image in progress (the line gave up on it, the connection was lost).
  void Reset();

  // An image has begun and packet 1 has not yet closed it.
  bool InProgress() const { return FInProgress; }
  // Bytes stored for the image in progress (or the one just closed, until the next Add).
  std::size_t Size() const { return FSize; }
  // Packets of the image in progress were lost (or would not fit into config_buf).
  bool Broken() const { return FBroken; }

 private:
  void Begin(bool broken);

  std::array<uint8_t, kConfigBufSize> FBuf{};
  std::size_t FSize = 0;
  int32_t FLast = 0;  // number of the last packet taken, 0 before the first one
  bool FInProgress = false;
  bool FBroken = false;
  bool FComplete = false;  // the last Add closed a whole image not yet applied
};
