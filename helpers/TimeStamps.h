#pragma once
// Archive time stamps (seconds and milliseconds) and their conversions.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Tarch_time {
  int32_t sec_t;
  int32_t msec_t;
};
#pragma pack(pop)
static_assert(sizeof(Tarch_time) == 8);
static_assert(offsetof(Tarch_time, msec_t) == 4);

// Days since 1899-12-30 for seconds since 1970-01-01, no time-zone shift.
double UnixToDateTime(int64_t seconds);
void SetArchTime(int32_t seconds, int32_t milliseconds, Tarch_time& stamp);
// (b.sec_t * 1000 + b.msec_t) - (a.sec_t * 1000 + a.msec_t) in wrapping 32-bit arithmetic.
int32_t ArchTimeDiffMs(const Tarch_time& a, const Tarch_time& b);
