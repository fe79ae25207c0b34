#pragma once
// The archive's sample rule: what a stored integer sample means. The viewer, the CSV export
// and the fixture writer all read samples through these, so they agree on every file.
#include <cstdint>

// A raw sample at or below this value is a missing sample.
inline constexpr int32_t kMissingSample = -999999999;
// Decimal places a channel may have; a stored value outside is clamped.
inline constexpr int kMaxPointPos = 8;

// The decimal places of a description, clamped to 0..kMaxPointPos.
int ClampPointPos(int32_t point_pos);
// raw / 10^decimals (clamped), or NaN for a missing sample.
double ScaleSample(int32_t raw, int32_t point_pos);
// Samples of a segment blob (signed 32-bit little-endian each) as integers.
void DecodeSamples(const uint8_t* bytes, int64_t n, int32_t* out);
