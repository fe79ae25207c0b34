// Drawing surface: one line-weight rule at every scale, and text kept inside its part.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

#include "platform/gui/Canvas.h"
#include "tests/widgets/WidgetTestUtil.h"

using platform::gui::Canvas;
using platform::gui::CanvasPoint;
using platform::gui::CanvasRect;
using platform::gui::HexColor;
using platform::gui::TColor;
using widget_test::PixelAt;

namespace {

constexpr TColor kInk = 0x0000FF;  // red
constexpr TColor kPaper = 0xFFFFFF;

QImage Draw(int w, int h, qreal ratio, const std::function<void(Canvas&)>& draw) {
  QImage image(QSize(w, h) * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  QPainter p(&image);
  Canvas c(&p);
  c.SetPen(kInk);
  c.SetBrush(kPaper);
  draw(c);
  p.end();
  return image;
}

}  // namespace

TEST(LineWeight, ShapesCoverTheSameLogicalPixelsAtTwoHundredPercent) {
  // Outlines, grid lines, wide lines and a pointer-like outline with straight sides: at 200 %
  // every logical pixel becomes exactly a 2 × 2 block, the same for lines as for fills.
  const std::function<void(Canvas&)> cases[] = {
      [](Canvas& c) { c.FrameRect({3, 4, 30, 20}); },
      [](Canvas& c) { c.Rectangle({5, 5, 25, 18}); },
      [](Canvas& c) { c.Line(2, 10, 35, 10); c.Line(20, 2, 20, 22); },
      [](Canvas& c) { c.SetPen(kInk, 3); c.Line(2, 10, 35, 10); c.Line(20, 2, 20, 22); },
      [](Canvas& c) {
        const CanvasPoint box[] = {{4, 4}, {30, 4}, {30, 18}, {4, 18}, {4, 4}};
        c.Polygon(box);
      },
  };
  int n = 0;
  for (const auto& draw : cases) {
    SCOPED_TRACE(n++);
    const QImage one = Draw(40, 24, 1, draw);
    const QImage two = Draw(40, 24, 2, draw);
    int mismatches = 0;
    for (int y = 0; y < two.height(); ++y) {
      for (int x = 0; x < two.width(); ++x) {
        if (PixelAt(two, x, y) != PixelAt(one, x / 2, y / 2)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(LineWeight, SlantedOnePixelLineIsTwoDevicePixelsThickAtTwoHundredPercent) {
  const QImage two = Draw(40, 40, 2, [](Canvas& c) {
    c.Line(2, 2, 38, 38);
    const CanvasPoint tip[] = {{20, 30}, {10, 20}, {30, 20}};
    c.Polygon(tip);
  });
  // Every device row the 45° line crosses holds at least two of its pixels.
  for (int y = 10; y < 30; ++y) {
    int ink = 0;
    for (int x = 0; x < 40; ++x) ink += PixelAt(two, x, y) == kInk ? 1 : 0;
    EXPECT_GE(ink, 2) << "row " << y;
  }
  // The slanted sides of the pointer likewise.
  for (int y = 44; y < 56; ++y) {
    int run = 0;
    for (int x = 20; x < 40; ++x) run += PixelAt(two, x, y) == kInk ? 1 : 0;
    EXPECT_GE(run, 2) << "row " << y;
  }
}

TEST(TextRect, TextIsCutAtItsPart) {
  const QImage img = Draw(120, 40, 1, [](Canvas& c) {
    c.SetFont(QStringLiteral("Tahoma"), 20, kInk);
    c.SetBrushClear();
    c.TextRect({10, 10, 40, 22}, 10, 5, QStringLiteral("WWWWWW"));
  });
  const QRect ink = widget_test::InkBox(img, kPaper);
  ASSERT_FALSE(ink.isNull());
  EXPECT_GE(ink.left(), 10);
  EXPECT_GE(ink.top(), 10);
  EXPECT_LE(ink.right(), 39);
  EXPECT_LE(ink.bottom(), 21);
}

TEST(StretchDraw, APictureFillsTheDevicePixelsOfItsRectangleAtFractionalScales) {
  // Black left half, white right half, drawn at 200 %: scaled down it covers exactly the device
  // pixels of its rectangle, with a step from black to white and nothing grey between.
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.setDevicePixelRatio(2);
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    p.fillRect(QRect(0, 0, 16, 32), Qt::black);  // logical pixels: the left half
  }
  for (qreal ratio : {1.25, 1.5, 1.75}) {
    SCOPED_TRACE(ratio);
    const QImage shot = Draw(40, 40, ratio, [&](Canvas& c) {
      c.SetBrush(HexColor(0x808080));
      c.FillRect({0, 0, 40, 40});
      c.StretchDraw({3, 3, 35, 35}, picture);
    });
    const int left = qRound(3 * ratio), right = qRound(35 * ratio), edge = qRound(19 * ratio);
    for (int y : {left, qRound(20 * ratio), right - 1}) {
      EXPECT_EQ(shot.pixel(left - 1, y), qRgb(0x80, 0x80, 0x80));
      // Scaling rounds a channel by a step or two at most; grey would be far from both.
      for (int x = left; x < right; ++x)
        EXPECT_NEAR(qGray(shot.pixel(x, y)), x < edge ? 0 : 255, 2) << "x " << x << " y " << y;
      EXPECT_EQ(shot.pixel(right, y), qRgb(0x80, 0x80, 0x80));
    }
    EXPECT_EQ(shot.pixel(left + 2, left - 1), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(shot.pixel(left + 2, right), qRgb(0x80, 0x80, 0x80));
  }
}
