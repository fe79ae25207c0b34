#include "devices/rs485_frame.h"

#include <algorithm>
#include <cstring>

#include "devices/tcp_frame.h"

namespace {
constexpr uint8_t kStart[4] = {'*', '*', '*', '*'};
constexpr uint8_t kEnd[4] = {'+', '+', '+', '+'};
constexpr std::size_t kHeader = tcp_frame::kHeaderSize;
constexpr std::size_t kTrailer = tcp_frame::kOverhead - tcp_frame::kHeaderSize;
}  // namespace

std::size_t TRSFrameAssembler::Append(std::span<const uint8_t> bytes) {
  std::size_t n = std::min(bytes.size(), FreeSpace());
  if (n) std::memcpy(buf_.data() + size_, bytes.data(), n);
  size_ += n;
  return n;
}

void TRSFrameAssembler::Clear() {
  size_ = 0;
  synced_ = false;
  dropped_ = 0;
}

void TRSFrameAssembler::Drop(std::size_t count) {
  count = std::min(count, size_);
  std::memmove(buf_.data(), buf_.data() + count, size_ - count);
  size_ -= count;
  dropped_ += count;
}

std::span<const uint8_t> TRSFrameAssembler::NextFrame() {
  // A whole frame may be buffered as long as more than the start marker is: a short frame
  // right behind another is taken at once instead of waiting for bytes that may never come.
  while (size_ > 3) {
    if (!synced_) {
      const uint8_t* found = std::search(buf_.data(), buf_.data() + size_, kStart, kStart + 4);
      std::size_t at = static_cast<std::size_t>(found - buf_.data());
      if (at == size_) {
        // No marker: drop everything but a tail that may be the beginning of one.
        std::size_t keep = 0;
        while (keep < 3 && keep < size_ && buf_[size_ - 1 - keep] == '*') ++keep;
        Drop(size_ - keep);
        return {};
      }
      Drop(at);
      synced_ = true;
    }
    if (size_ < kHeader) return {};
    int digits = tcp_frame::HeaderLength({buf_.data(), kHeader});
    if (digits <= 0) {
      // Not a frame start after all (or an empty payload): look for the next marker after
      // this one, which may begin inside these seven bytes.
      Drop(1);
      synced_ = false;
      continue;
    }
    std::size_t length = static_cast<std::size_t>(digits);
    if (size_ < length + kHeader + kTrailer) return {};
    synced_ = false;
    if (std::memcmp(buf_.data() + kHeader + length, kEnd, 4) != 0) {
      Drop(1);
      continue;
    }
    std::memcpy(copy_.data(), buf_.data() + kHeader, length);
    std::size_t frame = length + kHeader + kTrailer;
    std::memmove(buf_.data(), buf_.data() + frame, size_ - frame);
    size_ -= frame;
    return {copy_.data(), length};
  }
  return {};
}
