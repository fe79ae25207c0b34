/*
 * Turns stored sample integers into values: ScaleSample divides by ten to the clamped decimal
 * count, so raw 12345 with 2 decimals gives 123.45, and it maps missing samples to NaN.
 */
#include "archive_db/arch_sample.h"

#include <bit>
#include <cstring>
#include <limits>

int ClampPointPos(int32_t point_pos) {
  return point_pos < 0 ? 0 : (point_pos > kMaxPointPos ? kMaxPointPos : point_pos);
}

double ScaleSample(int32_t raw, int32_t point_pos) {
  static constexpr double kPow10[kMaxPointPos + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  if (raw <= kMissingSample) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(raw) / kPow10[ClampPointPos(point_pos)];
}

void DecodeSamples(const uint8_t* bytes, int64_t n, int32_t* out) {
  // The blob's little-endian layout matches memory on such hosts, so one copy suffices; other
  // hosts assemble each value byte by byte.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, bytes, static_cast<std::size_t>(n) * 4);
    return;
  }
  for (int64_t k = 0; k < n; ++k) {
    const uint8_t* b = bytes + 4 * k;
    out[k] = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                  uint32_t{b[3]} << 24);
  }
}
