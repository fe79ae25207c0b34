// What the viewer needs of the drawing surface: text measured on the device painted, fixed-dpi
// fonts for pages, the hatch brush, and the chart's "Tachoma" drawn like "Tahoma".
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "platform/gui/Canvas.h"

using platform::gui::Canvas;

namespace {
QImage ImageAtDpi(int dpi) {
  QImage img(400, 200, QImage::Format_RGB32);
  img.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
  img.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
  img.fill(Qt::white);
  return img;
}
}  // namespace

TEST(CanvasDevice, TextIsMeasuredWithThePaintedDevicesMetrics) {
  const QString text = QStringLiteral("08:03:10 Давление");
  int widths[2] = {};
  int i = 0;
  for (int dpi : {96, 288}) {
    QImage img = ImageAtDpi(dpi);
    QPainter p(&img);
    Canvas c(&p);
    c.SetFont(QStringLiteral("Tahoma"), 12, 0);
    widths[i++] = c.TextWidth(text);
    c.Detach();
  }
  // Three times the resolution: about three times the pixels for the same point size.
  EXPECT_NEAR(widths[1], 3 * widths[0], widths[0] / 5);
  // The same canvas moved to another device measures anew (no stale cache).
  QImage a = ImageAtDpi(96), b = ImageAtDpi(288);
  QPainter pa(&a);
  Canvas c(&pa);
  c.SetFont(QStringLiteral("Tahoma"), 12, 0);
  const int wa = c.TextWidth(text);
  pa.end();
  QPainter pb(&b);
  c.Attach(&pb);
  EXPECT_NEAR(c.TextWidth(text), 3 * wa, wa / 5);
  c.Detach();
}

TEST(CanvasDevice, FixedFontDpiKeepsSizesOnAnyDevice) {
  int widths[2] = {};
  int i = 0;
  for (int dpi : {96, 600}) {
    QImage img = ImageAtDpi(dpi);
    QPainter p(&img);
    Canvas c(&p);
    c.SetFontDpi(96);
    c.SetFont(QStringLiteral("Tahoma"), 70, 0);
    EXPECT_EQ(c.FontSize(), 70);
    widths[i++] = c.TextWidth(QStringLiteral("Прибор"));
    c.Detach();
  }
  EXPECT_EQ(widths[0], widths[1]);
}

TEST(CanvasHatch, CrossHatchLeavesCellsBetweenItsLines) {
  QImage img(60, 60, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  Canvas c(&p);
  c.HatchRect({10, 10, 50, 50}, 0x0000FF);
  c.Detach();
  p.end();
  int red = 0, white = 0;
  for (int y = 10; y < 50; ++y)
    for (int x = 10; x < 50; ++x) (img.pixel(x, y) == qRgb(255, 0, 0) ? red : white) += 1;
  EXPECT_GT(red, 100);
  EXPECT_GT(white, 400);
  EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));  // nothing outside
}

TEST(CanvasFonts, TachomaIsDrawnLikeTahoma) {
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Tachoma"), 10)).family(),
            QFontInfo(QFont(QStringLiteral("Tahoma"), 10)).family());
}
