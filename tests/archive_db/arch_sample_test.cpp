// The archive's sample rule: one table of stored integers and decimal places.
#include "archive_db/arch_sample.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ArchSample, ScalingAndMissingSamples) {
  struct Case {
    int32_t raw;
    int32_t decimals;
    double want;  // NaN for a missing sample
  } cases[] = {
      {1234, 2, 12.34},
      {-5, 1, -0.5},
      {7, 0, 7.0},
      {123456789, 8, 1.23456789},
      {123456789, 9, 1.23456789},  // more than the format allows: clamped to 8
      {123456789, 127, 1.23456789},
      {42, -1, 42.0},  // a negative count of decimals reads as none
      {-999999998, 0, -999999998.0},
      {-999999998, 8, -9.99999998},
      {kMissingSample, 2, NAN},
      {-1000000000, 0, NAN},
      {INT32_MIN, 3, NAN},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.raw << " / 10^" << k.decimals);
    const double v = ScaleSample(k.raw, k.decimals);
    if (std::isnan(k.want))
      EXPECT_TRUE(std::isnan(v));
    else
      EXPECT_DOUBLE_EQ(v, k.want);
  }
  EXPECT_EQ(ClampPointPos(9), kMaxPointPos);
  EXPECT_EQ(ClampPointPos(-2), 0);
  EXPECT_EQ(ClampPointPos(5), 5);
}

}  // namespace
