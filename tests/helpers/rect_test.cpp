/*
 * Checks that RectFromSize turns a corner and a size into edges and that PointInRect leaves the
 * border outside.
 */
#include "helpers/Rect.h"

#include <gtest/gtest.h>

namespace {

TEST(Rectangles, FromSizeAndStrictInside) {
  TRect r;
  // Right = 10 + 30 = 40 and Bottom = 20 + 40 = 60.
  RectFromSize(r, 10, 20, 30, 40);
  EXPECT_EQ(r.Left, 10);
  EXPECT_EQ(r.Top, 20);
  EXPECT_EQ(r.Right, 40);
  EXPECT_EQ(r.Bottom, 60);
  EXPECT_EQ(r.Width(), 30);
  EXPECT_EQ(r.Height(), 40);
  EXPECT_TRUE(PointInRect(r, 11, 21));
  EXPECT_TRUE(PointInRect(r, 39, 59));
  EXPECT_FALSE(PointInRect(r, 10, 30));  // the border is outside
  EXPECT_FALSE(PointInRect(r, 40, 30));
  EXPECT_FALSE(PointInRect(r, 20, 60));
  EXPECT_FALSE(PointInRect(r, 0, 0));
}

}  // namespace
