/*
 * Fills Tarch_time stamps, subtracts them in milliseconds and forwards Unix seconds to the
 * platform date conversion.
 */
#include "helpers/TimeStamps.h"

#include "platform/DateTime.h"

double UnixToDateTime(int64_t seconds) { return platform::UnixToDateTime(seconds); }

void SetArchTime(int32_t seconds, int32_t milliseconds, Tarch_time& stamp) {
  stamp.sec_t = seconds;
  stamp.msec_t = milliseconds;
}

int32_t ArchTimeDiffMs(const Tarch_time& a, const Tarch_time& b) {
  // Wrapping 32-bit arithmetic, done in unsigned numbers to stay defined.
  uint32_t tb = static_cast<uint32_t>(b.sec_t) * 1000u + static_cast<uint32_t>(b.msec_t);
  uint32_t ta = static_cast<uint32_t>(a.sec_t) * 1000u + static_cast<uint32_t>(a.msec_t);
  // For example, a = {1, 900} and b = {2, 100} give 2100 - 1900 = 200; a later a gives a negative
  // result.
  return static_cast<int32_t>(tb - ta);
}
