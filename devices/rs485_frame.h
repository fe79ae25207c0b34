#pragma once
// Assembles reply frames ("****", three length digits, payload, "++++", two checksum bytes)
// from the bytes a serial line delivers in arbitrary pieces. Noise between frames, frames with
// a bad length field and frames without their end marker are dropped.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class TRSFrameAssembler {
 public:
  static constexpr std::size_t kBufferSize = 5000;  // BuffRec
  static constexpr std::size_t kMaxPayload = 999;

  // Appends bytes after those buffered, never past kBufferSize; returns how many were taken.
  std::size_t Append(std::span<const uint8_t> bytes);
  // Room left for the next read.
  std::size_t FreeSpace() const { return kBufferSize - size_; }
  std::size_t Buffered() const { return size_; }
  bool Synchronised() const { return synced_; }

  // Takes the next complete frame out of the buffer. Its payload (never empty) stays valid
  // until the next call; an empty span means no complete frame is buffered yet.
  std::span<const uint8_t> NextFrame();

  void Clear();
  // Bytes dropped as noise or broken frames since the last Clear (diagnostics).
  std::size_t DroppedBytes() const { return dropped_; }

 private:
  void Drop(std::size_t count);

  std::array<uint8_t, kBufferSize> buf_{};   // BuffRec
  std::array<uint8_t, kMaxPayload> copy_{};  // BuffCopy
  std::size_t size_ = 0;
  bool synced_ = false;
  std::size_t dropped_ = 0;
};
