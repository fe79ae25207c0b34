/*
 * Rebuilds a configuration image from numbered packets. Add appends each payload to FBuf, using
 * FLast, FInProgress and FBroken to spot repeats, gaps and new images. ApplyTo then copies a
 * complete image into the value block once and clears it.
 */
#include "devices/ConfigImage.h"

#include <algorithm>
#include <cstring>

TConfigImage::TStep TConfigImage::Add(int32_t number, std::span<const uint8_t> data,
                                      bool lost_before) {
  if (number < 1) return CI_INVALID;
  // Cleared on every packet, so a complete image that was not applied before the next Add can no
  // longer be applied.
  FComplete = false;
  // A repeat of the packet before, also of packet 1 right after it closed an image.
  if (number == FLast && (FInProgress || number == 1)) return CI_REPEAT;
  if (!FInProgress || number > FLast) {
    Begin(lost_before);
  } else if (number != FLast - 1) {
    FBroken = true;  // the packets between were lost
  }
  FLast = number;
  if (data.size() > FBuf.size() - FSize) {
    FBroken = true;  // longer than config_buf: not stored
  } else {
    std::memcpy(FBuf.data() + FSize, data.data(), data.size());
    FSize += data.size();
  }
  if (number != 1) return CI_STORED;
  FInProgress = false;
  // Packet 1 completes the image only with no losses and at least 3840 bytes; anything shorter
  // stays unapplied.
  FComplete = !FBroken && FSize >= kConfigImageSize;
  return FComplete ? CI_COMPLETE : CI_INCOMPLETE;
}

void TConfigImage::ApplyTo(TDeviceValueBlock& block) {
  if (!FComplete) return;
  std::copy_n(FBuf.begin(), FSize, block.config_buf.begin());
  std::fill(block.config_buf.begin() + static_cast<std::ptrdiff_t>(FSize), block.config_buf.end(),
            uint8_t{0});
  block.ApplyConfigBuffer();
  FComplete = false;
  FSize = 0;
}

void TConfigImage::Reset() {
  FSize = 0;
  FLast = 0;
  FInProgress = false;
  FBroken = false;
  FComplete = false;
}

void TConfigImage::Begin(bool broken) {
  FSize = 0;
  FInProgress = true;
  FBroken = broken;
}
