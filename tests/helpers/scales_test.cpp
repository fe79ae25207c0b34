#include "helpers/Scales.h"

#include <gtest/gtest.h>

#include <numeric>

#include "helpers/ClassFunction.h"

namespace {

TEST(ScaleHelpers, ModAndDiv) {
  TFunctionClass f;
  EXPECT_FLOAT_EQ(f.RealMod(5, 7), 2);
  EXPECT_FLOAT_EQ(f.RealMod(5, -3), -3);  // takes the sign of x
  EXPECT_FLOAT_EQ(f.RealMod(2.5f, 7), 2);
  EXPECT_FLOAT_EQ(f.RealMod(5, 10), 0);
  EXPECT_FLOAT_EQ(f.RealMod(0, 10), 0);
  EXPECT_EQ(f.RealDiv(0.5f, 2), 4);
  EXPECT_EQ(f.RealDiv(0.3f, 1), 3);
  EXPECT_EQ(f.RealDiv(20, 100), 5);
  EXPECT_EQ(f.RealDiv(20, 110), 5);
  EXPECT_EQ(f.RealDiv(0.05f, 1), 0);  // a step below one tenth counts no steps
}

TEST(ScaleHelpers, MinAndMaxPointsRoundOutward) {
  struct Case {
    bool inverted;
    float k, x, min, max;
  } cases[] = {
      {false, 5, 7, 5, 10},
      {false, 5, -3, -5, 0},
      {false, 5, 10, 10, 10},
      {false, 5, -47, -50, -45},
      {false, 5, 0, 0, 0},
      {false, 2.5f, 6, 5, 7.5f},
      // An inverted scale rounds its minimum up and its maximum down.
      {true, 5, 7, 10, 5},
      {true, 5, -3, 0, -5},
      {true, 5, -47, -45, -50},
  };
  TFunctionClass f;
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(f.GetMinPoint(c.inverted, c.k, c.x), c.min) << c.inverted << " " << c.x;
    EXPECT_FLOAT_EQ(f.GetMaxPoint(c.inverted, c.k, c.x), c.max) << c.inverted << " " << c.x;
  }
  // A bar graph over -47 .. -3 with step 5 runs from -50 to 0.
  EXPECT_FLOAT_EQ(f.GetMinPoint(false, 5, -47), -50);
  EXPECT_FLOAT_EQ(f.GetMaxPoint(false, 5, -3), 0);
  EXPECT_FLOAT_EQ(f.GetMaxPoint(false, 0, 7), 7);  // no step: nothing to round to
}

TEST(ScaleHelpers, EqualSteps) {
  TFunctionClass f;
  EXPECT_EQ(f.GetEqualSteps(23), (TEqualArr{3, 2, 3, 2, 2, 2, 2, 2, 2, 3}));
  EXPECT_EQ(f.GetEqualSteps(30), (TEqualArr{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(f.GetEqualSteps(9), (TEqualArr{1, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(f.GetEqualSteps(0), TEqualArr{});
  for (int n = 0; n <= 300; ++n) {
    TEqualArr s = f.GetEqualSteps(n);
    EXPECT_EQ(std::accumulate(s.begin(), s.end(), 0), n) << n;
  }
}

}  // namespace
