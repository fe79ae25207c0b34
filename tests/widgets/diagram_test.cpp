// Bar graph: scale rounding and marks, bar heights, digits and labels.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>

#include "tests/widgets/WidgetTestUtil.h"
#include "widgets/DigitText.h"
#include "widgets/WidgetsDiagram.h"

using platform::gui::HexColor;
using widget_test::PixelAt;

namespace {

// Height of the ink of `text` drawn without any clipping.
int FreeInkHeight(const QFont& font, const QString& text) {
  QImage image(400, 200, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(50, 100, text);
  p.end();
  return widget_test::InkBox(image, platform::gui::kBlack).height();
}

}  // namespace

TEST(DiagramScale, EndsAreRoundedOutwardWithTheMagnitudeStep) {
  struct Case {
    double min, max;
    double step, rmin, rmax;
  } cases[] = {
      {-50, 50, 5, -50, 50},   {3, 97, 5, 0, 100},       {-47, -3, 5, -50, 0},
      {0, 1000, 50, 0, 1000},  {100, 0, 5, 100, 0},       {0, 8, 0.5, 0, 8},
      {12, 2000, 500, 0, 2000},
  };
  for (const auto& c : cases) {
    // A tall scale keeps the magnitude step.
    const TDiagramScale s = ComputeDiagramScale(c.min, c.max, 100000);
    EXPECT_DOUBLE_EQ(s.step, c.step) << c.min << ".." << c.max;
    EXPECT_DOUBLE_EQ(s.rounded_min, c.rmin) << c.min << ".." << c.max;
    EXPECT_DOUBLE_EQ(s.rounded_max, c.rmax) << c.min << ".." << c.max;
  }
}

TEST(DiagramScale, MarksDoubleTheStepUntilThirtyPixelsApart) {
  TWidgetDiagram d(nullptr);
  widget_test::Resize(d, 120, 550);
  EXPECT_EQ(d.Layout().dc_rect.Height(), 111);
  EXPECT_EQ(d.Layout().scale_rect.Height(), 405);
  EXPECT_DOUBLE_EQ(d.Scale().step, 10);
  EXPECT_EQ(d.Scale().marks, 10);
  const auto marks = DiagramMarks(d.Scale(), 405);
  ASSERT_EQ(marks.size(), 10u);
  EXPECT_EQ(marks[0].height, 40);  // 10 % of 405 = 40.5 -> 40
  EXPECT_DOUBLE_EQ(marks[0].value, 10);
  EXPECT_EQ(marks[9].height, 405);
}

TEST(DiagramScale, NarrowRangesAndShortScalesKeepOneMark) {
  struct Case {
    double min, max;
    int height;
  } cases[] = {{100, 101, 405}, {5, 5, 405}, {0, 100, 20}, {0, 100, 0},
               {std::numeric_limits<double>::infinity(), 1, 300}};
  for (const auto& c : cases) {
    const TDiagramScale s = ComputeDiagramScale(c.min, c.max, c.height);
    EXPECT_GE(s.marks, 1) << c.min << ".." << c.max;
    EXPECT_TRUE(std::isfinite(s.rounded_min) && std::isfinite(s.rounded_max));
  }
  // 100 … 101: step 50 refined to 0.5 for the maximum.
  const TDiagramScale s = ComputeDiagramScale(100, 101, 405);
  EXPECT_DOUBLE_EQ(s.rounded_min, 100);
  EXPECT_DOUBLE_EQ(s.rounded_max, 101);
  EXPECT_EQ(s.marks, 1);
}

TEST(Diagram, InvertedScaleGrowsAsTheValueFalls) {
  TWidgetDiagram d(nullptr);
  d.gminOfScale = 100;
  d.gmaxOfScale = 0;
  widget_test::Resize(d, 120, 550);
  ASSERT_TRUE(d.Scale().inverted);
  d.set_gValueD(100);
  EXPECT_EQ(d.BarHeight(), 0);
  d.set_gValueD(25);
  EXPECT_EQ(d.BarHeight(), RoundHalfEven(75 * 405 / 100.0));
  d.set_gValueD(0);
  EXPECT_EQ(d.BarHeight(), 405);
}

TEST(Diagram, ValuesOutsideTheScaleStopAtItsEndsAndNaNEmptiesTheBar) {
  TWidgetDiagram d(nullptr);
  widget_test::Resize(d, 120, 550);
  d.set_gValueD(150);
  EXPECT_EQ(d.BarHeight(), 405);
  EXPECT_EQ(d.DigitView().gValue(), QStringLiteral("100"));
  QImage img = widget_test::Render(d);
  const CanvasRect s = d.Layout().scale_rect;
  EXPECT_EQ(PixelAt(img, s.Left + s.Width() / 2, s.Top + 5), d.gValueDColor);

  d.set_gValueD(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(d.BarHeight(), 0);
  EXPECT_EQ(d.DigitView().gValue(), QStringLiteral("----"));
  img = widget_test::Render(d);
  EXPECT_EQ(PixelAt(img, s.Left + s.Width() / 2, s.Bottom - 5), d.gColor);
}

TEST(Diagram, DigitsAgreeWithTheDigitViewOfTheSameChannel) {
  TWidgetDiagram d(nullptr);
  d.gminOfScale = 0;
  d.gmaxOfScale = 10000;
  d.gPointPos = 4;
  d.gCountOfBits = 9;
  widget_test::Resize(d, 120, 550);
  d.set_gValueD(1234.5678);
  EXPECT_EQ(d.DigitView().gValue().toStdString(), ChannelValueText(4, 9, 1234.5678));
  EXPECT_EQ(d.DigitView().gValue(), QStringLiteral("1234.5678"));
}

TEST(Diagram, LabelsUseTheStepsDecimalPlaces) {
  const TDiagramScale s = ComputeDiagramScale(0, 1.2, 405);
  EXPECT_DOUBLE_EQ(s.rounded_max, 1.2);
  EXPECT_EQ(ScaleLabel(s.rounded_max, s.step), QStringLiteral("1.2"));
  EXPECT_EQ(ScaleLabel(1.0, 0.5), QStringLiteral("1.0"));
  EXPECT_EQ(ScaleLabel(0.1 * 3, 0.1), QStringLiteral("0.3"));
  EXPECT_EQ(ScaleLabel(-50, 5), QStringLiteral("-50"));
  // Even a value that went through single precision is labelled by its step.
  EXPECT_EQ(ScaleLabel(static_cast<float>(1.2), 0.5), QStringLiteral("1.2"));
}

TEST(Diagram, SmallPaneCellShowsCaptionUnitAndValueUncut) {
  // A bar graph cell of a pane in a third of a 1280 × 720 screen.
  TWidgetDiagram d(nullptr);
  d.gName = QStringLiteral("Температура 1");
  d.gUnit = QStringLiteral("°C");
  d.gminOfScale = 0;
  d.gmaxOfScale = 100;
  d.gPointPos = 1;
  d.gCountOfBits = 4;
  widget_test::Resize(d, 155, 100);
  d.set_gValueD(52.3);
  TWidgetDC& dc = d.DigitView();
  dc.SetSettingsOfDC();
  const QImage img = widget_test::Render(d);
  const QPoint at = dc.geometry().topLeft();

  // The caption has a whole line and its ink keeps clear of its frame.
  const QRect name = dc.NamePart().geometry().translated(at);
  EXPECT_GE(name.height(), dc.NamePart().MinTextHeight(dc.gName));
  const QRect name_ink = widget_test::InkBox(img, HexColor(0xBDC3C7), name.adjusted(1, 1, -1, -1));
  ASSERT_FALSE(name_ink.isNull());
  EXPECT_GT(name_ink.top(), name.top() + 1);
  EXPECT_LT(name_ink.bottom(), name.bottom() - 1);

  // The unit and the value share a row, side by side, each inside its own part.
  const QRect unit = dc.UnitPart().geometry().translated(at);
  const QRect value = dc.ValuePart().geometry().translated(at);
  ASSERT_FALSE(unit.isEmpty());
  EXPECT_EQ(unit.top(), value.top());
  EXPECT_LE(unit.right(), value.left());
  const QRect unit_ink = widget_test::InkBox(img, d.gColor, unit);
  const QRect value_ink = widget_test::InkBox(img, d.gColor, value);
  ASSERT_FALSE(unit_ink.isNull());
  ASSERT_FALSE(value_ink.isNull());
  // Neither is cut: each is as tall as its text drawn free at the size the part chose.
  for (TMyPanel* part : {&dc.UnitPart(), &dc.ValuePart()}) {
    const QRect ink = part == &dc.UnitPart() ? unit_ink : value_ink;
    EXPECT_EQ(ink.height(), FreeInkHeight(part->TextFont(part->gFontSize), part->gText))
        << part->gText.toStdString();
    EXPECT_GE(part->gFontSize, part->gMinFontSize);
  }
  // The scale keeps room under the digit view.
  EXPECT_GT(d.Layout().scale_rect.Height(), 20);
}
