/*
 * Checks that Unix seconds map to day counts starting at 25569 for second 0, and that archive
 * stamps subtract into signed millisecond differences.
 */
#include <gtest/gtest.h>

#include "helpers/TimeStamps.h"

namespace {

TEST(TimeStamps, DateTimeAndArchiveStamps) {
  EXPECT_DOUBLE_EQ(UnixToDateTime(0), 25569.0);
  EXPECT_DOUBLE_EQ(UnixToDateTime(1710054000), 25569.0 + 1710054000 / 86400.0);
  Tarch_time a{}, b{};
  SetArchTime(10, 500, a);
  SetArchTime(12, 250, b);
  EXPECT_EQ(a.sec_t, 10);
  EXPECT_EQ(a.msec_t, 500);
  // b minus a: 12 s 250 ms against 10 s 500 ms gives 12250 − 10500 = 1750 ms, and swapping the
  // arguments flips the sign.
  EXPECT_EQ(ArchTimeDiffMs(a, b), 1750);
  EXPECT_EQ(ArchTimeDiffMs(b, a), -1750);
  SetArchTime(0, 0, a);
  SetArchTime(3000000, 0, b);  // 3e9 ms does not fit: 32-bit arithmetic wraps
  EXPECT_EQ(ArchTimeDiffMs(a, b), static_cast<int32_t>(3000000000u));
}

}  // namespace
